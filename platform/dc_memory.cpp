// Pixel work of memory device contexts: scaled drawing with stretch modes and
// raster operations into a device-independent bitmap.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/dc.h"

namespace {

using platform::BitmapView;
using platform::DibPixels;

// Packs a palette entry as 0x00RRGGBB, the form every colour takes inside this file.
uint32_t colour_of(RGBQUAD q) { return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue; }
// COLORREF (0x00BBGGRR) to 0x00RRGGBB.
uint32_t rgb_of(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

// Reads a palette index: 1-bit rows are most significant bit first, 4-bit rows keep the even pixel
// in the high nibble, and anything else is read as one byte per pixel. Only called for depths of 8
// or less.
int pixel_index(const uint8_t* row, int x, int bpp) {
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    default: return row[x];
  }
}

// Indexed depths return the palette index; 24- and 32-bit pixels are stored blue, green, red, and
// the result is 0x00RRGGBB, ignoring a fourth byte.
uint32_t read_value(const uint8_t* row, int x, int bpp) {
  if (bpp <= 8) return uint32_t(pixel_index(row, x, bpp));
  const uint8_t* p = row + size_t(x) * (bpp / 8);
  return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// Inverse of read_value. Indexed writes keep only the low bits of v, and 32-bit pixels get a zero
// fourth byte.
void write_value(uint8_t* row, int x, int bpp, uint32_t v) {
  switch (bpp) {
    case 1: {
      uint8_t mask = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (v & 1) ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | ((v & 0x0F) << 4));
      break;
    }
    case 8: row[x] = uint8_t(v); break;
    default: {
      uint8_t* p = row + size_t(x) * (bpp / 8);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      if (bpp == 32) p[3] = 0;
    }
  }
}

// Ternary raster operation on pixel values (bitwise over P, S, D).
inline uint32_t apply_rop(unsigned code, uint32_t p, uint32_t s, uint32_t d) {
  // Common codes take a direct formula; every other code goes through the general sum below.
  switch (code) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x44: return s & ~d;
    case 0x33: return ~s;
    case 0x11: return ~(s | d);
    case 0xBB: return ~s | d;
    case 0xF0: return p;
    case 0x55: return ~d;
    case 0x5A: return p ^ d;
    case 0xC0: return p & s;
    default: break;
  }
  // Bit i of the code is the result where P is bit 2 of i, S bit 1 and D bit 0, and each set bit
  // adds its minterm. For example, 0xCC sets i = 2, 3, 6 and 7, every case with S = 1, so the
  // result is s. The ~ terms set bits above the pixel width, so callers mask the result.
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i)
    if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

// Colour (0x00RRGGBB) to a target pixel value: the nearest palette entry for
// indexed targets. Grey palettes are answered from a table over r + g + b
// (the nearest grey to a colour is the one nearest its mean).
class ColourMapper {
 public:
  // Direct-colour targets need no table. An empty palette maps everything to 0. An all-grey
  // palette gets a table over channel sums 0..765, each entry being the grey whose level times 3
  // is nearest that sum; a sum of 300 (mean 100) picks the grey nearest 100.
  ColourMapper(const BitmapView& t) : bpp_(t.bitsPerPixel), pal_(t.palette), n_(t.paletteSize) {
    if (bpp_ > 8) return;
    if (n_ <= 0) {
      n_ = 0;
      return;
    }
    grey_ = true;
    for (int i = 0; i < n_ && grey_; ++i)
      grey_ = pal_[i].rgbRed == pal_[i].rgbGreen && pal_[i].rgbGreen == pal_[i].rgbBlue;
    if (grey_) {
      sumTable_.resize(766);
      for (int s = 0; s <= 765; ++s) {
        int best = 0, bestD = 1 << 30;
        for (int i = 0; i < n_; ++i) {
          int d = std::abs(3 * pal_[i].rgbRed - s);
          if (d < bestD) bestD = d, best = i;
        }
        sumTable_[s] = uint8_t(best);
      }
    }
  }
  // For other palettes, picks the entry with the smallest squared RGB distance, with ties going to
  // the lower index, and memoises each colour.
  uint32_t operator()(uint32_t c) {
    if (bpp_ > 8) return c & 0xFFFFFF;
    if (n_ == 0) return 0;
    int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (grey_) return sumTable_[r + g + b];
    auto it = cache_.find(c);
    if (it != cache_.end()) return it->second;
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < n_; ++i) {
      long dr = pal_[i].rgbRed - r, dg = pal_[i].rgbGreen - g, db = pal_[i].rgbBlue - b;
      long d = dr * dr + dg * dg + db * db;
      if (bestD < 0 || d < bestD) bestD = d, best = i;
    }
    cache_.emplace(c, uint32_t(best));
    return uint32_t(best);
  }

 private:
  int bpp_;
  const RGBQUAD* pal_;
  int n_;
  bool grey_ = false;
  std::vector<uint8_t> sumTable_;
  // Lives only as long as the mapper, which each fill or draw call builds afresh.
  std::unordered_map<uint32_t, uint32_t> cache_;
};

// One axis of the mapping from target to source pixels: for every target
// pixel the source range [first, last) it stands for (clipped to the source),
// empty when it lies outside.
struct Span {
  int first, last;
};

// Target pixel i is mirrored to j first. Area spans cover [j*sLen/count, (j+1)*sLen/count),
// widened to at least one pixel: count 2 over sLen 5 gives [0,2) and [2,5). Point spans take the
// centre sample: count 3 over sLen 6 picks 1, 3 and 5. Spans are offset by s0, clipped to [0,
// srcSize), and become {0,0} when nothing is left.
std::vector<Span> axis_spans(int count, int s0, int sLen, bool mirror, bool area, int srcSize) {
  std::vector<Span> spans(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int j = mirror ? count - 1 - i : i;
    int64_t a, b;
    if (area) {
      a = int64_t(j) * sLen / count;
      b = std::max<int64_t>(int64_t(j + 1) * sLen / count, a + 1);
    } else {
      a = (int64_t(2 * j + 1) * sLen) / (2 * int64_t(count));  // centre sample
      b = a + 1;
    }
    int first = int(std::max<int64_t>(s0 + a, 0));
    int last = int(std::min<int64_t>(s0 + b, srcSize));
    spans[size_t(i)] = first < last ? Span{first, last} : Span{0, 0};
  }
  return spans;
}

// A negative length moves pos to the other end and flips mirror: pos 10, len -4 becomes pos 7, len
// 4, covering 7..10. Flipping both source and target cancels out.
void normalise(int& pos, int& len, bool& mirror) {
  if (len < 0) {
    pos += len + 1;
    len = -len;
    mirror = !mirror;
  }
}

// Copies bits [sx, sx + n) of a 1-bit row into dst starting at bit dx with a
// raster operation.
void blit_bits(const uint8_t* src, int sx, uint8_t* dst, int dx, int n, unsigned code, uint32_t pat) {
  // Gather the source bits aligned to the target's bit offset.
  int off = dx & 7;
  // Number of target bytes touched, counting from bit offset off.
  int bytes = (off + n + 7) / 8;
  // Up to 4096 bits are gathered on the stack; longer runs use the heap.
  uint8_t tmp[512];
  std::vector<uint8_t> big;
  uint8_t* buf = tmp;
  if (bytes > int(sizeof tmp)) {
    big.resize(size_t(bytes));
    buf = big.data();
  }
  int shift = (sx & 7) - off;  // source bit position minus target bit position
  const uint8_t* s = src + (sx >> 3);
  int srcBytes = ((sx & 7) + n + 7) / 8;
  for (int i = 0; i < bytes; ++i) {
    // When the source bit lies left of the target bit, each output byte straddles the previous
    // source byte. Reads are bounded by srcBytes, so bytes beyond the run count as zero.
    int k = shift >= 0 ? i : i - 1;
    unsigned hi = (k >= 0 && k < srcBytes) ? s[k] : 0;
    unsigned lo = (k + 1 >= 0 && k + 1 < srcBytes) ? s[k + 1] : 0;
    unsigned word = (hi << 8) | lo;
    int sh = shift >= 0 ? shift : 8 + shift;
    buf[i] = uint8_t((word << sh) >> 8);
  }
  uint8_t* d = dst + (dx >> 3);
  // The pattern's low bit is spread over a whole byte so the raster operation works eight pixels
  // at once.
  uint8_t p8 = (pat & 1) ? 0xFF : 0x00;
  for (int i = 0; i < bytes; ++i) {
    // The first byte drops the bits before off and the last drops those past off + n. With off 3
    // and n 4 the mask is 0x1F & 0xFE = 0x1E, which is bits 3..6.
    uint8_t mask = 0xFF;
    if (i == 0) mask = uint8_t(0xFF >> off);
    int endBits = (off + n) - i * 8;  // bits of this byte inside the range
    if (endBits < 8) mask = uint8_t(mask & (0xFF << (8 - endBits)));
    uint8_t v = uint8_t(apply_rop(code, p8, buf[i], d[i]));
    d[i] = uint8_t((d[i] & ~mask) | (v & mask));
  }
}

}  // namespace

namespace platform {

// right and bottom are exclusive. An empty clipped rectangle still succeeds. The colour is mapped
// once, then 8-bit rows are filled with memset and other depths pixel by pixel.
bool fill_bitmap_rect(const BitmapView& t, const RECT& r, COLORREF colour) {
  int x0 = std::max<LONG>(r.left, 0), x1 = std::min<LONG>(r.right, t.width);
  int y0 = std::max<LONG>(r.top, 0), y1 = std::min<LONG>(r.bottom, t.height);
  if (x0 >= x1 || y0 >= y1) return true;
  ColourMapper map(t);
  uint32_t v = map(rgb_of(colour));
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = t.row_from_top(y);
    if (t.bitsPerPixel == 8) {
      std::memset(row + x0, int(v), size_t(x1 - x0));
    } else {
      for (int x = x0; x < x1; ++x) write_value(row, x, t.bitsPerPixel, v);
    }
  }
  return true;
}

bool draw_into_bitmap(const BitmapView& t, const DeviceContext& state, int x, int y, int w, int h,
                      const DibPixels& srcIn, int sx, int sy, int sw, int sh, DWORD rop) {
  // The ternary code sits in bits 16..23 of the operation: SRCCOPY 0x00CC0020 gives 0xCC.
  const unsigned code = (rop >> 16) & 0xFF;
  // Compares the result bits where S = 1 with those where S = 0. PATCOPY 0xF0 gives 0x30 on both
  // sides, so it needs no source; SRCCOPY 0xCC gives 0x33 against 0x00.
  const bool needSource = ((code >> 2) & 0x33) != (code & 0x33);
  if (w == 0 || h == 0) return true;
  bool mirrorX = false, mirrorY = false;
  normalise(x, w, mirrorX);
  normalise(y, h, mirrorY);
  if (!needSource) {
    // Only the target rectangle matters on the source-free path.
    sx = 0, sy = 0, sw = w, sh = h;
  } else {
    // A source operation with an empty source rectangle or picture fails.
    if (sw == 0 || sh == 0 || !srcIn.bits || srcIn.width <= 0 || srcIn.height <= 0) return false;
    normalise(sx, sw, mirrorX);
    normalise(sy, sh, mirrorY);
  }
  ColourMapper map(t);
  // Strips the high bits that inverting raster operations produce: 1 for 1-bit targets, 0xF for
  // 4-bit, 0xFF for 8-bit and 24 bits for deeper ones.
  const uint32_t valueMask = t.bitsPerPixel >= 24 ? 0xFFFFFFu : (1u << t.bitsPerPixel) - 1;
  const uint32_t pattern = map(rgb_of(state.brushColour));

  // Target clip.
  int tx0 = std::max(x, 0), tx1 = std::min(x + w, t.width);
  int ty0 = std::max(y, 0), ty1 = std::min(y + h, t.height);
  if (tx0 >= tx1 || ty0 >= ty1) return true;

  if (!needSource) {
    bool black = code == 0x00, white = code == 0xFF;
    // BLACKNESS and WHITENESS use the palette entries nearest black and white, not raw all-zero or
    // all-one values. Other source-free codes combine the brush with the existing pixel.
    uint32_t fixed = black ? map(0) : white ? map(0xFFFFFF) : 0;
    for (int ty = ty0; ty < ty1; ++ty) {
      uint8_t* row = t.row_from_top(ty);
      for (int tx = tx0; tx < tx1; ++tx) {
        uint32_t v = (black || white) ? fixed
                                      : apply_rop(code, pattern, 0, read_value(row, tx, t.bitsPerPixel));
        write_value(row, tx, t.bitsPerPixel, v & valueMask);
      }
    }
    return true;
  }

  // A picture drawn onto itself is read from a copy.
  DibPixels src = srcIn;
  std::vector<uint8_t> copy;
  // When drawing a picture onto itself, it is copied first so that pixels already written are not
  // read back as source.
  if (src.bits == t.bits) {
    copy.assign(src.bits, src.bits + size_t(src.stride) * src.height);
    src.bits = copy.data();
  }
  auto srcRow = [&](int yTop) { return src.bits + size_t(src.height - 1 - yTop) * src.stride; };

  const bool reduceX = sw > w, reduceY = sh > h;
  const int mode = state.stretchMode;
  // Only shrinking axes average blocks, and never under COLORONCOLOR. Enlarged axes and
  // COLORONCOLOR take the centre sample.
  const bool area = (reduceX || reduceY) && mode != COLORONCOLOR;
  std::vector<Span> cols = axis_spans(w, sx, sw, mirrorX, area && reduceX, src.width);
  std::vector<Span> rows = axis_spans(h, sy, sh, mirrorY, area && reduceY, src.height);

  // 1-bit to 1-bit copies bits: always from a context, and for raw bits when
  // the palettes agree.
  bool bitsToBits = src.bitsPerPixel == 1 && t.bitsPerPixel == 1 && src.fromContext;
  // Raw 1-bit bits copy directly only when palette entries 0 and 1 map to target indices 0 and 1.
  if (src.bitsPerPixel == 1 && t.bitsPerPixel == 1 && !src.fromContext && src.palette &&
      src.paletteSize >= 2)
    bitsToBits = map(colour_of(src.palette[0])) == 0 && map(colour_of(src.palette[1])) == 1;
  // Vertical mirroring is still allowed because the row spans already carry it.
  const bool unscaled = sw == w && sh == h && !mirrorX;
  // Unscaled 1-bit to 1-bit: whole bytes at a time.
  if (bitsToBits && unscaled) {
    // Clip the columns to the source as well.
    int a = std::max(tx0, x + (0 - sx)), b = std::min(tx1, x + (src.width - sx));
    if (a >= b) return true;
    for (int ty = ty0; ty < ty1; ++ty) {
      const Span& rs = rows[size_t(ty - y)];
      if (rs.first >= rs.last) continue;
      blit_bits(srcRow(rs.first), sx + (a - x), t.row_from_top(ty), a, b - a, code, pattern);
    }
    return true;
  }

  // Source pixel to a "sample": for 1-bit and context-mono targets a 0/1
  // value, otherwise a colour.
  const bool toMono = t.bitsPerPixel == 1 && src.fromContext;
  const uint32_t contextBack = rgb_of(src.contextBackground);
  // Missing palette entries read as black. 1-bit context pictures take this target context's text
  // colour for 0 and background colour for 1.
  uint32_t indexColour[256];
  if (src.bitsPerPixel <= 8) {
    int n = 1 << src.bitsPerPixel;
    for (int i = 0; i < n; ++i) {
      uint32_t c = i < src.paletteSize && src.palette ? colour_of(src.palette[i]) : 0;
      if (src.bitsPerPixel == 1 && src.fromContext)
        c = i ? rgb_of(state.backgroundColour) : rgb_of(state.textColour);
      indexColour[i] = c;
    }
  }
  auto sample = [&](const uint8_t* row, int px) -> uint32_t {
    if (bitsToBits) return uint32_t(pixel_index(row, px, 1));
    uint32_t c = src.bitsPerPixel <= 8 ? indexColour[pixel_index(row, px, src.bitsPerPixel)]
                                       : read_value(row, px, src.bitsPerPixel);
    if (toMono) return c == contextBack ? 1u : 0u;
    return c;
  };
  const bool sampleIsValue = bitsToBits || toMono;

  // Direct table from a source index to a target value for unaveraged indexed
  // sources.
  uint32_t indexValue[256];
  // Point sampling of indexed colour pictures maps each index once rather than once per pixel.
  const bool indexTable = !area && src.bitsPerPixel <= 8 && !sampleIsValue;
  if (indexTable)
    for (int i = 0; i < (1 << src.bitsPerPixel); ++i) indexValue[i] = map(indexColour[i]);

  // Halftone reduction of 1-bit pictures: count the 1 bits of every block
  // (per source column over the block's rows, then over its columns) and mix
  // the two colours in that proportion.
  if (src.bitsPerPixel == 1 && area && mode == HALFTONE) {
    // The source columns used by the visible target columns, so bit counts are kept only for
    // those.
    int c0 = src.width, c1 = 0;
    for (int tx = tx0; tx < tx1; ++tx) {
      const Span& cs = cols[size_t(tx - x)];
      if (cs.first < cs.last) c0 = std::min(c0, cs.first), c1 = std::max(c1, cs.last);
    }
    std::vector<uint16_t> ones(size_t(std::max(c1, 1)), 0);
    const uint32_t colourOf[2] = {indexColour[0], indexColour[1]};
    // Rounded per-channel mix of k ones out of n. Black with white, n 4 and k 1, gives (255 + 2) /
    // 4 = 64 in each channel.
    auto mix = [&](uint32_t n, uint32_t k) {
      auto part = [&](int shift) {
        uint32_t a = (colourOf[0] >> shift) & 0xFF, b = (colourOf[1] >> shift) & 0xFF;
        return (a * (n - k) + b * k + n / 2) / n;
      };
      return map((part(16) << 16) | (part(8) << 8) | part(0));
    };
    constexpr uint32_t kMixCache = 128, kUnset = 0xFFFFFFFFu;
    // Triangular table for blocks under 128 pixels: block size n owns slots n(n+1)/2 .. n(n+1)/2 +
    // n, one per count k.
    std::vector<uint32_t> mixed(kMixCache * (kMixCache + 1) / 2, kUnset);
    for (int ty = ty0; ty < ty1; ++ty) {
      const Span& rs = rows[size_t(ty - y)];
      if (rs.first >= rs.last || c0 >= c1) continue;
      // Counts are reset for each target row because every row has its own block of source rows.
      std::fill(ones.begin() + c0, ones.begin() + c1, uint16_t(0));
      for (int py = rs.first; py < rs.last; ++py) {
        const uint8_t* row = srcRow(py);
        for (int px = c0; px < c1; ++px) ones[size_t(px)] = uint16_t(ones[size_t(px)] + ((row[px >> 3] >> (7 - (px & 7))) & 1));
      }
      uint8_t* out = t.row_from_top(ty);
      const uint32_t blockRows = uint32_t(rs.last - rs.first);
      for (int tx = tx0; tx < tx1; ++tx) {
        const Span& cs = cols[size_t(tx - x)];
        if (cs.first >= cs.last) continue;
        uint32_t k = 0;
        for (int px = cs.first; px < cs.last; ++px) k += ones[size_t(px)];
        const uint32_t n = blockRows * uint32_t(cs.last - cs.first);
        uint32_t sv;
        if (sampleIsValue) {
          // Majority rule, with ties going to 1.
          sv = 2 * k >= n ? 1u : 0u;
        } else if (n < kMixCache) {
          // Small blocks: the value for every (n, k) is worked out once.
          uint32_t& slot = mixed[n * (n + 1) / 2 + k];
          if (slot == kUnset) slot = mix(n, k);
          sv = slot;
        } else {
          sv = mix(n, k);
        }
        // SRCCOPY ignores the destination, so its pixel is not read.
        uint32_t d = code == 0xCC ? 0 : read_value(out, tx, t.bitsPerPixel);
        write_value(out, tx, t.bitsPerPixel, apply_rop(code, pattern, sv, d) & valueMask);
      }
    }
    return true;
  }

  for (int ty = ty0; ty < ty1; ++ty) {
    const Span& rs = rows[size_t(ty - y)];
    if (rs.first >= rs.last) continue;
    uint8_t* out = t.row_from_top(ty);
    for (int tx = tx0; tx < tx1; ++tx) {
      const Span& cs = cols[size_t(tx - x)];
      if (cs.first >= cs.last) continue;
      uint32_t s;
      // Point sampling, or an area block that holds a single pixel.
      if (!area || (cs.last - cs.first == 1 && rs.last - rs.first == 1)) {
        const uint8_t* row = srcRow(rs.first);
        if (indexTable) {
          s = indexValue[pixel_index(row, cs.first, src.bitsPerPixel)];
        } else {
          s = sample(row, cs.first);
          if (!sampleIsValue) s = map(s);
        }
      } else if (mode == HALFTONE) {
        uint32_t n = 0, r = 0, g = 0, b = 0;
        for (int py = rs.first; py < rs.last; ++py) {
          const uint8_t* row = srcRow(py);
          for (int px = cs.first; px < cs.last; ++px) {
            uint32_t c = sample(row, px);
            r += (c >> 16) & 0xFF, g += (c >> 8) & 0xFF, b += c & 0xFF;
            ++n;
          }
        }
        // Samples that are already 0 or 1 accumulate in b, so this takes the block's majority,
        // with ties going to 1.
        if (sampleIsValue) {
          s = (2 * b >= n) ? 1u : 0u;  // majority of the block
        } else {
          s = map((((r + n / 2) / n) << 16) | (((g + n / 2) / n) << 8) | ((b + n / 2) / n));
        }
      } else {
        // Black-on-white keeps dark pixels (AND), white-on-black light ones (OR).
        bool andMode = mode == BLACKONWHITE;
        // AND starts from all ones and OR from zero. Under black-on-white, any black pixel in a
        // block makes the result black.
        uint32_t v = andMode ? 0xFFFFFFu : 0u;
        for (int py = rs.first; py < rs.last; ++py) {
          const uint8_t* row = srcRow(py);
          for (int px = cs.first; px < cs.last; ++px) v = andMode ? (v & sample(row, px)) : (v | sample(row, px));
        }
        s = sampleIsValue ? (v & 1) : map(v);
      }
      uint32_t d = code == 0xCC ? 0 : read_value(out, tx, t.bitsPerPixel);
      write_value(out, tx, t.bitsPerPixel, apply_rop(code, pattern, s, d) & valueMask);
    }
  }
  return true;
}

}  // namespace platform
