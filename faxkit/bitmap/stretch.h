// Scaling exports: bitmaps, packed DIBs and raw fax rows into device
// contexts and other bitmaps, and transparent drawing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dc.h"

namespace faxkit::bitmap {

// A packed DIB (BITMAPINFOHEADER, palette, rows) checked against its size:
// header of at least 40 bytes, BI_RGB, depth 1/4/8/24, width and height
// 1..32767 (negative heights: rows top-down), palette within the depth and
// the whole picture within `size` bytes. Fills `out` (rows bottom-up refer
// to the packed data; top-down rows are flagged). False when invalid.
struct PackedDib {
  platform::DibPixels pixels;
  bool topDown = false;
};
bool parse_packed_dib(const void* data, size_t size, PackedDib& out);
// The size a packed DIB's header says it needs (0 when the header is bad).
size_t packed_dib_size(const BITMAPINFO* info);

// StretchBitmap flags.
constexpr int kKeepAspect = 1;
constexpr int kGreyOutput = 2;

// Draws a bitmap (or, when bitmap is null, a packed DIB) into the rectangle.
// Returns the rows drawn, -1 when both sizes are below 1, -58 on failure.
int stretch_bitmap(HDC dc, int x, int y, int w, int h, HBITMAP bitmap, const BITMAPINFO* packed, int flags,
                   HBRUSH brush, int systemClass);

// Raw fax rows (1728 pixels, 216 bytes, 0 black, row 0 on top) scaled into
// a rectangle with StretchBlt in bands of at most 151 rows when all rows
// would exceed 32760 bytes. Returns rows drawn or -58.
int stretch_fax_rows(HDC dc, int x, int y, int w, int h, const uint8_t* rows, int count, DWORD rop);

// StretchBlt of a whole or partial bitmap into a context. Rows or -58.
int stretch_hbitmap(HDC dc, int x, int y, int w, int h, HBITMAP bitmap, int sx, int sy, int sw, int sh, DWORD rop);

// Bitmap (or packed DIB) into bitmap, sizes clipped to both pictures; an
// unscaled full-width copy between equal widths and depths copies rows.
// Returns the target rows written or -58.
int stretch_into_bitmap(HBITMAP dst, int x, int y, int w, int h, HBITMAP src, const BITMAPINFO* packed, int sx,
                        int sy, int sw, int sh, int stretchMode);

// Draws a bitmap with one colour transparent (mask, AND, OR); a size other
// than the bitmap's resizes it first (HBitmapMash). Rows or -58.
int transparent_bitmap(HDC dc, int x, int y, int w, int h, HBITMAP bitmap, COLORREF transparent, int systemClass);

}  // namespace faxkit::bitmap
