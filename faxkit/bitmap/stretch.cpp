// Scaling into device contexts and bitmaps, transparent drawing.
#include "bitmap/stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/dib.h"
#include "bitmap/reduce.h"

namespace faxkit::bitmap {
namespace {

// Largest width and largest absolute height that packed_dib_size accepts; a height may range from
// -kMaxSide to kMaxSide, but never 0.
constexpr int kMaxSide = 32767;

// Rows of a packed DIB in the bottom-up order contexts take.
struct DibSource {
  // Points either at the bitmap's or packed data's own bits or, for a top-down packed DIB, into
  // `flipped`, so the DibSource must outlive every use of `pixels`.
  platform::DibPixels pixels;
  std::vector<uint8_t> flipped;
};

// A bitmap handle wins over `packed`. A packed DIB stored top-down is copied into `flipped` in
// reverse row order, e.g. with 3 rows, source row 0 lands at position 2, so callers always see
// bottom-up rows.
bool source_of(HBITMAP bitmap, const BITMAPINFO* packed, DibSource& s) {
  if (bitmap) return platform::dib_pixels(bitmap, s.pixels);
  PackedDib p;
  if (!packed || !parse_packed_dib(packed, packed_dib_size(packed), p)) return false;
  s.pixels = p.pixels;
  if (p.topDown) {
    const auto& px = p.pixels;
    s.flipped.resize(size_t(px.stride) * px.height);
    for (int r = 0; r < px.height; ++r)
      std::memcpy(s.flipped.data() + size_t(px.height - 1 - r) * px.stride, px.bits + size_t(r) * px.stride,
                  size_t(px.stride));
    s.pixels.bits = s.flipped.data();
  }
  return true;
}

// A BITMAPINFO with room for a full palette.
struct InfoBuffer {
  // Zero-filled and sized for the header plus 256 RGBQUAD entries, so a palette of up to 256
  // entries fits after the header.
  alignas(BITMAPINFO) uint8_t bytes[sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)] = {};
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(bytes); }
  // A negative height describes top-down rows, which stretch_fax_rows relies on.
  InfoBuffer(int width, int height, int bpp) {
    BITMAPINFOHEADER& h = info()->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bpp);
    h.biCompression = BI_RGB;
    set_color_info(info());
  }
};

}  // namespace

// Returns 0 for any header it rejects, otherwise header size plus palette plus dib_stride times
// rows. Example: 1728 x 100, 1 bit, biClrUsed 0 gives 40 + 2 * 4 + dib_stride(1728, 1) * 100.
size_t packed_dib_size(const BITMAPINFO* info) {
  if (!info) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096) return 0;
  if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide || h.biHeight > kMaxSide)
    return 0;
  const int bpp = h.biBitCount;
  if (!depth_accepted(bpp) || h.biCompression != BI_RGB) return 0;
  // Palette entries the depth allows; deeper pictures have no palette, and a biClrUsed above this
  // count is refused.
  const size_t full = bpp <= 8 ? size_t(1) << bpp : 0;
  if (h.biClrUsed > full && bpp <= 8) return 0;
  const size_t colours = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : full) : 0;
  const size_t rows = size_t(std::abs(h.biHeight));
  return h.biSize + colours * sizeof(RGBQUAD) + size_t(platform::dib_stride(h.biWidth, bpp)) * rows;
}

// The header is copied out before use, and the buffer must cover everything packed_dib_size
// counts, so the palette and pixel pointers stay inside `data`. Those pointers refer into the
// caller's buffer, which must outlive `out`.
bool parse_packed_dib(const void* data, size_t size, PackedDib& out) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  const size_t need = packed_dib_size(reinterpret_cast<const BITMAPINFO*>(&h));
  if (need == 0 || need > size) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const int bpp = h.biBitCount;
  // Same palette count as packed_dib_size, so the pixel offset matches the size that was checked.
  const int colours = bpp <= 8 ? int(h.biClrUsed ? h.biClrUsed : 1u << bpp) : 0;
  out = PackedDib{};
  out.pixels.width = h.biWidth;
  out.pixels.height = std::abs(h.biHeight);
  out.pixels.bitsPerPixel = bpp;
  out.pixels.stride = platform::dib_stride(h.biWidth, bpp);
  out.pixels.palette = colours ? reinterpret_cast<const RGBQUAD*>(p + h.biSize) : nullptr;
  out.pixels.paletteSize = colours;
  out.pixels.bits = p + h.biSize + size_t(colours) * sizeof(RGBQUAD);
  out.topDown = h.biHeight < 0;
  return true;
}

// Returns -1 when both sizes are below 1; a single missing size is derived from the other with the
// picture's proportions, e.g. source 1728 x 2200 with w 0 and h 550 gives w = 432.
int stretch_bitmap(HDC dc, int x, int y, int w, int h, HBITMAP bitmap, const BITMAPINFO* packed, int flags,
                   HBRUSH brush, int systemClass) {
  if (w < 1 && h < 1) return -1;
  DibSource src;
  if (!platform::device_context(dc) || !source_of(bitmap, packed, src)) return kFailed;
  const platform::DibPixels& s = src.pixels;
  const int boxW = w, boxH = h;
  if (w < 1) w = int(std::max<int64_t>(1, int64_t(h) * s.width / s.height));
  if (h < 1) h = int(std::max<int64_t>(1, int64_t(w) * s.height / s.width));
  // Cross products pick the limiting side. Example: box 400 x 400, source 1728 x 2200: 1728 * 400
  // is not larger than 2200 * 400, so w becomes 400 * 1728 / 2200 = 314.
  if ((flags & kKeepAspect) && boxW > 0 && boxH > 0) {
    // Fit inside the rectangle with the picture's proportions.
    if (int64_t(s.width) * boxH > int64_t(s.height) * boxW)
      h = int(std::max<int64_t>(1, int64_t(boxW) * s.height / s.width));
    else
      w = int(std::max<int64_t>(1, int64_t(boxH) * s.width / s.height));
  }
  const bool grey = (flags & kGreyOutput) != 0;
  bool drawn = false;
  // The own reduction is tried first; when it does not apply or area_reduce refuses, the stretch
  // below draws instead.
  if (own_reduction_applies(s.width, s.height, s.bitsPerPixel, w, h, systemClass)) {
    // Each reduced row goes to the context at once.
    InfoBuffer row(w, 1, grey ? 4 : 1);
    drawn = area_reduce(s, w, h, grey, [&](int ty, const uint8_t* bits) {
      // Each target row is sent as a one-row DIB at y + ty.
      SetDIBitsToDevice(dc, x, y + ty, DWORD(w), 1, 0, 0, 0, 1, bits, row.info(), DIB_RGB_COLORS);
    });
  }
  if (!drawn) {
    platform::DeviceContext* c = platform::device_context(dc);
    SetStretchBltMode(dc, stretch_mode_for(systemClass));
    if (systemClass > 2) SetBrushOrgEx(dc, 0, 0, nullptr);
    if (!c->draw_pixels(x, y, w, h, s, 0, 0, s.width, s.height, SRCCOPY)) return kFailed;
  }
  // The brush paints the box area the picture leaves uncovered: a right strip over the full
  // height, then a bottom strip under the picture's width. A box side below 1 gives a full size
  // equal to the drawn one, so nothing is filled on that side.
  if (brush) {
    const int fullW = std::max(boxW, w), fullH = std::max(boxH, h);
    if (w < fullW) {
      RECT r{x + w, y, x + fullW, y + fullH};
      FillRect(dc, &r, brush);
    }
    if (h < fullH) {
      RECT r{x, y + h, x + w, y + fullH};
      FillRect(dc, &r, brush);
    }
  }
  return h;
}

// Rows are 216-byte, 1728-pixel fax rows, top row first. When all of them exceed 32760 bytes they
// go out in bands of 151 rows (32616 bytes); each band gets its share of the target height, e.g.
// 302 rows into h 100 gives bands of 50 pixels, and bands that round to zero height are skipped.
int stretch_fax_rows(HDC dc, int x, int y, int w, int h, const uint8_t* rows, int count, DWORD rop) {
  constexpr int kWidth = 1728, kBytes = 216, kBandRows = 151, kMaxBand = 32760;
  if (!rows || count <= 0 || !platform::device_context(dc)) return kFailed;
  const int band = int64_t(count) * kBytes > kMaxBand ? kBandRows : count;
  for (int r0 = 0; r0 < count; r0 += band) {
    const int r1 = std::min(count, r0 + band);
    const int y0 = y + int(int64_t(r0) * h / count), y1 = y + int(int64_t(r1) * h / count);
    if (y1 == y0) continue;
    InfoBuffer info(kWidth, -(r1 - r0), 1);  // rows top-down
    if (!StretchDIBits(dc, x, y0, w, y1 - y0, 0, 0, kWidth, r1 - r0, rows + size_t(r0) * kBytes, info.info(),
                       DIB_RGB_COLORS, rop))
      return kFailed;
  }
  return h;
}

// bitmap_view serves only as a validity check here; the copy itself is a plain StretchBlt from a
// memory context.
int stretch_hbitmap(HDC dc, int x, int y, int w, int h, HBITMAP bitmap, int sx, int sy, int sw, int sh, DWORD rop) {
  platform::BitmapView v;
  if (!platform::bitmap_view(bitmap, v) || !platform::device_context(dc)) return kFailed;
  MemoryDC src(bitmap);
  return StretchBlt(dc, x, y, w, h, src.get(), sx, sy, sw, sh, rop) ? h : kFailed;
}

int stretch_into_bitmap(HBITMAP dst, int x, int y, int w, int h, HBITMAP srcBitmap, const BITMAPINFO* packed, int sx,
                        int sy, int sw, int sh, int stretchMode) {
  platform::BitmapView d;
  DibSource src;
  if (!platform::bitmap_view(dst, d) || !source_of(srcBitmap, packed, src)) return kFailed;
  const platform::DibPixels& s = src.pixels;
  if (x < 0 || y < 0 || sx < 0 || sy < 0) return kFailed;
  // Sizes clipped to both pictures; an unscaled request stays unscaled.
  const bool sameW = w == sw, sameH = h == sh;
  w = std::min(w, d.width - x), h = std::min(h, d.height - y);
  sw = std::min(sw, s.width - sx), sh = std::min(sh, s.height - sy);
  if (sameW) w = sw = std::min(w, sw);
  if (sameH) h = sh = std::min(h, sh);
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return kFailed;
  // Whole rows of equal width and depth are copied directly; source rows are bottom-up, so row sy
  // + r from the top sits at s.height - 1 - (sy + r).
  if (w == sw && h == sh && x == 0 && sx == 0 && d.width == s.width && w == d.width &&
      d.bitsPerPixel == s.bitsPerPixel) {
    for (int r = 0; r < h; ++r)
      std::memcpy(d.row_from_top(y + r), s.bits + size_t(s.height - 1 - (sy + r)) * s.stride, size_t(d.stride));
    return h;
  }
  MemoryDC dc(dst);
  platform::DeviceContext* c = platform::device_context(dc.get());
  if (!c) return kFailed;
  // The stretch mode is set on the platform context, which draw_pixels then uses.
  c->stretchMode = stretchMode;
  return c->draw_pixels(x, y, w, h, s, sx, sy, sw, sh, SRCCOPY) ? h : kFailed;
}

// A size below 1 means the bitmap's own size; any other size is made first by mash_bitmap without
// grey output.
int transparent_bitmap(HDC dc, int x, int y, int w, int h, HBITMAP bitmap, COLORREF transparent, int systemClass) {
  platform::BitmapView v;
  if (!platform::bitmap_view(bitmap, v) || !platform::device_context(dc)) return kFailed;
  if (w < 1) w = v.width;
  if (h < 1) h = v.height;
  // Resize first when the target size differs.
  HBITMAP pic = bitmap, r = nullptr;
  if ((w != v.width || h != v.height) && mash_bitmap(w, h, bitmap, &r, 0, systemClass) < 0) return kFailed;
  BitmapGuard resized(r);
  if (r) {
    pic = r;
    platform::bitmap_view(pic, v);
  }
  // The top byte is cleared so the value compares equal to RGB() values.
  transparent &= 0x00FFFFFF;
  // Mask: 1 where the picture has the transparent colour.
  BitmapGuard mask(platform::create_bitmap(v.width, v.height, 1));
  BitmapGuard copy(copy_bitmap(pic));
  if (!mask.get() || !copy.get()) return kFailed;
  MemoryDC maskDC(mask.get()), picDC(pic), copyDC(copy.get());
  // Mask bits must be 1 where the picture is transparent. If palette entry 1 is transparent the
  // bits are copied, if entry 0 is, they are inverted, and if neither is, the mask is all 0.
  // Entries past paletteSize count as black.
  if (v.bitsPerPixel == 1) {
    // 1-bit pictures copy bits into 1-bit masks: pick or invert them by palette.
    auto colour = [&](int i) {
      return i < v.paletteSize ? RGB(v.palette[i].rgbRed, v.palette[i].rgbGreen, v.palette[i].rgbBlue) : 0u;
    };
    DWORD rop = colour(1) == transparent ? SRCCOPY : colour(0) == transparent ? NOTSRCCOPY : BLACKNESS;
    BitBlt(maskDC.get(), 0, 0, v.width, v.height, picDC.get(), 0, 0, rop);
  } else {
    // In a colour to monochrome BitBlt, pixels equal to the source's background colour become 1,
    // which builds the mask.
    SetBkColor(picDC.get(), transparent);
    BitBlt(maskDC.get(), 0, 0, v.width, v.height, picDC.get(), 0, 0, SRCCOPY);
  }
  // The copy loses its transparent pixels (copy AND NOT mask), the target
  // its opaque ones (target AND mask), then the copy is OR-ed in.
  constexpr DWORD kAndNotSource = 0x00220326;
  // Destination AND NOT source: the copy keeps its opaque pixels and its transparent ones become
  // 0.
  BitBlt(copyDC.get(), 0, 0, v.width, v.height, maskDC.get(), 0, 0, kAndNotSource);
  // With a white background and black text, mask bits of 1 become white and bits of 0 black, so
  // the AND leaves the target intact only under transparent pixels.
  COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  BitBlt(dc, x, y, v.width, v.height, maskDC.get(), 0, 0, SRCAND);
  BitBlt(dc, x, y, v.width, v.height, copyDC.get(), 0, 0, SRCPAINT);
  SetBkColor(dc, oldBk);
  SetTextColor(dc, oldText);
  // The height drawn, which is the resized height when a resize took place.
  return v.height;
}

}  // namespace faxkit::bitmap
