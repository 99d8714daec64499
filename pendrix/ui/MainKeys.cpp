// The main window's mouse and keys: dragging the page, the page and zoom
// boxes' typed characters, the wheel over the lists, the window's shortcuts
// on key release, and what presses and releases on stamps mean.
#include "ui/Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include "document/ViewControls.h"
#include "ui/Pictures.h"
#include "ui/TipsUnit.h"
#include "workspace/HookUnit.h"
#include "workspace/Stamp.h"

namespace {

// Ctrl as the only modifier (the keypad flag does not count).
Qt::KeyboardModifiers Mods(const QKeyEvent* e) { return e->modifiers() & ~Qt::KeypadModifier; }

// The label whose editor (or the editor's viewport) the object is.
TStamp* LabelOfEditor(QObject* o) {
  auto* memo = qobject_cast<TTransparentMemo*>(o);
  if (!memo && o && o->parent()) memo = qobject_cast<TTransparentMemo*>(o->parent());
  return memo ? qobject_cast<TStamp*>(memo->OwnerStamp()) : nullptr;
}

// A text box has the focus: it keeps Delete and the paste keys.
bool TypingInto(const QWidget* focus) {
  return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
         (focus && qobject_cast<const QTextEdit*>(focus->parentWidget()));
}

// Keys a text box keeps although the window has an action on them: its own
// editing (undo, clipboard, selection, deletion).
bool EditingKey(const QKeyEvent* e) {
  for (QKeySequence::StandardKey k :
       {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
        QKeySequence::SelectAll, QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord})
    if (e->matches(k)) return true;
  return false;
}

// An enabled action of the window answers the key stroke.
bool WindowActionKey(const QWidget* window, const QKeyEvent* e) {
  const QKeySequence stroke(e->keyCombination());
  for (const QAction* a : window->actions())
    if (a->isEnabled() && a->shortcuts().contains(stroke)) return true;
  return false;
}

}  // namespace

void TMainForm::PageViewMouse(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return;
  auto* m = static_cast<QMouseEvent*>(event);
  switch (type) {
    case QEvent::MouseButtonPress:
      FCentre->setFocus();
      bMouseDown = true;
      StartPoint = m->globalPosition().toPoint();
      break;
    case QEvent::MouseMove:
      if (bMouseDown) {
        FaxImage->setCursor(PageCursor(2));
        const QPoint now = m->globalPosition().toPoint();
        const QPoint origin = QPoint(FaxImage->FaxLeft(), FaxImage->FaxTop()) + (now - StartPoint);
        const QSize shown = ShownPageSize(FaxImage->FaxWidth(), FaxImage->FaxHeight(), FaxImage->Orientation());
        FaxImage->MoveTo(ClampOrigin(origin, FaxImage->Scale(), shown, FaxImage->size()));
        StartPoint = now;
      } else {
        FaxImage->setCursor(PageCursor(1));
      }
      break;
    case QEvent::MouseButtonRelease:
      bMouseDown = false;
      FaxImage->setCursor(PageCursor(1));
      break;
    default:
      break;
  }
}

bool TMainForm::PageEdKey(QKeyEvent* e) {
  // Digits without modifiers, Backspace and Delete; other typed characters are dropped.
  if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) return false;
  const QString text = e->text();
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  return !(text.at(0).isDigit() && Mods(e) == Qt::NoModifier);
}

bool TMainForm::WheelSwallowed(QObject*, QEvent* event) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || (focus != lbTemplate && focus != CompanyCBx && focus->parent() != lbTemplate)) return false;
  QWidget* target = focus == CompanyCBx ? static_cast<QWidget*>(CompanyCBx) : lbTemplate;
  const QPoint global = static_cast<QWheelEvent*>(event)->globalPosition().toPoint();
  QRect area(target->mapToGlobal(QPoint(0, 0)), target->size());
  if (target == CompanyCBx && CompanyCBx->view()->isVisible())
    area.setHeight(CompanyCBx->height() + CompanyCBx->view()->sizeHintForRow(0) * CompanyCBx->maxVisibleItems());
  return !area.adjusted(1, 1, -1, -1).contains(global);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (!FCreated) return QMainWindow::eventFilter(watched, event);
  // The tip window follows the window and the application's activation.
  if (watched == qApp && event->type() == QEvent::ApplicationDeactivate) HideTip();
  if (watched == qApp && event->type() == QEvent::ApplicationActivate) RepositionTip();
  if (watched == this && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) RepositionTip();
  // The window's shortcuts work from its text boxes too: a line edit on
  // this desktop takes some for moving its cursor (Ctrl+E to the line's end).
  if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit*>(watched) &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!EditingKey(key) && WindowActionKey(this, key)) {
      event->ignore();
      return true;
    }
  }
  if (watched == EmailImage || watched == SendFaxImage || watched == DragImage) {
    if (SendPictureEvent(static_cast<QLabel*>(watched), event)) return true;
  } else if (watched == FaxImage) {
    PageViewMouse(event);
  } else if (watched == RightPanel && event->type() == QEvent::Resize) {
    RightPanelResize();
  } else if (watched == lbTemplate && event->type() == QEvent::KeyPress) {
    if (TemplateListKey(static_cast<QKeyEvent*>(event))) return true;
  } else if (watched == PageEd && event->type() == QEvent::KeyPress) {
    if (PageEdKey(static_cast<QKeyEvent*>(event))) return true;
  } else if (watched == ScalesCBx->lineEdit() && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !ZoomBoxAccepts(text.at(0))) return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick && (qobject_cast<TStamp*>(watched) || LabelOfEditor(watched)))
    FinishTip(5);
  // The template editor's tips lead from the name to the key words to the
  // landscape box to the stamp buttons as each gets the focus.
  if (event->type() == QEvent::FocusIn) {
    if (watched == edTemplateName && CurrentTip() == 6) ShowTip(7);
    else if (watched == KeyWordEd && CurrentTip() == 7) ShowTip(8);
    else if (watched == LandscapeCbx && CurrentTip() == 8) ShowTip(9);
  }
  if (event->type() == QEvent::MouseButtonPress && qobject_cast<TStamp*>(watched)) {
    // A press on a stamp leaves no control with the focus: the window's keys
    // (Delete) act on the stamps.
    if (CurrentTip() == 4) FinishTip(4);
    FCentre->setFocus();
    bMouseOnStampDown = true;
    bSkipDblClickHide = false;
  } else if (event->type() == QEvent::MouseButtonRelease &&
             (qobject_cast<TStamp*>(watched) || LabelOfEditor(watched))) {
    bMouseOnStampDown = false;
    if (CurrentTip() == 4) ShowTip(5);  // how to select every stamp at once
    // A finished drag is one step; the stamp's own handling comes first.
    QTimer::singleShot(0, this, [this] { RecordStampEdit(); });
  } else if (event->type() == THookMessage::EventType() &&
             static_cast<THookMessage*>(event)->Msg == WM_HOOK_MOUSEWHEEL) {
    // A wheel notch over a stamp turns, sizes or re-pictures it (a label's
    // editor also posts itself repaints while it is dragged: no step each).
    QTimer::singleShot(0, this, [this] { RecordStampEdit(); });
  }
  if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
    if (event->type() == QEvent::KeyPress) {
      FLastKey = nullptr;
      // The modifiers count as they were when the key went down: the keys
      // may come up in any order.
      auto* press = static_cast<QKeyEvent*>(event);
      if (press->key() != Qt::Key_Control && press->key() != Qt::Key_Shift && press->key() != Qt::Key_Alt &&
          press->key() != Qt::Key_Meta) {
        FPressedKey = press->key();
        FPressedMods = Mods(press);
      }
    }
    if (event->type() == QEvent::KeyRelease) {
      // A key release travels up the parents; it is handled once per stroke.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key != FLastKey || key->timestamp() != FLastKeyTime) {
        FLastKey = key;
        FLastKeyTime = key->timestamp();
        WindowKeyReleased(key);
      }
    }
    if (event->type() == QEvent::Wheel && WheelSwallowed(watched, event)) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::WindowKeyReleased(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->key() == FPressedKey ? FPressedMods : Mods(e);
  QWidget* focus = QApplication::focusWidget();
  const bool noFocus = !focus || focus == this || focus == FaxImage || focus == FCentral || focus == FCentre;
  if (mods == Qt::ControlModifier) {
    switch (e->key()) {
      case Qt::Key_Plus:
      case Qt::Key_Equal:
        StepZoom(1);
        return;
      case Qt::Key_Minus:
        StepZoom(-1);
        return;
      case Qt::Key_Left:
        if (noFocus && FaxImage->PageCount() > 1) PrevPage();
        return;
      case Qt::Key_Right:
        if (noFocus && FaxImage->PageCount() > 1) NextPage();
        return;
      default:
        break;
    }
  } else if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && noFocus) {
    if (e->key() == Qt::Key_Left) RotateCounterClockwise();
    if (e->key() == Qt::Key_Right) RotateClockwise();
  }
  if (noFocus && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    // Arrow keys nudge the selected stamps, by ten pixels with Shift.
    const int step = mods == Qt::ShiftModifier ? 10 : 1;
    switch (e->key()) {
      case Qt::Key_Left: NudgeSelectedStamps(-step, 0); return;
      case Qt::Key_Right: NudgeSelectedStamps(step, 0); return;
      case Qt::Key_Up: NudgeSelectedStamps(0, -step); return;
      case Qt::Key_Down: NudgeSelectedStamps(0, step); return;
      default: break;
    }
  }
  if (noFocus && mods == Qt::ControlModifier && (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert)) {
    CopySelectedStamp();
    return;
  }
  const bool paste = (mods == Qt::ControlModifier && e->key() == Qt::Key_V) ||
                     (mods == Qt::ShiftModifier && e->key() == Qt::Key_Insert);
  const bool inLabel = LabelOfEditor(focus) != nullptr;
  if (paste && !inLabel) {
    PasteStamp();  // a label being typed takes the clipboard's text itself
  } else if (e->key() == Qt::Key_Delete && mods == Qt::NoModifier && !TypingInto(focus) && focus != lbTemplate) {
    // A text box keeps its Delete key (the file name, the key words, the
    // template name, the page and zoom boxes, a label typed on the page).
    DeleteSelectedStamps();
    FCentre->setFocus();
  }
}
