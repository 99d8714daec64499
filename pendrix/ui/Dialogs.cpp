// Message boxes with the program's caption.
#include "ui/Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "ui/StartUp.h"

// Sets the override cursor, then runs pending non-input events so the hourglass is painted before
// the long step begins and blocks the event loop. Keystrokes and clicks stay queued for later.
TWaitCursor::TWaitCursor(bool active) : FActive(active) {
  if (!FActive) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Restores the cursor only for an active object, matching the one setOverrideCursor call in the
// constructor.
TWaitCursor::~TWaitCursor() {
  if (FActive) QApplication::restoreOverrideCursor();
}

namespace {
// Function-local static, built on first use and shared by MessageDlg, MessageAnswererInstalled and
// TScopedMessageAnswerer. An empty std::function means no answerer is installed.
TMessageAnswerer& Answerer() {
  static TMessageAnswerer answerer;
  return answerer;
}
}  // namespace

QMessageBox::StandardButton MessageDlg(QWidget* owner, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons, const QString& caption) {
  // An answerer gets owner, text, icon and buttons but not the caption, and its return value is
  // the result; no box is shown.
  if (Answerer()) return Answerer()(TMessageRequest{owner, text, icon, buttons});
  QMessageBox box(icon, caption.isEmpty() ? QString::fromUtf16(kProgramCaption) : caption, text, buttons, owner);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool MessageAnswererInstalled() { return static_cast<bool>(Answerer()); }

// Keeps the answerer that was installed before, so nested scopes put back their predecessors in
// reverse order when they end.
TScopedMessageAnswerer::TScopedMessageAnswerer(TMessageAnswerer answerer) : FPrevious(Answerer()) {
  Answerer() = std::move(answerer);
}
TScopedMessageAnswerer::~TScopedMessageAnswerer() { Answerer() = std::move(FPrevious); }

void KeepComboNarrow(QComboBox* box, int popupWidth) {
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(12);
  box->view()->setTextElideMode(Qt::ElideRight);
  // The popup's limit is never narrower than the box itself: with popupWidth 420 and a box 500
  // wide, the list may open 500 wide.
  box->view()->window()->setMaximumWidth(std::max(popupWidth, box->width()));
  FillComboHints(box);
}

void FillComboHints(QComboBox* box) {
  for (int i = 0; i < box->count(); ++i) box->setItemData(i, box->itemText(i), Qt::ToolTipRole);
}

void PlaceOnWorkArea(QWidget* dialog, QPoint wanted, const QWidget* owner) {
  // Screen choice falls back from the one under `wanted`, to the owner's screen, to the primary
  // screen. Without any screen the dialog is moved unclamped.
  QScreen* screen = QGuiApplication::screenAt(wanted);
  if (!screen && owner) screen = owner->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    dialog->move(wanted);
    return;
  }
  const QRect work = screen->availableGeometry();
  // The frame the window system adds: as the owner's, when it has one.
  QSize frame(0, 0);
  // The frame size is only known for a visible top-level owner; otherwise it counts as zero.
  if (owner && owner->isWindow() && owner->isVisible())
    frame = owner->frameGeometry().size() - owner->geometry().size();
  const QSize outer = dialog->size() + frame;
  // The upper bound is the last left edge that still fits. Example: work area x 0 to 1919 and
  // outer width 600 give 1320, so wanted.x 1500 becomes 1320. When the dialog is wider than the
  // work area, std::max keeps the bound at work.left(), as std::clamp requires lo <= hi.
  const int left = std::clamp(wanted.x(), work.left(), std::max(work.left(), work.right() + 1 - outer.width()));
  const int top = std::clamp(wanted.y(), work.top(), std::max(work.top(), work.bottom() + 1 - outer.height()));
  dialog->move(left, top);
}
