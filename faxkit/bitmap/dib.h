// Bitmap helpers shared by the bitmap operations: standard palettes, new
// bitmaps, resolution tags and stretch copies between bitmaps.
#pragma once

#include "faxkit/include/faxkit32.h"
#include <vector>

#include "platform/bitmap.h"
#include "platform/dc.h"

namespace faxkit::bitmap {

// Failure values of the bitmap exports.
constexpr int kFailed = FAXKIT_BITMAP_FAILED;     // bad source, unsupported depth, bitmap not made
constexpr int kNoMemory = FAXKIT_NO_WORK_MEMORY;  // a work buffer could not be had

// The bits carried unchanged when a tag is rescaled (the row-doubling flag
// among them).
constexpr LONG kCarriedTagBits = 0x0F000000;

// Depths every operation accepts.
inline bool depth_accepted(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24; }

// The standard palette of a depth: 1 bit black, white; 4 bits sixteen greys
// from white (entry 0) to black (entry 15); 8 bits the grey ramp. Empty for
// 24 bits.
std::vector<RGBQUAD> standard_palette(int bpp);

// Fills info->bmiColors from biBitCount and sets biClrUsed (2^bits below 24
// bits, else 0). info must have room for the palette. Returns biClrUsed.
int set_color_info(BITMAPINFO* info);

// A DIB of the size and depth with the standard palette; pixels zero.
HBITMAP create_standard_bitmap(int width, int height, int bpp);

// CreateNeedBitmap: standard palette, every byte 0xFF, dimension set.
HBITMAP create_need_bitmap(int width, int height, int bpp, int dimWidth, int dimHeight);

// Resolution tag of a bitmap whose pixel size changes from src to dst: both
// numbers scale with the pixel counts; bits 24-27 of the height are carried.
SIZE rescaled_dimension(SIZE tag, int srcWidth, int srcHeight, int dstWidth, int dstHeight);

// Stretch mode by system class: colour-on-colour for old systems (class 2 or
// less), halftone above.
inline int stretch_mode_for(int systemClass) { return systemClass <= 2 ? COLORONCOLOR : HALFTONE; }

// Copies (and scales) a rectangle of src onto a rectangle of dst with the
// given stretch mode, colours taken from the palettes.
bool stretch_copy(HBITMAP dst, int x, int y, int w, int h, HBITMAP src, int sx, int sy, int sw, int sh,
                  int stretchMode);

using platform::copy_bitmap;

// Owns a bitmap until released.
class BitmapGuard {
 public:
  explicit BitmapGuard(HBITMAP b = nullptr) : b_(b) {}
  ~BitmapGuard() {
    if (b_) DeleteObject(b_);
  }
  BitmapGuard(const BitmapGuard&) = delete;
  BitmapGuard& operator=(const BitmapGuard&) = delete;
  HBITMAP get() const { return b_; }
  HBITMAP release() {
    HBITMAP b = b_;
    b_ = nullptr;
    return b;
  }

 private:
  HBITMAP b_;
};

// A memory context with a bitmap selected, deleted at the end of the scope.
class MemoryDC {
 public:
  explicit MemoryDC(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ && bitmap) SelectObject(dc_, bitmap);
  }
  ~MemoryDC() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace faxkit::bitmap
