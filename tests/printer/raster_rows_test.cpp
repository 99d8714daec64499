// Raster rows of the stream: a page given in grey and the same page given
// already in black and white must become the same rows.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "printer/raster_rows.h"

namespace {

std::string rows_of(const printer::Page& page, const printer::JobOptions& opt, const printer::PageGeometry& g) {
  std::string stream;
  EXPECT_TRUE(printer::write_page_rows(page, opt, g, [&](const std::string& b) {
    stream += b;
    return true;
  }));
  return stream;
}

TEST(RasterRows, GreyPagesBecomeTheRowsOfTheirBlackAndWhitePicture) {
  struct Case {
    int resolution;
    double widthPt, heightPt;
  } cases[] = {
      {196, 595, 842},  // A4 centred on the fax line: the picture starts at an odd column
      {196, 612, 792},  // US Letter cut at both sides
      {200, 300, 200},  // landscape, square dots
      {98, 100, 60},
  };
  std::mt19937 random(7);
  for (const auto& c : cases) {
    printer::JobOptions opt;
    opt.resolution = c.resolution;
    printer::PageGeometry g;
    ASSERT_TRUE(printer::page_geometry(opt, c.widthPt, c.heightPt, g));
    const printer::RasterSize size = printer::raster_size(opt, c.widthPt, c.heightPt);
    printer::Page grey, bilevel;
    grey.widthPt = bilevel.widthPt = c.widthPt;
    grey.heightPt = bilevel.heightPt = c.heightPt;
    grey.raster.format = printer::RasterFormat::Grey;
    grey.raster.width = bilevel.raster.width = size.width;
    grey.raster.height = bilevel.raster.height = size.height;
    grey.raster.stride = size.width + 3;
    bilevel.raster.stride = (size.width + 7) / 8;
    grey.raster.bytes.assign(size_t(grey.raster.stride) * size_t(size.height), 255);
    bilevel.raster.bytes.assign(size_t(bilevel.raster.stride) * size_t(size.height), 0);
    // White stretches of every length with dark, light and threshold pixels.
    for (int y = 0; y < size.height; ++y) {
      int x = int(random() % 40);
      while (x < size.width) {
        const uint8_t values[] = {0, 127, 128, 200, 30};
        const uint8_t v = values[random() % 5];
        grey.raster.bytes[size_t(y) * size_t(grey.raster.stride) + size_t(x)] = v;
        if (v < 128) bilevel.raster.bytes[size_t(y) * size_t(bilevel.raster.stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        x += 1 + int(random() % 23);
      }
    }
    const std::string want = rows_of(bilevel, opt, g);
    EXPECT_GT(want.size(), size_t(size.height)) << c.widthPt;
    EXPECT_EQ(rows_of(grey, opt, g), want) << c.resolution << " " << c.widthPt << " x " << c.heightPt;
  }
}

}  // namespace
