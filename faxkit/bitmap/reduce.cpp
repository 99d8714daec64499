// Reduction for display: the own area averaging for 1-bit pages and the
// stretched fallback (HBitmapMash).
#include "bitmap/reduce.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/dib.h"
#include "platform/dc.h"

namespace faxkit::bitmap {
namespace {

inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Black pixels among bits [x0, x1) of a row (padded by 8 readable bytes);
// blackIsZero tells which bit value is black.
inline int count_black(const uint8_t* row, int x0, int x1, bool blackIsZero) {
  int n = 0;
  while (x0 < x1) {
    int take = std::min(x1 - x0, 56);
    uint64_t w = load_be64(row + (x0 >> 3)) << (x0 & 7);
    if (blackIsZero) w = ~w;
    w &= ~uint64_t(0) << (64 - take);
    n += __builtin_popcountll(w);
    x0 += take;
  }
  return n;
}

struct Column {
  int offset;     // first byte
  uint64_t mask;  // bits of the block in the big-endian word at offset
};

// Adds the 3-bit bit-sliced counters under every column's mask to its count.
// Built twice, with and without the processor's population count.
__attribute__((target_clones("popcnt", "default"))) void add_columns(
    const Column* columns, int width, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
    uint16_t* counts) {
  for (int tx = 0; tx < width; ++tx) {
    const Column& c = columns[tx];
    counts[tx] = uint16_t(counts[tx] + __builtin_popcountll(load_be64(p0 + c.offset) & c.mask) +
                          2 * __builtin_popcountll(load_be64(p1 + c.offset) & c.mask) +
                          4 * __builtin_popcountll(load_be64(p2 + c.offset) & c.mask));
  }
}

}  // namespace

bool own_reduction_applies(int srcWidth, int srcHeight, int bpp, int width, int height, int systemClass) {
  const int64_t r = systemClass <= 2 ? 1 : 2;
  return bpp == 1 && int64_t(srcWidth) >= r * width && int64_t(srcHeight) >= r * height;
}

bool area_reduce(const platform::DibPixels& src, int width, int height, bool grey, const RowSink& sink) {
  if (width <= 10 || height <= 4 || src.bitsPerPixel != 1 || src.width <= 0 || src.height <= 0) return false;
  // Columns divided evenly; row edges rounded to the nearest row, which
  // centres the blocks.
  std::vector<int> cx(size_t(width) + 1), ry(size_t(height) + 1);
  for (int i = 0; i <= width; ++i) cx[size_t(i)] = int(int64_t(i) * src.width / width);
  for (int i = 0; i <= height; ++i) ry[size_t(i)] = int((int64_t(i) * src.height * 2 + height) / (2 * int64_t(height)));
  int maxW = 0, maxH = 0;
  for (int i = 0; i < width; ++i) maxW = std::max(maxW, cx[size_t(i) + 1] - cx[size_t(i)]);
  for (int i = 0; i < height; ++i) maxH = std::max(maxH, ry[size_t(i) + 1] - ry[size_t(i)]);
  if (int64_t(maxW) * maxH > kMaxBlockPixels || maxW == 0) return false;

  // Which bit value is black: the darker palette entry (entry 0 when none).
  bool blackIsZero = true;
  if (src.palette && src.paletteSize >= 2) {
    auto lum = [](RGBQUAD q) { return int(q.rgbRed) + q.rgbGreen + q.rgbBlue; };
    blackIsZero = lum(src.palette[0]) <= lum(src.palette[1]);
  }

  // Black pixels are counted on rows inverted where needed so that black is
  // 1, added up as 3-bit bit-sliced counters over up to 7 rows (carry-save),
  // and the counters are read per target column with one masked load each.
  const int srcBytes = (src.width + 7) / 8;
  const size_t planeBytes = (size_t(srcBytes) + 7) / 8 * 8 + 8;  // whole words plus a readable tail
  std::vector<uint8_t> line(planeBytes, 0), p0(planeBytes, 0), p1(planeBytes, 0), p2(planeBytes, 0);
  std::vector<Column> columns(static_cast<size_t>(width));
  std::vector<uint16_t> counts(static_cast<size_t>(width));  // black pixels per target column
  bool wide = false;  // a block wider than one masked load
  for (int tx = 0; tx < width; ++tx) {
    const int x0 = cx[size_t(tx)], take = cx[size_t(tx) + 1] - x0;
    if (take > 56) wide = true;
    const uint64_t m = take >= 64 ? ~uint64_t(0) : (take == 0 ? 0 : ~uint64_t(0) << (64 - take));
    columns[size_t(tx)] = Column{x0 >> 3, m >> (x0 & 7)};
  }
  const size_t words = planeBytes / 8;
  auto word = [](const std::vector<uint8_t>& v, size_t i) {
    uint64_t w;
    std::memcpy(&w, v.data() + 8 * i, 8);
    return w;
  };
  auto put = [](std::vector<uint8_t>& v, size_t i, uint64_t w) { std::memcpy(v.data() + 8 * i, &w, 8); };
  int pending = 0;  // rows added to the counters
  auto flush = [&] {
    if (!pending) return;
    if (wide) {
      for (int tx = 0; tx < width; ++tx) {
        const int x0 = cx[size_t(tx)], x1 = cx[size_t(tx) + 1];
        counts[size_t(tx)] = uint16_t(counts[size_t(tx)] + count_black(p0.data(), x0, x1, false) +
                                      2 * count_black(p1.data(), x0, x1, false) +
                                      4 * count_black(p2.data(), x0, x1, false));
      }
    } else {
      add_columns(columns.data(), width, p0.data(), p1.data(), p2.data(), counts.data());
    }
    std::fill(p0.begin(), p0.end(), uint8_t(0));
    std::fill(p1.begin(), p1.end(), uint8_t(0));
    std::fill(p2.begin(), p2.end(), uint8_t(0));
    pending = 0;
  };
  // Bits beyond the picture's width never count.
  const int tailBits = srcBytes * 8 - src.width;
  const uint8_t tailMask = uint8_t(0xFF << tailBits);

  const int outStride = platform::dib_stride(width, grey ? 4 : 1);
  std::vector<uint8_t> out(size_t(outStride), 0);
  for (int ty = 0; ty < height; ++ty) {
    std::fill(counts.begin(), counts.end(), uint16_t(0));
    const int y0 = ry[size_t(ty)], y1 = ry[size_t(ty) + 1];
    for (int y = y0; y < y1; ++y) {
      const uint8_t* r = src.row_from_top(y);
      if (blackIsZero)
        for (int b = 0; b < srcBytes; ++b) line[size_t(b)] = uint8_t(~r[b]);
      else
        std::memcpy(line.data(), r, size_t(srcBytes));
      line[size_t(srcBytes) - 1] &= tailMask;
      for (size_t i = 0; i < words; ++i) {
        uint64_t a = word(line, i), c0 = word(p0, i), c1 = word(p1, i);
        uint64_t carry = c0 & a;
        put(p0, i, c0 ^ a);
        put(p1, i, c1 ^ carry);
        put(p2, i, word(p2, i) | (c1 & carry));
      }
      if (++pending == 7) flush();
    }
    flush();
    std::memset(out.data(), 0, out.size());
    const int rows = y1 - y0;
    for (int tx = 0; tx < width; ++tx) {
      const int n = (cx[size_t(tx) + 1] - cx[size_t(tx)]) * rows;
      const int b = counts[size_t(tx)];
      if (grey) {
        int level = n ? std::min(15, 16 * b / n) : 0;
        out[size_t(tx) >> 1] |= uint8_t((tx & 1) ? level : level << 4);
      } else if (n == 0 || 8 * b / n == 0) {
        out[size_t(tx) >> 3] |= uint8_t(0x80 >> (tx & 7));
      }
    }
    sink(ty, out.data());
  }
  return true;
}

int mash_bitmap(int width, int height, HBITMAP src, HBITMAP* out, int flags, int systemClass) {
  if (!out) return kFailed;
  *out = nullptr;
  if (width < 1 && height < 1) return -1;
  platform::BitmapView s;
  if (!platform::bitmap_view(src, s) || !s.bits || !depth_accepted(s.bitsPerPixel)) return kFailed;
  if (width < 1) width = int(std::max<int64_t>(1, int64_t(height) * s.width / s.height));
  if (height < 1) height = int(std::max<int64_t>(1, int64_t(width) * s.height / s.width));
  const bool grey = (flags & 2) != 0;
  HBITMAP made = nullptr;
  int rows = 0;
  if (grey && own_reduction_applies(s.width, s.height, s.bitsPerPixel, width, height, systemClass)) {
    // Rows are produced into a buffer from its bottom up; the bitmap gets
    // the rows actually produced (one white row after a refusal).
    const int stride = platform::dib_stride(width, 4);
    std::vector<uint8_t> buffer;
    buffer.resize(size_t(stride) * height);
    bool done = area_reduce(s, width, height, true, [&](int y, const uint8_t* row) {
      std::memcpy(buffer.data() + size_t(height - 1 - y) * stride, row, size_t(stride));
    });
    rows = done ? height : 1;
    made = create_standard_bitmap(width, rows, 4);
    platform::BitmapView d;
    if (!made || !platform::bitmap_view(made, d)) {
      if (made) DeleteObject(made);
      return kFailed;
    }
    if (done) std::memcpy(d.bits, buffer.data(), buffer.size());
  } else {
    const int bpp = grey && s.bitsPerPixel == 1 ? 8 : s.bitsPerPixel;
    // Same depth keeps the source's colours; the 8-bit grey target has the ramp.
    if (bpp == s.bitsPerPixel && s.palette)
      made = platform::create_bitmap(width, height, bpp, s.palette, s.paletteSize);
    else
      made = create_standard_bitmap(width, height, bpp);
    if (!made) return kFailed;
    MemoryDC dc(made);
    SetStretchBltMode(dc.get(), stretch_mode_for(systemClass));
    if (systemClass > 2) SetBrushOrgEx(dc.get(), 0, 0, nullptr);
    platform::DibPixels p;
    platform::dib_pixels(src, p);
    platform::DeviceContext* c = platform::device_context(dc.get());
    if (!c || !c->draw_pixels(0, 0, width, height, p, 0, 0, s.width, s.height, SRCCOPY)) {
      DeleteObject(made);
      return kFailed;
    }
    rows = height;
  }
  SIZE tag = rescaled_dimension(s.dimension, s.width, s.height, width, height);
  SetBitmapDimensionEx(made, tag.cx, tag.cy, nullptr);
  *out = made;
  return rows;
}

}  // namespace faxkit::bitmap
