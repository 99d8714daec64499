// The stamp buttons of the edit panel.
#include "ui/StampButtons.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Side of the square button picture in pixels. The constructor places the picture at 4,4 with this
// size and starts the caption at x 58.
constexpr int kGlyph = 48;
}

QImage StampButtonPicture(TStampType type, const QString& file, COLORREF background) {
  // Only a label is drawn here. Every other kind uses the thumbnail of its picture file at 48 by
  // 48.
  if (type != sttLabel) return MakeFileThumbnail(file, kGlyph, kGlyph, background);
  QImage canvas(kGlyph, kGlyph, QImage::Format_RGB32);
  canvas.fill(ColorOf(background));
  QPainter p(&canvas);
  QFont f = p.font();
  f.setPointSizeF(5);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(canvas.rect(), Qt::TextWordWrap, LoadTextFile(file));
  return canvas;
}

// The frame is a fixed 214 by 56: a 4 px margin, the 48 px picture, then a caption 153 px wide
// that ends 3 px short of the right edge.
TButtonFrame::TButtonFrame(QWidget* parent) : QFrame(parent) {
  resize(214, 56);
  setCursor(Qt::PointingHandCursor);
  setAutoFillBackground(true);
  GlyphImage = new QLabel(this);
  GlyphImage->setObjectName(QStringLiteral("GlyphImage"));
  GlyphImage->setGeometry(4, 4, kGlyph, kGlyph);
  CaptionLabel = new QLabel(this);
  CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
  CaptionLabel->setGeometry(58, 5, 153, 48);
  CaptionLabel->setWordWrap(true);
  CaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The frame watches both child labels so that a click on them reaches eventFilter. The labels
  // cover almost all of the frame.
  GlyphImage->installEventFilter(this);
  CaptionLabel->installEventFilter(this);
}

void TButtonFrame::Fill(TStampType type, const QString& caption, const QString& file) {
  FStampType = type;
  CaptionLabel->setText(caption);
  GlyphImage->setPixmap(QPixmap::fromImage(StampButtonPicture(type, file, KindButtonColor(type, false))));
  Paint(false);
}

// The background comes from the palette's Window role, which autoFillBackground paints. hot is
// true while the mouse is over the frame.
void TButtonFrame::Paint(bool hot) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ColorOf(KindButtonColor(FStampType, hot)));
  setPalette(pal);
}

void TButtonFrame::enterEvent(QEnterEvent* event) {
  QFrame::enterEvent(event);
  Paint(true);
}

void TButtonFrame::leaveEvent(QEvent* event) {
  QFrame::leaveEvent(event);
  Paint(false);
}

void TButtonFrame::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // A release outside the frame, after dragging off it, emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

bool TButtonFrame::eventFilter(QObject* watched, QEvent* event) {
  // The picture and the caption click like the frame.
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(event);
    auto* w = static_cast<QWidget*>(watched);
    if (m->button() == Qt::LeftButton && w->rect().contains(m->position().toPoint())) {
      emit clicked();
      // Returning true keeps the label from handling the release itself.
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}
