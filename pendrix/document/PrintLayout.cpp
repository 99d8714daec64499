// Page layout on the printer and the print loop.
#include "document/PrintLayout.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/BitmapImage.h"
#include "document/FaxDocument.h"
#include "document/StampRecord.h"
#include "platform/bitmap.h"
#include "store/faxkit32_common.h"

TPrintPage PrintLayout(int width, int height, LONG tagWidth, LONG tagHeight, QSizeF printableMm, int printerDpiX,
                       int printerDpiY, TPrintParam param, TPrintStampParam stampParam) {
  TPrintPage p;
  // The kRowsDoubled flag bit is masked off so that only the resolution, in tenths of a dot per
  // inch, is left: a tag of 2040 x 1960 gives 204 x 196 dpi.
  const LONG rows = tagHeight & ~kRowsDoubled;
  p.VerticalDpi = rows / 10.0;
  // A page without a dimension tag is taken as a standard fax page at 204 x 196 dpi.
  if (p.VerticalDpi == 0) p.VerticalDpi = 196;
  p.HorizontalDpi = tagWidth / 10.0;
  if (p.HorizontalDpi == 0) p.HorizontalDpi = 204;
  // Millimetres to page pixels, truncated: 200 mm at 204 dpi is 200 * 204 / 25.4 = 1606.3, so
  // 1606.
  p.AreaWidth = int(std::trunc(printableMm.width() * p.HorizontalDpi / 25.4));
  p.AreaHeight = int(std::trunc(printableMm.height() * p.VerticalDpi / 25.4));
  p.Width = width;
  p.Height = height;
  p.TagWidth = tagWidth;
  p.TagHeight = tagHeight;
  // A page that fits is printed whole at factor 1; only a page larger than the area is scaled or
  // cut.
  if (width > p.AreaWidth || height > p.AreaHeight) {
    if (param == ppScale) {
      // The smaller ratio keeps the aspect and fits both sides: a 1728-pixel-wide page on a
      // 1606-pixel area gets 1606 / 1728 ≈ 0.929 when the height ratio is larger.
      p.Factor = std::min(double(p.AreaHeight) / height, double(p.AreaWidth) / width);
      // A zero area gives factor 0, and the tag divisions below would then divide by zero, so they
      // are skipped.
      if (stampParam == pspNotScale && p.Factor > 0) {
        // The page claims a higher resolution, so that its stamps are drawn
        // larger by 1 / f and come out at their true size once the page is
        // shrunk by f.
        p.TagWidth = LONG(std::trunc(p.HorizontalDpi * 10 / p.Factor));
        p.TagHeight = LONG(std::trunc(p.VerticalDpi * 10 / p.Factor));
        p.CentreFactor = p.Factor;
      }
    } else {
      // Cropping: the top-left part that fits is printed at full size; a negative area counts as
      // zero.
      p.Width = std::min(width, std::max(p.AreaWidth, 0));
      p.Height = std::min(height, std::max(p.AreaHeight, 0));
    }
  }
  // Page pixels to printer pixels through inches: with the factor above, 1728 * 600 * (1606 /
  // 1728) / 204 = 4723.5, truncated to 4723 on a 600 dpi printer.
  p.PrinterWidth = int(std::trunc(p.Width * printerDpiX * p.Factor / p.HorizontalDpi));
  p.PrinterHeight = int(std::trunc(p.Height * printerDpiY * p.Factor / p.VerticalDpi));
  return p;
}

namespace {

// A white page of the same size, depth and dimension tag (only the stamps
// are printed, on paper that already carries the document).
HBITMAP BlankLike(HBITMAP page) {
  BITMAP b{};
  // The blank copies the page's size and depth, and its tag so that it prints at the same scale.
  GetObject(page, sizeof b, &b);
  SIZE tag{};
  GetBitmapDimensionEx(page, &tag);
  TFaxkit& fk = Faxkit();
  HBITMAP blank = fk.CreateNeedBitmap ? fk.CreateNeedBitmap(b.bmWidth, b.bmHeight, b.bmBitsPixel, tag.cx, tag.cy)
                                      : nullptr;
  // When the library cannot make the bitmap, a platform bitmap is made instead, every byte of its
  // pixels is set to 0xFF and the tag is copied onto it.
  if (!blank) {
    blank = platform::create_bitmap(b.bmWidth, b.bmHeight, b.bmBitsPixel);
    platform::BitmapView v;
    if (!blank || !platform::bitmap_view(blank, v)) return blank;
    std::memset(v.bits, 0xFF, size_t(v.stride) * size_t(v.height));
    SetBitmapDimensionEx(blank, tag.cx, tag.cy, nullptr);
  }
  return blank;
}

}  // namespace

int PrintDocument(TFaxDocument& document, QPagedPaintDevice& device, QSizeF printableMm, int first, int last,
                  const QList<TStampRecord*>& stamps) {
  // The range is clamped to the document's pages; an empty range prints nothing and never begins
  // the painter.
  first = std::max(first, 1);
  last = std::min(last, document.PageCount());
  QPainter painter;
  int printed = 0;
  for (int r = first; r <= last; ++r) {
    HBITMAP page = document.LoadPage(r);
    if (!page) continue;  // a page that cannot be loaded is skipped
    if (document.FPrintOnlyStamp) {
      // The loaded page only serves as a pattern for the blank and is freed at once.
      HBITMAP blank = BlankLike(page);
      DeleteObject(page);
      page = blank;
      if (!page) continue;
    }
    BITMAP b{};
    GetObject(page, sizeof b, &b);
    SIZE tag{};
    GetBitmapDimensionEx(page, &tag);
    const TPrintPage layout = PrintLayout(b.bmWidth, b.bmHeight, tag.cx, tag.cy, printableMm, device.logicalDpiX(),
                                          device.logicalDpiY(), document.FPrintParam, document.FPrintStampParam);
    // The tag from the layout, raised for unscaled stamps, is what the stamps are drawn against.
    SetBitmapDimensionEx(page, layout.TagWidth, layout.TagHeight, nullptr);
    for (TStampRecord* s : stamps)
      if (s && !s->Empty() && s->OnPage(r)) s->DrawTo(&page, 0, layout.CentreFactor);
    // The painter begins on the first printed page and every later page asks the device for a new
    // sheet; a failure ends the loop and the pages printed so far are counted.
    if (printed == 0 ? !painter.begin(&device) : !device.newPage()) {
      DeleteObject(page);
      break;
    }
    // Only Width x Height page pixels, fewer than the page has when cropping, are stretched onto
    // the printer rectangle.
    DrawBitmap(painter, QRectF(0, 0, layout.PrinterWidth, layout.PrinterHeight), page,
               QRectF(0, 0, layout.Width, layout.Height));
    ++printed;
    DeleteObject(page);
  }
  if (painter.isActive()) painter.end();
  return printed;
}
