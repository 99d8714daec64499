// Stamp records: pictures, label rendering and burning into pages.
#include "document/StampRecord.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <cstring>

#include "document/BitmapImage.h"
#include "document/DocumentTypes.h"
#include "document/RotateImage.h"
#include "platform/bitmap.h"

namespace {

constexpr int kPlaceholderSize = 220;       // picture of a stamp whose file is missing
constexpr QSize kDefaultLabelSize{400, 100};  // a label without a picture yet
constexpr int kDefaultDimension = 200;

// The picture shown for a missing file: "Не задано" in bold grey on white.
QImage placeholder() {
  QImage img(kPlaceholderSize, kPlaceholderSize, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont f;
  f.setBold(true);
  f.setPointSize(24);
  p.setFont(f);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawText(img.rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Не задано"));
  return img;
}

// Copies a 24-bit picture opaquely into a 24- or 32-bit page at (x, y);
// what falls outside the page is skipped.
void CopyOpaque(HBITMAP page, int x, int y, const QImage& picture) {
  const TPixelPlane dst = PlaneOf(page);
  if (!dst.valid() || (dst.bitsPerPixel != 24 && dst.bitsPerPixel != 32)) return;
  const QImage src = picture.convertToFormat(dst.bitsPerPixel == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
  const TPixelPlane s = ReadPlaneOf(src);
  const int bytes = dst.bitsPerPixel / 8;
  const int x0 = std::max(0, x), x1 = std::min(dst.width, x + s.width);
  if (x0 >= x1) return;
  for (int row = 0; row < s.height; ++row) {
    const int py = y + row;
    if (py < 0 || py >= dst.height) continue;
    std::memcpy(dst.row(py) + size_t(x0) * bytes, s.row(row) + size_t(x0 - x) * bytes, size_t(x1 - x0) * bytes);
  }
}

}  // namespace

QColor LabelTextColor(unsigned fontColor) {
  if ((fontColor & 0xFF000000u) == 0xFF000000u) return Qt::black;  // the window-text colour
  return QColor(int(fontColor & 0xFF), int((fontColor >> 8) & 0xFF), int((fontColor >> 16) & 0xFF));
}

QImage RenderLabelPicture(const QString& text, const QFont& font, QSize size, const QColor& colour) {
  QImage img(size.isEmpty() ? kDefaultLabelSize : size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QTextDocument doc;
  doc.setDefaultFont(font);
  doc.setDocumentMargin(2);  // as the label editor on the page
  doc.setPlainText(text);
  doc.setTextWidth(img.width());
  QPainter p(&img);
  p.setClipRect(img.rect());
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, colour);
  ctx.clip = QRectF(img.rect());
  doc.documentLayout()->draw(&p, ctx);
  return img;
}

TStampRecord::TStampRecord() { FOrgFont.setPointSize(20); }

TStampRecord::~TStampRecord() {
  if (FOrgPicture) DeleteObject(FOrgPicture);
}

void TStampRecord::SetPicture(HBITMAP picture) {
  if (FOrgPicture && FOrgPicture != picture) DeleteObject(FOrgPicture);
  FOrgPicture = picture;
}

QSize TStampRecord::PictureSize() const { return FOrgPicture ? BitmapSize(FOrgPicture) : QSize(); }

bool TStampRecord::LoadPicture(const QString& fileName) {
  FFileName = fileName;
  const bool exists = QFileInfo::exists(fileName);
  QImage img;
  if (exists) {
    img = LoadImageFileAsBitmap(fileName);
    if (img.isNull()) return false;  // not decodable: the previous picture stays
  } else {
    img = placeholder();
  }
  const bool mono = img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB;
  SetPicture(BitmapFromImage(img, mono ? 1 : 24));
  FEmpty = !exists || img.width() == 0 || img.height() == 0;
  if (FDimension == 0) FDimension = exists ? ImageFileResolution(fileName) : kDefaultDimension;
  return true;
}

bool TStampRecord::LoadImage(const QImage& image) {
  if (image.isNull()) return false;
  FFileName.clear();
  SetPicture(BitmapFromImage(image.convertToFormat(QImage::Format_RGB32), 24));
  FEmpty = image.width() == 0 || image.height() == 0;
  if (FDimension == 0) FDimension = kDefaultDimension;
  return true;
}

void TStampRecord::SetText(const QString& value) {
  FText = value.trimmed();
  FEmpty = false;
}

void TStampRecord::RenderLabel() {
  SetPicture(BitmapFromImage(RenderLabelPicture(FText, FOrgFont, PictureSize(), LabelTextColor(FFontColor)), 24));
}

void TStampRecord::ResizeLabelPicture(QSize size) {
  SetPicture(platform::create_bitmap(std::max(1, size.width()), std::max(1, size.height()), 24));
}

bool TStampRecord::SetAngle(int value) {
  FAngleFluct = 0;
  value %= 360;
  if (value == FAngle) return false;
  FAngle = value;
  return true;
}

bool TStampRecord::SetScale(float value) {
  FScaleFluct = 0;
  value = std::clamp(value, FMinScale, FMaxScale);
  if (value == FScale) return false;
  FScale = value;
  return true;
}

// The picture as it is burnt on a page of dpi dots per inch: turned by the
// stamp's angle (and the view's quarter turns), stretched by the zoom and the
// ratio of the page's and the picture's resolutions with the smooth stretch
// the stamp is shown with, in the picture's pixel format. White stays white.
QImage TStampRecord::Prepared(int dpi, int viewTurn) const {
  const QImage picture = ImageFromBitmap(FOrgPicture);
  if (picture.isNull()) return picture;
  const double d = double(dpi) / double(FDimension > 0 ? FDimension : kDefaultDimension);
  const double f = double(FScale) * d;
  if (FAngle == 0 && f == 1.0 && viewTurn % 4 == 0) return picture;
  const int angle = 90 * viewTurn + FAngle;
  QImage turned;
  if (angle % 360 == 0) {
    turned = picture;
  } else {
    TFrameRect frame;
    if (!RotateBitmap(picture, turned, angle, frame, kTransparent)) return QImage();
  }
  const int w = std::max(1, RoundEven(turned.width() * f)), h = std::max(1, RoundEven(turned.height() * f));
  QImage stretched = turned.size() == QSize(w, h)
                         ? turned
                         : turned.convertToFormat(QImage::Format_RGB32)
                               .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const bool mono = picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB;
  if (mono)
    return stretched.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither);
  return stretched.convertToFormat(QImage::Format_BGR888);
}

QSize TStampRecord::BurntSize(int dpi, int viewTurn) const { return Prepared(dpi, viewTurn).size(); }

QPoint TStampRecord::BurntTopLeft(int dpi, int viewTurn, double centreFactor) const {
  return TopLeft(BurntSize(dpi, viewTurn), dpi, centreFactor);
}

// The top-left corner of a prepared picture of size s centred on the stamp's
// centre (times centreFactor) on a page of dpi dots per inch.
QPoint TStampRecord::TopLeft(QSize s, int dpi, double centreFactor) const {
  const double k = dpi / 600.0;
  const double cx = RoundEven(FStampCenter600.x() * centreFactor), cy = RoundEven(FStampCenter600.y() * centreFactor);
  return {RoundEven(cx * k - s.width() / 2.0), RoundEven(cy * k - s.height() / 2.0)};
}

void TStampRecord::DrawTo(HBITMAP* page, int viewTurn, double centreFactor) {
  if (!page) return;
  if (FStampType == sttLabel) RenderLabel();
  if (!BitmapDepth(FOrgPicture) || !BitmapDepth(*page)) return;
  // The page's dots per inch from its dimension tag, without the row-doubling
  // flag; the tag keeps its two values (and loses the flag).
  SIZE tag{};
  GetBitmapDimensionEx(*page, &tag);
  const LONG tagWidth = tag.cx, tagHeight = tag.cy & ~kRowsDoubled;
  const int dpi = RoundEven((tagWidth + tagHeight) / 20.0);
  if (dpi <= 0) return;
  // A black-and-white page becomes a colour page when a colour stamp is
  // burnt into it.
  const int pictureBits = BitmapDepth(FOrgPicture);
  if (BitmapDepth(*page) < pictureBits) {
    if (HBITMAP deeper = ConvertBitmapDepth(*page, pictureBits)) {
      DeleteObject(*page);
      *page = deeper;
    }
  }
  const QImage prepared = Prepared(dpi, viewTurn);
  if (!prepared.isNull()) {
    const QPoint at = TopLeft(prepared.size(), dpi, centreFactor);
    if (Transparent())
      BlendStampIntoPage(*page, at.x(), at.y(), kTransparent, prepared, FSaturation);
    else
      CopyOpaque(*page, at.x(), at.y(), prepared);
  }
  SetBitmapDimensionEx(*page, tagWidth, tagHeight, nullptr);
}
