// Exports of the bitmap operations. The caller owns every returned bitmap
// and deletes it with DeleteObject; source bitmaps are only read.
#include <new>

#include "bitmap/convert.h"
#include "bitmap/dib.h"
#include "bitmap/draw.h"
#include "bitmap/reduce.h"
#include "bitmap/rotate.h"
#include "conventions/module_state.h"
#include "faxkit_export.h"

using namespace faxkit::bitmap;

namespace {

// Runs a body returning a row count; running out of memory gives -11, any
// other exception the given failure value.
template <typename F>
int rows_trap(int onFailure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (...) {
    return onFailure;
  }
}

}  // namespace

// Fills the palette of a BITMAPINFO from its bit count (the standard
// palettes); returns the colours-used value it stores.
FAXKIT_API int SetColorInfo(BITMAPINFO* info) {
  return faxkit::trap(0, [&] { return set_color_info(info); });
}

// A white DIB (every byte 0xFF) of the size and depth with the standard
// palette and the given dimension pair; null on failure.
FAXKIT_API HBITMAP CreateNeedBitmap(int width, int height, int bitsPerPixel, int dimWidth, int dimHeight) {
  return faxkit::trap<HBITMAP>(nullptr, [&] { return create_need_bitmap(width, height, bitsPerPixel, dimWidth, dimHeight); });
}

// Mode 0x01 half turn, 0x10 quarter turn counter-clockwise, 0x11 clockwise.
// Returns the rows of *out, -58 (bad source or mode, bitmap not made) or -11.
FAXKIT_API int HBitmapRotate(HBITMAP src, HBITMAP* out, int mode) {
  return rows_trap(kFailed, [&] { return rotate_bitmap(src, out, mode); });
}

FAXKIT_API int HBitmapRotate2(HBITMAP src, HBITMAP* out, int mode) {
  return rows_trap(kFailed, [&] { return rotate_bitmap_whole(src, out, mode); });
}

// Reduces (or scales) src to width x height; a size below 1 follows the
// other one with the source's aspect ratio. Flag 2: grey output.
// Returns the rows of *out; -1 when both sizes are below 1, -58 or -11.
FAXKIT_API int HBitmapMash(int width, int height, HBITMAP src, HBITMAP* out, int flags) {
  return rows_trap(kFailed, [&] {
    return mash_bitmap(width, height, src, out, flags, faxkit::module_state().systemClass);
  });
}

// Copies part of a bitmap to a device context; the brush, when given, fills
// the rest of the rectangle. 0, or -2 when the handle is not a bitmap.
FAXKIT_API int HBitmapDraw(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int srcX, int srcY,
                           HBRUSH brush) {
  return faxkit::trap(-2, [&] { return draw_bitmap(dc, bitmap, x, y, width, height, srcX, srcY, brush); });
}

// Type 0 copy, 1 error diffusion, 2 ordered dither (8- and 24-bit sources),
// 4 smoothed 8-bit grey. Null for anything else.
FAXKIT_API HBITMAP ConvertBitmap(HBITMAP bitmap, int type, int /*unused*/) {
  return faxkit::trap<HBITMAP>(nullptr, [&] { return convert_bitmap(bitmap, type); });
}
