// Standard palettes, new bitmaps, resolution tags and bitmap-to-bitmap copies.
#include "bitmap/dib.h"

#include <algorithm>
#include <cstring>

namespace faxkit::bitmap {

// The sixteen greys fall by 0x11, from 255 at entry 0 to 0 at entry 15. Any depth other than 1, 4
// or 8 gives an empty palette.
std::vector<RGBQUAD> standard_palette(int bpp) {
  std::vector<RGBQUAD> p;
  switch (bpp) {
    case 1:
      p = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
      break;
    case 4:
      for (int i = 0; i < 16; ++i) {
        BYTE v = BYTE(255 - i * 0x11);
        p.push_back(RGBQUAD{v, v, v, 0});
      }
      break;
    case 8:
      for (int i = 0; i < 256; ++i) p.push_back(RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0});
      break;
    default:
      break;
  }
  return p;
}

int set_color_info(BITMAPINFO* info) {
  if (!info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  std::vector<RGBQUAD> p = standard_palette(h.biBitCount);
  std::copy(p.begin(), p.end(), info->bmiColors);
  // 2 colours for 1 bit, 16 for 4, 256 for 8. 24 bits stores 0 and copies nothing, since its
  // palette is empty.
  h.biClrUsed = h.biBitCount < 24 ? DWORD(1) << h.biBitCount : 0;
  return int(h.biClrUsed);
}

HBITMAP create_standard_bitmap(int width, int height, int bpp) {
  // A bad depth or a size below 1 gives null before anything is made. An empty palette is passed
  // as null with count 0.
  if (!depth_accepted(bpp) || width <= 0 || height <= 0) return nullptr;
  std::vector<RGBQUAD> p = standard_palette(bpp);
  return platform::create_bitmap(width, height, bpp, p.empty() ? nullptr : p.data(), int(p.size()));
}

HBITMAP create_need_bitmap(int width, int height, int bpp, int dimWidth, int dimHeight) {
  HBITMAP b = create_standard_bitmap(width, height, bpp);
  platform::BitmapView v;
  if (!b) return nullptr;
  // When the pixels cannot be reached, the new bitmap is deleted rather than returned.
  if (!platform::bitmap_view(b, v)) {
    DeleteObject(b);
    return nullptr;
  }
  // Fills stride x height bytes, the row padding included.
  std::memset(v.bits, 0xFF, size_t(v.stride) * v.height);
  SetBitmapDimensionEx(b, dimWidth, dimHeight, nullptr);
  return b;
}

SIZE rescaled_dimension(SIZE tag, int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  SIZE out{0, 0};
  if (srcWidth > 0) out.cx = LONG(int64_t(tag.cx) * dstWidth / srcWidth);
  // Only the low 24 bits of the height scale: 0x01000000 | 200 going from 100 to 50 rows gives
  // 0x01000000 | 100, and bits above 27 are dropped. A source size of 0 leaves that number 0.
  int64_t h = tag.cy & 0x00FFFFFF;
  if (srcHeight > 0) out.cy = LONG(int64_t(dstHeight) * h / srcHeight);
  out.cy = (out.cy & 0x00FFFFFF) | (tag.cy & kCarriedTagBits);
  return out;
}

bool stretch_copy(HBITMAP dst, int x, int y, int w, int h, HBITMAP src, int sx, int sy, int sw, int sh,
                  int stretchMode) {
  platform::BitmapView target;
  platform::DibPixels pixels;
  if (!platform::bitmap_view(dst, target) || !platform::dib_pixels(src, pixels)) return false;
  MemoryDC dc(dst);
  platform::DeviceContext* c = platform::device_context(dc.get());
  if (!c) return false;
  // The mode is set on the context of the memory DC holding dst before the copy.
  c->stretchMode = stretchMode;
  return c->draw_pixels(x, y, w, h, pixels, sx, sy, sw, sh, SRCCOPY);
}

}  // namespace faxkit::bitmap
