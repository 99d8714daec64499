// The record of one stamp placed on a document, without any window: its
// picture at the picture's own resolution, its place in 1/600 inch, its
// turn, zoom, page and ink, and burning it into a page bitmap. The stamp
// control on the page view (TStamp) shows and edits a record; saving,
// printing and the command-line signer burn records.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include "platform/wintypes.h"
#include "store/PDCommon.h"  // TStampType
#include "store/keywords.h"  // label font defaults

class TStampRecord {
 public:
  static constexpr int kAllPages = 0;           // FPage of a stamp on every page
  static constexpr int kNoPage = 2147483647;    // FPage after creation
  static constexpr COLORREF kTransparent = 0xFFFFFF;  // white: the page shows through

  TStampRecord();
  ~TStampRecord();
  TStampRecord(const TStampRecord&) = delete;
  TStampRecord& operator=(const TStampRecord&) = delete;

  // The picture: decoded from the file, or the "Не задано" placeholder when
  // the file is missing. False (the previous picture stays) when the file
  // exists but cannot be decoded. FDimension 0 becomes the file's resolution.
  bool LoadPicture(const QString& fileName);
  // A pasted picture (24 bits); false for a null image.
  bool LoadImage(const QImage& image);
  // Takes ownership of a picture bitmap.
  void SetPicture(HBITMAP picture);
  HBITMAP Picture() const { return FOrgPicture; }
  QSize PictureSize() const;

  // A label's text (trimmed); the label is no longer empty.
  void SetText(const QString& value);
  QString Text() const { return FText; }
  // A label's font, its size in picture terms.
  QFont OrgFont() const { return FOrgFont; }
  void SetOrgFont(const QFont& font) { FOrgFont = font; }
  // A label's text colour as templates store it (0x00BBGGRR, or a system
  // colour 0xFF0000nn) and its font's character set, both kept for the
  // template the label is saved into.
  unsigned FontColor() const { return FFontColor; }
  void SetFontColor(unsigned value) { FFontColor = value; }
  int FontCharset() const { return FFontCharset; }
  void SetFontCharset(int value) { FFontCharset = value; }
  // Draws a label's text in its colour on white into its picture, keeping
  // the picture's size (400 x 100 when there is none yet).
  void RenderLabel();
  // A label's picture takes a new size (white; rendered again later).
  void ResizeLabelPicture(QSize size);

  // Burns the stamp into a page bitmap, as the saved and printed document
  // shows it. viewTurn: quarter turns (0..3) between the page view's
  // orientation and the stamp's own. centreFactor multiplies the 600-unit
  // centre (printing shrunk pages). The page may be replaced by a deeper copy
  // when the picture has more colours than the page.
  void DrawTo(HBITMAP* page, int viewTurn = 0, double centreFactor = 1.0);

  // Where DrawTo puts the picture on a page of dpi dots per inch: the
  // prepared picture's size and its top-left corner.
  QSize BurntSize(int dpi, int viewTurn = 0) const;
  QPoint BurntTopLeft(int dpi, int viewTurn = 0, double centreFactor = 1.0) const;

  // State. Setters keep the rules of the values (angle modulo 360, zoom
  // within its limits, random parts cleared by a direct change).
  int Angle() const { return FAngle; }
  bool SetAngle(int value);  // true when changed
  int AngleFluct() const { return FAngleFluct; }
  void SetAngleFluct(int value) { FAngleFluct = value; }
  float Scale() const { return FScale; }
  bool SetScale(float value);  // true when changed
  float ScaleFluct() const { return FScaleFluct; }
  void SetScaleFluct(float value) { FScaleFluct = value; }
  float MaxScale() const { return FMaxScale; }
  float MinScale() const { return FMinScale; }
  int Dimension() const { return FDimension; }
  void SetDimension(int value) { FDimension = value; }
  int Page() const { return FPage; }
  void SetPage(int value) { FPage = value; }
  double Saturation() const { return FSaturation; }
  void SetSaturation(double value) { FSaturation = value; }
  QPoint StampCenter600() const { return FStampCenter600; }
  void SetStampCenter600(QPoint value) { FStampCenter600 = value; }
  QPoint StampCenterFluct() const { return FStampCenterFluct; }
  void SetStampCenterFluct(QPoint value) { FStampCenterFluct = value; }
  TStampType StampType() const { return FStampType; }
  void SetStampType(TStampType value) { FStampType = value; }
  QString StampName() const { return FStampName; }
  void SetStampName(const QString& value) { FStampName = value; }
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& value) { FFileName = value; }
  bool Empty() const { return FEmpty; }
  void SetEmpty(bool value) { FEmpty = value; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value) { FGroupIndex = value; }
  int ImageNumber() const { return FImageNumber; }
  void SetImageNumber(int value) { FImageNumber = value; }
  // A label whose editor is not transparent is burnt opaque; every other
  // stamp blends into the page like ink.
  bool MemoTransparent() const { return FMemoTransparent; }
  void SetMemoTransparent(bool value) { FMemoTransparent = value; }
  bool Transparent() const { return FStampType != sttLabel || FMemoTransparent; }
  // The stamp belongs to the page (pages counted from 1).
  bool OnPage(int page) const { return FPage == kAllPages || FPage == page; }

 private:
  QImage Prepared(int dpi, int viewTurn) const;
  QPoint TopLeft(QSize prepared, int dpi, double centreFactor) const;

  int FAngle = 0;
  int FAngleFluct = 0;
  int FDimension = 200;           // dots per inch of the picture
  HBITMAP FOrgPicture = nullptr;  // the picture, unturned; white is transparent
  QFont FOrgFont;
  bool FEmpty = true;
  QString FFileName;
  int FGroupIndex = 0;
  float FMaxScale = 4.0f, FMinScale = 0.1f;
  int FPage = kNoPage;
  double FSaturation = 2.3;
  QPoint FStampCenter600, FStampCenterFluct;
  QString FStampName;
  TStampType FStampType = sttNone;
  float FScale = 1.0f;
  float FScaleFluct = 0.0f;
  QString FText;
  int FImageNumber = 0;
  bool FMemoTransparent = true;
  unsigned FFontColor = kDefaultFontColor;
  int FFontCharset = kDefaultFontCharset;
};

// The colour a label's text is drawn in: 0x00BBGGRR, or for a system colour
// (0xFF0000nn; 8 is the window-text colour) black, so that a saved document
// does not depend on the desktop's colours.
QColor LabelTextColor(unsigned fontColor);

// Draws a label's text into a white picture of the given size, as the label
// editor on the page shows it: the font, black type, a margin of 2 pixels,
// lines wrapped at the picture's width.
QImage RenderLabelPicture(const QString& text, const QFont& font, QSize size, const QColor& colour = Qt::black);
