// Grey conversion, error diffusion, ordered dither and the smoothed grey
// copy (ConvertBitmap and the row exports).
#include "bitmap/convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/dib.h"
#include "conventions/module_state.h"

namespace faxkit::bitmap {

const uint8_t kDitherMatrix[4][4] = {{1, 2, 9, 13}, {15, 11, 6, 5}, {3, 4, 10, 14}, {16, 12, 7, 8}};

int grey_of(int r, int g, int b) {
  const auto& t = module_state().grey;
  return int((t[0][r & 0xFF] + t[1][g & 0xFF] + t[2][b & 0xFF]) / 32768);
}

int stretched_grey(int g) { return std::clamp((55 + 210) * (g - 1) / 255, 0, 255); }

bool grey_to_bw(const uint8_t* grey, int greyStride, int width, int rows, uint8_t* out, int outStride,
                int method, uint8_t xorMask) {
  if (method != kErrorDiffusion && method != kOrderedDither) return false;
  const int outBytes = (width + 7) / 8;
  if (method == kOrderedDither) {
    for (int r = 0; r < rows; ++r) {
      const uint8_t* g = grey + size_t(r) * greyStride;
      uint8_t* o = out + size_t(r) * outStride;
      std::memset(o, 0, size_t(outBytes));
      const uint8_t* t = kDitherMatrix[(r + 1) % 4];  // the top row counts as row 1
      for (int x = 0; x < width; ++x) {
        int level = (int(g[x]) - 10) / 14;  // truncated toward zero
        if (level >= t[x % 4]) o[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
      for (int b = 0; b < outBytes; ++b) o[b] ^= xorMask;
    }
    return true;
  }
  // Error diffusion: errors for this row and the next, one guard cell each side.
  std::vector<int16_t> cur(size_t(width) + 2, 0), next(size_t(width) + 2, 0);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* g = grey + size_t(r) * greyStride;
    uint8_t* o = out + size_t(r) * outStride;
    std::memset(o, 0, size_t(outBytes));
    std::fill(next.begin(), next.end(), int16_t(0));
    for (int x = 0; x < width; ++x) {
      int v = stretched_grey(g[x]) + cur[size_t(x) + 1];
      int err;
      if (v < 0) {
        err = 0;
      } else if (v > 255) {
        err = 0;
        o[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else if (v >= 129) {
        err = v - 255;
        o[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else {
        err = v;
      }
      cur[size_t(x) + 2] = int16_t(cur[size_t(x) + 2] + err * 7 / 16);
      next[size_t(x)] = int16_t(next[size_t(x)] + err * 3 / 16);
      next[size_t(x) + 1] = int16_t(next[size_t(x) + 1] + err * 5 / 16);
      next[size_t(x) + 2] = int16_t(next[size_t(x) + 2] + err * 1 / 16);
    }
    std::swap(cur, next);
    for (int b = 0; b < outBytes; ++b) o[b] ^= xorMask;
  }
  return true;
}

// Every pixel off the outer rows and columns becomes
// (sum of its 8 neighbours + 8 x itself + 5) / 16 of the unfiltered values.
// Each filtered row is stored one row higher and the picture then moved down
// one row: the top row repeats the filtered row below it and the bottom row
// is the unfiltered row above it.
void smooth_grey(uint8_t* rows, int stride, int width, int height) {
  if (height < 3 || width < 1) return;
  std::vector<uint8_t> u(rows, rows + size_t(stride) * height);  // unfiltered
  auto U = [&](int y, int x) { return int(u[size_t(y) * stride + size_t(x)]); };
  for (int y = 1; y < height - 1; ++y) {
    uint8_t* o = rows + size_t(y - 1) * stride;
    o[0] = uint8_t(U(y, 0));
    for (int x = 1; x < width - 1; ++x) {
      int sum = U(y - 1, x - 1) + U(y - 1, x) + U(y - 1, x + 1) + U(y, x - 1) + U(y, x + 1) + U(y + 1, x - 1) +
                U(y + 1, x) + U(y + 1, x + 1);
      o[x] = uint8_t((sum + 8 * U(y, x) + 5) / 16);
    }
    if (width > 1) o[width - 1] = uint8_t(U(y, width - 1));
  }
  // Rows 0 .. height-3 hold the filtered rows, height-2 and height-1 are
  // untouched: move everything down one row, the top row staying.
  std::memmove(rows + size_t(stride), rows, size_t(stride) * (height - 1));
}

namespace {

// Grey value of every pixel of a picture, top row first, width bytes a row.
std::vector<uint8_t> grey_plane(const platform::BitmapView& s) {
  std::vector<uint8_t> g(size_t(s.width) * s.height);
  uint8_t lut[256] = {};
  if (s.bitsPerPixel == 8)
    for (int i = 0; i < 256; ++i)
      if (s.palette && i < s.paletteSize)
        lut[i] = uint8_t(grey_of(s.palette[i].rgbRed, s.palette[i].rgbGreen, s.palette[i].rgbBlue));
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* row = s.row_from_top(y);
    uint8_t* o = g.data() + size_t(y) * s.width;
    if (s.bitsPerPixel == 8)
      for (int x = 0; x < s.width; ++x) o[x] = lut[row[x]];
    else
      for (int x = 0; x < s.width; ++x) o[x] = uint8_t(grey_of(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
  }
  return g;
}

}  // namespace

HBITMAP convert_bitmap(HBITMAP src, int type) {
  platform::BitmapView s;
  if (!platform::bitmap_view(src, s) || !s.bits || !depth_accepted(s.bitsPerPixel)) return nullptr;
  switch (type) {
    case 0:
      return copy_bitmap(src);
    case 1:
    case 2: {
      if (s.bitsPerPixel != 8 && s.bitsPerPixel != 24) return nullptr;
      std::vector<uint8_t> g = grey_plane(s);
      BitmapGuard made(create_standard_bitmap(s.width, s.height, 1));
      platform::BitmapView d;
      if (!made.get() || !platform::bitmap_view(made.get(), d)) return nullptr;
      // Top row first into the bottom-up bitmap: a negative stride from the top row.
      std::vector<uint8_t> rows(size_t(d.stride) * d.height);
      grey_to_bw(g.data(), s.width, s.width, s.height, rows.data(), d.stride, type, 0);
      for (int y = 0; y < d.height; ++y) std::memcpy(d.row_from_top(y), rows.data() + size_t(y) * d.stride, size_t(d.stride));
      SetBitmapDimensionEx(made.get(), s.dimension.cx, s.dimension.cy, nullptr);
      return made.release();
    }
    case 4: {
      BitmapGuard made(create_need_bitmap(s.width, s.height, 8, s.dimension.cx, s.dimension.cy));
      platform::BitmapView d;
      if (!made.get() || !platform::bitmap_view(made.get(), d)) return nullptr;
      if (!stretch_copy(made.get(), 0, 0, s.width, s.height, src, 0, 0, s.width, s.height, COLORONCOLOR))
        return nullptr;
      // The filter runs top row first: pass the top row and a negative stride
      // is not possible, so flip around it.
      std::vector<uint8_t> plane(size_t(d.stride) * d.height);
      for (int y = 0; y < d.height; ++y) std::memcpy(plane.data() + size_t(y) * d.stride, d.row_from_top(y), size_t(d.stride));
      smooth_grey(plane.data(), d.stride, d.width, d.height);
      for (int y = 0; y < d.height; ++y) std::memcpy(d.row_from_top(y), plane.data() + size_t(y) * d.stride, size_t(d.stride));
      return made.release();
    }
    default:
      return nullptr;
  }
}

}  // namespace faxkit::bitmap
