// The strict Group 3/Group 4 decoder and the Group 4 coder, against
// libtiff's codec: clean data of every coding decodes to libtiff's rows,
// damaged or incomplete data is refused, and our Group 4 rows decode back.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "coder/ccitt.h"
#include "pdf_fixtures.h"
#include "support/testing.h"

namespace {

using faxkit::coder::ccitt_decode;
using faxkit::coder::CcittLayout;
using faxkit::coder::G4Coder;
using pdf_test::PageSpec;
using testing_support::ScratchDir;

// Rows of a page with text-like strokes, blank bands, a black band wider
// than 2560 pixels and a row that starts black: every kind of code occurs.
std::vector<std::vector<uint8_t>> sample_rows(uint32_t width, uint32_t height) {
  // Each row packs 1 bits as black, most significant first, padded to whole bytes.
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
  uint32_t seed = 7;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // A linear congruential sequence drops about one in nine pattern pixels, giving irregular
      // runs.
      seed = seed * 1103515245u + 12345u;
      // Row 30 is black across the full width, past 2560 at width 2600; row 31 starts with 5 black
      // pixels; rows 51 and 52 are black from x = 4.
      bool black = (y % 40 < 25 && pdf_test::pattern_black(x, y) && (seed >> 16) % 9 != 0) ||
                   (y == 30) || (y == 31 && x < 5) || (y > 50 && y < 53 && x > 3);
      if (black) rows[y][x / 8] = uint8_t(rows[y][x / 8] | (0x80 >> (x % 8)));
    }
  return rows;
}

// Writes the rows as one strip with libtiff's coder; the strip, most
// significant bit first.
std::string libtiff_strip(const std::string& path, const std::vector<std::vector<uint8_t>>& rows, uint32_t width,
                          uint16_t compression, uint32_t t4) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  // An empty string signals that the file could not be opened.
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rows.size()));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rows.size()));
  // Group 3 options choose between 1-D and 2-D coding and whether fill bits align each EOL to a
  // byte.
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, t4);
  for (size_t y = 0; y < rows.size(); ++y) TIFFWriteScanline(t, const_cast<uint8_t*>(rows[y].data()), uint32_t(y), 0);
  TIFFClose(t);
  return pdf_test::raw_strip(path, 0);
}

// Collects each decoded row as (columns + 7) / 8 bytes; clean receives the decoder's verdict on
// the whole stream.
std::vector<std::vector<uint8_t>> decoded(const std::string& data, const CcittLayout& layout, bool* clean) {
  std::vector<std::vector<uint8_t>> rows;
  *clean = ccitt_decode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), layout,
                        [&](const uint8_t* row) { rows.emplace_back(row, row + (layout.columns + 7) / 8); });
  return rows;
}

// k is passed as the layout's first field: 0 for the 1-D codings, 1 for 2-D Group 3 and -1 for
// Group 4.
struct Coding {
  const char* name;
  uint16_t compression;
  uint32_t t4;
  int k;
};
const Coding kCodings[] = {
    {"Group 3 1-D", COMPRESSION_CCITTFAX3, 0, 0},
    {"Group 3 1-D, fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 0},
    {"Group 3 2-D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1},
    {"Group 3 2-D, fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, 1},
    {"Group 4", COMPRESSION_CCITTFAX4, 0, -1},
};

TEST(CcittDecoder, CleanDataOfEveryCodingGivesLibtiffsRows) {
  ScratchDir dir;
  // 2600 forces runs longer than 2560 and 13 a row that is not a whole number of bytes.
  for (uint32_t width : {1728u, 2600u, 13u}) {
    auto rows = sample_rows(width, 90);
    for (const Coding& c : kCodings) {
      SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width));
      std::string strip = libtiff_strip(dir.file("a.tif"), rows, width, c.compression, c.t4);
      ASSERT_FALSE(strip.empty());
      bool clean = false;
      auto got = decoded(strip, {c.k, width, 90}, &clean);
      EXPECT_TRUE(clean);
      EXPECT_EQ(got, rows);
    }
  }
}

// The rows libtiff decodes from a strip (damaged ones as libtiff mends them).
std::vector<std::vector<uint8_t>> libtiff_rows(const std::string& path, const std::string& strip, uint32_t width,
                                               uint32_t height, uint16_t compression, uint32_t t4) {
  // Handlers are cleared because damaged strips make libtiff warn and report errors.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, t4);
  // The strip is written raw, without recoding, so libtiff reads back exactly the bytes given.
  TIFFWriteRawStrip(t, 0, const_cast<char*>(strip.data()), tmsize_t(strip.size()));
  TIFFClose(t);
  t = TIFFOpen(path.c_str(), "r");
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
  for (uint32_t y = 0; y < height; ++y) {
    // Zeroing first means a row libtiff fails to fill compares as all white, since 0 is white
    // under MINISWHITE.
    std::fill(line.begin(), line.end(), 0);
    TIFFReadScanline(t, line.data(), y, 0);
    rows.push_back(line);
  }
  TIFFClose(t);
  return rows;
}

// Damage is refused; where a damaged stream still happens to be a valid
// one, it decodes to exactly what libtiff makes of it.
TEST(CcittDecoder, DamagedOrIncompleteDataIsRefused) {
  ScratchDir dir;
  const uint32_t width = 1728;
  auto rows = sample_rows(width, 90);
  for (const Coding& c : kCodings) {
    SCOPED_TRACE(c.name);
    const std::string strip = libtiff_strip(dir.file("a.tif"), rows, width, c.compression, c.t4);
    // Returns true when our decoder refuses; when it accepts, its rows must equal what libtiff
    // makes of the same bytes.
    auto refused = [&](const std::string& data, uint32_t rowCount) {
      bool clean = true;
      auto got = decoded(data, {c.k, width, rowCount}, &clean);
      if (clean) {
        EXPECT_EQ(got, libtiff_rows(dir.file("b.tif"), data, width, rowCount, c.compression, c.t4));
      }
      return !clean;
    };
    EXPECT_FALSE(refused(strip, 90));
    EXPECT_TRUE(refused(strip, 91)) << "a row fewer than declared";
    EXPECT_TRUE(refused(strip, 89)) << "a row more than declared";
    int refusedFlips = 0;
    // A flipped bit can still form a valid stream, so only two of the four flips are required to
    // be refused.
    for (size_t at : {strip.size() / 5, strip.size() / 3, strip.size() / 2, strip.size() * 3 / 4}) {
      std::string flipped = strip;
      flipped[at] = char(flipped[at] ^ 0x10);
      refusedFlips += refused(flipped, 90);
    }
    EXPECT_GE(refusedFlips, 2) << "flipped bits";
    std::string cut = strip;
    // Two zero bytes in the middle cut a line short.
    cut[strip.size() / 2] = cut[strip.size() / 2 + 1] = 0;
    EXPECT_TRUE(refused(cut, 90)) << "a line cut short";
    EXPECT_TRUE(refused(strip.substr(0, strip.size() / 2), 90)) << "data ending early";
    // One extra byte after the last row is refused.
    EXPECT_TRUE(refused(strip + "\x5A", 90)) << "bits after the last row";
  }
  bool clean = true;
  // Empty data cannot hold even one row.
  decoded("", {-1, width, 1}, &clean);
  EXPECT_FALSE(clean);
  // Data said to have fill bits must have every EOL end on a byte boundary.
  for (uint32_t t4 : {0u, uint32_t(GROUP3OPT_FILLBITS)}) {
    std::string strip = libtiff_strip(dir.file("a.tif"), rows, width, COMPRESSION_CCITTFAX3, t4);
    // The layout's fourth field requires byte-aligned EOLs, so only the strip written with fill
    // bits passes.
    decoded(strip, {0, width, 90, true}, &clean);
    EXPECT_EQ(clean, t4 != 0);
  }
}

TEST(CcittDecoder, GroupFourCoderRoundTripsThroughOurDecoderAndLibtiff) {
  ScratchDir dir;
  // Width 1 adds the narrowest row the coder can get.
  for (uint32_t width : {1728u, 2600u, 13u, 1u}) {
    SCOPED_TRACE(width);
    auto rows = sample_rows(width, 90);
    G4Coder coder(width);
    // The coder takes rows in order; finish returns the whole Group 4 stream.
    for (const auto& r : rows) coder.add_row(r.data());
    std::vector<uint8_t> coded = coder.finish();
    bool clean = false;
    auto got = decoded(std::string(coded.begin(), coded.end()), {-1, width, 90}, &clean);
    EXPECT_TRUE(clean);
    EXPECT_EQ(got, rows);

    // libtiff reads the same rows from our data.
    std::string path = dir.file("ours.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 90u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 90u);
    ASSERT_EQ(TIFFWriteRawStrip(t, 0, coded.data(), tmsize_t(coded.size())), tmsize_t(coded.size()));
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(t);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
    int differing = 0;
    for (uint32_t y = 0; y < 90; ++y) {
      ASSERT_EQ(TIFFReadScanline(t, line.data(), y, 0), 1);
      // Counts rows where libtiff's scanline differs from the source row.
      differing += line != rows[y];
    }
    TIFFClose(t);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
