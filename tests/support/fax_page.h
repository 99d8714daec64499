// One page of a bilevel fax TIFF read back with libtiff: its size, its
// resolution and the bounding box of its black pixels in a region.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fileio.h"

namespace testing_support {

struct Box {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;  // right and bottom exclusive
};

struct FaxPage {
  uint32_t width = 0, height = 0;
  float xres = 0, yres = 0;
  std::vector<uint8_t> bits;  // 1 = black, most significant bit leftmost
  bool ok = false;

  // Reads page `index` (from 0); ok stays false when it cannot be read.
  FaxPage(const std::string& path, int index = 0) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return;
    if (TIFFSetDirectory(t, tdir_t(index))) {
      TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
      TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
      TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
      bits.resize(size_t(TIFFStripSize(t)));
      ok = TIFFReadEncodedStrip(t, 0, bits.data(), tmsize_t(bits.size())) == tmsize_t(bits.size()) &&
           bits.size() >= size_t(height) * ((width + 7) / 8);
    }
    TIFFClose(t);
  }
  bool black(int x, int y) const {
    return bits[size_t(y) * ((width + 7) / 8) + size_t(x / 8)] & (0x80 >> (x % 8));
  }
  // Black pixels' box within [x0, x1) x [y0, y1) (clipped to the page).
  Box ink(int x0 = 0, int y0 = 0, int x1 = INT_MAX, int y1 = INT_MAX) const {
    Box b;
    for (int y = std::max(0, y0); y < std::min(int(height), y1); ++y)
      for (int x = std::max(0, x0); x < std::min(int(width), x1); ++x)
        if (black(x, y)) {
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x + 1);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y + 1);
        }
    return b;
  }
};

// Writes a Group 4 fax TIFF of `pages` pages of width x height at 204 x yres
// dots per inch, white except what draw(page, y, row) sets in each row
// (1 = black, most significant bit leftmost). False when it cannot be written.
inline bool WriteG4Fax(const std::string& path, int width, int height, int pages, float yres,
                       const std::function<void(int page, int y, std::vector<uint8_t>& row)>& draw) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  std::vector<uint8_t> row(size_t(width + 7) / 8);
  bool ok = true;
  for (int p = 0; p < pages && ok; ++p) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, yres);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, p, pages);
    for (int y = 0; y < height && ok; ++y) {
      std::fill(row.begin(), row.end(), uint8_t(0));
      draw(p, y, row);
      ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    ok = ok && TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return ok;
}

// A copy of path whose first strip has `count` bytes, from the given fraction
// of the strip on, xor-ed with mask (0x10: a flipped bit) or, with mask 0, set
// to zero (the line there ends early in an EOL).
inline std::string DamagedCopy(const std::string& path, const std::string& out, double at, int count, uint8_t mask) {
  std::string bytes;
  platform::read_file(path, bytes);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return out;
  const uint64_t offset = TIFFGetStrileOffset(t, 0), size = TIFFGetStrileByteCount(t, 0);
  TIFFClose(t);
  for (int i = 0; i < count; ++i) {
    const size_t at_byte = size_t(offset + uint64_t(double(size) * at)) + size_t(i);
    if (at_byte >= bytes.size()) break;
    bytes[at_byte] = mask ? char(bytes[at_byte] ^ mask) : 0;
  }
  platform::write_file_atomic(out, bytes);
  return out;
}

}  // namespace testing_support
