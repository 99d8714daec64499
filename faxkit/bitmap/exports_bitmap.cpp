// Exports of the bitmap operations. The caller owns every returned bitmap
// and deletes it with DeleteObject; source bitmaps are only read.
#include <cstring>
#include <new>
#include <vector>

#include "bitmap/convert.h"
#include "bitmap/dib.h"
#include "bitmap/draw.h"
#include "bitmap/reduce.h"
#include "bitmap/rotate.h"
#include "bitmap/stretch.h"
#include "conventions/module_state.h"
#include "faxkit_export.h"
#include "platform/memory.h"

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

// ---- The rest of the family ----

// Raw fax rows (1728 pixels, 216 bytes a row, row 0 on top) in a global
// memory block, turned in place. Quarter turns leave 1728 rows of
// (count rounded down to 8) / 8 bytes. Returns the rows of the result, -58
// for a bad block, count or mode, -11 without memory.
FAXKIT_API int Rotate(HGLOBAL block, int count, int mode) {
  return rows_trap(kFailed, [&] {
    if (count <= 0 || GlobalSize(block) < size_t(count) * 216) return kFailed;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    if (!p) return kFailed;
    std::vector<uint8_t> out;
    int rows = rotate_fax_rows(p, count, mode, out);
    if (rows > 0) std::memcpy(p, out.data(), out.size());
    GlobalUnlock(block);
    return rows;
  });
}

// The same into a new movable block (*out, freed with GlobalFree). For
// quarter turns the block starts with a 16-bit word holding the rows kept
// (count rounded down to 8, the width of the turned rows in pixels).
FAXKIT_API int BlindFaxRotate(HGLOBAL block, int count, int mode, HGLOBAL* out) {
  return rows_trap(kFailed, [&] {
    if (!out) return kFailed;
    *out = nullptr;
    if (count <= 0 || GlobalSize(block) < size_t(count) * 216) return kFailed;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    if (!p) return kFailed;
    std::vector<uint8_t> turned;
    int rows = rotate_fax_rows(p, count, mode, turned);
    GlobalUnlock(block);
    if (rows < 0) return rows;
    const size_t header = mode == kHalfTurn ? 0 : 2;
    HGLOBAL result = GlobalAlloc(GMEM_MOVEABLE, header + turned.size());
    auto* q = static_cast<uint8_t*>(GlobalLock(result));
    if (!q) {
      if (result) GlobalFree(result);
      return kNoMemory;
    }
    if (header) {
      const uint16_t kept = uint16_t(count & ~7);
      std::memcpy(q, &kept, 2);
    }
    std::memcpy(q + header, turned.data(), turned.size());
    GlobalUnlock(result);
    *out = result;
    return rows;
  });
}

// Draws a bitmap (or, when bitmap is null, a packed DIB) scaled into the
// rectangle; a size below 1 follows the other with the picture's aspect.
// Flags: 1 keep the aspect inside the rectangle, 2 grey output. The brush,
// when given, fills the part of the rectangle the picture leaves uncovered.
// Returns the rows drawn, -1 (no size) or -58.
FAXKIT_API int StretchBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, const BITMAPINFO* packedDib,
                             int flags, HBRUSH brush) {
  return rows_trap(kFailed, [&] {
    return stretch_bitmap(dc, x, y, width, height, bitmap, packedDib, flags, brush, faxkit::module_state().systemClass);
  });
}

// Raw fax rows (1728 pixels, 216 bytes, row 0 on top, 0 black) scaled into
// the rectangle with the raster operation. Rows drawn or -58.
FAXKIT_API int StretchBitmapBuf(HDC dc, int x, int y, int width, int height, const BYTE* rows, int count, DWORD rop) {
  return rows_trap(kFailed, [&] { return stretch_fax_rows(dc, x, y, width, height, rows, count, rop); });
}

FAXKIT_API int StretchHBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY,
                              int srcWidth, int srcHeight, DWORD rop) {
  return rows_trap(kFailed, [&] {
    return stretch_hbitmap(dc, x, y, width, height, bitmap, srcX, srcY, srcWidth, srcHeight, rop);
  });
}

// Bitmap to bitmap in the stretch mode of the system class; the H form
// always uses colour-on-colour. Target rows written or -58.
FAXKIT_API int StretchHBitmap2HBitmap(HBITMAP dst, int x, int y, int width, int height, HBITMAP src, int srcX,
                                      int srcY, int srcWidth, int srcHeight) {
  return rows_trap(kFailed, [&] {
    return stretch_into_bitmap(dst, x, y, width, height, src, nullptr, srcX, srcY, srcWidth, srcHeight,
                               stretch_mode_for(faxkit::module_state().systemClass));
  });
}

FAXKIT_API int StretchHBitmap2HBitmapH(HBITMAP dst, int x, int y, int width, int height, HBITMAP src, int srcX,
                                       int srcY, int srcWidth, int srcHeight) {
  return rows_trap(kFailed, [&] {
    return stretch_into_bitmap(dst, x, y, width, height, src, nullptr, srcX, srcY, srcWidth, srcHeight,
                               COLORONCOLOR);
  });
}

FAXKIT_API int StretchDIB2HBitmap(HBITMAP dst, int x, int y, int width, int height, const BITMAPINFO* packedDib,
                                  int srcX, int srcY, int srcWidth, int srcHeight) {
  return rows_trap(kFailed, [&] {
    if (!packedDib) return kFailed;
    return stretch_into_bitmap(dst, x, y, width, height, nullptr, packedDib, srcX, srcY, srcWidth, srcHeight,
                               stretch_mode_for(faxkit::module_state().systemClass));
  });
}

// Draws a bitmap with the colour `transparent` left out; a width or height
// other than the bitmap's resizes it first (below 1: the bitmap's own).
// Rows drawn or -58.
FAXKIT_API int TransparentHBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, COLORREF transparent) {
  return rows_trap(kFailed, [&] {
    return transparent_bitmap(dc, x, y, width, height, bitmap, transparent, faxkit::module_state().systemClass);
  });
}

FAXKIT_API int TransparentHBitmap2HBitmap(HBITMAP dst, int x, int y, int width, int height, HBITMAP bitmap,
                                          COLORREF transparent) {
  return rows_trap(kFailed, [&] {
    platform::BitmapView v;
    if (!platform::bitmap_view(dst, v)) return kFailed;
    MemoryDC dc(dst);
    return transparent_bitmap(dc.get(), x, y, width, height, bitmap, transparent, faxkit::module_state().systemClass);
  });
}

// Grey of `pixels` B, G, R triples into bytes. Returns pixels converted.
FAXKIT_API int RGB2Gray(const BYTE* bgr, BYTE* grey, int pixels) {
  return rows_trap(kFailed, [&] {
    if (!bgr || !grey || pixels < 0) return kFailed;
    for (int i = 0; i < pixels; ++i) grey[i] = BYTE(grey_of(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]));
    return pixels;
  });
}

// The stretched grey error diffusion works on, as 16-bit values, from
// B, G, R triples (RGB2GrayW) or from grey bytes (Gray2GrayW).
FAXKIT_API int RGB2GrayW(const BYTE* bgr, WORD* grey, int pixels) {
  return rows_trap(kFailed, [&] {
    if (!bgr || !grey || pixels < 0) return kFailed;
    for (int i = 0; i < pixels; ++i)
      grey[i] = WORD(stretched_grey(grey_of(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i])));
    return pixels;
  });
}

FAXKIT_API int Gray2GrayW(const BYTE* greyIn, WORD* grey, int pixels) {
  return rows_trap(kFailed, [&] {
    if (!greyIn || !grey || pixels < 0) return kFailed;
    for (int i = 0; i < pixels; ++i) grey[i] = WORD(stretched_grey(greyIn[i]));
    return pixels;
  });
}

// 8-bit grey rows (top row first) to 1-bit rows (1 white), method 1 error
// diffusion, 2 ordered dither, each output byte xor-ed with xorMask.
// Returns the rows converted or -58.
FAXKIT_API int Gray2BW(const BYTE* grey, int greyStride, int width, int rows, BYTE* out, int outStride, int method,
                       BYTE xorMask) {
  return rows_trap(kFailed, [&] {
    if (!grey || !out || width <= 0 || rows <= 0 || greyStride < width || outStride < (width + 7) / 8) return kFailed;
    return grey_to_bw(grey, greyStride, width, rows, out, outStride, method, xorMask) ? rows : kFailed;
  });
}
