// Device contexts: where pictures are drawn.
//
// An HDC names a platform::DeviceContext, an abstract drawing target with a
// small interface: draw a rectangle of a device-independent picture scaled
// into a rectangle with a raster operation, and fill a rectangle with a
// colour. Everything else (BitBlt, StretchBlt, StretchDIBits, FillRect, ...)
// is built on those two calls here, so an implementation only has to know how
// to put pixels on its surface. This file carries the memory implementation
// over a bitmap (CreateCompatibleDC + SelectObject); the page view adds one
// that paints through its toolkit.
//
// Coordinates are logical pixels with y growing downward (the top row of a
// selected bitmap is y = 0). Only solid brushes exist.
//
// Colour rules (the ones the masking tricks rely on):
// - 1-bit source picture from a device context into a deeper target: bit 0
//   becomes the target context's text colour, bit 1 its background colour.
// - picture from a device context into a 1-bit target: pixels equal to the
//   source context's background colour become 1, all others 0.
// - 1-bit into 1-bit copies the bits.
// - pictures given as raw bits (StretchDIBits, SetDIBitsToDevice) use their
//   own palette; colours map to the nearest palette entry of the target.
// Raster operations work on the target's pixel values (palette indices for
// indexed targets, 0x00RRGGBB for 24/32-bit ones).
#pragma once

#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/wintypes.h"

PLATFORM_DECLARE_HANDLE(HBRUSH);

// Raster operations (the ternary codes).
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

#define CLR_INVALID 0xFFFFFFFFu

namespace platform {

// A device-independent picture handed to a device context: rows bottom-up.
struct DibPixels {
  DibPixels() = default;
  // The pixels of a live bitmap, read through its view.
  DibPixels(const BitmapView& v)  // NOLINT: a view is a picture
      : width(v.width), height(v.height), bitsPerPixel(v.bitsPerPixel), stride(v.stride), bits(v.bits),
        palette(v.palette), paletteSize(v.paletteSize) {}

  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 1, 4, 8, 24 or 32
  int stride = 0;        // bytes per row
  const uint8_t* bits = nullptr;  // bottom row first
  const RGBQUAD* palette = nullptr;
  int paletteSize = 0;
  // Set when the picture comes from a device context (BitBlt, StretchBlt):
  // the colour rules for 1-bit pictures above apply.
  bool fromContext = false;
  COLORREF contextBackground = RGB(255, 255, 255);  // the source context's background colour

  // Row y counted from the top of the picture.
  const uint8_t* row_from_top(int y) const { return bits + static_cast<size_t>(height - 1 - y) * stride; }
};

// One drawing target. The base class keeps the state every context has.
class DeviceContext {
 public:
  virtual ~DeviceContext() = default;

  // Draws the source rectangle (sx, sy, sw, sh; y counted from the top of the
  // picture) scaled onto the target rectangle (x, y, w, h). Negative widths or
  // heights mirror. Parts outside the source or the target are skipped.
  virtual bool draw_pixels(int x, int y, int w, int h, const DibPixels& src, int sx, int sy, int sw,
                           int sh, DWORD rop) = 0;
  // Fills a rectangle with a solid colour.
  virtual bool fill_rect(const RECT& r, COLORREF colour) = 0;

  // The bitmap a memory context draws into (null for other contexts).
  virtual HBITMAP selected_bitmap() const { return nullptr; }
  // Selects a bitmap into a memory context; returns the previous one, null
  // when the context cannot hold bitmaps.
  virtual HBITMAP select_bitmap(HBITMAP) { return nullptr; }

  int stretchMode = BLACKONWHITE;
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF backgroundColour = RGB(255, 255, 255);
  COLORREF brushColour = RGB(255, 255, 255);  // selected solid brush
  HBRUSH brush = nullptr;
  POINT brushOrigin{0, 0};
};

// Registers a context and returns its handle (DeleteDC frees it).
HDC register_device_context(std::unique_ptr<DeviceContext> context);
// The context behind a handle, null for an unknown one.
DeviceContext* device_context(HDC dc);
// Number of live contexts and brushes (for leak checks in tests).
size_t live_device_context_count();

// Memory context over a bitmap: the pixel work shared by every target that
// keeps its pixels as a device-independent bitmap.
bool draw_into_bitmap(const BitmapView& target, const DeviceContext& state, int x, int y, int w,
                      int h, const DibPixels& src, int sx, int sy, int sw, int sh, DWORD rop);
bool fill_bitmap_rect(const BitmapView& target, const RECT& r, COLORREF colour);

// DibPixels over a live bitmap.
bool dib_pixels(HBITMAP bitmap, DibPixels& out);

// The same picture with 4-bit rows widened to 8 bits (same palette), for
// targets that take no 4-bit pictures; storage holds the new rows. Other
// depths are returned unchanged.
DibPixels widen_nibbles(const DibPixels& in, std::vector<uint8_t>& storage);

}  // namespace platform

// A memory context compatible with dc (which may be null); it starts with a
// 1 x 1 monochrome bitmap selected, as the system's does.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a bitmap or a brush; returns the previous object of that kind, null
// on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
#define OBJ_BRUSH 2
#define OBJ_BITMAP 7

HBRUSH CreateSolidBrush(COLORREF colour);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

int SetStretchBltMode(HDC dc, int mode);  // previous mode, 0 on failure
int GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
COLORREF SetBkColor(HDC dc, COLORREF colour);  // previous, CLR_INVALID on failure
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF GetTextColor(HDC dc);

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
// Draws raw bits (info describes them; a negative height means top-down
// rows). Returns the source rows drawn, 0 on failure.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// Draws rows [startScan, startScan + lines) of a bottom-up picture unscaled;
// bits start at row startScan. Returns the rows drawn.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
