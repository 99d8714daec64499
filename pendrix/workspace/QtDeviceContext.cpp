// Device context over a QPainter.
#include "workspace/QtDeviceContext.h"

#include <QImage>
#include <QPainter>
#include <memory>

namespace {

// The painter composition that matches a raster operation on the screen.
QPainter::CompositionMode composition(DWORD rop) {
  // Every other operation, SRCCOPY among them, draws source-over, which for the opaque pixels
  // these images hold is a plain copy.
  switch (rop) {
    case SRCAND: return QPainter::RasterOp_SourceAndDestination;
    case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
    case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
    case NOTSRCCOPY: return QPainter::RasterOp_NotSource;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// The picture's stored rows as a QImage (no copy): rows appear bottom-up.
QImage stored_rows(const platform::DibPixels& p, const platform::DeviceContext& state) {
  // Only depths 1, 8, 24 and 32 map to a format; any other yields a null image, which draw_pixels
  // reports as failure.
  QImage::Format f;
  switch (p.bitsPerPixel) {
    case 1: f = QImage::Format_Mono; break;
    case 8: f = QImage::Format_Indexed8; break;
    case 24: f = QImage::Format_BGR888; break;
    case 32: f = QImage::Format_RGB32; break;
    default: return {};
  }
  // The image wraps p.bits in place, so it is usable only while those bytes live.
  QImage img(p.bits, p.width, p.height, p.stride, f);
  if (p.bitsPerPixel <= 8) {
    QVector<QRgb> table;
    // Two entries for 1-bit pictures and 256 for 8-bit ones; entries past the palette's size stay
    // black.
    int n = 1 << p.bitsPerPixel;
    for (int i = 0; i < n; ++i) {
      if (p.bitsPerPixel == 1 && p.fromContext) {
        // A 1-bit picture marked fromContext takes its colours from the context: bit 0 is the text
        // colour, bit 1 the background.
        COLORREF c = i == 0 ? state.textColour : state.backgroundColour;
        table.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
      } else if (i < p.paletteSize) {
        table.push_back(qRgb(p.palette[i].rgbRed, p.palette[i].rgbGreen, p.palette[i].rgbBlue));
      } else {
        table.push_back(qRgb(0, 0, 0));
      }
    }
    img.setColorTable(table);
  }
  return img;
}

class PainterContext : public platform::DeviceContext {
 public:
  explicit PainterContext(QPainter& painter) : painter_(painter) {}

  bool draw_pixels(int x, int y, int w, int h, const platform::DibPixels& src, int sx, int sy, int sw, int sh,
                   DWORD rop) override {
    // 4-bit pictures (the library's grey reductions) have no QImage format:
    // they are widened to 8 bits first.
    std::vector<uint8_t> widened;
    // widened holds the 8-bit copy that pixels may refer to, and it lives to the end of the call.
    const platform::DibPixels& pixels = src.bitsPerPixel == 4 ? platform::widen_nibbles(src, widened) : src;
    QImage img = stored_rows(pixels, *this);
    if (img.isNull() || w == 0 || h == 0 || sw == 0 || sh == 0) return false;
    // save and restore keep the composition, hint and mirroring off the painter's later drawing.
    painter_.save();
    painter_.setCompositionMode(composition(rop));
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, stretchMode == HALFTONE);
    // Stored rows run bottom-up: mirror vertically while drawing.
    painter_.translate(x, y + h);
    painter_.scale(1, -1);
    // sy counts from the picture's top, so in bottom-up storage the band starts at height - sy -
    // sh: height 100, sy 10, sh 20 gives stored rows 70 to 89.
    QRectF source(sx, src.height - sy - sh, sw, sh);
    painter_.drawImage(QRectF(0, 0, w, h), img, source);
    painter_.restore();
    return true;
  }

  bool fill_rect(const RECT& r, COLORREF c) override {
    painter_.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    return true;
  }

 private:
  QPainter& painter_;
};

}  // namespace

HDC CreatePainterDC(QPainter& painter) {
  return platform::register_device_context(std::make_unique<PainterContext>(painter));
}
