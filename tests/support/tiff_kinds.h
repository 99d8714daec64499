// Pages of the kinds other programs write, made with libtiff: Group 3 rows
// without end-of-line codes, Modified Huffman, tiles, JPEG in YCbCr, pages
// without a resolution, pages of two rows.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One page layout to write. photometric decides whether a 0 bit is white (MINISWHITE) or black
// (MINISBLACK).
struct PageKind {
  const char* name;
  int width, height;
  // Also sets the samples: 24 gives three 8-bit samples, 8 gives one 8-bit sample, and 1 gives one
  // 1-bit sample.
  int bits;              // 1, 8 or 24
  uint16_t compression;  // COMPRESSION_*
  bool tiled;            // tiles of 64 x 64
  int rowsPerStrip;      // 0: one strip
  bool noEols;           // Group 3 rows without EOL codes
  bool resolution;       // 204 x 196 dpi; none otherwise
  uint16_t photometric;
};

// Where a page of the kind is inked: rows h/4 .. h/4 + max(1, h/8), columns
// w/8 .. w/2 (black, dark grey or dark blue), white elsewhere.
inline bool KindInk(const PageKind& k, int x, int y) {
  // For example, a 1728 x 100 page is inked in rows 25..36 (100 / 8 = 12 rows) and columns
  // 216..863. A two-row page still gets row 0, because max(1, 0) = 1.
  return y >= k.height / 4 && y < k.height / 4 + std::max(1, k.height / 8) && x >= k.width / 8 && x < k.width / 2;
}

// Writes `pages` pages of the kind; false when libtiff refuses.
inline bool WriteKind(const std::string& path, const PageKind& k, int pages = 2) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  bool ok = true;
  for (int p = 0; p < pages && ok; ++p) {
    const int spp = k.bits == 24 ? 3 : 1, bps = k.bits == 1 ? 1 : 8;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, k.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, k.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, k.photometric);
    // For YCbCr JPEG, JPEGCOLORMODE_RGB makes libtiff accept RGB scanlines and convert them
    // itself.
    if (k.compression == COMPRESSION_JPEG) {
      TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
      if (k.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (k.compression == COMPRESSION_CCITTFAX3) {
      // Group 3 options 0 means one-dimensional coding. FAXMODE_NOEOL then leaves the EOL codes
      // out of the rows.
      TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
      if (k.noEols) TIFFSetField(t, TIFFTAG_FAXMODE, FAXMODE_NOEOL);
    }
    if (k.resolution) {
      TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
      TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0f);
      TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, p, pages);
    // The row length is rounded up to whole bytes; for example, width 1728 takes 216 bytes at 1
    // bit and 5184 bytes at 24 bits.
    const size_t rowBytes = size_t(k.width * k.bits + 7) / 8;
    std::vector<uint8_t> img(rowBytes * size_t(k.height), 0);
    for (int y = 0; y < k.height; ++y)
      for (int x = 0; x < k.width; ++x) {
        const bool ink = KindInk(k, x, y);
        uint8_t* r = img.data() + size_t(y) * rowBytes;
        if (k.bits == 1) {
          // A bit is set for ink under MINISWHITE and for background under MINISBLACK, so the ink
          // reads as black either way.
          if (ink == (k.photometric == PHOTOMETRIC_MINISWHITE)) r[x / 8] |= uint8_t(0x80 >> (x % 8));
        } else if (k.bits == 8) {
          r[x] = ink ? 30 : 240;
        } else {
          // 24-bit ink is dark blue (20, 40, 160) on a background of 250 in each sample.
          r[x * 3] = ink ? 20 : 250, r[x * 3 + 1] = ink ? 40 : 250, r[x * 3 + 2] = ink ? 160 : 250;
        }
      }
    if (k.tiled) {
      constexpr int kTile = 64;
      TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
      TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
      // TIFFTileSize is read after the tile size is set, so it gives the bytes of one 64 x 64
      // tile.
      std::vector<uint8_t> tile(size_t(TIFFTileSize(t)), 0);
      const size_t tileRow = size_t(kTile * k.bits + 7) / 8;
      for (int ty = 0; ty < k.height && ok; ty += kTile)
        for (int tx = 0; tx < k.width && ok; tx += kTile) {
          // Each tile starts filled with white: 0 for 1-bit MINISWHITE, 255 otherwise. This way
          // the part of an edge tile beyond the page stays blank.
          std::fill(tile.begin(), tile.end(), uint8_t(k.bits == 1 && k.photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255));
          for (int y = 0; y < kTile && ty + y < k.height; ++y) {
            const uint8_t* src = img.data() + size_t(ty + y) * rowBytes;
            uint8_t* dst = tile.data() + size_t(y) * tileRow;
            if (k.bits == 1) {
              // 1-bit pixels are copied one by one and stop at the page width, so the rest of an
              // edge tile keeps its padding.
              for (int x = 0; x < kTile && tx + x < k.width; ++x) {
                const int sx = tx + x;
                const bool on = src[sx / 8] & (0x80 >> (sx % 8));
                dst[x / 8] = uint8_t(on ? dst[x / 8] | (0x80 >> (x % 8)) : dst[x / 8] & ~(0x80 >> (x % 8)));
              }
            } else {
              const size_t px = size_t(k.bits / 8);
              // n limits the last tile column to the pixels left on the page.
              const int n = std::min(kTile, k.width - tx);
              std::copy(src + size_t(tx) * px, src + size_t(tx + n) * px, dst);
            }
          }
          // The first failed tile clears ok, which ends both loops.
          ok = TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) >= 0;
        }
    } else {
      // rowsPerStrip 0 puts the whole page in one strip.
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip ? k.rowsPerStrip : k.height);
      for (int y = 0; y < k.height && ok; ++y)
        ok = TIFFWriteScanline(t, img.data() + size_t(y) * rowBytes, uint32_t(y), 0) >= 0;
    }
    // Writing the directory closes this page, so the next one starts a new directory; it is
    // skipped after a failure.
    ok = ok && TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return ok;
}

}  // namespace testing_support
