// A fax page drawn with QPainter in millimetres and recorded word by word, as
// the virtual printer records what an application prints.
//
// Portrait pages are 215 x 297 mm (1728 x 2292 pixels at 204 x 196 dpi).
// Landscape pages are drawn upright as 297 x 215 mm and stored turned a
// quarter turn clockwise in the same portrait raster, the way a printer driver
// hands a landscape job to a fax device; their words carry the angle 270.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "platform/wintypes.h"

namespace sampledocs {

constexpr int kFaxWidth = 1728;    // pixels of a fax line
constexpr int kFineRows = 2292;    // 297 mm at 196 dpi
constexpr double kDpiX = 204.0;
constexpr double kDpiY = 196.0;

class Canvas {
 public:
  // standard: the page is stored at 204 x 98 dpi (drawn at 196, rows halved
  // by the assembler).
  Canvas(bool landscape, bool standard);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  double widthMm() const { return landscape_ ? 297.0 : kFaxWidth / kDpiX * 25.4; }
  double heightMm() const { return landscape_ ? kFaxWidth / kDpiX * 25.4 : 297.0; }

  // Text with its baseline at y; x is the left end, the right end or the
  // centre as align says (Qt::AlignLeft, AlignRight, AlignHCenter).
  void text(double x, double y, const QString& s, const QFont& font, int align = Qt::AlignLeft);
  // Text wrapped into a box (word wrap at blanks), aligned inside it
  // (horizontal and vertical alignment flags). Returns the height used.
  double textBox(const QRectF& box, const QString& s, const QFont& font, int align = Qt::AlignLeft | Qt::AlignTop,
                 double padding = 0.8);
  // Height textBox would use for a box of this width.
  double textBoxHeight(double width, const QString& s, const QFont& font, double padding = 0.8) const;
  double textWidth(const QString& s, const QFont& font) const;
  double lineHeight(const QFont& font) const;

  void line(double x1, double y1, double x2, double y2, double widthMm = 0.2);
  void rect(const QRectF& r, double widthMm = 0.2);

  // The page as a 1-bit platform bitmap with its dimension pair (the caller
  // deletes it). A standard page keeps 196 rows per inch with the row-doubling
  // flag set: the assembler writes every second row.
  HBITMAP toBitmap() const;
  // The page as drawn (landscape pages upright), for looking at the layout.
  QImage preview() const;
  // The recorded words in stored-page pixels (rows halved on standard pages).
  const std::vector<TOCRPackWordW>& words() const { return words_; }
  // A point of the drawing in 600-units of the stored (unturned) page.
  QPoint units600(double xMm, double yMm) const;

 private:
  QStringList wrap(double width, const QString& s, const QFont& font) const;
  void record(const QRectF& logicalBox, const QString& word, const QFont& font);
  QPointF toPixels(double xLogical, double yLogical) const;  // in the unturned raster

  bool landscape_;
  bool standard_;
  QImage image_;  // drawn upright (landscape pages turned only in toBitmap)
  std::unique_ptr<QPainter> painter_;
  std::vector<TOCRPackWordW> words_;
};

// Millimetres to the painter's logical units (1/720 inch).
inline double mm(double v) { return v / 25.4 * 720.0; }

// Fonts loaded by file from the packages the build installs; never from
// whatever else a machine has. Returns false (with a message) when a file is
// missing.
bool loadFonts();
QFont sans(double points, bool bold = false);
QFont serif(double points, bool bold = false, bool italic = false);

}  // namespace sampledocs
