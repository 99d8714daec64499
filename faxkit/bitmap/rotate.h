// Rotation of bitmaps and of raw fax rows by quarter and half turns.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

namespace faxkit::bitmap {

// Rotation modes.
constexpr int kHalfTurn = 0x01;
constexpr int kQuarterCounterClockwise = 0x10;
constexpr int kQuarterClockwise = 0x11;

// HBitmapRotate: a new bitmap with the source's palette (the standard one of
// its depth when it has none) and no dimension; returns its rows or a negative failure value. Quarter turns of
// 1- and 4-bit bitmaps keep the bottom rows of the source that fill whole
// blocks (32 / 8 pixels of the new row) and drop the topmost others.
int rotate_bitmap(HBITMAP src, HBITMAP* out, int mode);

// HBitmapRotate2: like rotate_bitmap, but quarter turns of 1- and 4-bit
// bitmaps keep every pixel (the source is padded with white first).
int rotate_bitmap_whole(HBITMAP src, HBITMAP* out, int mode);

// One 1-bit plane: rows in memory order, `stride` bytes apart, MSB first.
struct BitPlane {
  uint8_t* bits;
  int stride;
  int width;   // pixels
  int height;  // rows
};

// Quarter turn of a 1-bit plane by 8 x 8 block transposition. Uses the first
// dst.width rows of src (a multiple of 8); dst must be src.width rows of
// dst.width pixels. Clockwise in bottom-up terms: dst(x, i) = src(i, W-1-x).
void quarter_turn_bits(const BitPlane& src, const BitPlane& dst, bool clockwise);

// Half turn of a 1-bit plane of equal size; padding bits of dst become 1.
void half_turn_bits(const BitPlane& src, const BitPlane& dst);

// Raw fax rows (1728 pixels, 216 bytes, row 0 on top). Quarter turns give
// 1728 rows of (rows rounded down to 8) / 8 bytes, keeping the first rows.
// Returns the rows of the result or a negative failure value; out receives
// the rotated bytes.
int rotate_fax_rows(const uint8_t* rows, int count, int mode, std::vector<uint8_t>& out);

}  // namespace faxkit::bitmap
