// Qt images over platform bitmaps and back.
#include "document/BitmapImage.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Maps a bit depth to the QImage format whose rows have the same byte layout as a bitmap row of
// that depth. 24 maps to BGR888, blue byte first. Any other depth, 4 and 16 included, gives
// Format_Invalid, which callers use to refuse the depth.
QImage::Format FormatOfDepth(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return QImage::Format_Mono;
    case 8: return QImage::Format_Indexed8;
    case 24: return QImage::Format_BGR888;
    case 32: return QImage::Format_RGB32;
    default: return QImage::Format_Invalid;
  }
}

// Copies the bitmap's palette and drops the reserved byte. A bitmap without a palette gives an
// empty list, which callers replace with greys.
QList<QRgb> ColorTableOf(const platform::BitmapView& view) {
  QList<QRgb> table;
  table.reserve(view.paletteSize);
  for (int i = 0; i < view.paletteSize; ++i)
    table.append(qRgb(view.palette[i].rgbRed, view.palette[i].rgbGreen, view.palette[i].rgbBlue));
  return table;
}

QList<QRgb> GreyTable(int entries) {
  QList<QRgb> table;
  for (int i = 0; i < entries; ++i) {
    // Evenly spaced greys from black to white, e.g. 16 entries give v = i * 255 / 15 = 0, 17, …,
    // 255. One entry gives black alone, avoiding the division by zero.
    int v = entries == 1 ? 0 : i * 255 / (entries - 1);
    table.append(qRgb(v, v, v));
  }
  return table;
}

// The image in the layout of a bitmap of the given depth (same row order).
QImage InDepthFormat(const QImage& image, int bitsPerPixel) {
  QImage::Format format = FormatOfDepth(bitsPerPixel);
  if (image.format() == format) return image;
  if (bitsPerPixel == 1)
    return image.convertToFormat(format, Qt::MonoOnly | Qt::ThresholdDither | Qt::AvoidDither);
  if (bitsPerPixel == 8) {
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
      return image.convertToFormat(format, image.colorTable());
    // Every other source is reduced by threshold to the nearest of 256 greys.
    return image.convertToFormat(format, GreyTable(256), Qt::ThresholdDither | Qt::AvoidDither);
  }
  return image.convertToFormat(format);
}

// A new bitmap with the image's rows, in the same order (flip = false) or
// turned upside down (flip = true). The image must already be in the depth's
// format.
HBITMAP BitmapOfRows(const QImage& image, int bitsPerPixel, bool flip) {
  std::vector<RGBQUAD> palette;
  if (bitsPerPixel <= 8) {
    for (QRgb c : image.colorTable())
      palette.push_back(RGBQUAD{static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qGreen(c)),
                                static_cast<BYTE>(qRed(c)), 0});
    // Pads the palette with black to 2^depth entries, e.g. a two-colour table at depth 8 gives 256
    // entries, 254 of them black.
    palette.resize(size_t(1) << bitsPerPixel, RGBQUAD{0, 0, 0, 0});
  }
  HBITMAP bitmap = platform::create_bitmap(image.width(), image.height(), bitsPerPixel,
                                           palette.empty() ? nullptr : palette.data(),
                                           static_cast<int>(palette.size()));
  platform::BitmapView view;
  if (!bitmap || !platform::bitmap_view(bitmap, view)) return nullptr;
  // Per row, the smaller of the image's line length and the bitmap's stride, so neither one's
  // padding runs past the other.
  size_t bytes = std::min<size_t>(static_cast<size_t>(image.bytesPerLine()), static_cast<size_t>(view.stride));
  for (int y = 0; y < view.height; ++y) {
    // With flip, image row y goes to the picture's top row y. Without it, rows are copied in
    // stored order.
    uint8_t* target = flip ? view.row_from_top(y) : view.bits + static_cast<size_t>(y) * view.stride;
    std::memcpy(target, image.constScanLine(y), bytes);
  }
  return bitmap;
}

}  // namespace

TPixelPlane PlaneOf(HBITMAP bitmap) {
  TPixelPlane plane;
  platform::BitmapView view;
  if (!bitmap || !platform::bitmap_view(bitmap, view)) return plane;
  // The plane starts at the picture's top row with a negative step, so moving down the picture
  // walks backwards through the stored rows.
  plane.top = view.row_from_top(0);
  plane.step = -static_cast<ptrdiff_t>(view.stride);
  plane.width = view.width;
  plane.height = view.height;
  plane.bitsPerPixel = view.bitsPerPixel;
  return plane;
}

TPixelPlane PlaneOf(QImage& image) {
  TPixelPlane plane = ReadPlaneOf(image);
  // Non-const bits() gives the image its own pixel copy before anyone writes, so other QImages
  // sharing the data stay unchanged.
  if (plane.valid()) plane.top = image.bits();  // detaches a shared image
  return plane;
}

TPixelPlane ReadPlaneOf(const QImage& image) {
  TPixelPlane plane;
  int bits = 0;
  // Only these formats give a valid plane; any other format, or a null image, returns the empty
  // default.
  switch (image.format()) {
    case QImage::Format_Mono: bits = 1; break;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: bits = 8; break;
    case QImage::Format_RGB16: bits = 16; break;
    case QImage::Format_BGR888: bits = 24; break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: bits = 32; break;
    default: return plane;
  }
  if (image.isNull()) return plane;
  plane.top = const_cast<uint8_t*>(image.constBits());
  plane.step = image.bytesPerLine();
  plane.width = image.width();
  plane.height = image.height();
  plane.bitsPerPixel = bits;
  return plane;
}

int BitmapDepth(HBITMAP bitmap) {
  platform::BitmapView view;
  return bitmap && platform::bitmap_view(bitmap, view) ? view.bitsPerPixel : 0;
}

QSize BitmapSize(HBITMAP bitmap) {
  platform::BitmapView view;
  if (!bitmap || !platform::bitmap_view(bitmap, view)) return QSize(0, 0);
  return QSize(view.width, view.height);
}

// Wraps the bitmap's own memory in stored row order, without a copy, so the result is valid only
// while the bitmap lives. 4-bit bitmaps are the exception and are copied.
QImage StoredRowsImage(HBITMAP bitmap) {
  platform::BitmapView view;
  if (!bitmap || !platform::bitmap_view(bitmap, view)) return QImage();
  QImage::Format format = FormatOfDepth(view.bitsPerPixel);
  if (format == QImage::Format_Invalid) {
    if (view.bitsPerPixel != 4) return QImage();
    // No 4-bit QImage: expand the nibbles into a copy.
    QImage copy(view.width, view.height, QImage::Format_Indexed8);
    if (copy.isNull()) return copy;
    QList<QRgb> table = ColorTableOf(view);
    // A short palette is filled up from the grey ramp. With 4 colours, entries 4 to 15 take the
    // greys 68 to 255.
    if (table.size() < 16) table += GreyTable(16).mid(table.size());
    copy.setColorTable(table);
    for (int y = 0; y < view.height; ++y) {
      const uint8_t* source = view.bits + static_cast<size_t>(y) * view.stride;
      uint8_t* target = copy.scanLine(y);
      // The high nibble is the left pixel: x = 0 reads source[0] >> 4, x = 1 reads source[0] &
      // 0x0F, x = 2 reads source[1] >> 4.
      for (int x = 0; x < view.width; ++x) target[x] = (source[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    }
    return copy;
  }
  QImage image(view.bits, view.width, view.height, view.stride, format);
  if (view.bitsPerPixel <= 8) {
    QList<QRgb> table = ColorTableOf(view);
    // Without a palette, a grey ramp of 2^depth entries is used, e.g. black and white at depth 1.
    if (table.isEmpty()) table = GreyTable(1 << view.bitsPerPixel);
    image.setColorTable(table);
  }
  return image;
}

QImage ImageFromBitmap(HBITMAP bitmap) {
  QImage stored = StoredRowsImage(bitmap);
  // The vertical mirror puts the rows in picture order and makes a copy that no longer depends on
  // the bitmap's memory.
  return stored.isNull() ? stored : stored.mirrored(false, true);
}

HBITMAP BitmapFromImage(const QImage& image, int bitsPerPixel) {
  if (image.isNull() || FormatOfDepth(bitsPerPixel) == QImage::Format_Invalid) return nullptr;
  // The image lists its top row first, while the bitmap stores the picture's bottom row first,
  // hence flip.
  return BitmapOfRows(InDepthFormat(image, bitsPerPixel), bitsPerPixel, true);
}

namespace {

// A one-bit page made 24-bit directly, eight pixels a byte at a time: the
// usual case of a fax page that gets a colour stamp.
HBITMAP WidenOneBitPage(const platform::BitmapView& s) {
  HBITMAP out = platform::create_bitmap(s.width, s.height, 24);
  platform::BitmapView d;
  if (!out || !platform::bitmap_view(out, d)) {
    if (out) DeleteObject(out);
    return nullptr;
  }
  const platform::OneBitWidener widen(s.palette, s.paletteSize);
  for (int y = 0; y < s.height; ++y)
    widen.row(s.bits + size_t(y) * size_t(s.stride), s.width, d.bits + size_t(y) * size_t(d.stride));
  return out;
}

}  // namespace

HBITMAP ConvertBitmapDepth(HBITMAP bitmap, int bitsPerPixel) {
  if (FormatOfDepth(bitsPerPixel) == QImage::Format_Invalid) return nullptr;
  platform::BitmapView view;
  // Only 1-bit to 24-bit takes the direct widening. Both paths carry over the dimension that
  // GetBitmapDimensionEx reports.
  if (bitsPerPixel == 24 && platform::bitmap_view(bitmap, view) && view.bitsPerPixel == 1) {
    HBITMAP widened = WidenOneBitPage(view);
    SIZE dimension{0, 0};
    if (widened && GetBitmapDimensionEx(bitmap, &dimension))
      SetBitmapDimensionEx(widened, dimension.cx, dimension.cy, nullptr);
    return widened;
  }
  QImage stored = StoredRowsImage(bitmap);
  if (stored.isNull()) return nullptr;
  // Stored rows are already in bitmap order, so no flip is needed.
  HBITMAP converted = BitmapOfRows(InDepthFormat(stored, bitsPerPixel), bitsPerPixel, false);
  SIZE dimension{0, 0};
  if (converted && GetBitmapDimensionEx(bitmap, &dimension))
    SetBitmapDimensionEx(converted, dimension.cx, dimension.cy, nullptr);
  return converted;
}

void DrawBitmap(QPainter& painter, const QRectF& target, HBITMAP bitmap, const QRectF& source) {
  QImage stored = StoredRowsImage(bitmap);
  if (stored.isNull() || target.isEmpty()) return;
  // Stored row r is picture row height - 1 - r: take the mirrored source
  // rectangle and paint it through a vertical mirror about the target.
  QRectF storedSource(source.x(), stored.height() - source.y() - source.height(), source.width(),
                      source.height());
  painter.save();
  // Together with the scale, y maps to top + bottom − y. For a target from 10 to 50, y = 10 lands
  // at 50, which swaps the stored rows back upright.
  painter.translate(0, target.top() + target.bottom());
  painter.scale(1, -1);
  painter.drawImage(target, stored, storedSource);
  painter.restore();
}
