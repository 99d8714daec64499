// Rotation: 8 x 8 bit-block transposition for 1-bit pictures, nibble moves
// for 4 bits, pixel moves for 8 and 24 bits.
#include "bitmap/rotate.h"

#include <cstring>
#include <vector>

#include "bitmap/dib.h"

namespace faxkit::bitmap {
namespace {

uint8_t reverse_bits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

struct ReverseTable {
  uint8_t t[256];
  ReverseTable() {
    for (int i = 0; i < 256; ++i) t[i] = reverse_bits(uint8_t(i));
  }
};
const ReverseTable kReverse;

// Transposes an 8 x 8 bit matrix held in a word, row 0 in the top byte and
// column 0 in the top bit of each byte.
inline uint64_t transpose8(uint64_t x) {
  x = (x & 0xAA55AA55AA55AA55ull) | ((x & 0x00AA00AA00AA00AAull) << 7) | ((x >> 7) & 0x00AA00AA00AA00AAull);
  x = (x & 0xCCCC3333CCCC3333ull) | ((x & 0x0000CCCC0000CCCCull) << 14) |
      ((x >> 14) & 0x0000CCCC0000CCCCull);
  x = (x & 0xF0F0F0F00F0F0F0Full) | ((x & 0x00000000F0F0F0F0ull) << 28) |
      ((x >> 28) & 0x00000000F0F0F0F0ull);
  return x;
}

int nibble(const uint8_t* row, int x) { return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F; }
void set_nibble(uint8_t* row, int x, int v) {
  uint8_t& b = row[x >> 1];
  b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
}

// A bitmap of the source's depth that keeps its colours: the source palette
// when it has one (pixel values are moved, so the colours must follow), the
// standard palette otherwise.
HBITMAP create_like(const platform::BitmapView& s, int width, int height) {
  if (s.bitsPerPixel <= 8 && s.palette && s.paletteSize > 0)
    return platform::create_bitmap(width, height, s.bitsPerPixel, s.palette, s.paletteSize);
  return create_standard_bitmap(width, height, s.bitsPerPixel);
}

}  // namespace

void quarter_turn_bits(const BitPlane& src, const BitPlane& dst, bool clockwise) {
  const int W = src.width;
  const int hk = dst.width;  // source rows used, a multiple of 8
  const int byteCols = (W + 7) / 8;
  for (int i0 = 0; i0 < hk; i0 += 8) {
    const uint8_t* r[8];
    for (int k = 0; k < 8; ++k) r[k] = src.bits + size_t(i0 + k) * src.stride;
    const int outByte = clockwise ? i0 / 8 : (hk - 8 - i0) / 8;
    for (int bc = 0; bc < byteCols; ++bc) {
      uint64_t x = 0;
      for (int k = 0; k < 8; ++k) x = (x << 8) | r[k][bc];
      x = transpose8(x);
      const int jmax = std::min(8, W - bc * 8);
      for (int j = 0; j < jmax; ++j) {
        uint8_t t = uint8_t(x >> (56 - 8 * j));  // column 8bc+j over rows i0..i0+7
        int c = bc * 8 + j;
        if (clockwise)
          dst.bits[size_t(W - 1 - c) * dst.stride + outByte] = t;
        else
          dst.bits[size_t(c) * dst.stride + outByte] = kReverse.t[t];
      }
    }
  }
}

void half_turn_bits(const BitPlane& src, const BitPlane& dst) {
  const int W = src.width, H = src.height;
  const int bytes = (W + 7) / 8;
  const int pad = bytes * 8 - W;  // unused bits at the end of a row
  std::vector<uint8_t> tmp(size_t(bytes) + 1);
  for (int r = 0; r < H; ++r) {
    const uint8_t* s = src.bits + size_t(H - 1 - r) * src.stride;
    uint8_t* d = dst.bits + size_t(r) * dst.stride;
    for (int b = 0; b < bytes; ++b) tmp[size_t(b)] = kReverse.t[s[bytes - 1 - b]];
    tmp[size_t(bytes)] = 0;
    // The reversed row starts with `pad` padding bits: shift them out.
    for (int b = 0; b < bytes; ++b)
      d[b] = pad ? uint8_t((tmp[size_t(b)] << pad) | (tmp[size_t(b) + 1] >> (8 - pad))) : tmp[size_t(b)];
    if (pad) d[bytes - 1] |= uint8_t((1u << pad) - 1);
    for (int b = bytes; b < dst.stride; ++b) d[b] = 0xFF;
  }
}

int rotate_bitmap(HBITMAP src, HBITMAP* out, int mode) {
  if (out) *out = nullptr;
  platform::BitmapView s;
  if (!platform::bitmap_view(src, s) || !s.bits || !depth_accepted(s.bitsPerPixel)) return kFailed;
  if (mode != kHalfTurn && mode != kQuarterClockwise && mode != kQuarterCounterClockwise) return kFailed;
  const int W = s.width, H = s.height, bpp = s.bitsPerPixel;
  const bool quarter = mode != kHalfTurn;
  const bool cw = mode == kQuarterClockwise;
  int nw = W, nh = H;
  int hk = H;  // source rows used
  if (quarter) {
    if (bpp == 1) hk = H & ~31;
    if (bpp == 4) hk = H & ~7;
    nw = hk;
    nh = W;
  }
  BitmapGuard made(create_like(s, nw, nh));
  platform::BitmapView d;
  if (!made.get() || !platform::bitmap_view(made.get(), d)) return kFailed;

  if (bpp == 1) {
    BitPlane sp{s.bits, s.stride, W, H}, dp{d.bits, d.stride, nw, nh};
    if (quarter)
      quarter_turn_bits(sp, dp, cw);
    else
      half_turn_bits(sp, dp);
  } else if (bpp == 4) {
    for (int r = 0; r < nh; ++r) {
      uint8_t* drow = d.bits + size_t(r) * d.stride;
      for (int c = 0; c < nw; ++c) {
        int sr, sc;
        if (!quarter)
          sr = H - 1 - r, sc = W - 1 - c;
        else if (cw)
          sr = c, sc = W - 1 - r;
        else
          sr = hk - 1 - c, sc = r;
        set_nibble(drow, c, nibble(s.bits + size_t(sr) * s.stride, sc));
      }
      if (!quarter && (nw & 1)) drow[nw / 2] |= 0x0F;  // padding nibble
      for (int b = (nw + 1) / 2; !quarter && b < d.stride; ++b) drow[b] = 0xFF;
    }
  } else {
    const int px = bpp / 8;
    for (int r = 0; r < nh; ++r) {
      uint8_t* drow = d.bits + size_t(r) * d.stride;
      if (!quarter) {
        const uint8_t* srow = s.bits + size_t(H - 1 - r) * s.stride;
        for (int c = 0; c < nw; ++c) std::memcpy(drow + c * px, srow + (W - 1 - c) * px, size_t(px));
      } else if (cw) {
        // new(r, c) = old(c, W-1-r)
        const size_t off = size_t(W - 1 - r) * px;
        for (int c = 0; c < nw; ++c) std::memcpy(drow + c * px, s.bits + size_t(c) * s.stride + off, size_t(px));
      } else {
        // new(r, c) = old(H-1-c, r)
        const size_t off = size_t(r) * px;
        for (int c = 0; c < nw; ++c)
          std::memcpy(drow + c * px, s.bits + size_t(H - 1 - c) * s.stride + off, size_t(px));
      }
    }
  }
  if (out) *out = made.release();
  return nh;
}

int rotate_bitmap_whole(HBITMAP src, HBITMAP* out, int mode) {
  if (out) *out = nullptr;
  platform::BitmapView s;
  if (!platform::bitmap_view(src, s) || !s.bits) return kFailed;
  const int bpp = s.bitsPerPixel;
  const int block = bpp == 1 ? 32 : 8;
  const bool quarter = mode == kQuarterClockwise || mode == kQuarterCounterClockwise;
  if (!quarter || (bpp != 1 && bpp != 4) || (s.width % block == 0 && s.height % block == 0))
    return rotate_bitmap(src, out, mode);
  const int W = s.width, H = s.height;
  const int pw = (W + block - 1) / block * block, ph = (H + block - 1) / block * block;
  // Pad to whole blocks (picture at the top left), turn, cut out. The
  // padding never reaches the result.
  BitmapGuard padded(create_like(s, pw, ph));
  if (!padded.get()) return kFailed;
  if (!stretch_copy(padded.get(), 0, 0, W, H, src, 0, 0, W, H, COLORONCOLOR)) return kFailed;
  HBITMAP turnedRaw = nullptr;
  int rows = rotate_bitmap(padded.get(), &turnedRaw, mode);
  BitmapGuard turned(turnedRaw);
  if (rows < 0) return rows;
  BitmapGuard result(create_like(s, H, W));
  if (!result.get()) return kFailed;
  // Clockwise: the picture lies in the right-hand columns of the turned
  // bitmap; counter-clockwise: in its bottom rows (picture coordinates).
  int ox = mode == kQuarterClockwise ? ph - H : 0;
  int oy = mode == kQuarterClockwise ? 0 : pw - W;
  if (!stretch_copy(result.get(), 0, 0, H, W, turned.get(), ox, oy, H, W, COLORONCOLOR)) return kFailed;
  if (out) *out = result.release();
  return W;
}

int rotate_fax_rows(const uint8_t* rows, int count, int mode, std::vector<uint8_t>& out) {
  constexpr int kWidth = 1728, kBytes = 216;
  out.clear();
  if (!rows || count <= 0) return kFailed;
  if (mode == kHalfTurn) {
    out.resize(size_t(count) * kBytes);
    // Rows top-down and bottom-up give the same half turn.
    half_turn_bits(BitPlane{const_cast<uint8_t*>(rows), kBytes, kWidth, count},
                   BitPlane{out.data(), kBytes, kWidth, count});
    return count;
  }
  if (mode != kQuarterClockwise && mode != kQuarterCounterClockwise) return kFailed;
  const int kept = count & ~7;
  if (kept == 0) return kFailed;
  out.assign(size_t(kWidth) * (kept / 8), 0);
  // Top-down rows are the mirror image of a bottom-up plane, so the turn
  // direction of the plane routine is the opposite one.
  quarter_turn_bits(BitPlane{const_cast<uint8_t*>(rows), kBytes, kWidth, count},
                    BitPlane{out.data(), kept / 8, kept, kWidth}, mode == kQuarterCounterClockwise);
  return kWidth;
}

}  // namespace faxkit::bitmap
