// Where Qt images and the library's page bitmaps meet.
//
// Page bitmaps are platform bitmaps: rows stored bottom-up with a 4-byte
// stride, a palette for 1 and 8 bits per pixel, and the dimension pair. The
// page view and the stamps look at them through these helpers:
//
// - StoredRowsImage wraps a bitmap's own pixels in a QImage without copying
//   (1, 8, 24 and 32 bits per pixel). The QImage shows the rows in stored
//   order, so the picture appears upside down; DrawBitmap paints it the right
//   way up with a mirroring transform, and the pixel code works on
//   TPixelPlane, which hides the row order.
// - ImageFromBitmap and BitmapFromImage copy between upright QImages and new
//   bitmaps, for stamp pictures that come from image files.
#pragma once

#include <QImage>
#include <QRectF>

#include <cstddef>
#include <cstdint>

#include "platform/bitmap.h"

class QPainter;

// Pixels of a picture seen from the top row down, whatever the row order in
// memory. Colour pixels are in bitmap byte order (blue, green, red[, unused]).
struct TPixelPlane {
  uint8_t* top = nullptr;  // first byte of the top row
  ptrdiff_t step = 0;      // bytes from a row to the one below it (negative for bottom-up rows)
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;

  bool valid() const { return top != nullptr && width > 0 && height > 0; }
  uint8_t* row(int y) const { return top + static_cast<ptrdiff_t>(y) * step; }
};

// The bitmap's pixels in place; invalid for a bad handle.
TPixelPlane PlaneOf(HBITMAP bitmap);
// The image's pixels in place (detaches a shared image). Bits per pixel: 1 for
// Format_Mono, 8 for Indexed8/Grayscale8, 16 for RGB16, 24 for BGR888, 32 for
// RGB32/ARGB32; other formats give an invalid plane.
TPixelPlane PlaneOf(QImage& image);
// The same without detaching, for reading only: the plane must not be written.
TPixelPlane ReadPlaneOf(const QImage& image);

// Bits per pixel of a bitmap, 0 for a bad handle.
int BitmapDepth(HBITMAP bitmap);
// Width and height of a bitmap; (0, 0) for a bad handle.
QSize BitmapSize(HBITMAP bitmap);

// A QImage over the bitmap's own pixels, rows in stored (bottom-up) order.
// Valid while the bitmap lives; writing to it writes to the bitmap. A 4-bit
// bitmap has no matching QImage format and yields an 8-bit copy. Null for a
// bad handle.
QImage StoredRowsImage(HBITMAP bitmap);

// An upright copy of the bitmap (Mono, Indexed8, BGR888 or RGB32 after its
// depth). Null for a bad handle.
QImage ImageFromBitmap(HBITMAP bitmap);

// A new bitmap of the given depth (1, 8, 24 or 32) holding the upright image;
// 1- and 8-bit bitmaps take the image's colour table when it has the same
// depth, otherwise black/white or 256 greys. Null for a null image or
// an unsupported depth. The caller owns the bitmap.
HBITMAP BitmapFromImage(const QImage& image, int bitsPerPixel);

// The same bitmap made bitsPerPixel deep: a new bitmap with the same pixels
// and dimension pair. Null for a bad handle or an unsupported depth.
HBITMAP ConvertBitmapDepth(HBITMAP bitmap, int bitsPerPixel);

// Paints the part source (in bitmap pixels, top-left origin) of the bitmap into
// target without copying the pixels first.
void DrawBitmap(QPainter& painter, const QRectF& target, HBITMAP bitmap, const QRectF& source);
