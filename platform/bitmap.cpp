// Device-independent bitmaps: the handle table, creation, queries and row
// transfer with depth conversion.
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Rows are kept bottom-up (row 0 is the bottom one, as the flip in CreateBitmap shows), each
// stride bytes long and padded to a multiple of 4. The palette holds colours only for depths of 8
// or less. The dimension is only stored and handed back by the dimension calls.
struct Dib {
  int width = 0;
  int height = 0;
  int bpp = 0;
  int stride = 0;
  std::vector<uint8_t> bits;
  std::vector<RGBQUAD> palette;
  SIZE dimension{0, 0};
};

constexpr size_t kMaxBitmapBytes = size_t(1) << 30;  // refuse pictures beyond 1 GiB

// A single mutex guards both the handle table and the deleter list.
std::mutex& table_mutex() {
  static std::mutex m;
  return m;
}
// The table owns each bitmap; erasing its entry frees the pixels and the palette.
std::unordered_map<void*, std::unique_ptr<Dib>>& table() {
  static std::unordered_map<void*, std::unique_ptr<Dib>> t;
  return t;
}
std::vector<platform::ObjectDeleter>& deleters() {
  static std::vector<platform::ObjectDeleter> d;
  return d;
}

// Every caller holds table_mutex while calling this and while using the result.
Dib* find(const void* handle) {
  auto& t = table();
  auto it = t.find(const_cast<void*>(handle));
  return it == t.end() ? nullptr : it->second.get();
}

bool depth_supported(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

// The palette is a grey ramp from black to white. 1 bpp gives black and white; 4 bpp gives 16
// greys in steps of 17 (i * 255 / 15); depths above 8 get no palette.
std::vector<RGBQUAD> standard_palette(int bpp) {
  std::vector<RGBQUAD> p;
  if (bpp > 8) return p;
  int n = 1 << bpp;
  p.resize(n);
  for (int i = 0; i < n; ++i) {
    BYTE v = static_cast<BYTE>(n == 1 ? 0 : (i * 255) / (n - 1));
    p[i] = RGBQUAD{v, v, v, 0};
  }
  return p;
}

// Handles are numbers that are never given out twice and never equal an
// address (above any user-space pointer), so a stale copy of a deleted
// bitmap's handle cannot reach a newer bitmap or another kind of object.
HBITMAP add(std::unique_ptr<Dib> dib) {
  static uint64_t issued = 0;
  std::lock_guard<std::mutex> lock(table_mutex());
  // The counter is advanced under the lock. The first handle is 0x4000000000000010, and each later
  // one is 16 higher.
  const uintptr_t key = uintptr_t(0x4000000000000000ull + (++issued) * 16);
  table().emplace(reinterpret_cast<void*>(key), std::move(dib));
  return reinterpret_cast<HBITMAP>(key);
}

std::unique_ptr<Dib> make_dib(int width, int height, int bpp) {
  if (width <= 0 || height <= 0 || !depth_supported(bpp)) return nullptr;
  // Rows are rounded up to whole 32-bit words, computed in 64 bits so width * bpp cannot overflow.
  // For example, 10 pixels take 4 bytes at 1 bpp and 32 bytes at 24 bpp.
  int64_t stride = ((int64_t(width) * bpp + 31) / 32) * 4;
  if (uint64_t(stride) * uint64_t(height) > kMaxBitmapBytes) return nullptr;
  auto dib = std::make_unique<Dib>();
  dib->width = width;
  dib->height = height;
  dib->bpp = bpp;
  dib->stride = static_cast<int>(stride);
  dib->bits.assign(size_t(stride) * height, 0);
  return dib;
}

// Reads pixel x of a row as a colour.
RGBQUAD read_pixel(const uint8_t* row, int x, int bpp, const RGBQUAD* pal, int palSize) {
  // An index past the palette's end reads as black.
  auto lookup = [&](int index) {
    return index < palSize ? pal[index] : RGBQUAD{0, 0, 0, 0};
  };
  switch (bpp) {
    // 1 bpp takes the most significant bit first and 4 bpp the high nibble first. 24 and 32 bpp
    // are stored blue, green, red, and the fourth byte of a 32-bit pixel is ignored.
    case 1: return lookup((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return lookup((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
    case 8: return lookup(row[x]);
    case 24: return RGBQUAD{row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 0};
    default: return RGBQUAD{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 0};
  }
}

// Palette index closest to a colour (squared distance), with a small cache.
class Nearest {
 public:
  Nearest(const RGBQUAD* pal, int n) : pal_(pal), n_(n) {}
  // Red, green and blue are packed into the cache key. On equal distance the lowest index wins,
  // and an empty palette yields 0.
  int operator()(RGBQUAD c) {
    uint32_t key = c.rgbRed | (c.rgbGreen << 8) | (c.rgbBlue << 16);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < n_; ++i) {
      long dr = long(pal_[i].rgbRed) - c.rgbRed, dg = long(pal_[i].rgbGreen) - c.rgbGreen,
           db = long(pal_[i].rgbBlue) - c.rgbBlue;
      long d = dr * dr + dg * dg + db * db;
      if (bestD < 0 || d < bestD) {
        bestD = d;
        best = i;
      }
    }
    cache_[key] = best;
    return best;
  }

 private:
  const RGBQUAD* pal_;
  int n_;
  std::unordered_map<uint32_t, int> cache_;
};

void write_pixel(uint8_t* row, int x, int bpp, RGBQUAD c, Nearest* nearest) {
  switch (bpp) {
    case 1: {
      uint8_t mask = uint8_t(0x80 >> (x & 7));
      // Any index other than 0 sets the bit.
      if ((*nearest)(c))
        row[x >> 3] |= mask;
      else
        row[x >> 3] &= uint8_t(~mask);
      break;
    }
    case 4: {
      int v = (*nearest)(c) & 0x0F;
      uint8_t& b = row[x >> 1];
      // Odd x writes the low nibble and even x the high one, keeping the other half of the byte.
      b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
      break;
    }
    case 8: row[x] = uint8_t((*nearest)(c)); break;
    case 24:
      row[x * 3] = c.rgbBlue;
      row[x * 3 + 1] = c.rgbGreen;
      row[x * 3 + 2] = c.rgbRed;
      break;
    default:
      row[x * 4] = c.rgbBlue;
      row[x * 4 + 1] = c.rgbGreen;
      row[x * 4 + 2] = c.rgbRed;
      row[x * 4 + 3] = 0;
      break;
  }
}

int header_palette_size(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  int full = 1 << h.biBitCount;
  // A biClrUsed of 0 means all 2^bpp colours, and a larger count is capped, so 8 bpp with 300
  // claimed colours gives 256.
  return h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, DWORD(full))) : full;
}

// Copies or converts `lines` rows between two row sets of equal width.
void transfer_rows(const uint8_t* src, int srcStride, int srcBpp, const RGBQUAD* srcPal,
                   int srcPalSize, uint8_t* dst, int dstStride, int dstBpp, const RGBQUAD* dstPal,
                   int dstPalSize, int width, int lines, bool samePalette) {
  // Rows are copied raw when the depths match and the pixels are direct colours or both sides
  // share a palette; the smaller stride keeps each copy inside both rows. Otherwise each pixel is
  // read as a colour and written as the nearest destination index, using a cache that lasts for
  // this call only.
  if (srcBpp == dstBpp && (srcBpp > 8 || samePalette)) {
    size_t n = size_t(std::min(srcStride, dstStride));
    for (int y = 0; y < lines; ++y) std::memcpy(dst + size_t(y) * dstStride, src + size_t(y) * srcStride, n);
    return;
  }
  Nearest nearest(dstPal, dstPalSize);
  for (int y = 0; y < lines; ++y) {
    const uint8_t* s = src + size_t(y) * srcStride;
    uint8_t* d = dst + size_t(y) * dstStride;
    for (int x = 0; x < width; ++x)
      write_pixel(d, x, dstBpp, read_pixel(s, x, srcBpp, srcPal, srcPalSize), &nearest);
  }
}

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  // The DC, usage, section and offset arguments are ignored. Only uncompressed layouts are
  // accepted, and only the magnitude of the height is used.
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression != BI_RGB) return nullptr;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto dib = make_dib(h.biWidth, height, h.biBitCount);
  if (!dib) return nullptr;
  int n = header_palette_size(h);
  dib->palette.assign(info->bmiColors, info->bmiColors + n);
  // The caller gets the table's own pixel buffer; it is never resized, so the pointer stays valid
  // until DeleteObject frees the bitmap.
  if (bits) *bits = dib->bits.data();
  return add(std::move(dib));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1) return nullptr;
  auto dib = make_dib(width, height, int(bitsPerPixel));
  if (!dib) return nullptr;
  dib->palette = standard_palette(int(bitsPerPixel));
  if (bits) {
    // Device-dependent rows: top-down, padded to 2 bytes.
    size_t srcStride = ((size_t(width) * bitsPerPixel + 15) / 16) * 2;
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    // The source rows are top-down while the DIB is bottom-up, so they are flipped. Only the
    // smaller stride is copied: 10 pixels at 1 bpp copy 2 bytes into a 4-byte row, and the rest
    // stays zero.
    size_t n = std::min(srcStride, size_t(dib->stride));
    for (int y = 0; y < height; ++y)
      std::memcpy(dib->bits.data() + size_t(height - 1 - y) * dib->stride, src + y * srcStride, n);
  }
  return add(std::move(dib));
}

int GetObject(HGDIOBJ object, int size, void* out) {
  std::lock_guard<std::mutex> lock(table_mutex());
  Dib* d = find(object);
  if (!d) return 0;
  // A null buffer asks for the size of a full DIBSECTION. A buffer smaller than BITMAP gets
  // nothing, and one smaller than DIBSECTION gets only the BITMAP part; bmBits points into the
  // table's own buffer.
  if (!out) return int(sizeof(DIBSECTION));
  if (size < int(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = d->width;
  bm.bmHeight = d->height;
  bm.bmWidthBytes = d->stride;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = WORD(d->bpp);
  bm.bmBits = d->bits.data();
  if (size < int(sizeof(DIBSECTION))) {
    std::memcpy(out, &bm, sizeof bm);
    return int(sizeof bm);
  }
  DIBSECTION ds{};
  ds.dsBm = bm;
  ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
  ds.dsBmih.biWidth = d->width;
  ds.dsBmih.biHeight = d->height;
  ds.dsBmih.biPlanes = 1;
  ds.dsBmih.biBitCount = WORD(d->bpp);
  ds.dsBmih.biCompression = BI_RGB;
  ds.dsBmih.biSizeImage = DWORD(d->bits.size());
  ds.dsBmih.biClrUsed = DWORD(d->palette.size());
  std::memcpy(out, &ds, sizeof ds);
  return int(sizeof ds);
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  {
    std::lock_guard<std::mutex> lock(table_mutex());
    // Table handles are tried first. The registered deleters are then called on a copy of the
    // list, with the lock released, so a deleter can itself call functions here that take the
    // non-recursive mutex; the first deleter that accepts the handle ends the search.
    if (table().erase(object)) return TRUE;
  }
  std::vector<platform::ObjectDeleter> ds;
  {
    std::lock_guard<std::mutex> lock(table_mutex());
    ds = deleters();
  }
  for (auto del : ds)
    if (del(object)) return TRUE;
  return FALSE;
}

BOOL SetBitmapDimensionEx(HBITMAP bitmap, int x, int y, SIZE* old) {
  std::lock_guard<std::mutex> lock(table_mutex());
  Dib* d = find(bitmap);
  if (!d) return FALSE;
  if (old) *old = d->dimension;
  d->dimension = SIZE{x, y};
  return TRUE;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
  std::lock_guard<std::mutex> lock(table_mutex());
  Dib* d = find(bitmap);
  if (!d || !size) return FALSE;
  *size = d->dimension;
  return TRUE;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  if (!info) return 0;
  std::lock_guard<std::mutex> lock(table_mutex());
  Dib* d = find(bitmap);
  if (!d) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // Without bits, only the header is filled in. biBitCount 0 asks for the bitmap's own depth,
  // biSizeImage is sized for the requested depth, the palette is copied only for a matching depth
  // of 8 bpp or less, and the full height is returned.
  if (!bits) {
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = d->width;
    h.biHeight = d->height;
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = WORD(d->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(platform::dib_stride(d->width, h.biBitCount) * d->height);
    if (h.biBitCount == d->bpp && d->bpp <= 8) {
      std::copy(d->palette.begin(), d->palette.end(), info->bmiColors);
      h.biClrUsed = DWORD(d->palette.size());
    }
    return d->height;
  }
  if (!depth_supported(h.biBitCount) || h.biWidth != d->width) return 0;
  if (start >= UINT(d->height)) return 0;
  // The line count is clamped to the bitmap: with height 100, start 90 and 20 lines, 10 rows are
  // transferred.
  int n = int(std::min<UINT>(lines, UINT(d->height) - start));
  int dstStride = platform::dib_stride(d->width, h.biBitCount);
  bool same = h.biBitCount == d->bpp;
  // For a matching indexed depth, the caller's colour table is overwritten with the bitmap's
  // palette, so the raw index copy keeps its colours. For any other indexed depth, the caller's
  // table is the target palette of the conversion.
  if (same && d->bpp <= 8) {
    std::copy(d->palette.begin(), d->palette.end(), info->bmiColors);
    h.biClrUsed = DWORD(d->palette.size());
  }
  bool topDown = h.biHeight < 0;
  if (!topDown) {
    transfer_rows(d->bits.data() + size_t(start) * d->stride, d->stride, d->bpp, d->palette.data(),
                  int(d->palette.size()), static_cast<uint8_t*>(bits), dstStride, h.biBitCount,
                  info->bmiColors, header_palette_size(h), d->width, n, same);
  } else {
    // Top-down target: row 0 of the output is the top row of the range.
    for (int i = 0; i < n; ++i) {
      // Rows are handed over one at a time in reverse: with start 0 and n 3, output rows 0, 1 and
      // 2 come from DIB rows 2, 1 and 0.
      int srcRow = int(start) + n - 1 - i;
      transfer_rows(d->bits.data() + size_t(srcRow) * d->stride, d->stride, d->bpp, d->palette.data(),
                    int(d->palette.size()), static_cast<uint8_t*>(bits) + size_t(i) * dstStride,
                    dstStride, h.biBitCount, info->bmiColors, header_palette_size(h), d->width, 1,
                    same);
    }
  }
  return n;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT) {
  if (!info || !bits) return 0;
  std::lock_guard<std::mutex> lock(table_mutex());
  Dib* d = find(bitmap);
  if (!d) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The source is always read bottom-up whatever the sign of biHeight, and its width must equal
  // the bitmap's.
  if (!depth_supported(h.biBitCount) || h.biWidth != d->width) return 0;
  if (start >= UINT(d->height)) return 0;
  int n = int(std::min<UINT>(lines, UINT(d->height) - start));
  int srcStride = platform::dib_stride(d->width, h.biBitCount);
  int srcPal = header_palette_size(h);
  // Raw copying of indexed pixels needs the same depth and a byte-for-byte equal palette, reserved
  // bytes included. Direct-colour sources of equal depth are copied raw by transfer_rows in any
  // case.
  bool same = h.biBitCount == d->bpp && d->bpp <= 8 && int(d->palette.size()) == srcPal &&
              std::equal(d->palette.begin(), d->palette.end(), info->bmiColors,
                         [](const RGBQUAD& a, const RGBQUAD& b) { return std::memcmp(&a, &b, 4) == 0; });
  transfer_rows(static_cast<const uint8_t*>(bits), srcStride, h.biBitCount, info->bmiColors, srcPal,
                d->bits.data() + size_t(start) * d->stride, d->stride, d->bpp, d->palette.data(),
                int(d->palette.size()), d->width, n, same);
  return n;
}

namespace platform {

bool bitmap_view(HBITMAP bitmap, BitmapView& view) {
  std::lock_guard<std::mutex> lock(table_mutex());
  Dib* d = find(bitmap);
  if (!d) return false;
  view.width = d->width;
  view.height = d->height;
  view.bitsPerPixel = d->bpp;
  view.stride = d->stride;
  view.bits = d->bits.data();
  // The view points into the table's buffers rather than copying them, and an empty palette is
  // reported as null.
  view.palette = d->palette.empty() ? nullptr : d->palette.data();
  view.paletteSize = int(d->palette.size());
  view.dimension = d->dimension;
  return true;
}

UINT set_bitmap_palette(HBITMAP bitmap, UINT start, UINT count, const RGBQUAD* colors) {
  std::lock_guard<std::mutex> lock(table_mutex());
  Dib* d = find(bitmap);
  if (!d || d->bpp > 8 || !colors) return 0;
  size_t full = size_t(1) << d->bpp;
  // The palette first grows to all 2^bpp entries, filled with black, even when start then proves
  // out of range. A 4 bpp bitmap written from start 14 with 5 colours stores 2 of them and returns
  // 2.
  if (d->palette.size() < full) d->palette.resize(full, RGBQUAD{0, 0, 0, 0});
  if (start >= full) return 0;
  UINT n = UINT(std::min<size_t>(count, full - start));
  std::copy(colors, colors + n, d->palette.begin() + start);
  return n;
}

OneBitWidener::OneBitWidener(const RGBQUAD* palette, int paletteSize) {
  for (int i = 0; i < 2; ++i) {
    const uint8_t grey = uint8_t(255 * i);
    // Entries 0 and 1 become blue, green, red triples; a missing palette or entry falls back to
    // black for 0 and white for 1. eight_ then holds, for each byte value, its eight pixels, most
    // significant bit first, 24 bytes in all.
    const RGBQUAD q = palette && i < paletteSize ? palette[i] : RGBQUAD{grey, grey, grey, 0};
    colour_[i][0] = q.rgbBlue, colour_[i][1] = q.rgbGreen, colour_[i][2] = q.rgbRed;
  }
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) std::memcpy(&eight_[b][3 * k], colour_[(b >> (7 - k)) & 1], 3);
}

void OneBitWidener::row(const uint8_t* src, int width, uint8_t* dst) const {
  int x = 0;
  // Whole bytes go through the table and the leftover pixels bit by bit: width 10 copies 24 bytes
  // for src[0], then bits 7 and 6 of src[1]. dst must hold 3 * width bytes.
  for (; x + 8 <= width; x += 8, dst += 24) std::memcpy(dst, eight_[src[x >> 3]], 24);
  for (; x < width; ++x, dst += 3) std::memcpy(dst, colour_[(src[x >> 3] >> (7 - (x & 7))) & 1], 3);
}

HBITMAP create_bitmap(int width, int height, int bitsPerPixel, const RGBQUAD* palette,
                      int paletteSize) {
  auto dib = make_dib(width, height, bitsPerPixel);
  if (!dib) return nullptr;
  // A given palette is cut to 2^bpp entries, and without one the grey ramp is used; deeper bitmaps
  // keep no palette.
  if (bitsPerPixel <= 8) {
    if (palette && paletteSize > 0)
      dib->palette.assign(palette, palette + std::min(paletteSize, 1 << bitsPerPixel));
    else
      dib->palette = standard_palette(bitsPerPixel);
  }
  return add(std::move(dib));
}

HBITMAP copy_bitmap(HBITMAP source) {
  BitmapView v;
  if (!bitmap_view(source, v)) return nullptr;
  // The same width and depth give the same stride, so the pixels are copied in one block; the two
  // views are taken under separate locks.
  HBITMAP copy = create_bitmap(v.width, v.height, v.bitsPerPixel, v.palette, v.paletteSize);
  BitmapView c;
  if (!copy) return nullptr;
  if (!bitmap_view(copy, c)) {
    DeleteObject(copy);
    return nullptr;
  }
  std::memcpy(c.bits, v.bits, size_t(v.stride) * size_t(v.height));
  SetBitmapDimensionEx(copy, v.dimension.cx, v.dimension.cy, nullptr);
  return copy;
}

size_t live_bitmap_count() {
  std::lock_guard<std::mutex> lock(table_mutex());
  // Only bitmaps in the table are counted, not objects handled by the registered deleters.
  return table().size();
}

void register_object_deleter(ObjectDeleter deleter) {
  std::lock_guard<std::mutex> lock(table_mutex());
  // DeleteObject consults the deleters in the order they were registered.
  deleters().push_back(deleter);
}

}  // namespace platform
