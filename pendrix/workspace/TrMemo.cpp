// The transparent label editor.
#include "workspace/TrMemo.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

#include "document/RotateImage.h"

// Given n, each drawn part is [k * part, (k + 1) * part) for even k, truncated to whole pixels.
// With length 50 and n = 2, part is 10 and the parts are [0,10), [20,30) and [40,50), so an edge
// begins and ends with a drawn part. When n is 0 the single part spans the whole edge as a solid
// line. A length of zero or less gives no parts.
QList<QPair<int, int>> DashedEdgeParts(int length) {
  QList<QPair<int, int>> parts;
  if (length <= 0) return parts;
  const int n = RoundEven(length / 8.0) / 2;
  const double part = static_cast<double>(length) / (2 * n + 1);
  for (int k = 0; k <= 2 * n; k += 2)
    parts.append({static_cast<int>(k * part), static_cast<int>((k + 1) * part)});
  return parts;
}

// The grip is as large as a scroll bar is thick, though both scroll bars stay off. Every change of
// text, selection or scroll position posts a repaint message instead of repainting inside the
// signal.
TTransparentMemo::TTransparentMemo(QWidget* parent) : QTextEdit(parent), FHWnd(new THookWindow(this)) {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  FGripSize = QSize(extent, extent);
  setAcceptRichText(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  document()->setDocumentMargin(2);
  viewport()->setCursor(Qt::ArrowCursor);
  SetTransparent(true);
  connect(FHWnd, &THookWindow::MouseWheel, this, &TTransparentMemo::OnMouseWheel);
  connect(this, &QTextEdit::textChanged, this, &TTransparentMemo::PostRepaint);
  connect(this, &QTextEdit::selectionChanged, this, &TTransparentMemo::PostRepaint);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TTransparentMemo::PostRepaint);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TTransparentMemo::PostRepaint);
}

TTransparentMemo::~TTransparentMemo() = default;

// While transparent, the base brush is fully transparent; otherwise it is the application's normal
// base brush for this widget.
void TTransparentMemo::ApplyColors() {
  QPalette p = palette();
  p.setColor(QPalette::Text, FFontColor);
  if (FTransparent) p.setBrush(QPalette::Base, Qt::transparent);
  else p.setBrush(QPalette::Base, QApplication::palette(this).brush(QPalette::Base));
  setPalette(p);
}

void TTransparentMemo::SetTransparent(bool value) {
  FTransparent = value;
  // While transparent nothing fills the background: the parent's pixels
  // under the editor stay visible and the text is drawn over them.
  viewport()->setAutoFillBackground(!value);
  setAutoFillBackground(false);
  ApplyColors();
  Repaint();
}

void TTransparentMemo::SetSelected(bool value) {
  if (FSelected == value) return;
  FSelected = value;
  Repaint();
}

void TTransparentMemo::SetDrawFrame(bool value) {
  if (FDrawFrame == value) return;
  FDrawFrame = value;
  Repaint();
}

void TTransparentMemo::SetFontColor(const QColor& color) {
  FFontColor = color;
  ApplyColors();
  Repaint();
}

bool TTransparentMemo::InGrip(const QPoint& pos) const {
  const QSize client = viewport()->size();
  return pos.x() > client.width() - FGripSize.width() && pos.y() > client.height() - FGripSize.height();
}

void TTransparentMemo::PostRepaint() {
  QCoreApplication::postEvent(this, new THookMessage(WM_MEMO_REPAINT, 0, 0));
}

// A transparent editor shows the parent's pixels, so the parent's area under the editor's geometry
// is repainted too; otherwise text drawn earlier would stay visible behind the new text.
void TTransparentMemo::Repaint() {
  QWidget* parent = parentWidget();
  if (parent && FTransparent) parent->update(geometry());
  viewport()->update();
}

bool TTransparentMemo::event(QEvent* event) {
  // Every hook message is consumed here whatever its Msg, so none reaches QTextEdit; only the
  // repaint message does anything.
  if (event->type() == THookMessage::EventType()) {
    if (static_cast<THookMessage*>(event)->Msg == WM_MEMO_REPAINT) Repaint();
    return true;
  }
  // After a change of parent, a repaint of the area under the editor is posted; the event still
  // goes on to QTextEdit.
  if (event->type() == QEvent::ParentChange) PostRepaint();
  return QTextEdit::event(event);
}

void TTransparentMemo::paintEvent(QPaintEvent* event) {
  QTextEdit::paintEvent(event);
  if (!FDrawFrame) return;
  QPainter painter(viewport());
  PaintFrame(painter, viewport()->width(), viewport()->height());
}

void TTransparentMemo::PaintFrame(QPainter& painter, int cw, int ch) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Pen width 0 draws one-pixel cosmetic lines.
  painter.setPen(QPen(QColor(GetRValue(kFrameColor), GetGValue(kFrameColor), GetBValue(kFrameColor)), 0));
  painter.setBrush(Qt::NoBrush);
  const int gw = FGripSize.width(), gh = FGripSize.height();
  // Three diagonal grip lines run from the bottom edge to the right edge. With a 16 x 16 grip they
  // start at x = cw - 11, cw - 7 and cw - 3 and end at y = ch - 11, ch - 7 and ch - 3.
  for (int i = 1; i <= 3; ++i)
    painter.drawLine(QPoint(gw / 4 * i + cw - gw + 1, ch), QPoint(cw, gh / 4 * i + ch - gh + 1));
  if (FSelected) {
    painter.drawRect(0, 0, cw - 1, ch - 1);
    return;
  }
  for (const auto& part : DashedEdgeParts(cw)) {
    // Truncation can leave a part empty, and it is skipped; part.second - 1 turns the half-open
    // end into the last drawn pixel.
    if (part.second <= part.first) continue;
    painter.drawLine(part.first, 0, part.second - 1, 0);
    painter.drawLine(part.first, ch - 1, part.second - 1, ch - 1);
  }
  for (const auto& part : DashedEdgeParts(ch)) {
    if (part.second <= part.first) continue;
    painter.drawLine(0, part.first, 0, part.second - 1);
    painter.drawLine(cw - 1, part.first, cw - 1, part.second - 1);
  }
}

void TTransparentMemo::DrawTo(QPainter& dest, int x, int y) {
  // Clearing the flag for the duration makes the paintEvent that render triggers skip the frame;
  // restoring it afterwards leaves the editor's own look unchanged.
  const bool drawFrame = FDrawFrame;
  FDrawFrame = false;
  const int border = frameWidth();
  const QRect client = viewport()->rect();
  dest.save();
  dest.setClipRect(QRect(QPoint(x + border, y + border), client.size()), Qt::IntersectClip);
  // Only DrawChildren is passed, without DrawWindowBackground, so no background is filled and the
  // destination's pixels stay under the text.
  viewport()->render(&dest, QPoint(x + border, y + border), QRegion(client), QWidget::DrawChildren);
  dest.restore();
  FDrawFrame = drawFrame;
}

void TTransparentMemo::mousePressEvent(QMouseEvent* event) {
  // The base handler runs first, so caret and selection are current when the owner stamp reacts to
  // the signal.
  QTextEdit::mousePressEvent(event);
  PostRepaint();
  emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TTransparentMemo::mouseMoveEvent(QMouseEvent* event) {
  QTextEdit::mouseMoveEvent(event);
  emit MouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TTransparentMemo::mouseReleaseEvent(QMouseEvent* event) {
  QTextEdit::mouseReleaseEvent(event);
  emit MouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TTransparentMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextEdit::mouseDoubleClickEvent(event);
  emit DblClick(event->modifiers(), event->position().toPoint());
}

void TTransparentMemo::keyPressEvent(QKeyEvent* event) {
  // Holding Shift shows the I-beam cursor; releasing it restores the arrow set in the constructor.
  if (event->key() == Qt::Key_Shift) viewport()->setCursor(Qt::IBeamCursor);
  QTextEdit::keyPressEvent(event);
  PostRepaint();
}

void TTransparentMemo::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) viewport()->setCursor(Qt::ArrowCursor);
  QTextEdit::keyReleaseEvent(event);
  PostRepaint();
}

void TTransparentMemo::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  Repaint();  // at once, not posted
}

void TTransparentMemo::enterEvent(QEnterEvent* event) {
  QTextEdit::enterEvent(event);
  // The hook window is told while the mouse is over the editor; the wheel notches it reports reach
  // OnMouseWheel through the constructor's connection.
  FHWnd->MouseEntered();
}

void TTransparentMemo::leaveEvent(QEvent* event) {
  QTextEdit::leaveEvent(event);
  FHWnd->MouseLeft();
}
