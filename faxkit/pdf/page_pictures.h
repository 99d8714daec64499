// Pictures over a fax page: where a colour stamp was burnt into a page, the
// PDF keeps the page's own fax data and draws small colour pictures of the
// burnt pixels over it, each with a mask that lets the page show through
// wherever burning left it as it was. The saver collects them page by page
// in a TIFF of their own (one RGBA directory per picture), which the writer
// reads; the PDF reader lays them over the page again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace faxkit::pdf {

struct PagePicture {
  int page = 0;                    // the PDF page, from 1
  int x = 0, y = 0;                // top-left corner in pixels of the page grid
  int width = 0, height = 0;
  double xres = 0, yres = 0;       // dots per inch of the page grid
  std::vector<uint8_t> rgb;        // width x height RGB triples, top row first
  std::vector<uint8_t> mask;       // one bit per pixel, rows padded to bytes; 1 = picture, 0 = page
};

// Pictures never hold more than this many pixels, nor does one file hold
// more pictures than this.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;
constexpr size_t kMaxPictures = 4096;

// The areas where burnt differs from page (same size; page 1 bit or more,
// burnt any depth), as pictures of the burnt pixels with their masks.
// Areas further apart than a few pixels become pictures of their own.
// False when the bitmaps cannot be compared (other sizes, not bitmaps).
bool changed_pictures(HBITMAP page, HBITMAP burnt, std::vector<PagePicture>& out);

// Appends the pictures to the TIFF at path (created when missing). 0, or a
// writer status (FAXKIT_WRITE_...).
int append_pictures(const std::string& path, const std::vector<PagePicture>& pictures);

// Reads every picture of such a TIFF. False when it cannot be read or holds
// something else.
bool read_pictures(const std::string& path, std::vector<PagePicture>& out);

// Lays a picture over a page bitmap of any depth: the bitmap becomes 24-bit
// when it is not. False when the bitmap cannot be made.
bool lay_picture(HBITMAP& page, const PagePicture& picture);

}  // namespace faxkit::pdf
