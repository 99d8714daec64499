// Application-wide input watch for the stamp under the mouse.
#include "workspace/HookUnit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWindow>

namespace {

// X11 key symbols of the right-hand modifier keys.
constexpr quint32 kXkShiftR = 0xffe2, kXkControlR = 0xffe4;

// The event filter that stands in for the low-level hooks. It watches events
// addressed to top-level windows only, so each input event is seen once, and
// never consumes anything.
class THookFilter : public QObject {
 public:
  // QPointer targets read null once destroyed, so events are never posted to a dead target even
  // while the filter is still installed.
  QPointer<QObject> WheelTarget;
  QPointer<QObject> KeyTarget;

  // The application filter is installed only while some target is set; installed_ keeps install
  // and removal from repeating.
  void Update() {
    const bool wanted = WheelTarget || KeyTarget;
    if (wanted != installed_ && qApp) {
      if (wanted)
        qApp->installEventFilter(this);
      else
        qApp->removeEventFilter(this);
      installed_ = wanted;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWindowType()) return false;
    if (event->type() == QEvent::Wheel && WheelTarget) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // Only the vertical delta counts; a purely horizontal turn gives 0 and posts nothing.
      const int delta = wheel->angleDelta().y();
      if (delta != 0) {
        const QPoint at = wheel->globalPosition().toPoint();
        // Example: a cursor at (300, 40) packs to 0x012C0028; each coordinate keeps 16 bits, so x
        // = -5 travels as 0xFFFB and event() reads it back as -5.
        const LPARAM position = static_cast<LPARAM>((uint32_t(uint16_t(at.x())) << 16) | uint16_t(at.y()));
        // Posting rather than sending lets the input event finish first; the target handles the
        // message later in the event loop.
        QCoreApplication::postEvent(WheelTarget,
                                    new THookMessage(WM_HOOK_MOUSEWHEEL, WPARAM(uint16_t(delta)), position));
      }
    } else if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && KeyTarget) {
      auto* key = static_cast<QKeyEvent*>(event);
      LPARAM vk = 0;
      // Only Control and Shift get a code; a native key other than the right-hand keysym counts as
      // the left key, and other keys post nothing.
      if (key->key() == Qt::Key_Control)
        vk = key->nativeVirtualKey() == kXkControlR ? VK_RCONTROL_KEY : VK_LCONTROL_KEY;
      else if (key->key() == Qt::Key_Shift)
        vk = key->nativeVirtualKey() == kXkShiftR ? VK_RSHIFT_KEY : VK_LSHIFT_KEY;
      if (vk) {
        const WPARAM message = event->type() == QEvent::KeyPress ? WM_KEYDOWN_CODE : WM_KEYUP_CODE;
        QCoreApplication::postEvent(KeyTarget, new THookMessage(WM_HOOK_KEY, message, vk));
      }
    }
    return false;  // always passed on
  }

 private:
  bool installed_ = false;
};

THookFilter& Hooks() {
  static THookFilter* filter = new THookFilter;  // lives as long as the process
  return *filter;
}

}  // namespace

THookMessage::THookMessage(UINT msg, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam) {}

QEvent::Type THookMessage::EventType() {
  // The type is registered on the first call only, so every THookMessage shares one type.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void InstallWheelHook(QObject* target) {
  Hooks().WheelTarget = target;
  Hooks().Update();
}

void InstallKeyHook(QObject* target) {
  Hooks().KeyTarget = target;
  Hooks().Update();
}

void RemoveWheelHook(QObject* target) {
  // A call from an object the hook is not aimed at leaves the hook alone.
  if (!target || Hooks().WheelTarget == target) Hooks().WheelTarget = nullptr;
  Hooks().Update();
}

void RemoveKeyHook(QObject* target) {
  if (!target || Hooks().KeyTarget == target) Hooks().KeyTarget = nullptr;
  Hooks().Update();
}

QObject* WheelHookTarget() { return Hooks().WheelTarget; }
QObject* KeyHookTarget() { return Hooks().KeyTarget; }

THookWindow::THookWindow(QObject* parent) : QObject(parent) {}

// Removing both hooks here lets the filter uninstall once no target remains.
THookWindow::~THookWindow() {
  RemoveWheelHook(this);
  RemoveKeyHook(this);
}

void THookWindow::MouseEntered() {
  // Each install replaces the previous target, so the control the mouse entered last gets the
  // messages.
  InstallKeyHook(this);
  InstallWheelHook(this);
}

void THookWindow::MouseLeft() {
  RemoveWheelHook(this);
  RemoveKeyHook(this);
  // ModifiersChanged fires only if a flag was actually set.
  const bool changed = FShiftDown || FCtrlDown;
  FShiftDown = FCtrlDown = false;
  if (changed) emit ModifiersChanged();
}

bool THookWindow::event(QEvent* event) {
  if (event->type() != THookMessage::EventType()) return QObject::event(event);
  const auto* message = static_cast<THookMessage*>(event);
  // While no window is active, messages are swallowed: no flag changes and no signal fires.
  if (!QApplication::activeWindow()) return true;
  if (message->Msg == WM_HOOK_MOUSEWHEEL) {
    // Single notches only: the low byte of +-120 read as a signed byte.
    const int notches = static_cast<int8_t>(message->WParam & 0xFF) / 120;
    if (notches != 0) {
      Qt::KeyboardModifiers modifiers;
      if (FCtrlDown) modifiers |= Qt::ControlModifier;
      if (FShiftDown) modifiers |= Qt::ShiftModifier;
      const QPoint at(static_cast<int16_t>(uint32_t(message->LParam) >> 16),
                      static_cast<int16_t>(message->LParam & 0xFFFF));
      emit MouseWheel(notches, modifiers, at);
    }
  } else if (message->Msg == WM_HOOK_KEY) {
    const bool down = message->WParam == WM_KEYDOWN_CODE;
    const LPARAM key = message->LParam;
    if (key == VK_CONTROL_KEY || key == VK_LCONTROL_KEY || key == VK_RCONTROL_KEY) {
      FCtrlDown = down;
      emit ModifiersChanged();
    } else if (key == VK_LSHIFT_KEY || key == VK_RSHIFT_KEY) {
      FShiftDown = down;
      emit ModifiersChanged();
    }
  }
  // Every hook message is consumed here and never reaches QObject::event.
  return true;
}
