// Message boxes with the program's caption.
#include "ui/Dialogs.h"

#include <QApplication>

#include "ui/StartUp.h"

TWaitCursor::TWaitCursor(bool active) : FActive(active) {
  if (!FActive) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TWaitCursor::~TWaitCursor() {
  if (FActive) QApplication::restoreOverrideCursor();
}

namespace {
TMessageAnswerer& Answerer() {
  static TMessageAnswerer answerer;
  return answerer;
}
}  // namespace

QMessageBox::StandardButton MessageDlg(QWidget* owner, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons, const QString& caption) {
  if (Answerer()) return Answerer()(TMessageRequest{owner, text, icon, buttons});
  QMessageBox box(icon, caption.isEmpty() ? QString::fromUtf16(kProgramCaption) : caption, text, buttons, owner);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool MessageAnswererInstalled() { return static_cast<bool>(Answerer()); }

TScopedMessageAnswerer::TScopedMessageAnswerer(TMessageAnswerer answerer) : FPrevious(Answerer()) {
  Answerer() = std::move(answerer);
}
TScopedMessageAnswerer::~TScopedMessageAnswerer() { Answerer() = std::move(FPrevious); }
