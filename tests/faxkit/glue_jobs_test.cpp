// The fax program's assembler jobs: four pages on one sheet, pictures placed
// above, over and below pages, cover-page data, and the ANSI forms' masks.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "faxkit/include/faxkit32.h"
#include "pdf_fixtures.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "support/pixels.h"
#include "support/testing.h"

namespace {

using pdf_test::Picture;
using testing_support::Faxkit;
using testing_support::pixel_value;
using testing_support::ScratchDir;
using testing_support::set_pixel_value;
using GlueFn = GlueFaxsExExW_fn*;
using GlueExFn = GlueFaxsEx_fn*;
using GlueFaxsFn = GlueFaxs_fn*;

constexpr int kWhite = 0xFFFFFF;

// A page of w x h pixels at dpi, painted by paint(x, y) -> 0xRRGGBB (1-bit
// pages: black for 0, white otherwise).
HBITMAP page(int w, int h, int bits, int dpi, const std::function<int(int, int)>& paint) {
  HBITMAP b = platform::create_bitmap(w, h, bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int c = paint(x, y);
      set_pixel_value(b, x, y, bits == 1 ? (c ? 1 : 0) : c);
    }
  SetBitmapDimensionEx(b, dpi * 10, dpi * 10, nullptr);
  return b;
}

// A picture file written by libtiff: 24-bit RGB, or bilevel (black where the
// colour is 0).
void picture_file(const std::string& path, int w, int h, int bits, float dpi,
                  const std::function<int(int, int)>& paint) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits == 1 ? 1 : 8));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bits == 1 ? 1 : 3));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB));
  TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(t, TIFFTAG_XRESOLUTION, dpi);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, dpi);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < w; ++x) {
      int c = paint(x, y);
      if (bits == 1) {
        if (c == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      } else {
        row[size_t(3 * x)] = uint8_t(c >> 16), row[size_t(3 * x + 1)] = uint8_t(c >> 8), row[size_t(3 * x + 2)] = uint8_t(c);
      }
    }
    ASSERT_EQ(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 1);
  }
  TIFFWriteDirectory(t);
  TIFFClose(t);
}

int rgb_at(const Picture& p, int x, int y) { return p.at(x, y, 0) << 16 | p.at(x, y, 1) << 8 | p.at(x, y, 2); }

class GlueJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fk.loaded());
    glue = fk.get<GlueFn>("GlueFaxsExExW");
    ASSERT_NE(glue, nullptr);
  }
  uint32_t run(const std::string& out, std::vector<HBITMAP> pages, uint32_t flags,
               const std::string pictures[3] = nullptr, int offset = 0, const void* cover = nullptr) {
    pages.push_back(nullptr);
    std::u16string p[3];
    for (int i = 0; pictures && i < 3; ++i) p[i] = platform::utf8_to_u16(pictures[i]);
    return glue(platform::utf8_to_u16(out).c_str(), reinterpret_cast<const void* const*>(pages.data()), nullptr,
                p[0].c_str(), p[1].c_str(), p[2].c_str(), offset, flags | 0x4, cover);
  }
  Faxkit fk;
  GlueFn glue = nullptr;
  ScratchDir dir;
};

TEST_F(GlueJobs, FourPagesReducedOntoOneSheetInReadingOrderWithFrames) {
  // Five pages 400 x 600 with a 100-pixel square each in its own place; the
  // third page is colour with a red square.
  std::vector<HBITMAP> pages;
  for (int i = 0; i < 5; ++i) {
    int sx = 40 + 50 * i, sy = 100 + 80 * i;
    bool colour = i == 2;
    pages.push_back(page(400, 600, colour ? 24 : 1, 200, [=](int x, int y) {
      bool in = x >= sx && x < sx + 100 && y >= sy && y < sy + 100;
      return in ? (colour ? 0xFF0000 : 0) : kWhite;
    }));
  }
  std::string out = dir.file("sheets.tif");
  ASSERT_EQ(run(out, pages, 0x2 | 0x8000), 2u << 16);

  // Quarters of 200 x 300 with a gutter of 4 x 6: each page reduced by 0.48
  // to 192 x 288 at (4, 6) in its quarter.
  Picture sheet;
  ASSERT_TRUE(pdf_test::decode_tiff(out, 0, 3, sheet));
  ASSERT_EQ(sheet.width, 400);
  ASSERT_EQ(sheet.height, 600);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    int qx = (k % 2) * 200 + 4, qy = (k / 2) * 300 + 6;
    // The square's box within the reduced page.
    int minX = 9999, minY = 9999, maxX = -1, maxY = -1;
    for (int y = qy; y < qy + 288; ++y)
      for (int x = qx; x < qx + 192; ++x)
        if (rgb_at(sheet, x, y) != kWhite) {
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    double ex = qx + (40 + 50 * k) * 0.48, ey = qy + (100 + 80 * k) * 0.48;
    EXPECT_NEAR(minX, ex, 1.5);
    EXPECT_NEAR(minY, ey, 1.5);
    EXPECT_NEAR(maxX - minX + 1, 48, 2);
    EXPECT_NEAR(maxY - minY + 1, 48, 2);
    int inside = rgb_at(sheet, int(ex) + 24, int(ey) + 24);
    EXPECT_EQ(inside, k == 2 ? 0xFF0000 : 0);
    // The frame just outside the reduced page, white beyond it.
    for (auto [x, y] : {std::pair{qx - 1, qy + 144}, {qx + 192, qy + 144}, {qx + 96, qy - 1}, {qx + 96, qy + 288}})
      EXPECT_EQ(rgb_at(sheet, x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{qx - 2, qy + 144}, {qx + 193, qy + 144}, {qx + 96, qy - 2}, {qx + 96, qy + 289}})
      EXPECT_EQ(rgb_at(sheet, x, y), kWhite) << x << "," << y;
  }
  // The last sheet holds page 5 alone, bilevel again; the other quarters are blank.
  TIFF* t = TIFFOpen(out.c_str(), "r");
  ASSERT_TRUE(t && TIFFSetDirectory(t, 1));
  uint16_t compression = 0;
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  TIFFClose(t);
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
  Picture last;
  ASSERT_TRUE(pdf_test::decode_tiff(out, 1, 1, last));
  size_t blackTopLeft = 0, blackElsewhere = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 400; ++x) (x < 200 && y < 300 ? blackTopLeft : blackElsewhere) += last.at(x, y) < 128;
  EXPECT_GT(blackTopLeft, 48u * 48 + 4 * 190);
  EXPECT_EQ(blackElsewhere, 0u);
  for (HBITMAP b : pages) DeleteObject(b);
}

TEST_F(GlueJobs, PicturesPlacedAboveOverAndBelowWithWhiteTransparent) {
  // Page: thin vertical lines every 10 pixels.
  auto lines = [](int x, int) { return x % 10 == 0 ? 0 : kWhite; };
  HBITMAP p = page(400, 600, 1, 200, lines);
  std::string pics[3] = {dir.file("above.tif"), dir.file("over.tif"), dir.file("below.tif")};
  // Above: 200 x 20 at 200 dpi, black blocks of 10 columns, every other white.
  picture_file(pics[0], 200, 20, 1, 200, [](int x, int) { return (x / 10) % 2 ? kWhite : 0; });
  // Over: 100 x 50 at 100 dpi (200 x 100 on the page): dark red left half.
  picture_file(pics[1], 100, 50, 24, 100, [](int x, int) { return x < 50 ? 0x900000 : kWhite; });
  // Below: 400 x 30 at 200 dpi, black except a white middle.
  picture_file(pics[2], 400, 30, 1, 200, [](int x, int) { return x >= 100 && x < 300 ? kWhite : 0; });

  std::string out = dir.file("pictures.tif");
  ASSERT_EQ(run(out, {p}, 0x10 | 0x20 | 0x40 | 0x7000, pics, 250), 1u << 16);
  Picture got;
  ASSERT_TRUE(pdf_test::decode_tiff(out, 0, 1, got));
  ASSERT_EQ(got.height, 600);
  auto want = [&](int x, int y) {
    bool pageBlack = x % 10 == 0;
    if (y < 20 && x >= 100 && x < 300) return ((x - 100) / 10) % 2 == 0 || pageBlack;
    if (y >= 250 && y < 350 && x >= 100 && x < 300) return x < 200 || pageBlack;
    if (y >= 570) return x < 100 || x >= 300 || pageBlack;
    return pageBlack;
  };
  size_t wrong = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 400; ++x) wrong += (got.at(x, y) < 128) != want(x, y);
  EXPECT_EQ(wrong, 0u);
  // The caller's page is left as it was.
  EXPECT_EQ(pixel_value(p, 105, 5), 1);

  // Colour pages keep the picture's colour; 0x100 stretches a picture to the
  // page's width, 0x80 puts the pictures on the first page only.
  constexpr int kPaper = 0xC0E0FF;  // light blue: white picture pixels must leave it
  HBITMAP c1 = page(400, 300, 24, 200, [](int, int) { return kPaper; });
  HBITMAP c2 = page(400, 300, 24, 200, [](int, int) { return kPaper; });
  std::string two = dir.file("first-only.tif");
  ASSERT_EQ(run(two, {c1, c2}, 0x20 | 0x80 | 0x100, pics, 10), 2u << 16);
  Picture first, second;
  ASSERT_TRUE(pdf_test::decode_tiff(two, 0, 3, first));
  ASSERT_TRUE(pdf_test::decode_tiff(two, 1, 3, second));
  // Stretched: 400 x 200 from row 10, the dark red left half up to x = 200.
  EXPECT_EQ(rgb_at(first, 0, 10), 0x900000);
  EXPECT_EQ(rgb_at(first, 199, 209), 0x900000);
  EXPECT_EQ(rgb_at(first, 200, 100), kPaper);
  EXPECT_EQ(rgb_at(first, 0, 9), kPaper);
  EXPECT_EQ(rgb_at(first, 0, 210), kPaper);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(rgb_at(second, x, y), kPaper) << x << "," << y;

  // A picture that cannot be read fails the call and leaves no output.
  std::string missing[3] = {dir.file("none.tif"), "", ""};
  EXPECT_EQ(run(dir.file("failed.tif"), {p}, 0x10, missing), 0xFFFFFFFFu);
  EXPECT_FALSE(std::filesystem::exists(dir.file("failed.tif")));
  for (HBITMAP b : {p, c1, c2}) DeleteObject(b);
}

// The cover-page data argument: a 32-bit byte count and the bytes.
std::vector<uint8_t> cover_block(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> b(4 + bytes.size());
  uint32_t n = uint32_t(bytes.size());
  std::memcpy(b.data(), &n, 4);
  std::copy(bytes.begin(), bytes.end(), b.begin() + 4);
  return b;
}

std::vector<uint8_t> cover_of(const std::string& path, int dir) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  std::vector<uint8_t> out;
  if (t && TIFFSetDirectory(t, tdir_t(dir))) {
    uint32_t count = 0;
    uint8_t* data = nullptr;
    if (TIFFGetField(t, 36000, &count, &data) && data) out.assign(data, data + count);
  }
  if (t) TIFFClose(t);
  return out;
}

TEST_F(GlueJobs, CoverPageDataStoredWithTheFirstPageOfACallAndReadBackUnchanged) {
  std::vector<uint8_t> a{0, 1, 2, 0xFF, 0xFE, 'T', 'o', 0, 0x80};
  std::vector<uint8_t> b(5000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7);
  HBITMAP p = page(1728, 100, 1, 200, [](int x, int) { return x % 3 ? kWhite : 0; });
  std::string out = dir.file("cover.tif");
  auto ca = cover_block(a), cb = cover_block(b);
  ASSERT_EQ(run(out, {p, p}, 0x200, nullptr, 0, ca.data()), 2u << 16);
  ASSERT_EQ(run(out, {p}, 0x200, nullptr, 0, cb.data()), 3u << 16);
  ASSERT_EQ(run(out, {p}, 0, nullptr, 0, ca.data()), 4u << 16);  // without the flag: not stored
  EXPECT_EQ(cover_of(out, 0), a);
  EXPECT_EQ(cover_of(out, 1), std::vector<uint8_t>{});
  EXPECT_EQ(cover_of(out, 2), b);
  EXPECT_EQ(cover_of(out, 3), std::vector<uint8_t>{});

  // A block claiming more than 1 MiB is refused before anything is written.
  std::vector<uint8_t> huge = cover_block({1, 2, 3});
  uint32_t claimed = 0x200000;
  std::memcpy(huge.data(), &claimed, 4);
  EXPECT_EQ(run(dir.file("huge.tif"), {p}, 0x200, nullptr, 0, huge.data()), 0xFFF7FFFFu);
  EXPECT_FALSE(std::filesystem::exists(dir.file("huge.tif")));

  // ANSI forms: GlueFaxsEx's preset jobs 1-5 are not supported (and touch no
  // file); other values assemble with the cover data cleared, as GlueFaxs
  // does with 0x2C0.
  auto glueEx = fk.get<GlueExFn>("GlueFaxsEx");
  auto glueFaxs = fk.get<GlueFaxsFn>("GlueFaxs");
  ASSERT_TRUE(glueEx && glueFaxs);
  const void* inputs[] = {p, nullptr};
  for (int job = 1; job <= 5; ++job) {
    std::string name = dir.file("job" + std::to_string(job) + ".tif");
    EXPECT_EQ(glueEx(job, name.c_str(), inputs, nullptr, 0x4), 0xFFF7FFFFu) << job;
    EXPECT_FALSE(std::filesystem::exists(name));
  }
  std::string plain = dir.file("plain.tif");
  EXPECT_EQ(glueEx(0, plain.c_str(), inputs, nullptr, 0x4 | 0x200), 1u << 16);
  EXPECT_EQ(glueFaxs(dir.file("four.tif").c_str(), inputs, 0x4 | 0x2), 1u << 16);
  DeleteObject(p);
}

}  // namespace
