// Fax pages made from known pixels for the reading and coder tests: TIFF
// files written through libtiff, and page-block files built from cod1 lines.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "coder/cod1.h"
#include "platform/bitmap.h"

namespace reading_fixtures {

// A bilevel page: one byte per pixel, 1 = black.
struct Page {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> black;
  Page() = default;
  Page(int w, int h) : width(w), height(h), black(static_cast<size_t>(w) * h, 0) {}
  uint8_t& at(int x, int y) { return black[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return black[static_cast<size_t>(y) * width + x]; }
  // Row packed 8 pixels a byte, leftmost in the most significant bit, 1 = black.
  std::vector<uint8_t> packed_row(int y) const {
    std::vector<uint8_t> r(static_cast<size_t>((width + 7) / 8), 0);
    for (int x = 0; x < width; ++x)
      if (at(x, y)) r[x >> 3] = static_cast<uint8_t>(r[x >> 3] | (0x80 >> (x & 7)));
    return r;
  }
};

// Rows of runs with lengths from 1 to a few hundred pixels (terminating and
// make-up codes of both colours), a black border row, a row starting black,
// all-white and all-black rows.
inline Page pattern(int width, int height, unsigned seed) {
  Page p(width, height);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    int kind = y % 7;
    if (kind == 3) continue;  // white row
    if (kind == 5) {
      for (int x = 0; x < width; ++x) p.at(x, y) = 1;
      continue;
    }
    int x = 0;
    int colour = kind == 1 ? 1 : 0;
    while (x < width) {
      int run = std::geometric_distribution<int>(kind == 6 ? 0.005 : 0.08)(rng) + 1;
      for (int i = 0; i < run && x < width; ++i, ++x) p.at(x, y) = static_cast<uint8_t>(colour);
      colour ^= 1;
    }
  }
  return p;
}

struct TiffOptions {
  uint16_t compression = COMPRESSION_CCITTFAX3;
  uint32_t t4options = 0;
  uint16_t fillorder = FILLORDER_MSB2LSB;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  float xres = 204, yres = 196;  // 0: no resolution tags
  uint32_t rowsPerStrip = 0;     // 0: one strip
  bool paletteZeroBlack = true;  // palette pages: colour 0 black (else white)
};

// Writes bilevel pages as a multi-page TIFF.
inline bool write_tiff(const std::string& path, const std::vector<Page>& pages, const TiffOptions& o) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  bool ok = true;
  for (size_t n = 0; n < pages.size() && ok; ++n) {
    const Page& p = pages[n];
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, o.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, o.photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, o.fillorder);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (o.xres > 0) {
      TIFFSetField(t, TIFFTAG_XRESOLUTION, o.xres);
      TIFFSetField(t, TIFFTAG_YRESOLUTION, o.yres);
      TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, o.rowsPerStrip ? o.rowsPerStrip : static_cast<uint32_t>(p.height));
    if (o.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, o.t4options);
    uint16_t black[2] = {0, 65535}, white[2] = {65535, 0};
    uint16_t* map = o.paletteZeroBlack ? black : white;
    if (o.photometric == PHOTOMETRIC_PALETTE) TIFFSetField(t, TIFFTAG_COLORMAP, map, map, map);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(n), static_cast<uint16_t>(pages.size()));
    for (int y = 0; y < p.height && ok; ++y) {
      std::vector<uint8_t> row = p.packed_row(y);
      // Bit 1 stands for black only in min-is-white data and in a palette
      // whose colour 1 is black.
      bool oneIsWhite = o.photometric == PHOTOMETRIC_MINISBLACK ||
                        (o.photometric == PHOTOMETRIC_PALETTE && o.paletteZeroBlack);
      if (oneIsWhite)
        for (auto& b : row) b = static_cast<uint8_t>(~b);
      ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    ok = ok && TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return ok;
}

// Coded data of a page as the converter builds it: a leading EOL, then one
// cod1 line per row (the page must be 1728 pixels wide).
inline std::vector<uint8_t> cod1_page(const Page& p) {
  std::vector<uint8_t> out;
  uint8_t buf[faxkit::coder::kCod1MaxOutputBytes];
  uint8_t* end = faxkit::coder::code_line(nullptr, 0, buf, 0);
  out.insert(out.end(), buf, end);
  for (int y = 0; y < p.height; ++y) {
    std::vector<uint8_t> row = p.packed_row(y);
    end = faxkit::coder::code_line(row.data(), static_cast<int>(row.size()), buf, 0);
    out.insert(out.end(), buf, end);
  }
  return out;
}

// A .tlx page-block file of the given pages (coded with cod1). writeRows
// false leaves the row table invalid (marker not 'W').
inline bool write_tlx(const std::string& path, const std::vector<Page>& pages, bool fine, bool writeRows = true,
                      bool zeroCount = false) {
  std::vector<uint8_t> file(768, 0);
  std::memcpy(file.data() + 20, "Test document", 13);
  // With a zero page count the data overlaps the row table: no 'W'.
  file[100] = writeRows && !zeroCount ? 'W' : 0;
  file[101] = zeroCount ? 0 : static_cast<uint8_t>(pages.size());
  file[102] = fine ? 1 : 0;
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  if (zeroCount) file.resize(512);
  for (size_t n = 0; n < pages.size(); ++n) {
    if (!zeroCount) put32(104 + 4 * n, static_cast<uint32_t>(file.size()));
    if (!zeroCount) {
      file[542 + 2 * (n + 1)] = static_cast<uint8_t>(pages[n].height);
      file[543 + 2 * (n + 1)] = static_cast<uint8_t>(pages[n].height >> 8);
    }
    std::vector<uint8_t> data = cod1_page(pages[n]);
    // Six EOLs close the page.
    for (int i = 0; i < 6; ++i) {
      uint8_t eol[4];
      uint8_t* e = faxkit::coder::code_line(nullptr, 0, eol, 0);
      data.insert(data.end(), eol, e);
    }
    file.insert(file.end(), data.begin(), data.end());
    if (!zeroCount) put32(104 + 4 * (n + 1), static_cast<uint32_t>(file.size()));
  }
  if (zeroCount) {
    // The header is 768 bytes even when the data starts at 512.
    if (file.size() < 768) file.resize(768, 0);
  }
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(f);
}

// Whether the bitmap shows the page (1-bit, palette 0 black, 1 white), each
// page row repeated `repeat` times. Returns the first differing row or -1.
inline int first_difference(HBITMAP bitmap, const Page& page, int repeat = 1) {
  platform::BitmapView v;
  if (!platform::bitmap_view(bitmap, v) || v.bitsPerPixel != 1 || v.width != page.width ||
      v.height != page.height * repeat)
    return -2;
  for (int y = 0; y < v.height; ++y) {
    const uint8_t* row = v.row_from_top(y);
    for (int x = 0; x < page.width; ++x) {
      int white = (row[x >> 3] >> (7 - (x & 7))) & 1;
      if (white == page.at(x, y / repeat)) return y;
    }
  }
  return -1;
}

}  // namespace reading_fixtures
