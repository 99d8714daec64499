// Pixels of platform bitmaps in picture coordinates (y from the top), for
// tests that check pixel arithmetic: palette index for indexed depths,
// 0xRRGGBB for 24 bits.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace testing_support {

inline int pixel_value(HBITMAP b, int x, int y) {
  platform::BitmapView v;
  platform::bitmap_view(b, v);
  const uint8_t* r = v.row_from_top(y);
  switch (v.bitsPerPixel) {
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return r[x];
    default: return r[3 * x + 2] << 16 | r[3 * x + 1] << 8 | r[3 * x];
  }
}

inline void set_pixel_value(HBITMAP b, int x, int y, int value) {
  platform::BitmapView v;
  platform::bitmap_view(b, v);
  uint8_t* r = v.row_from_top(y);
  switch (v.bitsPerPixel) {
    case 1:
      r[x >> 3] = value ? uint8_t(r[x >> 3] | (0x80 >> (x & 7))) : uint8_t(r[x >> 3] & ~(0x80 >> (x & 7)));
      break;
    case 4:
      r[x >> 1] = (x & 1) ? uint8_t((r[x >> 1] & 0xF0) | value) : uint8_t((r[x >> 1] & 0x0F) | (value << 4));
      break;
    case 8: r[x] = uint8_t(value); break;
    default:
      r[3 * x] = uint8_t(value);
      r[3 * x + 1] = uint8_t(value >> 8);
      r[3 * x + 2] = uint8_t(value >> 16);
  }
}

}  // namespace testing_support
