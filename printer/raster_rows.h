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
  int width600 = 0;   // portrait page width in 1/600 inch (the stream's page width)
  int height600 = 0;  // portrait page height
  int rowWidth = 0;   // pixels of a stream row (portrait)
  int rows = 0;       // stream rows (portrait)
  int surfaceWidth = 0;  // the page as drawn (landscape: rows across)
  int surfaceHeight = 0;
};

// False for page sizes that are not finite or lie outside 0.1 to 108 inches.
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

// A glyph run in device pixels of the page.
struct DeviceRun {
  std::vector<POINTL> origins;
  std::vector<int32_t> advances16;  // 1/16 pixel
  RECTL box{};
  double emPixels = 0;
  ULONG charInc = 0;
};
// False for a run without glyphs or with inconsistent arrays.
bool device_run(const GlyphRun& run, int resolution, DeviceRun& out);

}  // namespace printer
