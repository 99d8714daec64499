/*
 * Draws fax pages with QPainter into an 8-bit grey image using millimetre coordinates, records a
 * box for every word drawn, and turns the result into a 1-bit platform bitmap. The constructor
 * sets up a painter whose logical unit is 1/720 inch, scaled to the fax resolutions of the upright
 * drawing. text() both paints and calls record(), which maps each word box through toPixels into
 * the stored raster, turned for landscape pages. wrap, textBox and textBoxHeight share the same
 * line measurement, so a height computed ahead matches the height drawn. toBitmap and preview end
 * the painter to read the image and then begin it again.
 */
#include "tools/sampledocs/canvas.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPen>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bitmap.h"

namespace sampledocs {

namespace {

// This is the painter's number of logical units per inch. The header's mm() converts with the same
// 720.
constexpr double kLogicalDpi = 720.0;
constexpr uint16_t kCodePage1251 = 1251;

// Horizontal and vertical resolution of the upright drawing: a landscape page
// lies across the raster, so its horizontal axis runs along the rows.
double dpiAcross(bool landscape) { return landscape ? kDpiY : kDpiX; }
// Example: a 297 mm landscape width at 196 dpi across is 297 / 25.4 * 196 ≈ 2292 pixels, which is
// kFineRows, the length of the stored columns.
double dpiDown(bool landscape) { return landscape ? kDpiX : kDpiY; }

// These hold the family names read from the two regular font files. They stay empty until
// loadFonts succeeds.
QString g_sans, g_serif;

}  // namespace

// Stops at the first file that cannot be registered, and fonts added before it stay registered.
// Only the regular files store a family name; the bold and italic files are added so that those
// styles resolve within the same two families.
bool loadFonts() {
  struct FontFile {
    const char* path;
    QString* family;
  };
  static const FontFile files[] = {
      {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", &g_sans},
      {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", nullptr},
      {"/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf", nullptr},
      {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", &g_serif},
      {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", nullptr},
      {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf", nullptr},
      {"/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf", nullptr},
  };
  for (const FontFile& f : files) {
    int id = QFontDatabase::addApplicationFont(QString::fromUtf8(f.path));
    QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
      std::fprintf(stderr, "sampledocs: cannot load the font %s (package fonts-liberation2)\n", f.path);
      return false;
    }
    if (f.family) *f.family = families.first();
  }
  return true;
}

static QFont make_font(const QString& family, double points, bool bold, bool italic) {
  QFont f(family);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setItalic(italic);
  f.setKerning(false);  // word boxes are measured from the same advances
  f.setHintingPreference(QFont::PreferNoHinting);
  // NoFontMerging keeps Qt from drawing glyphs missing from the family with some other installed
  // font.
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
  return f;
}

QFont sans(double points, bool bold) { return make_font(g_sans, points, bold, false); }
QFont serif(double points, bool bold, bool italic) { return make_font(g_serif, points, bold, italic); }

Canvas::Canvas(bool landscape, bool standard) : landscape_(landscape), standard_(standard) {
  const int w = landscape ? kFineRows : kFaxWidth;
  const int h = landscape ? kFaxWidth : kFineRows;
  image_ = QImage(w, h, QImage::Format_Grayscale8);
  image_.fill(255);
  // Font point sizes resolve against the device resolution: 720 dpi makes a
  // point ten logical units, the transform below maps them to pixels.
  const int dpm = int(std::lround(kLogicalDpi / 0.0254));
  image_.setDotsPerMeterX(dpm);
  image_.setDotsPerMeterY(dpm);
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setRenderHint(QPainter::Antialiasing, true);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
  // Example: on a portrait page the scale is 204 / 720 ≈ 0.283 across and 196 / 720 ≈ 0.272 down,
  // so 1 mm (28.35 logical units) is about 8.0 x 7.7 pixels.
  painter_->setTransform(QTransform::fromScale(dpiAcross(landscape) / kLogicalDpi, dpiDown(landscape) / kLogicalDpi));
  painter_->setPen(QPen(Qt::black, mm(0.2)));
}

Canvas::~Canvas() = default;

double Canvas::textWidth(const QString& s, const QFont& font) const {
  // Metrics are taken against image_ so they use its 720 dpi. Dividing by mm(1.0) turns logical
  // units into millimetres.
  return QFontMetricsF(font, &image_).horizontalAdvance(s) / mm(1.0);
}

double Canvas::lineHeight(const QFont& font) const {
  QFontMetricsF fm(font, &image_);
  // No leading is added, so wrapped lines are spaced exactly ascent plus descent apart.
  return (fm.ascent() + fm.descent()) / mm(1.0);
}

void Canvas::text(double x, double y, const QString& s, const QFont& font, int align) {
  QFontMetricsF fm(font, &image_);
  double left = mm(x);
  const double width = fm.horizontalAdvance(s);
  // AlignRight shifts the start left by the whole advance and AlignHCenter by half of it. Any
  // other flag draws from x.
  if (align & Qt::AlignRight) left -= width;
  else if (align & Qt::AlignHCenter) left -= width / 2;
  const double base = mm(y);
  painter_->setFont(font);
  painter_->setPen(QPen(Qt::black));
  painter_->drawText(QPointF(left, base), s);
  // One record per word: words are separated by blanks, as the printer's
  // plug-in splits a text run.
  int i = 0;
  const int n = int(s.size());
  // Words are runs between blanks. Each box spans prefix advances, which match the drawn glyphs
  // because kerning is off, and reaches from the ascent above the baseline to the descent below
  // it. Example: "ab cd" records boxes for "ab" and "cd" and nothing for the blank.
  while (i < n) {
    while (i < n && s[i] == u' ') ++i;
    int j = i;
    while (j < n && s[j] != u' ') ++j;
    if (j > i) {
      const double l = left + fm.horizontalAdvance(s.left(i));
      const double r = left + fm.horizontalAdvance(s.left(j));
      record(QRectF(QPointF(l, base - fm.ascent()), QPointF(r, base + fm.descent())), s.mid(i, j - i), font);
    }
    i = j;
  }
}

// Greedy wrap per paragraph: a word moves to a new line only when the current line is not empty,
// so a word wider than maxWidth stands alone on its line. Empty text still yields one line, so
// textBoxHeight of "" is one line height plus both paddings.
QStringList Canvas::wrap(double maxWidth, const QString& s, const QFont& font) const {
  QStringList lines;
  for (const QString& paragraph : s.split(u'\n')) {
    QString current;
    for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
      QString candidate = current.isEmpty() ? word : current + u' ' + word;
      if (!current.isEmpty() && textWidth(candidate, font) > maxWidth) {
        lines << current;
        current = word;
      } else {
        current = candidate;
      }
    }
    lines << current;
  }
  return lines;
}

double Canvas::textBoxHeight(double width, const QString& s, const QFont& font, double padding) const {
  return lineHeight(font) * double(wrap(width - 2 * padding, s, font).size()) + 2 * padding;
}

double Canvas::textBox(const QRectF& box, const QString& s, const QFont& font, int align, double padding) {
  const QStringList lines = wrap(box.width() - 2 * padding, s, font);
  QFontMetricsF fm(font, &image_);
  const double lh = lineHeight(font);
  const double total = lh * double(lines.size());
  double top = box.top() + padding;
  // Vertical centring ignores the padding. The returned height is the text height plus both
  // paddings, whatever the box height is.
  if (align & Qt::AlignVCenter) top = box.top() + (box.height() - total) / 2;
  else if (align & Qt::AlignBottom) top = box.bottom() - padding - total;
  for (const QString& l : lines) {
    // The ascent is converted to millimetres because text() takes its baseline in millimetres.
    const double base = top + fm.ascent() / mm(1.0);
    if (align & Qt::AlignRight) text(box.right() - padding, base, l, font, Qt::AlignRight);
    else if (align & Qt::AlignHCenter) text(box.center().x(), base, l, font, Qt::AlignHCenter);
    else text(box.left() + padding, base, l, font, Qt::AlignLeft);
    top += lh;
  }
  return total + 2 * padding;
}

void Canvas::line(double x1, double y1, double x2, double y2, double widthMm) {
  QPen pen(Qt::black, mm(widthMm));
  // Square caps extend each end by half the pen width, so the four lines of rect() meet at closed
  // corners.
  pen.setCapStyle(Qt::SquareCap);
  painter_->setPen(pen);
  painter_->drawLine(QPointF(mm(x1), mm(y1)), QPointF(mm(x2), mm(y2)));
}

void Canvas::rect(const QRectF& r, double widthMm) {
  line(r.left(), r.top(), r.right(), r.top(), widthMm);
  line(r.right(), r.top(), r.right(), r.bottom(), widthMm);
  line(r.right(), r.bottom(), r.left(), r.bottom(), widthMm);
  line(r.left(), r.bottom(), r.left(), r.top(), widthMm);
}

// Example: on a landscape page the logical point (720, 0), one inch across the top, gives u = 196
// and v = 0, which is the stored pixel (1728, 196) at the right edge.
QPointF Canvas::toPixels(double xLogical, double yLogical) const {
  const double u = xLogical * dpiAcross(landscape_) / kLogicalDpi;
  const double v = yLogical * dpiDown(landscape_) / kLogicalDpi;
  if (!landscape_) return {u, v};
  // Turned a quarter turn clockwise: the top of the drawing becomes the
  // right edge of the raster.
  return {double(kFaxWidth) - v, u};
}

// Example: on a portrait page 58 mm is 1644.1 logical units, then 465.8 pixels at 204 dpi, then
// 465.8 * 600 / 204 ≈ 1370 units.
QPoint Canvas::units600(double xMm, double yMm) const {
  QPointF p = toPixels(mm(xMm), mm(yMm));
  return {int(std::lround(p.x() * 600.0 / kDpiX)), int(std::lround(p.y() * 600.0 / kDpiY))};
}

void Canvas::record(const QRectF& logicalBox, const QString& word, const QFont& font) {
  QPointF a = toPixels(logicalBox.left(), logicalBox.top());
  QPointF b = toPixels(logicalBox.right(), logicalBox.bottom());
  // On standard pages the rows are halved here so that word rows match the 98-row page the
  // assembler keeps. Example: a box top at pixel row 1000 is recorded as 500.
  const double rowScale = standard_ ? 0.5 : 1.0;
  TOCRPackWordW w;
  std::memset(&w, 0, sizeof w);
  w.LangId = kCodePage1251;
  // min and max are used because the quarter turn swaps which corner is leftmost and topmost on
  // landscape pages.
  w.Left = int16_t(std::lround(std::min(a.x(), b.x())));
  w.Right = int16_t(std::lround(std::max(a.x(), b.x())));
  w.Top = int16_t(std::lround(std::min(a.y(), b.y()) * rowScale));
  w.Bottom = int16_t(std::lround(std::max(a.y(), b.y()) * rowScale));
  w.Angle = landscape_ ? 270 : 0;
  w.FontSize = uint16_t(std::lround(font.pointSizeF()));
  // The text is cut to 255 UTF-16 units and terminated right after them.
  const int len = std::min<int>(int(word.size()), 255);
  std::memcpy(w.Text, word.utf16(), size_t(len) * sizeof(WCHAR));
  w.Text[len] = 0;
  words_.push_back(w);
}

QImage Canvas::preview() const {
  // end() flushes pending painting before the image is read, and begin() attaches the painter to
  // the same image again.
  painter_->end();
  QImage copy = image_.copy();
  painter_->begin(const_cast<QImage*>(&image_));
  return copy;
}

HBITMAP Canvas::toBitmap() const {
  painter_->end();
  QImage upright = image_;
  painter_->begin(const_cast<QImage*>(&image_));
  // rotate(90) turns the 2292 x 1728 landscape drawing a quarter turn clockwise into the 1728 x
  // 2292 raster. Any other size returns nullptr.
  QImage raster = landscape_ ? upright.transformed(QTransform().rotate(90)) : upright;
  if (raster.width() != kFaxWidth || raster.height() != kFineRows) return nullptr;

  HBITMAP bm = platform::create_bitmap(kFaxWidth, kFineRows, 1);
  platform::BitmapView v;
  if (!bm || !platform::bitmap_view(bm, v)) return nullptr;
  // Index 1 of the palette is white. A standard page is thresholded from each
  // pair of rows and both rows get the result, so whichever row the assembler
  // keeps carries thin lines and the whole of every glyph.
  for (int y = 0; y < kFineRows; ++y) {
    uint8_t* row = v.row_from_top(y);
    std::memset(row, 0, size_t(v.stride));
    const uchar* g = raster.constScanLine(y);
    // y ^ 1 pairs row 0 with row 1, row 2 with row 3, and so on, so both rows of a pair get the
    // same result.
    const uchar* pair = standard_ ? raster.constScanLine((y ^ 1) < kFineRows ? (y ^ 1) : y) : g;
    for (int x = 0; x < kFaxWidth; ++x) {
      // Thin rules lie across two rows at most: the darker row keeps them.
      const bool white = standard_ ? std::min(g[x], pair[x]) >= 128 && (int(g[x]) + int(pair[x])) / 2 >= 160
                                   : g[x] >= 128;
      if (white) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  // The resolution is written in tenths of dpi, 2040 and 1960, and kRowsDoubled is ORed into the
  // vertical value on standard pages.
  SetBitmapDimensionEx(bm, int(kDpiX * 10), int(kDpiY * 10) | (standard_ ? int(kRowsDoubled) : 0), nullptr);
  return bm;
}

}  // namespace sampledocs
