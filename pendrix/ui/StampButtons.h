// The stamp buttons of the edit panel: one per element of the current
// company, with the element's first picture (or a label's text) and its
// caption; a click places a stamp of that element.
#pragma once

#include <QFrame>

#include "store/PDCommon.h"  // TStampType

class QLabel;

class TButtonFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TButtonFrame(QWidget* parent = nullptr);

  // Colour of the kind and the picture: the element's first image file, or
  // for a label the text of its file.
  void Fill(TStampType type, const QString& caption, const QString& file);
  TStampType StampType() const { return FStampType; }

  QLabel* GlyphImage = nullptr;
  QLabel* CaptionLabel = nullptr;

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Paint(bool hot);

  TStampType FStampType = sttNone;
};

// The 48 x 48 picture of a button: a picture file's thumbnail, or a label's
// text word-wrapped in a 5-point font, on the button colour.
QImage StampButtonPicture(TStampType type, const QString& file, COLORREF background);
