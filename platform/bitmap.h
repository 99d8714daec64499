// Device-independent bitmaps behind opaque handles.
//
// A bitmap is 1, 4, 8, 24 or 32 bits per pixel, rows stored bottom-up and
// padded to 4 bytes, with a palette for the indexed depths and a dimension
// pair (two LONGs kept with the bitmap and never interpreted, the library
// stores dots per inch x 10 there). Handles are checked against a table:
// querying or deleting an unknown or deleted handle fails and never touches
// memory. All functions are thread-safe; the pixels themselves are not locked.
#pragma once

#include "platform/wintypes.h"

// Flag in the vertical value of the dimension pair: the bitmap holds a
// standard-resolution fax page whose rows are doubled to fine resolution.
inline constexpr LONG kRowsDoubled = 0x01000000;

// Creates a bitmap of the header's size and depth. Negative heights (top-down
// requests) are stored bottom-up anyway, as every caller of ours reads the
// handle back through GetObject. The palette is copied from the header
// (biClrUsed entries, or the full palette for the depth when 0). Pixels are
// zero. *bits receives the first byte of the bottom row. Returns null for an
// unsupported depth, a zero size or a picture beyond 1 GiB.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

// Device-dependent form: rows given top-down, each padded to 2 bytes; stored
// like any other bitmap. Depth 1 gets the black/white palette.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// Fills a BITMAP (size >= sizeof(BITMAP)) or a DIBSECTION
// (size >= sizeof(DIBSECTION)); returns the bytes written, 0 for an invalid
// handle. With out == null returns the size of the structure for the object.
int GetObject(HGDIOBJ object, int size, void* out);

// Deletes a bitmap (or any other object registered with the platform's
// object table). FALSE for an unknown or already deleted handle.
BOOL DeleteObject(HGDIOBJ object);

// The dimension pair, kept unchanged (the row-doubling flag of the vertical
// value included).
BOOL SetBitmapDimensionEx(HBITMAP bitmap, int x, int y, SIZE* old);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);

// Reads rows [start, start+lines) counted from the bottom into bits in the
// format of info (any supported depth; indexed targets receive the source
// palette when depths match, otherwise the standard palette of the target
// depth already in info is used with nearest-colour mapping). With bits ==
// null only fills info's header (and palette for indexed depths) and returns
// the height. Returns the rows copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);

// Writes rows [start, start+lines) from bits in the format of info into the
// bitmap, converting the depth as needed. Returns the rows written.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);

namespace platform {

// Bytes per row of a device-independent bitmap.
inline int dib_stride(int width, int bitsPerPixel) {
  return static_cast<int>(((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4);
}

// Direct access to a live bitmap: pointers stay valid until DeleteObject.
struct BitmapView {
  int width = 0;
  int height = 0;           // rows, always stored bottom-up
  int bitsPerPixel = 0;
  int stride = 0;           // bytes per row
  uint8_t* bits = nullptr;  // bottom row first
  RGBQUAD* palette = nullptr;
  int paletteSize = 0;      // entries
  SIZE dimension{0, 0};

  // Row y counted from the top of the picture.
  uint8_t* row_from_top(int y) const { return bits + static_cast<size_t>(height - 1 - y) * stride; }
};

bool bitmap_view(HBITMAP bitmap, BitmapView& view);

// Replaces palette entries [start, start+count) of an indexed bitmap; returns
// the entries set.
UINT set_bitmap_palette(HBITMAP bitmap, UINT start, UINT count, const RGBQUAD* colors);

// Convenience: a new bitmap of the given depth with the standard palette for
// that depth (1: black, white; 4: 16 greys; 8: 256 greys) unless palette is
// given. Returns null on failure.
HBITMAP create_bitmap(int width, int height, int bitsPerPixel, const RGBQUAD* palette = nullptr,
                      int paletteSize = 0);

// Rows of a one-bit bitmap as blue-green-red triples (the byte order of a
// 24-bit bitmap's rows), eight pixels of a source byte at a time. Without a
// palette, 0 is black and 1 white.
class OneBitWidener {
 public:
  OneBitWidener(const RGBQUAD* palette, int paletteSize);
  // width pixels of src (most significant bit leftmost) into 3 * width bytes.
  void row(const uint8_t* src, int width, uint8_t* dst) const;

 private:
  uint8_t colour_[2][3];
  uint8_t eight_[256][24];
};

// A whole-bitmap copy: same size, depth, palette, pixels and dimension pair.
// Null on failure.
HBITMAP copy_bitmap(HBITMAP source);

// Number of live bitmaps (for leak checks in tests).
size_t live_bitmap_count();

// Hooks other object kinds (device contexts, pens) register with so that
// DeleteObject reaches them; a deleter returns false when it does not own the
// handle.
using ObjectDeleter = bool (*)(void* object);
void register_object_deleter(ObjectDeleter deleter);

}  // namespace platform
