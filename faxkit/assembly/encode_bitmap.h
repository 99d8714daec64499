// Encoding a page bitmap into one strip of coded data through libtiff.
#pragma once

#include "faxkit/include/faxkit32.h"
#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

namespace faxkit::assembly {

// Status values of bitmap encoding (both 16-bit halves).
constexpr uint32_t kBitmapUnreadable = FAXKIT_SAVE_BITMAP_UNREADABLE;
constexpr uint32_t kEncodingFailed = FAXKIT_SAVE_ENCODING_FAILED;
constexpr uint32_t kNoMemory = FAXKIT_SAVE_NO_MEMORY;

struct EncodeParams {
  uint16_t compression = COMPRESSION_CCITTFAX3;
  uint32_t t4options = 0;         // Group 3: 1 for two-dimensional coding
  int jpegQuality = 75;           // 1..100
  uint16_t jpegPhotometric = PHOTOMETRIC_YCBCR;  // for 24-bit JPEG pages
  bool halveRows = false;         // write every second row (row-doubled pages)
};

struct EncodedPage {
  uint32_t width = 0;
  uint32_t rows = 0;
  uint16_t bits = 1;              // 1, 8 or 24
  uint16_t compression = 0;
  uint16_t photometric = 0;
  uint16_t fillOrder = 1;
  uint32_t t4options = 0;
  std::vector<uint8_t> data;      // the one strip
};

// Encodes the bitmap (1, 8 or 24 bits per pixel). 1-bit pages are written
// min-is-white (the palette decides which index is white), 8-bit pages as
// grey through their palette, 24-bit pages as RGB. Returns 0 or a status.
uint32_t encode_bitmap(HBITMAP bitmap, const EncodeParams& params, EncodedPage& out);

// Sets up tif for the bitmap and writes every row (used by SaveBitmap2Tiff
// and by encode_bitmap on its memory stream). Returns 0 or a status.
uint32_t write_bitmap_rows(TIFF* tif, HBITMAP bitmap, const EncodeParams& params, EncodedPage* facts);

}  // namespace faxkit::assembly
