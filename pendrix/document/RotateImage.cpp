// Picture resolution, turning, frame lines and ink blending.
#include "document/RotateImage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "document/BitmapImage.h"
#include "document/ImageResolution.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Sine and cosine of whole degrees 0..359, computed once; the turning code only takes integer
// angles.
struct TrigTable {
  std::array<double, 360> sine{}, cosine{};
  TrigTable() {
    for (int i = 0; i < 360; ++i) {
      sine[i] = std::sin(i * kPi / 180.0);
      cosine[i] = std::cos(i * kPi / 180.0);
    }
  }
};

// The table is built on first use; a function-local static is initialised once, even with several
// threads.
const TrigTable& Trig() {
  static const TrigTable table;
  return table;
}

// Any int angle into 0..359: -90 gives 270, 450 gives 90.
int NormalAngle(int angle) {
  int a = angle % 360;
  return a < 0 ? a + 360 : a;
}

// Division by 8 rounded down, also for negatives, where / rounds toward zero: -1 gives -1, -8
// gives -1, -9 gives -2. The 64-bit sum keeps the smallest int from overflowing.
int FloorDiv8(int value) { return static_cast<int>(value >= 0 ? value / 8 : (int64_t(value) - 7) / 8); }

// Moves whole pixels of Unit bytes for a quarter turn; target has the turned
// size of source. Source pixel (x, y) goes to (y, w-1-x) for 90 degrees, to
// (w-1-x, h-1-y) for 180 and to (h-1-y, x) for 270. Along a source row the
// target position moves by a fixed step; quarter turns work in tiles so that
// both pictures are walked through the cache, not across it.
template <int Unit>
void MoveQuarterTurnIn(const TPixelPlane& source, const TPixelPlane& target, int angle) {
  // Tiles of 64 x 64 source pixels.
  constexpr int kTile = 64;
  const int w = source.width, h = source.height;
  // Half turns keep rows as rows: 0 is a plain row copy, and 180 writes each row backwards into
  // the mirrored row.
  if (angle == 0 || angle == 180) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* from = source.row(y);
      if (angle == 0) {
        std::memcpy(target.row(y), from, static_cast<size_t>(w) * Unit);
        continue;
      }
      uint8_t* to = target.row(h - 1 - y) + static_cast<ptrdiff_t>(w - 1) * Unit;
      for (int x = 0; x < w; ++x, from += Unit, to -= Unit) std::memcpy(to, from, Unit);
    }
    return;
  }
  // For 90 degrees the target row falls as x rises (target row w-1-x), for 270 it rises (target
  // row x); the column stays fixed along one source row.
  const ptrdiff_t step = angle == 90 ? -target.step : target.step;
  for (int by = 0; by < h; by += kTile)
    for (int bx = 0; bx < w; bx += kTile) {
      const int ey = std::min(h, by + kTile), ex = std::min(w, bx + kTile);
      for (int y = by; y < ey; ++y) {
        const uint8_t* from = source.row(y) + static_cast<ptrdiff_t>(bx) * Unit;
        // Where the tile's part of this source row starts in the target: at 90 in row w-1-bx,
        // column y; at 270 in row bx, column h-1-y.
        uint8_t* to = angle == 90 ? target.row(w - 1 - bx) + static_cast<ptrdiff_t>(y) * Unit
                                  : target.row(bx) + static_cast<ptrdiff_t>(h - 1 - y) * Unit;
        for (int x = bx; x < ex; ++x, from += Unit, to += step) std::memcpy(to, from, Unit);
      }
    }
}

// Units outside 1..4 bytes, such as a 1-bit picture whose depth / 8 is 0, move nothing.
void MoveQuarterTurn(const TPixelPlane& source, const TPixelPlane& target, int angle, int unit) {
  switch (unit) {
    case 1: MoveQuarterTurnIn<1>(source, target, angle); break;
    case 2: MoveQuarterTurnIn<2>(source, target, angle); break;
    case 3: MoveQuarterTurnIn<3>(source, target, angle); break;
    case 4: MoveQuarterTurnIn<4>(source, target, angle); break;
    default: break;
  }
}

// COLORREF keeps red in its low byte and QRgb keeps it in bits 16..23, so the channels are taken
// apart and rebuilt.
QRgb RgbOf(COLORREF color) { return qRgb(GetRValue(color), GetGValue(color), GetBValue(color)); }

// (x * a + y * b) / 256 for every channel of two packed pixels, a + b = 256.
inline uint32_t Mix256(uint32_t x, uint32_t a, uint32_t y, uint32_t b) {
  // Red and blue are weighted in one multiply, because 8-bit channels times weights up to 256 fit
  // in the 16-bit gaps. Example: a channel of 200 at a = 192 and one of 40 at b = 64 give (38400 +
  // 2560) >> 8 = 160.
  uint32_t redBlue = ((x & 0xFF00FF) * a + (y & 0xFF00FF) * b) >> 8;
  // Alpha and green are shifted down to be weighted the same way; their products already sit at
  // bits 8..15 and 24..31, so they are masked, not shifted back.
  uint32_t alphaGreen = ((x >> 8) & 0xFF00FF) * a + ((y >> 8) & 0xFF00FF) * b;
  return (alphaGreen & 0xFF00FF00u) | (redBlue & 0xFF00FF);
}

// Maps the whole RGB32 source onto the parallelogram (top-left, top-right,
// bottom-left corner of the frame) of an RGB32 target filled with the
// background; bilinear sampling, so edges blend into the background.
void MapOntoParallelogram(const QImage& source, QImage& target, const TFrameRect& frame, QRgb background) {
  // Target pixels outside the parallelogram keep this background.
  target.fill(background);
  const int sw = source.width(), sh = source.height();
  // a is the target move for one source column and b for one source row, taken from the frame's
  // edges.
  const double ax = (frame[1].X - frame[0].X) / sw, ay = (frame[1].Y - frame[0].Y) / sw;
  const double bx = (frame[3].X - frame[0].X) / sh, by = (frame[3].Y - frame[0].Y) / sh;
  const double det = ax * by - ay * bx;
  // A collapsed frame cannot be inverted, so the target is left as plain background.
  if (std::fabs(det) < 1e-12) return;
  // Source position of a target pixel centre, and its change per target column.
  const double dudx = by / det, dvdx = -ay / det;
  const uint8_t* bits = source.constBits();
  const qsizetype line = source.bytesPerLine();
  // Pixel fetch for samples near the edge: positions outside the source read as background, which
  // is what makes the edges blend.
  auto at = [&](int x, int y) -> QRgb {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return background;
    return reinterpret_cast<const QRgb*>(bits + y * line)[x];
  };
  for (int ty = 0; ty < target.height(); ++ty) {
    QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
    // The target pixel centre relative to the frame's first corner, solved for source coordinates
    // (u, v); the 0.5 terms move from pixel edges to pixel centres.
    const double px = 0.5 - frame[0].X, py = ty + 0.5 - frame[0].Y;
    double u = (px * by - py * bx) / det - 0.5, v = (ax * py - ay * px) / det - 0.5;
    for (int tx = 0; tx < target.width(); ++tx, u += dudx, v += dvdx) {
      // Here none of the four neighbours is a source pixel, so the pixel keeps the background.
      if (u <= -1 || v <= -1 || u >= sw || v >= sh) continue;
      // Adding 1 makes u and v positive, so truncation acts as floor: u = -0.3 gives x0 = -1.
      const int x0 = static_cast<int>(u + 1) - 1, y0 = static_cast<int>(v + 1) - 1;  // floor for u, v > -1
      // Fractions in 256ths: u = 10.25 gives x0 = 10 and wx = 64.
      const uint32_t wx = static_cast<uint32_t>((u - x0) * 256), wy = static_cast<uint32_t>((v - y0) * 256);
      QRgb c00, c10, c01, c11;
      // When all four neighbours lie inside they are read directly; otherwise each one goes
      // through the bounds check.
      if (x0 >= 0 && y0 >= 0 && x0 + 1 < sw && y0 + 1 < sh) {
        const QRgb* r0 = reinterpret_cast<const QRgb*>(bits + y0 * line) + x0;
        const QRgb* r1 = reinterpret_cast<const QRgb*>(bits + (y0 + 1) * line) + x0;
        c00 = r0[0], c10 = r0[1], c01 = r1[0], c11 = r1[1];
      } else {
        c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
      }
      const QRgb top = Mix256(c00, 256 - wx, c10, wx), bottom = Mix256(c01, 256 - wx, c11, wx);
      // Alpha is forced opaque for the RGB32 target.
      out[tx] = Mix256(top, 256 - wy, bottom, wy) | 0xFF000000u;
    }
  }
}

// One pixel of a frame line with coverage w (bitmap byte order).
void Cover(const TPixelPlane& plane, int x, int y, double w, COLORREF color) {
  // Pixels off the plane, or with no coverage, are left alone.
  if (x < 0 || y < 0 || x >= plane.width || y >= plane.height || w <= 0) return;
  uint8_t* p = plane.row(y) + static_cast<ptrdiff_t>(x) * (plane.bitsPerPixel / 8);
  // Bitmap bytes run blue, green, red; the fourth byte of a 32-bit pixel is left untouched.
  const uint8_t k[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(RoundEven(w * k[c] + (1 - w) * p[c]));
}

void FrameLine(const TPixelPlane& plane, COLORREF color, double x1, double y1, double x2, double y2,
               bool selected) {
  // Only 24- and 32-bit planes are drawn into, and ends that are not finite draw nothing.
  if (!plane.valid() || (plane.bitsPerPixel != 24 && plane.bitsPerPixel != 32)) return;
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  // The line is walked one pixel at a time along its longer axis; for a steep line x and y swap
  // roles here and swap back in the Cover calls.
  const bool steep = std::fabs(y2 - y1) > std::fabs(x2 - x1);
  if (steep) std::swap(x1, y1), std::swap(x2, y2);
  // Walk from the smaller to the larger coordinate on the major axis.
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  const double dx = x2 - x1, dy = y2 - y1;
  const double length = std::hypot(dx, dy);
  // The line is cut into an odd number of parts, so it starts and ends with a dash, each part
  // about 8 pixels long: a length of 80 gives RoundEven(10) / 2 = 5, so 11 parts.
  const int half = RoundEven(length / 8) / 2;
  const double part = dx / (2 * half + 1);  // dashes and gaps along the major axis
  // A line that is a single point has no gradient and is drawn as that point.
  const double gradient = dx > 0 ? dy / dx : 0;
  // Columns beyond the picture draw nothing; do not walk them.
  const int extent = steep ? plane.height : plane.width;
  const int end1 = RoundEven(x1), end2 = RoundEven(x2);
  // The start is clamped to -1 and the end to the extent, so a line that runs far off the picture
  // walks at most its visible columns.
  const int first = std::max(end1, -1), last = std::min(end2, extent);
  for (int x = first; x <= last; ++x) {
    // Selected frames are solid; the two end pixels are drawn even when they fall in a gap.
    if (!selected && x != end1 && x != end2 && part > 0) {
      const int index = static_cast<int>(std::floor((x - x1) / part));
      if (index % 2 != 0) continue;  // the 2nd, 4th, ... parts are gaps
    }
    // The exact minor coordinate splits coverage between the two nearest pixels, 1 - frac and
    // frac, which smooths the line's edges.
    const double y = y1 + gradient * (x - x1);
    const double whole = std::floor(y), frac = y - whole;
    // Rows far off the picture are skipped before the int cast, which also keeps huge values from
    // being converted.
    if (!(whole >= -2 && whole <= (steep ? plane.width : plane.height) + 1)) continue;  // off the picture
    const int row = static_cast<int>(whole);
    if (steep) {
      Cover(plane, row, x, 1 - frac, color);
      Cover(plane, row + 1, x, frac, color);
    } else {
      Cover(plane, x, row, 1 - frac, color);
      Cover(plane, x, row + 1, frac, color);
    }
  }
}

// A saturation that is zero, negative or NaN gives full ink; otherwise the weight is sum /
// saturation capped at 255, so a sum of 100 at saturation 0.5 gives 200.
int WeightOf(int sum, double saturation) {
  if (!(saturation > 0)) return 255;
  const double w = sum / saturation;
  return w >= 255 ? 255 : RoundEven(w);
}

// Colour blend of a 24/32-bit stamp into a 24/32-bit page, clipped to the page.
void BlendColour(const TPixelPlane& page, int x, int y, COLORREF transparent, const TPixelPlane& stamp,
                 double saturation) {
  // Bytes per pixel, 3 or 4; only the first three are read and written.
  const int pageUnit = page.bitsPerPixel / 8, stampUnit = stamp.bitsPerPixel / 8;
  const uint8_t tb = GetBValue(transparent), tg = GetGValue(transparent), tr = GetRValue(transparent);
  // Clipped in 64 bits: x and y may lie anywhere.
  const int64_t X = x, Y = y;
  // Stamp columns c0..c1 and rows r0..r1 that fall on the page: x = -10 gives c0 = 10, and a stamp
  // right of the page gives c1 = 0 and no work.
  const int c0 = static_cast<int>(std::clamp<int64_t>(-X, 0, stamp.width));
  const int c1 = static_cast<int>(std::clamp<int64_t>(page.width - X, 0, stamp.width));
  const int r0 = static_cast<int>(std::clamp<int64_t>(-Y, 0, stamp.height));
  const int r1 = static_cast<int>(std::clamp<int64_t>(page.height - Y, 0, stamp.height));
  for (int r = r0; r < r1; ++r) {
    const uint8_t* s = stamp.row(r) + static_cast<ptrdiff_t>(c0) * stampUnit;
    uint8_t* q = page.row(y + r) + static_cast<ptrdiff_t>(x + c0) * pageUnit;
    for (int c = c0; c < c1; ++c, s += stampUnit, q += pageUnit) {
      // Pixels of exactly the transparent colour are not ink.
      if (s[0] == tb && s[1] == tg && s[2] == tr) continue;
      // m is the stamp pixel's largest channel distance below the transparent colour (for white,
      // how dark it is) and n is the page pixel's darkest channel (how light it is), so ink weighs
      // more on light paper.
      const int m = std::max({uint8_t(tb - s[0]), uint8_t(tg - s[1]), uint8_t(tr - s[2])});
      const int n = std::min({q[0], q[1], q[2]});
      const uint16_t w = static_cast<uint16_t>(WeightOf(m + n, saturation));
      // The blend is w * stamp + (255 - w) * page, divided by 256 by the shift; the sum stays
      // below 65536.
      for (int ch = 0; ch < 3; ++ch)
        q[ch] = static_cast<uint8_t>(static_cast<uint16_t>(w * s[ch] + (255 - w) * q[ch]) >> 8);
    }
  }
}

// Black ink of a 1-bit stamp into a 1-bit page, byte by byte. A set bit
// is white when `oneIsWhite`; the stamp's padding bits count as white.
void BlendMono(const TPixelPlane& page, bool pageOneIsWhite, int x, int y, const TPixelPlane& stamp,
               bool stampOneIsWhite) {
  // Row lengths in bytes. Stamp byte i lands on page byte floor(x / 8) + i, so the stamp sits on a
  // whole byte and x is rounded down to a multiple of 8.
  const int bytes = (stamp.width + 7) / 8, pageBytes = (page.width + 7) / 8;
  const int base = FloorDiv8(x);
  // Mask of the unused low bits in the last stamp byte: a width of 13 uses 5 bits there, and 0xFF
  // >> 5 = 0x07.
  const uint8_t padding = stamp.width % 8 ? static_cast<uint8_t>(0xFF >> (stamp.width % 8)) : 0;
  for (int r = 0; r < stamp.height; ++r) {
    // The sum is 64 bits wide so y + r cannot overflow; rows off the page are skipped.
    const int64_t at = int64_t(y) + r;
    if (at < 0 || at >= page.height) continue;
    const uint8_t* s = stamp.row(r);
    uint8_t* p = page.row(static_cast<int>(at));
    for (int i = 0; i < bytes; ++i) {
      const int column = base + i;
      if (column < 0 || column >= pageBytes) continue;
      // white holds a set bit for each white stamp pixel, whatever the stamp's palette.
      uint8_t white = stampOneIsWhite ? s[i] : static_cast<uint8_t>(~s[i]);
      if (i == bytes - 1) white |= padding;
      // Ink clears bits on a page where 1 is white and sets them on a page where 1 is black; white
      // stamp pixels never change the page.
      if (pageOneIsWhite)
        p[column] &= white;
      else
        p[column] |= static_cast<uint8_t>(~white);
    }
  }
}

// Compared by Qt's weighted grey value.
bool SecondIsLighter(QRgb first, QRgb second) { return qGray(second) > qGray(first); }

// A bitmap without a two-entry palette is taken as one where 1 is white.
bool OneIsWhite(HBITMAP bitmap) {
  platform::BitmapView view;
  if (!platform::bitmap_view(bitmap, view) || view.paletteSize < 2) return true;
  auto rgb = [&](int i) { return qRgb(view.palette[i].rgbRed, view.palette[i].rgbGreen, view.palette[i].rgbBlue); };
  return SecondIsLighter(rgb(0), rgb(1));
}

bool OneIsWhite(const QImage& image) {
  if (image.colorCount() < 2) return true;
  return SecondIsLighter(image.color(0), image.color(1));
}

// Makes the page 24 or 32 bits deep, replacing the handle with a 24-bit copy
// when needed.
bool DeepenPage(HBITMAP& page) {
  // On failure the page handle is kept; on success the old handle is deleted and replaced by the
  // 24-bit copy.
  const int depth = BitmapDepth(page);
  if (depth == 24 || depth == 32) return true;
  HBITMAP deeper = ConvertBitmapDepth(page, 24);
  if (!deeper) return false;
  DeleteObject(page);
  page = deeper;
  return true;
}

// Depths 8, 24 and 32 are kept; any other depth rotates into 24 bits.
int TargetDepth(HBITMAP target) {
  const int depth = BitmapDepth(target);
  return depth == 8 || depth == 24 || depth == 32 ? depth : 24;
}

}  // namespace

// Whole degrees only; any int angle is wrapped into 0..359 first.
double SinDeg(int degrees) { return Trig().sine[NormalAngle(degrees)]; }
double CosDeg(int degrees) { return Trig().cosine[NormalAngle(degrees)]; }

int RoundEven(double value) {
  // NaN gives 0, and values beyond the int range clamp to its limits, which keeps the cast
  // defined. In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives
  // 4.
  if (!(value > -2147483648.0 && value < 2147483647.0)) return value > 0 ? 2147483647 : (value < 0 ? -2147483647 - 1 : 0);
  return static_cast<int>(std::nearbyint(value));
}

int ImageFileResolution(const QString& path) {
  using image_resolution::Kind;
  // The kind comes from the suffix; Resolution checks the signature, so a misnamed file gives 200.
  const QString suffix = QFileInfo(path).suffix().toLower();
  Kind kind = suffix == QLatin1String("bmp")                                    ? Kind::Bmp
              : suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? Kind::Jpeg
              : suffix == QLatin1String("png")                                  ? Kind::Png
                                                                                : Kind::Other;
  QFile file(path);
  if (kind == Kind::Other || !file.open(QIODevice::ReadOnly)) return image_resolution::kDefaultDpi;
  // The reader fails on a seek past the end or on a short read, which Resolution takes as no
  // resolution.
  return image_resolution::Resolution(kind, [&file](uint64_t offset, void* buffer, size_t n) {
    return offset <= static_cast<uint64_t>(file.size()) && file.seek(static_cast<qint64>(offset)) &&
           file.read(static_cast<char*>(buffer), static_cast<qint64>(n)) == static_cast<qint64>(n);
  });
}

// Bounding box of the turned picture: 100 x 50 gives 50 x 100 at 90 degrees and 106 x 106 at 45
// degrees.
QSize RotatedSize(int width, int height, int angle) {
  const double sa = SinDeg(angle), ca = CosDeg(angle);
  return QSize(RoundEven(std::fabs(height * sa) + std::fabs(width * ca)),
               RoundEven(std::fabs(width * sa) + std::fabs(height * ca)));
}

// Corners of the picture centred in its turned box, at pixel centres (hence width - 1), turned
// about their middle; frame[0] is the turned top-left corner. Example, 100 x 50 at 90 degrees: the
// box is 50 x 100, x0 = -25, y0 = 25, the centre is (24.5, 49.5), and the top-left (-25, 25)
// becomes (0, 99), the same place the quarter-turn move sends source pixel (0, 0).
void RotatedFrame(int width, int height, int angle, TFrameRect& frame) {
  const double sa = SinDeg(angle), ca = CosDeg(angle);
  const QSize turned = RotatedSize(width, height, angle);
  const double x0 = (turned.width() - width) / 2.0, y0 = (turned.height() - height) / 2.0;
  const TDoublePoint corners[4] = {
      {x0, y0}, {x0 + width - 1, y0}, {x0 + width - 1, y0 + height - 1}, {x0, y0 + height - 1}};
  const double cx = (corners[0].X + corners[2].X) / 2, cy = (corners[0].Y + corners[2].Y) / 2;
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[i].X - cx, dy = corners[i].Y - cy;
    frame[i].X = cx + dx * ca + dy * sa;
    frame[i].Y = cy - dx * sa + dy * ca;
  }
}

bool RotateBitmap(HBITMAP source, HBITMAP& target, int angle, TFrameRect& frame, COLORREF background) {
  const QSize size = BitmapSize(source);
  // An empty source gives false and leaves target alone.
  if (size.isEmpty()) return false;
  const int a = NormalAngle(angle);
  // The result takes the depth of the bitmap that target holds now.
  const int depth = TargetDepth(target);
  const QSize turned = RotatedSize(size.width(), size.height(), a);
  RotatedFrame(size.width(), size.height(), a, frame);

  HBITMAP result = nullptr;
  // Quarter turns move pixels exactly, after converting the source to that depth; other angles are
  // sampled in RGB32 and converted back.
  if (a % 90 == 0) {
    HBITMAP converted = BitmapDepth(source) == depth ? nullptr : ConvertBitmapDepth(source, depth);
    HBITMAP from = converted ? converted : source;
    platform::BitmapView view;
    if (platform::bitmap_view(from, view))
      result = platform::create_bitmap(turned.width(), turned.height(), depth, view.palette, view.paletteSize);
    if (result) MoveQuarterTurn(PlaneOf(from), PlaneOf(result), a, depth / 8);
    if (converted) DeleteObject(converted);
  } else {
    QImage upright = ImageFromBitmap(source).convertToFormat(QImage::Format_RGB32);
    QImage out(turned, QImage::Format_RGB32);
    if (!upright.isNull() && !out.isNull()) {
      MapOntoParallelogram(upright, out, frame, RgbOf(background));
      result = BitmapFromImage(out, depth);
    }
  }
  if (!result) return false;
  SIZE dimension{0, 0};
  GetBitmapDimensionEx(source, &dimension);
  // On a quarter turn the dimension tag swaps along with the axes.
  if (a == 90 || a == 270) std::swap(dimension.cx, dimension.cy);
  SetBitmapDimensionEx(result, dimension.cx, dimension.cy, nullptr);
  // Whatever bitmap target held is deleted, even when it was the source; a source distinct from
  // target stays with the caller.
  if (target && target != source) DeleteObject(target);
  if (target == source && target) DeleteObject(source);
  target = result;
  return true;
}

bool RotateBitmap(const QImage& source, QImage& target, int angle, TFrameRect& frame, COLORREF background) {
  if (source.isNull()) return false;
  const int a = NormalAngle(angle);
  // The target's format is kept when it is one of those listed; any other becomes BGR888.
  QImage::Format format = target.format();
  if (format != QImage::Format_Indexed8 && format != QImage::Format_Grayscale8 && format != QImage::Format_RGB16 &&
      format != QImage::Format_BGR888 &&
      format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)
    format = QImage::Format_BGR888;
  const QSize turned = RotatedSize(source.width(), source.height(), a);
  RotatedFrame(source.width(), source.height(), a, frame);

  QImage result;
  if (a % 90 == 0) {
    QImage from = source;
    if (from.format() != format) {
      // An Indexed8 target that has colours maps the source onto its colour table.
      if (format == QImage::Format_Indexed8 && target.colorCount() > 0)
        from = source.convertToFormat(format, target.colorTable());
      else
        from = source.convertToFormat(format);
    }
    result = QImage(turned, format);
    if (result.isNull() || from.isNull()) return false;
    if (format == QImage::Format_Indexed8) result.setColorTable(from.colorTable());
    const TPixelPlane plane = PlaneOf(result);
    // The unit comes from the result's plane: 1, 2, 3 or 4 bytes for the formats allowed above.
    MoveQuarterTurn(ReadPlaneOf(from), plane, a, plane.bitsPerPixel / 8);
  } else {
    QImage upright = source.convertToFormat(QImage::Format_RGB32);
    QImage out(turned, QImage::Format_RGB32);
    if (upright.isNull() || out.isNull()) return false;
    MapOntoParallelogram(upright, out, frame, RgbOf(background));
    result = out.format() == format ? out : out.convertToFormat(format);
  }
  // The resolution of each axis swaps on a quarter turn.
  result.setDotsPerMeterX(a == 90 || a == 270 ? source.dotsPerMeterY() : source.dotsPerMeterX());
  result.setDotsPerMeterY(a == 90 || a == 270 ? source.dotsPerMeterX() : source.dotsPerMeterY());
  target = result;
  return true;
}

void DrawFrameLine(HBITMAP bitmap, COLORREF color, double x1, double y1, double x2, double y2, bool selected) {
  FrameLine(PlaneOf(bitmap), color, x1, y1, x2, y2, selected);
}

void DrawFrameLine(QImage& image, COLORREF color, double x1, double y1, double x2, double y2, bool selected) {
  if (image.isNull()) return;
  // Formats that FrameLine cannot draw into become RGB32, and this replaces the caller's image.
  if (image.format() != QImage::Format_BGR888 && image.format() != QImage::Format_RGB32 &&
      image.format() != QImage::Format_ARGB32)
    image = image.convertToFormat(QImage::Format_RGB32);
  FrameLine(PlaneOf(image), color, x1, y1, x2, y2, selected);
}

// The per-pixel form of the colour blend weight, 0 for the transparent colour itself. With white
// as the transparent colour, a black stamp pixel on white paper sums 255 + 255 = 510, which gives
// 255 at saturation 2.
int InkWeight(COLORREF transparent, COLORREF stampPixel, COLORREF pagePixel, double saturation) {
  if (stampPixel == transparent) return 0;
  const int m = std::max({uint8_t(GetRValue(transparent) - GetRValue(stampPixel)),
                          uint8_t(GetGValue(transparent) - GetGValue(stampPixel)),
                          uint8_t(GetBValue(transparent) - GetBValue(stampPixel))});
  const int n = std::min({GetRValue(pagePixel), GetGValue(pagePixel), GetBValue(pagePixel)});
  return WeightOf(m + n, saturation);
}

bool BlendStampIntoPage(HBITMAP& page, int x, int y, COLORREF transparent, HBITMAP stamp, double saturation) {
  const int stampDepth = BitmapDepth(stamp);
  // A zero depth on either side means nothing can be blended.
  if (!stampDepth || !BitmapDepth(page)) return false;
  // Two 1-bit pictures blend bit by bit and the page stays 1-bit; any other mix deepens the page
  // to 24 bits, which can replace the caller's handle.
  if (stampDepth == 1 && BitmapDepth(page) == 1) {
    BlendMono(PlaneOf(page), OneIsWhite(page), x, y, PlaneOf(stamp), OneIsWhite(stamp));
    return true;
  }
  if (!DeepenPage(page)) return false;
  HBITMAP converted = stampDepth == 24 || stampDepth == 32 ? nullptr : ConvertBitmapDepth(stamp, 24);
  // A failed conversion gives false, though the page may already have been deepened.
  if (!converted && stampDepth != 24 && stampDepth != 32) return false;
  BlendColour(PlaneOf(page), x, y, transparent, PlaneOf(converted ? converted : stamp), saturation);
  if (converted) DeleteObject(converted);
  return true;
}

bool BlendStampIntoPage(HBITMAP& page, int x, int y, COLORREF transparent, const QImage& stamp,
                        double saturation) {
  if (stamp.isNull() || !BitmapDepth(page)) return false;
  const bool mono = stamp.format() == QImage::Format_Mono || stamp.format() == QImage::Format_MonoLSB;
  if (mono && BitmapDepth(page) == 1) {
    // MonoLSB is brought into Format_Mono's order, most significant bit first, which is the order
    // BlendMono reads.
    const QImage bits = stamp.convertToFormat(QImage::Format_Mono);
    BlendMono(PlaneOf(page), OneIsWhite(page), x, y, ReadPlaneOf(bits), OneIsWhite(bits));
    return true;
  }
  if (!DeepenPage(page)) return false;
  const bool direct = stamp.format() == QImage::Format_BGR888 || stamp.format() == QImage::Format_RGB32 ||
                      stamp.format() == QImage::Format_ARGB32;
  // Formats the colour blend can read are used as they are; any other is copied into BGR888.
  const QImage colour = direct ? stamp : stamp.convertToFormat(QImage::Format_BGR888);
  BlendColour(PlaneOf(page), x, y, transparent, ReadPlaneOf(colour), saturation);
  return true;
}
