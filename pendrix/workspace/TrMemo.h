// TTransparentMemo: the multi-line editor in which a text label is typed
// directly on the page. The page shows through it; it paints a dashed frame
// (solid when selected) and a three-line resize grip, hands its mouse and wheel
// input to the label stamp that owns it, and can draw its text into another
// picture (how the label renders through it).
#pragma once

#include <QColor>
#include <QPointer>
#include <QTextEdit>

#include "workspace/HookUnit.h"

class QPainter;

class TTransparentMemo : public QTextEdit {
  Q_OBJECT
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
  Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

 public:
  static constexpr COLORREF kFrameColor = 0x115A9D;  // frame and grip, 0x00BBGGRR

  explicit TTransparentMemo(QWidget* parent = nullptr);
  ~TTransparentMemo() override;

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool Selected() const { return FSelected; }
  void SetSelected(bool value);
  bool DrawFrame() const { return FDrawFrame; }
  void SetDrawFrame(bool value);
  // The colour of the text (the font colour of the label).
  QColor FontColor() const { return FFontColor; }
  void SetFontColor(const QColor& color);
  // The label stamp the editor belongs to.
  QWidget* OwnerStamp() const { return FOwnerStamp; }
  void SetOwnerStamp(QWidget* stamp) { FOwnerStamp = stamp; }
  bool Moving() const { return FMoving; }
  void SetMoving(bool value) { FMoving = value; }
  bool Sizing() const { return FSizing; }
  void SetSizing(bool value) { FSizing = value; }
  bool ShiftDown() const { return FHWnd->ShiftDown(); }
  bool CtrlDown() const { return FHWnd->CtrlDown(); }
  THookWindow* HookWindow() const { return FHWnd; }

  // The resize grip in the bottom-right corner: vertical scroll bar width x
  // horizontal scroll bar height.
  QSize GripSize() const { return FGripSize; }
  // Whether a point of the client area lies in the grip.
  bool InGrip(const QPoint& pos) const;

  // Paints the text, without frame and border, into dest with the editor's
  // top-left corner at (x + border width, y + border height), clipped to the
  // editor's size. Nothing else of the editor changes.
  void DrawTo(QPainter& dest, int x, int y);

  // Invalidates the editor and, while transparent, the parent's area under
  // it (what the posted repaint message does).
  void Repaint();

 signals:
  // The input routed to the owner stamp (positions in the editor's client area).
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
  void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
  void DblClick(Qt::KeyboardModifiers modifiers, QPoint pos);
  // A single wheel notch from the wheel hook (+1 away from the user).
  void OnMouseWheel(int notches, Qt::KeyboardModifiers modifiers, QPoint globalPos);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void PostRepaint();
  void PaintFrame(QPainter& painter, int clientWidth, int clientHeight);
  void ApplyColors();

  THookWindow* FHWnd;  // private message window for hook messages
  bool FTransparent = true;
  QPointer<QWidget> FOwnerStamp;
  bool FMoving = false;
  bool FSizing = false;
  QSize FGripSize;
  bool FDrawFrame = true;
  bool FSelected = false;
  QColor FFontColor = Qt::black;
};

// Pixels [from, to) of each drawn part of a dashed edge of the given length:
// the edge is cut into 2n + 1 equal parts, n = round(length / 8) div 2, and the
// 1st, 3rd, 5th, ... parts are drawn.
QList<QPair<int, int>> DashedEdgeParts(int length);
