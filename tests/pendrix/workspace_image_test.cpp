// Picture resolution, turning, frame lines, ink blending and the bitmap/QImage
// adapter of the workspace.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/testing.h"
#include "document/BitmapImage.h"
#include "document/RotateImage.h"

namespace {

using testing_support::ScratchDir;

// Writes raw bytes for the hand-made headers; a failing ASSERT_TRUE inside a void helper returns
// only from this helper, so the calling test goes on and fails later on the file's content.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Encodes v big-endian, most significant byte first, as PNG chunk lengths need: 13 becomes 00 00
// 00 0D, because i = 0 shifts by 24 and i = 3 by 0.
QByteArray Be32(uint32_t v) {
  QByteArray b(4, 0);
  for (int i = 0; i < 4; ++i) b[i] = char(v >> (24 - 8 * i));
  return b;
}

// A PNG of one chunk before IEND: enough for the header walk.
QByteArray PngWithChunk(const QByteArray& type, const QByteArray& data) {
  // Layout: the 8-byte signature, then an IHDR chunk of 4 + 4 + 13 + 4 = 25 bytes, so the given
  // chunk's length field starts at offset 33, then IEND. Every CRC field is written as zero.
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += Be32(13) + "IHDR" + QByteArray(13, 1) + Be32(0);
  png += Be32(uint32_t(data.size())) + type + data + Be32(0);
  png += Be32(0) + "IEND" + Be32(0);
  return png;
}

// Builds 28 bytes: SOI, an APP0 marker with segment length 16, the JFIF tag and version, then the
// unit byte and the X and Y densities as 16-bit big-endian values at offsets 14 to 17.
QByteArray Jfif(int unit, int h, int v) {
  QByteArray j("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02", 13);
  j += char(unit);
  j += char(h >> 8), j += char(h), j += char(v >> 8), j += char(v);
  j += QByteArray(10, 0);
  return j;
}

// 11811 dots per metre is 11811 × 0.0254 = 299.99 dots per inch, which the resolution reader is
// expected to round to 300.
QImage Picture(int dotsPerMeter) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  return image;
}

// 200 is the expected result whenever no usable resolution is found: a missing file, a bad
// signature, zero density, density unit 0, a truncated header, an absent pHYs chunk or an
// unrecognised extension.
TEST(ImageFileResolution, ReadsHeadersOfEveryKind) {
  ScratchDir dir;
  auto path = [&](const char* name) { return QString::fromStdString(dir.file(name)); };
  // Real headers from Qt's encoders.
  ASSERT_TRUE(Picture(11811).save(path("p300.png")));
  // The same 300-dpi picture goes through the BMP and JPEG encoders, so each format's reader is
  // checked against the header Qt writes.
  ASSERT_TRUE(Picture(11811).save(path("p300.bmp")));
  ASSERT_TRUE(Picture(11811).save(path("p300.jpg")));
  // The upper-case extension must still resolve to 300.
  ASSERT_TRUE(Picture(11811).save(path("upper.PNG"), "PNG"));
  // Hand-made headers for the cases the encoders do not write.
  QByteArray bmp(54, 0);
  // An all-zero header apart from the BM signature, so its resolution fields hold zero.
  bmp[0] = 'B', bmp[1] = 'M';
  WriteBytes(path("zero.bmp"), bmp);
  QByteArray bmp2 = bmp;
  const int32_t ppm[2] = {7874, 7874};  // 200 dpi rounds from 199.99
  // Offset 14 skips the BMP file header, and 24 more reaches the horizontal and then vertical
  // pixels-per-metre fields of the info header; 7874 × 0.0254 = 199.9996, which rounds to 200.
  std::memcpy(bmp2.data() + 14 + 24, ppm, 8);
  WriteBytes(path("p200.bmp"), bmp2);
  // Breaks the signature of an otherwise valid 200-dpi header.
  bmp2[0] = 'X';
  WriteBytes(path("badsig.bmp"), bmp2);
  WriteBytes(path("unit0.jpg"), Jfif(0, 1, 1));
  // Unit 1 with densities 300 and 600 is expected to give 450, the mean of the two axes.
  WriteBytes(path("unit1.jpeg"), Jfif(1, 300, 600));
  // Unit 2 counts dots per centimetre: 118 × 2.54 = 299.72, which rounds to 300.
  WriteBytes(path("unit2.jpg"), Jfif(2, 118, 118));
  // 19 bytes keep both densities but end before offset 20, where the APP0 segment of declared
  // length 16 ends; the expected 200 shows such a file is rejected.
  WriteBytes(path("short.jpg"), Jfif(1, 300, 300).left(19));
  WriteBytes(path("nophys.png"), PngWithChunk("tEXt", "a"));
  QByteArray phys = Be32(11811) + Be32(11811);
  // A pHYs chunk of 300 dpi whose unit byte is 0, so the densities carry no physical unit and 200
  // is expected.
  WriteBytes(path("phys-unit0.png"), PngWithChunk("pHYs", phys + char(0)));
  // Cuts the file at 40 bytes, inside the pHYs chunk's data.
  WriteBytes(path("truncated.png"), PngWithChunk("pHYs", phys + char(1)).left(40));
  // Overwrites the length field at offset 33 with 0xFFFFFFF0, far beyond the file's size.
  WriteBytes(path("huge-chunk.png"), PngWithChunk("zzzz", QByteArray()).replace(33, 4, Be32(0xFFFFFFF0)));
  // Negative pixels-per-metre values must not be taken as a resolution.
  WriteBytes(path("negative.bmp"), [&] {
    QByteArray b = bmp;
    const int32_t neg[2] = {-11811, -11811};
    std::memcpy(b.data() + 14 + 24, neg, 8);
    return b;
  }());
  // Valid JFIF bytes at 300 dpi under a .gif name; the expected 200 shows that this name yields
  // the default despite the content.
  WriteBytes(path("picture.gif"), Jfif(1, 300, 300));

  struct Case {
    const char* name;
    int dpi;
  } cases[] = {
      {"p300.png", 300},        {"p300.bmp", 300},      {"p300.jpg", 300},        {"upper.PNG", 300},
      {"zero.bmp", 200},        {"p200.bmp", 200},      {"badsig.bmp", 200},      {"unit0.jpg", 200},
      {"unit1.jpeg", 450},      {"unit2.jpg", 300},     {"short.jpg", 200},       {"nophys.png", 200},
      {"phys-unit0.png", 200},  {"truncated.png", 200}, {"huge-chunk.png", 200},  {"negative.bmp", 200},
      {"picture.gif", 200},     {"missing.png", 200},
  };
  // Each failure is tagged with its file name, so one loop can report every case separately.
  for (const Case& c : cases) EXPECT_EQ(ImageFileResolution(path(c.name)), c.dpi) << c.name;
}

// 100√2 = 141.42 gives a 141 × 141 target for 45 degrees. Angles are expected to be reduced modulo
// 360: −315 acts as 45, 450 as 90 and −90 as 270.
TEST(Rotation, SizesAndCorners) {
  struct Case {
    int w, h, angle, tw, th;
    // Where the source's top-left, top-right, bottom-right and bottom-left pixels land, in that
    // order, using pixel indices 0 to size − 1, not edge coordinates.
    TDoublePoint corners[4];
  } cases[] = {
      // 45 degrees of a square: the corners lie on the middles of the edges.
      {100, 100, 45, 141, 141, {{0, 70}, {70, 0}, {140, 70}, {70, 140}}},
      {100, 100, -315, 141, 141, {{0, 70}, {70, 0}, {140, 70}, {70, 140}}},
      {3, 2, 0, 3, 2, {{0, 0}, {2, 0}, {2, 1}, {0, 1}}},
      // Counter-clockwise: the top-left corner goes to the bottom-left.
      {3, 2, 90, 2, 3, {{0, 2}, {0, 0}, {1, 0}, {1, 2}}},
      {3, 2, 450, 2, 3, {{0, 2}, {0, 0}, {1, 0}, {1, 2}}},
      {3, 2, 180, 3, 2, {{2, 1}, {0, 1}, {0, 0}, {2, 0}}},
      {1728, 2292, 270, 2292, 1728, {{2291, 0}, {2291, 1727}, {0, 1727}, {0, 0}}},
      {1728, 2292, -90, 2292, 1728, {{2291, 0}, {2291, 1727}, {0, 1727}, {0, 0}}},
  };
  // SCOPED_TRACE labels every failure inside the loop with the size and angle of the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.angle);
    EXPECT_EQ(RotatedSize(c.w, c.h, c.angle), QSize(c.tw, c.th));
    TFrameRect frame;
    RotatedFrame(c.w, c.h, c.angle, frame);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(frame[i].X, c.corners[i].X, 0.01) << "corner " << i;
      EXPECT_NEAR(frame[i].Y, c.corners[i].Y, 0.01) << "corner " << i;
    }
  }
}

// Where source pixel (x, y) of a W x H picture lands after a quarter turn.
QPoint Turned(int x, int y, int w, int h, int angle) {
  // A counter-clockwise turn with y pointing down: for 90 degrees on a 3 × 2 picture, (0, 0) goes
  // to (0, 2), the bottom-left of the 2 × 3 result.
  switch (angle) {
    case 90: return QPoint(y, w - 1 - x);
    case 180: return QPoint(w - 1 - x, h - 1 - y);
    case 270: return QPoint(h - 1 - y, x);
    default: return QPoint(x, y);
  }
}

// Each source pixel holds its own index y·w + x, at most 3 960 575, so every output value names
// exactly which pixel moved there; a 1728 × 2292 page makes row padding and stride errors show.
TEST(Rotation, QuarterTurnOfAFaxPageAccountsForEveryPixel) {
  const int w = 1728, h = 2292;
  HBITMAP source = platform::create_bitmap(w, h, 32);
  ASSERT_TRUE(source);
  // Gives the axes different stored resolutions so that swapping them after the turn can be
  // checked.
  SetBitmapDimensionEx(source, 2040, 1960, nullptr);
  TPixelPlane in = PlaneOf(source);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(in.row(y))[x] = uint32_t(y * w + x);
  // A 1 × 1 placeholder: the check that follows expects RotateBitmap to leave a target of the
  // turned size, 2292 × 1728.
  HBITMAP target = platform::create_bitmap(1, 1, 32);
  TFrameRect frame;
  ASSERT_TRUE(RotateBitmap(source, target, 270, frame, 0));
  ASSERT_EQ(BitmapSize(target), QSize(h, w));
  TPixelPlane out = PlaneOf(target);
  ASSERT_EQ(out.bitsPerPixel, 32);
  std::vector<bool> seen(size_t(w) * h, false);
  int wrong = 0;
  // The output has w rows and h columns, so y runs to w and x to h.
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < h; ++x) {
      uint32_t v = reinterpret_cast<const uint32_t*>(out.row(y))[x];
      // Keeps the index into seen in range before it is used.
      ASSERT_LT(v, uint32_t(w * h));
      seen[v] = true;
      // Decodes v back into its source pixel (v % w, v / w) and checks where the turn should have
      // put it.
      if (Turned(int(v % w), int(v / w), w, h, 270) != QPoint(x, y)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // Together with the position check, no unseen index means the turn is a one-to-one map of the
  // pixels.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
  SIZE dimension;
  ASSERT_TRUE(GetBitmapDimensionEx(target, &dimension));
  EXPECT_EQ(dimension.cx, 1960);  // the resolutions follow the axes
  EXPECT_EQ(dimension.cy, 2040);
  DeleteObject(source);
  DeleteObject(target);
}

TEST(Rotation, QuarterTurnsMovePixelsInTheTargetsDepth) {
  // A 3 x 2 picture of distinct greys, as a bitmap and as an image.
  QImage picture(3, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) picture.setPixel(x, y, qRgb(40 * (y * 3 + x), 40 * (y * 3 + x), 40 * (y * 3 + x)));
  struct Case {
    int targetDepth;  // 0: no target
    int resultDepth;
  } depths[] = {{0, 24}, {1, 24}, {8, 8}, {24, 24}, {32, 32}};
  for (int angle : {0, 90, 180, 270}) {
    for (const Case& d : depths) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " target depth " << d.targetDepth);
      HBITMAP source = BitmapFromImage(picture, 24);
      HBITMAP target = d.targetDepth ? platform::create_bitmap(4, 4, d.targetDepth) : nullptr;
      // Counted after the target exists, so a null target must cause exactly one new bitmap, while
      // a given target must not leave an extra one alive.
      const size_t live = platform::live_bitmap_count();
      TFrameRect frame;
      ASSERT_TRUE(RotateBitmap(source, target, angle, frame, 0));
      EXPECT_EQ(platform::live_bitmap_count(), d.targetDepth ? live : live + 1);  // the old target is deleted
      EXPECT_EQ(BitmapDepth(target), d.resultDepth);
      QImage turned = ImageFromBitmap(target);
      ASSERT_EQ(turned.size(), angle % 180 ? QSize(2, 3) : QSize(3, 2));
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          QPoint t = Turned(x, y, 3, 2, angle);
          EXPECT_EQ(qGray(turned.pixel(t)), qGray(picture.pixel(x, y))) << x << "," << y;
        }
      DeleteObject(source);
      DeleteObject(target);
    }
    // Qt images keep the target's format.
    for (QImage::Format format : {QImage::Format_Indexed8, QImage::Format_Grayscale8, QImage::Format_RGB16, QImage::Format_BGR888,
                                  QImage::Format_ARGB32}) {
      QImage target(1, 1, format);
      // An indexed target needs a grey table, or the turned greys would have no entries to map
      // onto.
      if (format == QImage::Format_Indexed8) {
        QList<QRgb> greys;
        for (int i = 0; i < 256; ++i) greys.append(qRgb(i, i, i));
        target.setColorTable(greys);
      }
      TFrameRect frame;
      // The QImage overload writes into the given image and must keep its format rather than
      // switching to the source's.
      ASSERT_TRUE(RotateBitmap(picture, target, angle, frame, 0));
      EXPECT_EQ(target.format(), format);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
          EXPECT_NEAR(qGray(target.pixel(Turned(x, y, 3, 2, angle))), qGray(picture.pixel(x, y)), 4)
              << "format " << format << " at " << x << "," << y;
    }
  }
}

TEST(Rotation, OneBitPageTurnsIntoTwentyFourBitsWithoutResampling) {
  // 17 pixels need 3 bytes per row; in this 1-bit page a set bit is white and the most significant
  // bit is the leftmost pixel.
  HBITMAP page = platform::create_bitmap(17, 5, 1);
  TPixelPlane p = PlaneOf(page);
  for (int y = 0; y < 5; ++y) std::memset(p.row(y), 0xFF, 3);  // white
  p.row(0)[0] &= 0x7F;                                           // black pixel top-left
  // Clearing bit 7 of byte 2 blackens pixel 2 × 8 + 0 = 16.
  p.row(4)[2] &= 0x7F;                                           // black pixel (16, 4)
  HBITMAP turned = nullptr;
  TFrameRect frame;
  ASSERT_TRUE(RotateBitmap(page, turned, 90, frame, 0));
  ASSERT_EQ(BitmapDepth(turned), 24);
  QImage image = ImageFromBitmap(turned);
  ASSERT_EQ(image.size(), QSize(5, 17));
  int black = 0;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 5; ++x) black += image.pixel(x, y) == qRgb(0, 0, 0);
  // Exactly two black pixels means each source pixel was copied, not filtered into neighbours; (0,
  // 0) lands at (0, 16) and (16, 4) at (4, 0).
  EXPECT_EQ(black, 2);
  EXPECT_EQ(image.pixel(0, 16), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(4, 0), qRgb(0, 0, 0));
  DeleteObject(page);
  DeleteObject(turned);
}

TEST(Rotation, OtherAnglesMapThePictureOntoTheFrame) {
  QImage picture(100, 100, QImage::Format_RGB32);
  picture.fill(Qt::white);
  // A 10 × 10 black block lets the test find where the source's top-left corner ends up.
  QPainter(&picture).fillRect(0, 0, 10, 10, Qt::black);  // marks the top-left corner
  QImage target;
  TFrameRect frame;
  // A null QImage target gets a new BGR888 image; RGB(0, 0, 255) stores blue in the high byte, so
  // empty areas are expected as qRgb(0, 0, 255).
  ASSERT_TRUE(RotateBitmap(picture, target, 45, frame, RGB(0, 0, 255)));
  ASSERT_EQ(target.size(), QSize(141, 141));
  EXPECT_EQ(target.format(), QImage::Format_BGR888);
  // Outside the turned square: the background colour.
  for (QPoint corner : {QPoint(0, 0), QPoint(140, 0), QPoint(0, 140), QPoint(140, 140)})
    EXPECT_EQ(target.pixel(corner), qRgb(0, 0, 255));
  // The marked corner lies next to the frame's top-left corner (0, 70).
  EXPECT_EQ(target.pixel(7, 70), qRgb(0, 0, 0));
  // The centre and a point near the right corner fall inside the white square.
  EXPECT_EQ(target.pixel(70, 70), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(133, 70), qRgb(255, 255, 255));
  // The edges blend into the background instead of stepping.
  QRgb edge = target.pixel(35, 34);
  EXPECT_GT(qBlue(edge), 0);
  EXPECT_LT(qRed(edge) + qGreen(edge), 2 * 255);

  HBITMAP source = BitmapFromImage(picture, 24);
  // An 8-bit bitmap target keeps its depth while being resized to 141 × 141 for the 45-degree
  // turn.
  HBITMAP turned = platform::create_bitmap(1, 1, 8);
  ASSERT_TRUE(RotateBitmap(source, turned, 45, frame, RGB(255, 255, 255)));
  EXPECT_EQ(BitmapDepth(turned), 8);
  EXPECT_EQ(BitmapSize(turned), QSize(141, 141));
  EXPECT_EQ(ImageFromBitmap(turned).pixel(7, 70), qRgb(0, 0, 0));
  DeleteObject(source);
  DeleteObject(turned);
}

TEST(Rotation, BadSourceLeavesTargetAlone) {
  HBITMAP target = platform::create_bitmap(2, 2, 24);
  HBITMAP deleted = platform::create_bitmap(2, 2, 24);
  // A handle that has been deleted stands for a source that cannot be read.
  DeleteObject(deleted);
  TFrameRect frame;
  EXPECT_FALSE(RotateBitmap(deleted, target, 90, frame, 0));
  EXPECT_EQ(BitmapDepth(target), 24);
  QImage image(2, 2, QImage::Format_RGB32);
  // A null source image must also fail without resizing the target.
  EXPECT_FALSE(RotateBitmap(QImage(), image, 90, frame, 0));
  EXPECT_EQ(image.size(), QSize(2, 2));
  DeleteObject(target);
}

// Columns of row y that the line turned dark.
QString Row(const QImage& image, int y) {
  QString s;
  // Dark means red below 128, so blended edge pixels count by their darker half.
  for (int x = 0; x < image.width(); ++x) s += qRed(image.pixel(x, y)) < 128 ? '#' : '.';
  return s;
}

TEST(FrameLine, DashesAndSolidLines) {
  struct Case {
    double x1, y1, x2, y2;
    bool selected;
    const char* row2;
  } cases[] = {
      // 16 pixels long: three parts, the middle one missing.
      {0, 2, 16, 2, false, "######.....######..."},
      {16, 2, 0, 2, false, "######.....######..."},
      {0, 2, 16, 2, true, "#################..."},
      // Shorter than 4 pixels: one part, solid.
      {2, 2, 5, 2, false, "..####.............."},
  };
  for (const Case& c : cases) {
    QImage image(20, 5, QImage::Format_BGR888);
    image.fill(Qt::white);
    DrawFrameLine(image, RGB(0, 0, 0), c.x1, c.y1, c.x2, c.y2, c.selected);
    EXPECT_EQ(Row(image, 2), QString::fromLatin1(c.row2)) << c.x1 << "->" << c.x2 << " selected " << c.selected;
    // A line at an integer y must touch only its own row.
    EXPECT_EQ(Row(image, 3), QString(20, '.'));
  }
  // A steep line works along y; a bitmap works like an image.
  QImage white(5, 20, QImage::Format_BGR888);
  white.fill(Qt::white);
  HBITMAP bitmap = BitmapFromImage(white, 24);
  DrawFrameLine(bitmap, RGB(0, 0, 0), 2, 0, 2, 16, false);
  // QTransform(0, 1, 1, 0, 0, 0) swaps x and y, so the bitmap's column 2 becomes row 2 and the
  // same pattern string can be checked.
  QImage drawn = ImageFromBitmap(bitmap).transformed(QTransform(0, 1, 1, 0, 0, 0));
  EXPECT_EQ(Row(drawn, 2), QStringLiteral("######.....######..."));
  DeleteObject(bitmap);
}

TEST(FrameLine, CoverageBlendsAndOutsidePixelsAreSkipped) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::white);
  // y = 2.25: row 2 gets 3/4 of the colour, row 3 a quarter.
  DrawFrameLine(image, RGB(0, 0, 0), 0, 2.25, 3, 2.25, true);
  EXPECT_EQ(image.pixel(1, 2), qRgb(64, 64, 64));    // round(0.25 * 255)
  EXPECT_EQ(image.pixel(1, 3), qRgb(191, 191, 191));  // round(0.75 * 255)
  // The colour goes by channel: 0x00BBGGRR.
  DrawFrameLine(image, 0x115A9D, 0, 5, 7, 5, true);
  EXPECT_EQ(image.pixel(4, 5), qRgb(0x9D, 0x5A, 0x11));
  // Far outside or not finite: nothing drawn, nothing touched.
  QImage before = image;
  // Each call is either far outside the image or has a NaN coordinate; comparing with a copy
  // proves that no pixel was touched.
  DrawFrameLine(image, 0, -1e9, -5, 1e9, -5, true);
  DrawFrameLine(image, 0, NAN, 1, 3, 1, true);
  DrawFrameLine(image, 0, 0, 1e12, 5, 1e12, true);
  EXPECT_EQ(image, before);
}

// The expected values fit a base weight of round(510 / saturation), capped at 255 from 2 down,
// scaled by the mean of m and n over 255: 510 / 2.3 = 221.7 gives 222, and 222 × (255 + 200) / 2 /
// 255 = 198.07 gives 198.
TEST(Ink, WeightsFollowSaturation) {
  const COLORREF white = RGB(255, 255, 255), black = 0;
  struct Case {
    COLORREF stamp, page;
    double saturation;
    int weight;
  } cases[] = {
      {black, white, 2.3, 222},  // black stroke over paper
      {black, black, 2.3, 111},  // over black print
      {black, white, 2.0, 255},  // the strongest ink
      {black, white, 6.0, 85},
      {RGB(0, 0, 255), RGB(200, 200, 200), 2.3, 198},  // m = 255 (red and green channels), n = 200
      {white, black, 2.3, 0},                            // transparent
      {black, white, 1.0, 255},                          // hand-edited below 2: limited
      {black, white, 0.0, 255},
      {black, white, -1.0, 255},
  };
  // The first argument passes white as the paper colour for every case.
  for (const Case& c : cases)
    EXPECT_EQ(InkWeight(white, c.stamp, c.page, c.saturation), c.weight)
        << std::hex << c.stamp << " over " << c.page << " at " << c.saturation;
}

TEST(Ink, ColourStampBlendsIntoThePage) {
  QImage pageImage(4, 3, QImage::Format_BGR888);
  pageImage.fill(Qt::white);
  // A black print pixel at (1, 1) shows how ink behaves over dark content.
  pageImage.setPixel(1, 1, qRgb(0, 0, 0));
  HBITMAP page = BitmapFromImage(pageImage, 24);
  // Gives the page a stored resolution before it is blended in place.
  SetBitmapDimensionEx(page, 2000, 2000, nullptr);
  QImage stamp(2, 2, QImage::Format_RGB32);
  stamp.fill(Qt::white);
  stamp.setPixel(0, 0, qRgb(0, 0, 0));
  stamp.setPixel(1, 0, qRgb(0, 0, 0));
  const HBITMAP before = page;
  // Placed at (0, 1): stamp row 0 lies over page row 1, stamp row 1 (white)
  // over page row 2.
  ASSERT_TRUE(BlendStampIntoPage(page, 0, 1, RGB(255, 255, 255), stamp, 2.3));
  EXPECT_EQ(page, before);  // a 24-bit page is blended in place
  QImage out = ImageFromBitmap(page);
  EXPECT_EQ(out.pixel(0, 1), qRgb(32, 32, 32));  // (222 * 0 + 33 * 255) div 256
  EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 0));     // black print stays black
  EXPECT_EQ(out.pixel(2, 1), qRgb(255, 255, 255));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out.pixel(x, 2), qRgb(255, 255, 255)) << x;
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out.pixel(x, 0), qRgb(255, 255, 255)) << x;

  // Hanging over every edge: only the part on the page is touched.
  QImage big(6, 5, QImage::Format_RGB32);
  big.fill(Qt::black);
  // A 6 × 5 stamp at (−1, −1) covers the whole 4 × 3 page and reaches past every edge of it.
  ASSERT_TRUE(BlendStampIntoPage(page, -1, -1, RGB(255, 255, 255), big, 2.0));
  out = ImageFromBitmap(page);
  // Paper takes full ink at 2.0; the grey pixel gets w = round((255 + 32) / 2).
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // The 32-grey pixel gets w = 144, so it keeps (255 − 144) × 32 div 256 = 13.
      const int v = x == 0 && y == 1 ? (111 * 32) / 256 : 0;
      EXPECT_EQ(out.pixel(x, y), qRgb(v, v, v)) << x << "," << y;
    }
  // Far away in any direction: nothing to do, and no overflow on the way.
  const QImage unchanged = ImageFromBitmap(page);
  // The extreme positions would overflow if added to the stamp size in int, so these calls check
  // that the clipping avoids that and still returns true.
  for (QPoint at : {QPoint(100, -100), QPoint(INT_MIN, INT_MAX), QPoint(INT_MAX, INT_MIN)})
    EXPECT_TRUE(BlendStampIntoPage(page, at.x(), at.y(), RGB(255, 255, 255), big, 2.0));
  EXPECT_EQ(ImageFromBitmap(page), unchanged);
  DeleteObject(page);
}

TEST(Ink, ShallowPageBecomesATwentyFourBitCopy) {
  HBITMAP page = platform::create_bitmap(16, 2, 1);
  for (int y = 0; y < 2; ++y) std::memset(PlaneOf(page).row(y), 0xFF, 2);
  // kRowsDoubled is or-ed into the vertical value; the new page must carry both the resolution and
  // this flag unchanged.
  SetBitmapDimensionEx(page, 2040, 1960 | kRowsDoubled, nullptr);
  HBITMAP stamp = platform::create_bitmap(1, 1, 24);  // one black pixel
  const HBITMAP old = page;
  const size_t live = platform::live_bitmap_count();
  // A 1-bit page cannot hold blended greys, so the call replaces the handle with a 24-bit copy and
  // deletes the old one.
  ASSERT_TRUE(BlendStampIntoPage(page, 3, 1, RGB(255, 255, 255), stamp, 2.3));
  EXPECT_NE(page, old);
  EXPECT_EQ(platform::live_bitmap_count(), live);  // the old page was deleted
  EXPECT_EQ(BitmapDepth(page), 24);
  SIZE dimension;
  ASSERT_TRUE(GetBitmapDimensionEx(page, &dimension));
  EXPECT_EQ(dimension.cx, 2040);
  EXPECT_EQ(dimension.cy, 1960 | kRowsDoubled);
  QImage out = ImageFromBitmap(page);
  // The same 32 as a 24-bit page gives at weight 222, so the copy is blended like any other 24-bit
  // page.
  EXPECT_EQ(out.pixel(3, 1), qRgb(32, 32, 32));
  EXPECT_EQ(out.pixel(3, 0), qRgb(255, 255, 255));
  DeleteObject(page);
  DeleteObject(stamp);
}

TEST(Ink, OneBitStampOnOneBitPageAtByteGranularity) {
  // Page 24 x 3, white with a black column pattern in byte 1.
  auto makePage = [] {
    HBITMAP page = platform::create_bitmap(24, 3, 1);
    for (int y = 0; y < 3; ++y) {
      uint8_t* row = PlaneOf(page).row(y);
      // Byte 1 is 0xF0, so columns 12 to 15 start black while the rest are white.
      row[0] = 0xFF, row[1] = 0xF0, row[2] = 0xFF;
    }
    return page;
  };
  auto bytesOf = [](HBITMAP page, int y) {
    const uint8_t* row = PlaneOf(page).row(y);
    return std::vector<int>{row[0], row[1], row[2]};
  };
  // White stamp bytes leave the page unchanged.
  HBITMAP page = makePage();
  HBITMAP stamp = platform::create_bitmap(16, 2, 1);
  for (int y = 0; y < 2; ++y) std::memset(PlaneOf(stamp).row(y), 0xFF, 2);
  // Depth 1 is kept here: with a 1-bit stamp on a 1-bit page, no 24-bit copy is made.
  ASSERT_TRUE(BlendStampIntoPage(page, 8, 0, RGB(255, 255, 255), stamp, 2.3));
  EXPECT_EQ(BitmapDepth(page), 1);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(bytesOf(page, y), (std::vector<int>{0xFF, 0xF0, 0xFF}));
  // Ink is and-ed in, starting at byte x div 8 (x = 11 lands on byte 1).
  PlaneOf(stamp).row(0)[0] = 0x0F;
  PlaneOf(stamp).row(1)[1] = 0x7E;
  // x = 11 is not a multiple of 8, yet the stamp's bytes are and-ed unshifted from byte 1: row 0
  // turns page byte 1 into 0xF0 & 0x0F = 0x00, and row 1 turns page byte 2 into 0x7E.
  ASSERT_TRUE(BlendStampIntoPage(page, 11, 1, RGB(255, 255, 255), stamp, 2.3));
  EXPECT_EQ(bytesOf(page, 0), (std::vector<int>{0xFF, 0xF0, 0xFF}));
  EXPECT_EQ(bytesOf(page, 1), (std::vector<int>{0xFF, 0x00, 0xFF}));
  EXPECT_EQ(bytesOf(page, 2), (std::vector<int>{0xFF, 0xF0, 0x7E}));
  DeleteObject(stamp);

  // A stamp 12 pixels wide burns its last four columns too; its padding
  // bits do not; bytes beyond the page are skipped.
  stamp = platform::create_bitmap(12, 1, 1);
  // Byte 1 holds columns 8 to 11 in its high nibble and padding in its low nibble.
  PlaneOf(stamp).row(0)[0] = 0xFF, PlaneOf(stamp).row(0)[1] = 0x00;
  ASSERT_TRUE(BlendStampIntoPage(page, 8, 0, RGB(255, 255, 255), stamp, 2.3));
  // The high nibble blackens page columns 16 to 19, while the padding nibble leaves the low bits,
  // so byte 2 becomes 0x0F.
  EXPECT_EQ(bytesOf(page, 0), (std::vector<int>{0xFF, 0xF0, 0x0F}));
  ASSERT_TRUE(BlendStampIntoPage(page, -8, 0, RGB(255, 255, 255), stamp, 2.3));
  // At x = −8 stamp byte 0 falls before the page and is skipped, and stamp byte 1 lands on page
  // byte 0.
  EXPECT_EQ(bytesOf(page, 0), (std::vector<int>{0x0F, 0xF0, 0x0F}));
  // Row 5 lies below the 3-row page, so nothing is written.
  ASSERT_TRUE(BlendStampIntoPage(page, 20, 5, RGB(255, 255, 255), stamp, 2.3));
  ASSERT_TRUE(BlendStampIntoPage(page, INT_MIN, INT_MAX, RGB(255, 255, 255), stamp, 2.3));
  ASSERT_TRUE(BlendStampIntoPage(page, INT_MAX, INT_MIN + 1, RGB(255, 255, 255), stamp, 2.3));
  EXPECT_EQ(bytesOf(page, 0), (std::vector<int>{0x0F, 0xF0, 0x0F}));
  DeleteObject(stamp);
  DeleteObject(page);

  // A page whose palette stores black as 1 gets its ink as set bits.
  RGBQUAD inverted[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  // Palette entry 0 is white and entry 1 is black, the reverse of the pages above.
  page = platform::create_bitmap(8, 1, 1, inverted, 2);
  QImage mono(8, 1, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mono.fill(1);
  mono.setPixel(0, 0, 0);
  // The stamp's colour table maps index 0 to black, so only its pixel 0 carries ink, and on this
  // page that ink must become a set bit.
  ASSERT_TRUE(BlendStampIntoPage(page, 0, 0, RGB(255, 255, 255), mono, 2.3));
  // 0x80 is the most significant bit, pixel 0, and no other bit is set.
  EXPECT_EQ(PlaneOf(page).row(0)[0], 0x80);
  DeleteObject(page);
}

TEST(BitmapAdapter, ImagesShareTheBitmapsPixels) {
  for (int depth : {1, 8, 24, 32}) {
    HBITMAP bitmap = platform::create_bitmap(10, 4, depth);
    platform::BitmapView view;
    ASSERT_TRUE(platform::bitmap_view(bitmap, view));
    // The equal pointers prove that the image wraps the bitmap's own pixel memory at every depth,
    // so writes through either show in the other.
    QImage stored = StoredRowsImage(bitmap);
    EXPECT_EQ(stored.constBits(), view.bits) << depth;  // no copy
    EXPECT_EQ(stored.size(), QSize(10, 4));
    DeleteObject(bitmap);
  }
  // The picture paints the right way up, the top row at the top.
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(Qt::white);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  for (int depth : {1, 8, 24, 32}) {
    HBITMAP bitmap = BitmapFromImage(picture, depth);
    ASSERT_TRUE(bitmap) << depth;
    QImage canvas(3, 2, QImage::Format_RGB32);
    // Green marks any pixel the drawing misses, since neither white nor red can be green.
    canvas.fill(Qt::green);
    {
      QPainter painter(&canvas);
      DrawBitmap(painter, QRectF(0, 0, 3, 2), bitmap, QRectF(0, 0, 3, 2));
    }
    // Only "not white" is checked at (0, 0), so whatever shade of red a 1- or 8-bit copy keeps
    // still passes.
    EXPECT_NE(canvas.pixel(0, 0), qRgb(255, 255, 255)) << depth;
    // A white bottom-left and a white top-right show that the rows are not flipped and the columns
    // not mirrored.
    EXPECT_EQ(canvas.pixel(0, 1), qRgb(255, 255, 255)) << depth;
    EXPECT_EQ(canvas.pixel(2, 0), qRgb(255, 255, 255)) << depth;
    DeleteObject(bitmap);
  }
}

}  // namespace
