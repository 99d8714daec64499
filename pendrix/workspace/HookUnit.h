// The mouse wheel and the Ctrl/Shift state for the stamp under the mouse.
//
// A stamp or a label editor has a private message object (THookWindow). When
// the mouse enters the control it aims the key hook and then the wheel hook at
// that object; when the mouse leaves it removes them. The hooks watch the
// application's input before any widget sees it (an application-wide event
// filter on the top-level windows) and only post messages:
//
// - 0x8001 for a vertical wheel turn: wParam = the wheel delta as a 16-bit
//   value, lParam = screen x in the high 16 bits, screen y in the low 16 bits;
// - 0x8002 for Control and Shift keys: wParam = 256 for key down, 257 for key
//   up; lParam = the virtual key (162/163 left/right Control, 160/161
//   left/right Shift).
//
// The input itself is always passed on. At most one wheel hook and one key
// hook exist, each aimed at one target.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include "platform/wintypes.h"

constexpr UINT WM_HOOK_MOUSEWHEEL = 0x8001;
constexpr UINT WM_HOOK_KEY = 0x8002;
constexpr UINT WM_MEMO_REPAINT = 1025;  // 0x401, posted by a label editor to itself
constexpr WPARAM WM_KEYDOWN_CODE = 256;
constexpr WPARAM WM_KEYUP_CODE = 257;
constexpr LPARAM VK_CONTROL_KEY = 17, VK_LSHIFT_KEY = 160, VK_RSHIFT_KEY = 161, VK_LCONTROL_KEY = 162,
                 VK_RCONTROL_KEY = 163;

// A private window message delivered as a posted Qt event.
class THookMessage : public QEvent {
 public:
  THookMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  static QEvent::Type EventType();

  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
};

// Aims the hook at target, replacing a hook aimed elsewhere.
void InstallWheelHook(QObject* target);
void InstallKeyHook(QObject* target);
// Removes the hook when it is aimed at target (any target when null).
void RemoveWheelHook(QObject* target = nullptr);
void RemoveKeyHook(QObject* target = nullptr);
// Where the hooks are aimed now (null when not installed).
QObject* WheelHookTarget();
QObject* KeyHookTarget();

// The private message window of a stamp or a label editor: hook messages
// become wheel notifications and the Ctrl/Shift flags, but only while the
// application has an active window.
class THookWindow : public QObject {
  Q_OBJECT

 public:
  explicit THookWindow(QObject* parent = nullptr);
  ~THookWindow() override;

  bool ShiftDown() const { return FShiftDown; }
  bool CtrlDown() const { return FCtrlDown; }

  // Mouse entered the control: key hook, then wheel hook, aimed here.
  void MouseEntered();
  // Mouse left: both hooks removed (if aimed here), both flags cleared.
  void MouseLeft();

 signals:
  // One notch away from the user (+1) or towards the user (-1), with the
  // modifiers from the flags and the cursor position in screen pixels.
  void MouseWheel(int notches, Qt::KeyboardModifiers modifiers, QPoint globalPos);
  void ModifiersChanged();

 protected:
  bool event(QEvent* event) override;

 private:
  bool FShiftDown = false;
  bool FCtrlDown = false;
};
