// The line coder cod1 and the Modified Huffman decoder, checked against each
// other and against libtiff's Group 3 codec in both directions.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <vector>

#include "coder/cod1.h"
#include "coder/mh_decoder.h"
#include "reading_fixtures.h"
#include "support/testing.h"

namespace {

using faxkit::coder::code_line;
using faxkit::coder::MemorySource;
using faxkit::coder::MhDecoder;
using reading_fixtures::Page;

std::vector<uint8_t> code(const std::vector<uint8_t>& row, int minimum = 0) {
  std::vector<uint8_t> out(faxkit::coder::kCod1MaxOutputBytes);
  uint8_t* end = code_line(row.data(), static_cast<int>(row.size()), out.data(), minimum);
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

// Every row our decoder finds, as a page of 1728 pixels; bad rows counted.
Page decode_all(const std::vector<uint8_t>& data, bool msbFirst, int* badRows = nullptr) {
  MemorySource src(data.data(), data.size());
  MhDecoder d(src, msbFirst);
  Page p(1728, 0);
  int bad = 0;
  for (;;) {
    MhDecoder::Result r = d.next_row();
    if (r == MhDecoder::kEndOfPage) break;
    if (r == MhDecoder::kBadRow) ++bad;
    uint8_t row[216];
    d.render(row, false);
    p.black.resize(p.black.size() + 1728);
    for (int x = 0; x < 1728; ++x) p.at(x, p.height) = (row[x >> 3] >> (7 - (x & 7))) & 1;
    ++p.height;
  }
  if (badRows) *badRows = bad;
  return p;
}

// Reads a strip's bytes exactly as stored in the file.
std::vector<uint8_t> stored_strip(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  uint64_t off = TIFFGetStrileOffset(t, 0), size = TIFFGetStrileByteCount(t, 0);
  TIFFClose(t);
  std::vector<uint8_t> data(size);
  std::ifstream f(path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(off));
  f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
  return data;
}

TEST(Cod1, CodesTheLinesOfTheReferenceExamples) {
  // All white, minimum 0: white make-up 1728, white terminating 0, EOL whose
  // final 1 is moved to bit 7 of the last byte.
  EXPECT_EQ(code(std::vector<uint8_t>(216, 0)), (std::vector<uint8_t>{0xB2, 0x59, 0x01, 0x80}));
  // A line starting black begins with the 8-bit white code for 0 (00110101).
  std::vector<uint8_t> blackFirst(216, 0);
  blackFirst[0] = 0x80;
  EXPECT_EQ(code(blackFirst)[0], 0xAC);
  // A short input is the same line completed with white bytes.
  std::vector<uint8_t> shortRow(100);
  for (int i = 0; i < 100; ++i) shortRow[i] = static_cast<uint8_t>(i * 37);
  std::vector<uint8_t> fullRow = shortRow;
  fullRow.resize(216, 0);
  EXPECT_EQ(code(shortRow), code(fullRow));
  // Inputs beyond 216 bytes are cut there.
  std::vector<uint8_t> longRow = fullRow;
  longRow.resize(300, 0xFF);
  EXPECT_EQ(code(longRow), code(fullRow));
}

TEST(Cod1, PadsToTheMinimumAndAlwaysEndsOnAByteBoundary) {
  // 400 bits of line and zero fill, eleven EOL zeros, 4 fill zeros, the 1:
  // 416 bits.
  std::vector<uint8_t> shortLine{0x0F};
  EXPECT_EQ(code(shortLine, 400).size(), 52u);
  EXPECT_EQ(code(shortLine, 5000).size(), 52u);  // the minimum is capped at 400
  // With no input only the fill and EOL are written (a page's leading EOL).
  uint8_t out[64];
  EXPECT_EQ(code_line(nullptr, 0, out, 0) - out, 2);
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 0x80);
  Page p = reading_fixtures::pattern(1728, 40, 7);
  for (int y = 0; y < p.height; ++y) {
    auto bytes = code(p.packed_row(y), y * 13);
    ASSERT_EQ(bytes.back() & 0x80, 0x80) << "row " << y;  // EOL's 1 in bit 7
    // Decoding the padded line gives the row back.
    Page back = decode_all(bytes, false);
    ASSERT_EQ(back.height, 1);
    ASSERT_TRUE(std::equal(back.black.begin(), back.black.end(), p.black.begin() + y * 1728));
  }
}

// Lines coded by cod1 decode identically with libtiff's Group 3 decoder.
TEST(Cod1, AgreesWithLibtiffsGroup3Decoder) {
  testing_support::ScratchDir dir;
  Page page = reading_fixtures::pattern(1728, 120, 11);
  std::vector<uint8_t> data = reading_fixtures::cod1_page(page);
  std::string path = dir.file("cod1.tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1728);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, page.height);
  ASSERT_GT(TIFFWriteRawStrip(t, 0, data.data(), static_cast<tmsize_t>(data.size())), 0);
  TIFFClose(t);

  t = TIFFOpen(path.c_str(), "r");
  ASSERT_TRUE(t);
  std::vector<uint8_t> row(216);
  for (int y = 0; y < page.height; ++y) {
    ASSERT_EQ(TIFFReadScanline(t, row.data(), static_cast<uint32_t>(y), 0), 1) << "row " << y;
    ASSERT_EQ(row, page.packed_row(y)) << "row " << y;
  }
  TIFFClose(t);
}

// libtiff-coded Group 3 one-dimensional data decodes with our decoder, in
// both bit orders, with and without EOL fill bits.
TEST(MhDecoder, ReadsLibtiffCodedGroup3Data) {
  testing_support::ScratchDir dir;
  Page page = reading_fixtures::pattern(1728, 90, 23);
  struct Case {
    uint16_t fillorder;
    uint32_t t4options;
  } cases[] = {{FILLORDER_MSB2LSB, 0}, {FILLORDER_LSB2MSB, 0}, {FILLORDER_MSB2LSB, GROUP3OPT_FILLBITS}};
  for (const Case& c : cases) {
    reading_fixtures::TiffOptions o;
    o.fillorder = c.fillorder;
    o.t4options = c.t4options;
    std::string path = dir.file("g3.tif");
    ASSERT_TRUE(reading_fixtures::write_tiff(path, {page}, o));
    int bad = -1;
    Page back = decode_all(stored_strip(path), c.fillorder == FILLORDER_MSB2LSB, &bad);
    EXPECT_EQ(bad, 0);
    ASSERT_EQ(back.height, page.height) << "fill order " << c.fillorder << " options " << c.t4options;
    EXPECT_EQ(back.black, page.black) << "fill order " << c.fillorder << " options " << c.t4options;
  }
}

TEST(MhDecoder, DamagedDataGivesBadRowsAndResynchronisesAtTheNextEol) {
  Page page = reading_fixtures::pattern(1728, 30, 5);
  std::vector<uint8_t> lines[30];
  std::vector<uint8_t> data;
  for (int y = 0; y < 30; ++y) {
    lines[y] = code(page.packed_row(y));
    if (y == 10) {
      // Row 10 is cut short and followed by bytes that are no code at all.
      lines[y].resize(lines[y].size() / 2);
      lines[y].insert(lines[y].end(), {0xFF, 0xFF, 0x00, 0x00, 0x80});
    }
    data.insert(data.end(), lines[y].begin(), lines[y].end());
  }
  int bad = 0;
  Page back = decode_all(data, false, &bad);
  EXPECT_GE(bad, 1);
  // Every row after the damage is found again, in place.
  ASSERT_GE(back.height, 30);
  int shift = back.height - 30;
  for (int y = 11; y < 30; ++y)
    ASSERT_TRUE(std::equal(page.black.begin() + y * 1728, page.black.begin() + (y + 1) * 1728,
                           back.black.begin() + (y + shift) * 1728))
        << "row " << y;

  // Truncated data, random bytes and the empty input end cleanly.
  std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<long>(data.size() / 3));
  EXPECT_LT(decode_all(cut, false).height, 30);
  std::mt19937 rng(3);
  std::vector<uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  decode_all(noise, true);
  EXPECT_EQ(decode_all({}, false).height, 0);
}

TEST(MhDecoder, CountingModeCountsTheRowsUpToTheEndOfPage) {
  Page page = reading_fixtures::pattern(1728, 77, 9);
  std::vector<uint8_t> data = reading_fixtures::cod1_page(page);
  uint8_t eol[4];
  for (int i = 0; i < 6; ++i) data.insert(data.end(), eol, code_line(nullptr, 0, eol, 0));
  // Rows after the end-of-page sequence belong to nothing.
  auto more = code(page.packed_row(0));
  data.insert(data.end(), more.begin(), more.end());
  MemorySource src(data.data(), data.size());
  MhDecoder d(src, false);
  EXPECT_EQ(d.count_rows(1000), 77);
  MemorySource src2(data.data(), data.size());
  MhDecoder d2(src2, false);
  EXPECT_EQ(d2.count_rows(50), 50);
}

}  // namespace
