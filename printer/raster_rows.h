// Page geometry, raster rows and glyph runs in device pixels: the parts of
// the driver core that need no plug-in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi_driver.h"
#include "printer/page_input.h"

namespace printer {

struct PageGeometry {
  bool landscape = false;
  int width600 = 0;   // the stream's page width, 1/600 inch (the converter's row width follows from it)
  int height600 = 0;  // the stream's page height (its row count follows from it)
  int rowWidth = 0;   // pixels of a stream row (portrait)
  int rows = 0;       // stream rows (portrait)
  int surfaceWidth = 0;  // the page as drawn (landscape: rows across)
  int surfaceHeight = 0;
  // The document's page on the surface as drawn: its picture's size, the
  // surface pixel of its top-left corner (negative: the picture is cut), and
  // its pixels per inch across and down (a page scaled to the fax line has
  // fewer than the device).
  int pictureWidth = 0;
  int pictureHeight = 0;
  int originX = 0;
  int originY = 0;
  double dpiAcross = 0;
  double dpiDown = 0;
  // The device's dots per inch across and down the surface as drawn.
  int deviceDpiAcross = 0;
  int deviceDpiDown = 0;
};

// Dots per inch across a row and down the page for a stream resolution
// value: 98 and 196 are fax resolutions with 204 dots across, 100 is 200
// across; every other value is square.
void stream_dots_per_inch(int resolution, int& across, int& down);

// False for page sizes that are not finite or lie outside 0.1 to 108 inches.
// At the fax resolutions (98, 196) every row is a fax line of 1728 dots: a
// page is centred on it, cut by up to 1% of its width (US Letter loses a
// point each side) and scaled down when it is wider still.
bool page_geometry(const JobOptions& opt, double widthPt, double heightPt, PageGeometry& g);

// Resolution, bits per pixel, colour choice, page size, orientation and
// run-length mode of one page.
std::string page_setup(const JobOptions& opt, const PageGeometry& g);

// Whether the raster's size, stride and bytes agree.
bool raster_usable(const Raster& r);

// Writes the raster commands of the page (turned to portrait for a
// landscape page): rows that hold anything but white, the first and the
// last row, each as a run-length block after its row position.
bool write_page_rows(const Page& page, const JobOptions& opt, const PageGeometry& g,
                     const std::function<bool(const std::string&)>& write);

// Pieces [first, last) of a run that are drawn as runs of their own: a gap
// between one glyph's advance and the next glyph's origin wider than a fifth
// of the font size (or a step back by as much) starts a new piece, so that
// words placed apart without a space character are recorded as words. A run
// without advances or font size is one piece.
std::vector<std::pair<size_t, size_t>> run_pieces(const GlyphRun& run);

// A glyph run in device pixels of the surface as drawn.
struct DeviceRun {
  std::vector<POINTL> origins;
  std::vector<int32_t> advances16;  // 1/16 pixel
  RECTL box{};
  double emPixels = 0;
  ULONG charInc = 0;
};
// False for a run without glyphs or with inconsistent arrays.
bool device_run(const GlyphRun& run, const PageGeometry& g, DeviceRun& out);

}  // namespace printer
