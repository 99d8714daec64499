// TIFF pages through the reading exports of the built library: page facts,
// page bitmaps (polarity, row doubling, dimension tags, depths), damaged and
// unusual files.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/memory.h"
#include "reading/reading_exports.h"
#include "reading_fixtures.h"
#include "support/fax_page.h"
#include "support/testing.h"

namespace {

using reading_fixtures::Page;
using reading_fixtures::TiffOptions;

using GetFaxInfoWFn = GetFaxInfoW_fn*;
using GetFaxPageInfoWFn = GetFaxPageInfoW_fn*;
using GetTiffInfoWFn = GetTiffInfoW_fn*;
using GetTiffInfoFn = GetTiffInfo_fn*;
using GetTiffPageInfoWFn = GetTiffPageInfoW_fn*;
using LoadWFn = HBitmapFaxPageLoadW_fn*;
using LoadFn = HBitmapFaxPageLoad_fn*;
using TiffLoadWFn = HBitmapTiffPageLoadW_fn*;

// Statuses are compared with the low 32 bits of a result. The tests expect kNoSuchPage for page 0,
// negative pages and pages past the last; kCannotOpen for a missing file or a null path;
// kNotSupported for refused requests, such as too many pages for one array, fewer than 3 decoded
// rows or a target bitmap that does not match. All three have bit 0x8000 set, which the
// damaged-file checks rely on.
constexpr uint32_t kNotSupported = 0xFFF7FFFF;
constexpr uint32_t kNoSuchPage = 0xFFF6FFFF;
constexpr uint32_t kCannotOpen = 0xFFFFFFFF;

// The wide exports take UTF-16 paths, while the scratch directory hands out UTF-8 strings.
std::u16string w(const std::string& s) { return platform::utf8_to_u16(s); }
// The low word holds the row count or a status. The high word holds the class, quality and coding
// fields. high converts to uint64_t before shifting so the shift is logical: a failed load of
// 0xFFFFFFFF00000000 | status gives 0xFFFFFFFF.
uint32_t low(LONGLONG v) { return static_cast<uint32_t>(v); }
uint32_t high(LONGLONG v) { return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32); }

// Each test gets the loaded library, a scratch directory and export pointers looked up by name.
// Members are initialised in declaration order, so lib has to stay declared before the lookups
// that use it. The two live counts are taken at construction, before SetUp and before any load, so
// TearDown compares against a clean baseline.
class TiffReading : public ::testing::Test {
 protected:
  testing_support::Faxkit lib;
  testing_support::ScratchDir dir;
  GetFaxInfoWFn getFaxInfoW = lib.get<GetFaxInfoWFn>("GetFaxInfoW");
  GetFaxPageInfoWFn getFaxPageInfoW = lib.get<GetFaxPageInfoWFn>("GetFaxPageInfoW");
  GetTiffInfoWFn getTiffInfoW = lib.get<GetTiffInfoWFn>("GetTiffInfoW");
  GetTiffInfoFn getTiffInfo = lib.get<GetTiffInfoFn>("GetTiffInfo");
  GetTiffPageInfoWFn getTiffPageInfoW = lib.get<GetTiffPageInfoWFn>("GetTiffPageInfoW");
  LoadWFn loadW = lib.get<LoadWFn>("HBitmapFaxPageLoadW");
  LoadFn load = lib.get<LoadFn>("HBitmapFaxPageLoad");
  TiffLoadWFn tiffLoadW = lib.get<TiffLoadWFn>("HBitmapTiffPageLoadW");
  size_t bitmapsBefore = platform::live_bitmap_count();
  size_t blocksBefore = platform::live_memory_block_count();

  void SetUp() override {
    ASSERT_TRUE(lib.loaded());
    // Every reading export must resolve, including the ANSI, blind, block-info and cod1 entries
    // this file never calls. A fatal failure in SetUp keeps gtest from running the test body.
    for (const char* name :
         {"GetFaxInfoW", "GetFaxInfo", "GetFaxPageInfoW", "GetFaxPageInfo", "GetTiffInfoW", "GetTiffInfo",
          "GetTiffPageInfoW", "GetTiffPageInfo", "HBitmapFaxPageLoadW", "HBitmapFaxPageLoad",
          "HBitmapTiffPageLoadW", "HBitmapTiffPageLoad", "BlindFaxPageLoadW", "BlindFaxPageLoad",
          "FaxPageLoadW", "FaxPageLoad", "ReadFaxBlockInfoW", "ReadFaxBlockInfo", "cod1"})
      ASSERT_NE(lib.get<void*>(name), nullptr) << name;
  }
  void TearDown() override {
    // Every bitmap handed out was deleted by the test; nothing leaked inside.
    EXPECT_EQ(platform::live_bitmap_count(), bitmapsBefore);
    EXPECT_EQ(platform::live_memory_block_count(), blocksBefore);
  }

  // *bmp is cleared first, so a test can check for nullptr after a refused load even if the loader
  // leaves it untouched. Pages are numbered from 1.
  LONGLONG load_page(const std::string& path, HBITMAP* bmp, int page = 1, DWORD flags = 0) {
    *bmp = nullptr;
    return loadW(w(path).c_str(), bmp, page, flags);
  }
};

// Group 3 (1-D and 2-D, both fill orders), Group 4, uncompressed, LZW,
// PackBits and Deflate pages, min-is-white and min-is-black, all decode to
// the pixels they were made from.
TEST_F(TiffReading, BilevelPagesOfEveryCodingLoadPixelForPixel) {
  struct Case {
    const char* name;
    uint16_t compression;
    uint32_t t4;
    uint16_t fillorder;
    int coding;  // coding kind the loader reports
  } cases[] = {
      {"g3-1d", COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, 3},
      {"g3-1d-lsb", COMPRESSION_CCITTFAX3, 0, FILLORDER_LSB2MSB, 3},
      {"g3-2d", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FILLORDER_MSB2LSB, 3},
      {"g3-2d-lsb", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, FILLORDER_LSB2MSB, 3},
      {"g4", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 8},
      {"none", COMPRESSION_NONE, 0, FILLORDER_MSB2LSB, 0},
      {"lzw", COMPRESSION_LZW, 0, FILLORDER_MSB2LSB, 2},
      {"packbits", COMPRESSION_PACKBITS, 0, FILLORDER_MSB2LSB, 1},
      {"deflate", COMPRESSION_ADOBE_DEFLATE, 0, FILLORDER_MSB2LSB, 7},
  };
  // 150 rows cover every row kind of pattern() (kind = y % 7) many times over, at the 1728-pixel
  // fax width.
  Page page = reading_fixtures::pattern(1728, 150, 1);
  for (const Case& c : cases) {
    for (uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
      // PHOTOMETRIC_MINISWHITE is 0 in libtiff, so a non-zero value here names min-is-black.
      SCOPED_TRACE(std::string(c.name) + (photometric ? " min-is-black" : " min-is-white"));
      TiffOptions o;
      o.compression = c.compression;
      o.t4options = c.t4;
      o.fillorder = c.fillorder;
      o.photometric = photometric;
      // With 16-row strips the 150 uncompressed rows span ceil(150/16) = 10 strips, so reading
      // across strip boundaries is covered. Every other coding uses one strip.
      o.rowsPerStrip = c.compression == COMPRESSION_NONE ? 16 : 0;  // several strips too
      std::string path = dir.file(std::string(c.name) + ".tif");
      ASSERT_TRUE(reading_fixtures::write_tiff(path, {page}, o));
      HBITMAP bmp;
      LONGLONG r = load_page(path, &bmp);
      // At 204x196 dpi rows are not doubled, so the row count equals the 150 rows written. The
      // high word is class 0x41 with the coding shifted to bit 16: Group 4 gives 0x41 | 8 << 16 =
      // 0x80041.
      ASSERT_EQ(low(r), 150u);
      EXPECT_EQ(high(r), 0x41u | (static_cast<uint32_t>(c.coding) << 16));
      EXPECT_EQ(reading_fixtures::first_difference(bmp, page), -1);
      SIZE dim{};
      GetBitmapDimensionEx(bmp, &dim);
      // The dimension tag is ten times the resolution: 204 and 196 dpi give 2040 by 1960.
      EXPECT_EQ(dim.cx, 2040);
      EXPECT_EQ(dim.cy, 1960);
      DeleteObject(bmp);
    }
  }
}

// Palette pages are copied as they are when colour 0 is black (red 0) and
// inverted otherwise.
TEST_F(TiffReading, BilevelPalettePolarity) {
  Page page = reading_fixtures::pattern(1728, 40, 15);
  // write_tiff inverts the bits when colour 0 is black, so the file bytes differ between the two
  // passes while the pixels stay the same. The loader must read the colour map to get both right.
  for (bool zeroBlack : {true, false}) {
    TiffOptions o;
    o.compression = COMPRESSION_PACKBITS;
    o.photometric = PHOTOMETRIC_PALETTE;
    o.paletteZeroBlack = zeroBlack;
    std::string path = dir.file("palette.tif");
    ASSERT_TRUE(reading_fixtures::write_tiff(path, {page}, o));
    HBITMAP bmp;
    ASSERT_EQ(low(load_page(path, &bmp)), 40u);
    EXPECT_EQ(reading_fixtures::first_difference(bmp, page), -1) << zeroBlack;
    DeleteObject(bmp);
  }
}

// Standard pages are doubled into square pixels and say so in the dimension
// tag; the ratio test takes the absolute value; no resolution tags is 200 dpi.
TEST_F(TiffReading, RowDoublingAndDimensionTags) {
  // rows is what the file holds; repeat is the expected row factor; cx and cy are the expected
  // dimension tag; cls is the expected low byte of the high word.
  struct Case {
    float xres, yres;
    int rows;
    int repeat;
    LONG cx, cy;
    uint32_t cls;
  } cases[] = {
      {204, 98, 1100, 2, 2040, 1960 | kRowsDoubled, 0x40},
      {204, 196, 2200, 1, 2040, 1960, 0x41},
      {100, 200, 40, 2, 1000, 4000 | kRowsDoubled, 0x41},
      {300, 300, 40, 1, 3000, 3000, 0x44},
      {0, 0, 40, 1, 2000, 2000, 0x41},  // no resolution tags
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.xres << "x" << c.yres);
    Page page = reading_fixtures::pattern(1728, c.rows, 2);
    TiffOptions o;
    o.xres = c.xres;
    o.yres = c.yres;
    std::string path = dir.file("res.tif");
    ASSERT_TRUE(reading_fixtures::write_tiff(path, {page}, o));
    HBITMAP bmp;
    LONGLONG r = load_page(path, &bmp);
    // The loaded row count is rows times repeat: 1100 standard rows come back as 2200.
    ASSERT_EQ(low(r), static_cast<uint32_t>(c.rows * c.repeat));
    EXPECT_EQ(high(r) & 0xFF, c.cls);
    EXPECT_EQ(reading_fixtures::first_difference(bmp, page, c.repeat), -1);
    SIZE dim{};
    GetBitmapDimensionEx(bmp, &dim);
    // In the doubled cases cy is ten times twice the vertical resolution, with kRowsDoubled ORed
    // in: 98 dpi gives 1960 and 200 dpi gives 4000.
    EXPECT_EQ(dim.cx, c.cx);
    EXPECT_EQ(dim.cy, c.cy);
    DeleteObject(bmp);

    FaxPageInfo info;
    LONGLONG s = getTiffPageInfoW(w(path).c_str(), &info, 1);
    // The page-info low word packs the stored, undoubled row count in bits 0-15, the page count in
    // bits 16-23 and the class in bits 24-31. For 204x98 that is 1100 | 1 << 16 | 0x40 << 24.
    EXPECT_EQ(low(s), static_cast<uint32_t>(c.rows & 0xFFFF) | (1u << 16) | (c.cls << 24));
    // Without resolution tags the record reports 200 dpi, matching the 2000 by 2000 dimension tag.
    EXPECT_EQ(info.xres, c.xres ? static_cast<int>(c.xres) : 200);
  }
}

TEST_F(TiffReading, PageFactsAndTheDirectCopyTest) {
  Page page = reading_fixtures::pattern(1728, 60, 3);
  std::string path = dir.file("facts.tif");
  TiffOptions o;
  o.t4options = GROUP3OPT_2DENCODING;
  o.fillorder = FILLORDER_LSB2MSB;
  ASSERT_TRUE(reading_fixtures::write_tiff(path, {page, page, page}, o));

  FaxPageInfo info;
  // Filling with 0x55 exposes any field the call leaves unwritten. The reserved check shows it
  // zeroes them.
  std::memset(&info, 0x55, sizeof(info));
  LONGLONG r = getTiffPageInfoW(w(path).c_str(), &info, 2);
  // For page 2 of 3: the page count 3 in bits 48 and up, class 0x41 in bits 24-31, the page count
  // again in bits 16-23 and 60 rows in the low 16 bits.
  EXPECT_EQ(static_cast<uint64_t>(r), (3ull << 48) | (0x41u << 24) | (3u << 16) | 60u);
  EXPECT_EQ(info.width, 1728);
  EXPECT_EQ(info.length, 60);
  EXPECT_EQ(info.bits, 1);
  EXPECT_EQ(info.resclass, 0x41);
  EXPECT_EQ(info.compression, 3);
  // These are the raw tag values: 1 is GROUP3OPT_2DENCODING, compression 3 is Group 3, fillorder 2
  // is least significant bit first. The coding is 4 for 2-D Group 3, while the 1-D pages of the
  // first test report 3.
  EXPECT_EQ(info.t4options, 1);
  EXPECT_EQ(info.photometric, 0);
  EXPECT_EQ(info.pages, 3);
  EXPECT_EQ(info.coding, 4);
  EXPECT_EQ(info.fillorder, 2);
  EXPECT_EQ(info.reserved[0] | info.reserved[1], 0);
  // One strip of coded fax data: its place in the file is given.
  TIFF* t = TIFFOpen(path.c_str(), "r");
  // Directory index 1 is page 2. The return value of TIFFOpen is not checked here.
  TIFFSetDirectory(t, 1);
  EXPECT_EQ(static_cast<uint64_t>(info.dataoffset), TIFFGetStrileOffset(t, 0));
  EXPECT_EQ(static_cast<uint64_t>(info.datasize), TIFFGetStrileByteCount(t, 0));
  TIFFClose(t);

  // Several strips: no direct copy.
  o.compression = COMPRESSION_NONE;
  // 60 rows in 8-row strips make 8 strips, so no single data range exists and both fields must be
  // 0.
  o.rowsPerStrip = 8;
  ASSERT_TRUE(reading_fixtures::write_tiff(path, {page}, o));
  getTiffPageInfoW(w(path).c_str(), &info, 1);
  EXPECT_EQ(info.dataoffset, 0);
  EXPECT_EQ(info.datasize, 0);

  // GetFaxInfoW and GetFaxPageInfoW give the same summaries.
  ASSERT_TRUE(reading_fixtures::write_tiff(path, {page, page}, TiffOptions{}));
  // GetFaxInfoW gives the summary of page 1, and GetFaxPageInfoW gives that of the page it is
  // asked for.
  EXPECT_EQ(getFaxInfoW(w(path).c_str()), getTiffPageInfoW(w(path).c_str(), &info, 1));
  EXPECT_EQ(getFaxPageInfoW(w(path).c_str(), 2), getTiffPageInfoW(w(path).c_str(), &info, 2));
}

TEST_F(TiffReading, PagesThatDoNotExistAndFilesThatCannotBeRead) {
  Page page = reading_fixtures::pattern(1728, 20, 4);
  std::string path = dir.file("two.tif");
  ASSERT_TRUE(reading_fixtures::write_tiff(path, {page, page}, TiffOptions{}));
  FaxPageInfo info;
  HBITMAP bmp;
  // Page 0, page 3 of a two-page file and -1 are all out of range. The load reports all ones in
  // the high word and leaves the bitmap null.
  for (int p : {0, 3, -1}) {
    EXPECT_EQ(low(getTiffPageInfoW(w(path).c_str(), &info, p)), kNoSuchPage) << p;
    LONGLONG r = load_page(path, &bmp, p);
    EXPECT_EQ(static_cast<uint64_t>(r), 0xFFFFFFFF00000000ull | kNoSuchPage) << p;
    EXPECT_EQ(bmp, nullptr);
  }
  // A missing file and a null path both give kCannotOpen.
  EXPECT_EQ(low(getFaxInfoW(w(dir.file("missing.tif")).c_str())), kCannotOpen);
  EXPECT_EQ(low(load_page(dir.file("missing.tif"), &bmp)), kCannotOpen);
  EXPECT_EQ(low(getFaxInfoW(nullptr)), kCannotOpen);

  // Damaged real-world files answer with a status, never a crash.
  struct Bad {
    const char* file;
    uint32_t info;
  } bad[] = {
      {"bad/ifd-loop-to-self__libtiff-test_ifd_loop_to_self.tif", 0},
      {"bad/spp-65535_65535x900__pillow-libtiff_segfault.tif", 0},
      {"bad/truncated-half_g4__derived-libtiff-testfax4.tif", 0},
      {"bad/zero-width-height__golang-0x0.tif", 0},
  };
  // These files only have to produce some answer. The GetFaxInfoW result is not checked; the array
  // must be freed with LocalFree when it is allocated, and otherwise the status must carry bit
  // 0x8000.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.file);
    std::string p = testing_support::data_path(b.file);
    getFaxInfoW(w(p).c_str());
    FaxPageInfo* records = nullptr;
    LONGLONG r = getTiffInfoW(w(p).c_str(), &records);
    if (records) LocalFree(records);
    else EXPECT_NE(low(r) & 0x8000, 0u);
    r = load_page(p, &bmp);
    if (bmp) {
      // A truncated page is kept as far as it decodes (at least 3 rows).
      EXPECT_GE(low(r), 3u);
      DeleteObject(bmp);
    } else {
      EXPECT_NE(low(r) & 0x8000, 0u);
      EXPECT_EQ(high(r), 0xFFFFFFFFu);
    }
  }
}

TEST_F(TiffReading, DescribingAllPagesAtOnce) {
  Page small = reading_fixtures::pattern(64, 4, 5);
  Page fine = reading_fixtures::pattern(1728, 10, 5);
  std::string path = dir.file("many.tif");
  TiffOptions o;
  o.compression = COMPRESSION_PACKBITS;
  // The first page is a 1728x10 page and the other 1024 are 64x4 pages, so the file has 1025
  // pages.
  std::vector<Page> pages(1025, small);
  pages[0] = fine;
  ASSERT_TRUE(reading_fixtures::write_tiff(path, pages, o));
  FaxPageInfo* records = nullptr;
  // Too many pages to describe at once, but a normal summary without the array.
  EXPECT_EQ(low(getTiffInfoW(w(path).c_str(), &records)), kNotSupported);
  EXPECT_EQ(records, nullptr);
  LONGLONG r = getTiffInfoW(w(path).c_str(), nullptr);
  // The summary still has 1025 in bits 48 and up, while the 8-bit page count field saturates at
  // 255. The class is 0x41 and the 10 rows are those of page 1.
  EXPECT_EQ(static_cast<uint64_t>(r), (1025ull << 48) | (0x41u << 24) | (255u << 16) | 10u);

  pages.resize(3);
  ASSERT_TRUE(reading_fixtures::write_tiff(path, pages, o));
  r = getTiffInfoW(w(path).c_str(), &records);
  ASSERT_NE(records, nullptr);
  // With the array requested, the low 16 bits come back 0 instead of page 1's row count.
  EXPECT_EQ(static_cast<uint64_t>(r), (3ull << 48) | (0x41u << 24) | (3u << 16));
  // The array holds exactly one record per page. It is local memory, which the caller frees with
  // LocalFree.
  EXPECT_EQ(LocalSize(records), 3 * sizeof(FaxPageInfo));
  EXPECT_EQ(records[0].width, 1728);
  EXPECT_EQ(records[2].width, 64);
  EXPECT_EQ(records[2].length, 4);
  LocalFree(records);

  // A page that fails (16 bits per sample) is skipped by the wide form and
  // stops the ANSI form.
  std::string mixed = dir.file("mixed.tif");
  {
    // Page 1 is 16-bit 8x1, which the reader cannot handle; page 2 is a valid 8x3 bilevel page. No
    // compression is set, so both pages are stored uncompressed.
    TIFF* t = TIFFOpen(mixed.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint16_t row[8] = {};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFWriteDirectory(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    uint8_t b[1] = {0};
    for (uint32_t y = 0; y < 3; ++y) TIFFWriteScanline(t, b, y, 0);
    TIFFClose(t);
  }
  r = getTiffInfoW(w(mixed).c_str(), &records);
  ASSERT_NE(records, nullptr);
  // The wide form zeroes the record of the failed page and goes on to page 2.
  EXPECT_EQ(records[0].width, 0);  // the failed page stays zero
  EXPECT_EQ(records[1].length, 3);
  LocalFree(records);
  // The ANSI form stops at the first failed page with kNotSupported and returns no array.
  r = getTiffInfo(platform::u16_to_ansi(w(mixed)).c_str(), &records);
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(low(r), kNotSupported);
}

// 8-bit and 24-bit pages: LZW, Deflate and JPEG, with the JPEG quality
// estimate and red/blue in DIB order.
TEST_F(TiffReading, GreyAndColourPages) {
  const int W = 96, H = 64;
  // A diagonal ramp, (2x + 3y) mod 256, so every row differs.
  auto grey = [](int x, int y) { return static_cast<uint8_t>((x * 2 + y * 3) & 0xFF); };
  struct Case {
    uint16_t compression;
    int spp;
    int coding;
    bool exact;
  } cases[] = {
      {COMPRESSION_LZW, 1, 2, true},  {COMPRESSION_ADOBE_DEFLATE, 3, 7, true},
      {COMPRESSION_JPEG, 1, 6, false}, {COMPRESSION_JPEG, 3, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.compression << "/" << c.spp);
    std::string path = dir.file("pic.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.spp);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
    if (c.compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGQUALITY, 75);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, H);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 96.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 96.0f);
    std::vector<uint8_t> row(static_cast<size_t>(W * c.spp));
    for (int y = 0; y < H; ++y) {
      // Sample s is XORed with s * 0x55 (0, 0x55, 0xAA), so the three colour channels differ and a
      // red/blue swap would show.
      for (int x = 0; x < W; ++x)
        for (int s = 0; s < c.spp; ++s) row[x * c.spp + s] = static_cast<uint8_t>(grey(x, y) ^ (s * 0x55));
      ASSERT_GE(TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0), 0);
    }
    TIFFClose(t);

    HBITMAP bmp;
    LONGLONG r = load_page(path, &bmp);
    ASSERT_EQ(low(r), static_cast<uint32_t>(H));
    // The class is 0x40 plus 0x10 for grey or 0x20 for colour.
    const uint32_t cls = 0x40u | (c.spp == 3 ? 0x20u : 0x10u);
    // libtiff's quality 75 scales the first luminance entry 16 to 8: 101 - 24.
    const uint32_t quality = c.compression == COMPRESSION_JPEG ? 77 : 0;
    // For colour JPEG: 0x60 | 77 << 8 | 6 << 16 = 0x64D60. The lossless cases report quality 0.
    EXPECT_EQ(high(r), cls | (quality << 8) | (static_cast<uint32_t>(c.coding) << 16));
    platform::BitmapView v;
    ASSERT_TRUE(platform::bitmap_view(bmp, v));
    ASSERT_EQ(v.bitsPerPixel, 8 * c.spp);
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int s = 0; s < c.spp; ++s) {
          int expected = grey(x, y) ^ ((c.spp == 3 ? 2 - s : s) * 0x55);  // DIB order: blue first
          worst = std::max(worst, std::abs(v.row_from_top(y)[x * c.spp + s] - expected));
        }
    // LZW and Deflate must match exactly; JPEG may differ by up to 40 levels per sample.
    EXPECT_LE(worst, c.exact ? 0 : 40);
    DeleteObject(bmp);
  }
}

// Writes a one-strip Group 3 (least significant bit first) page from coded data.
void write_raw_g3(const std::string& path, const std::vector<uint8_t>& data, uint32_t length) {
  // TIFFWriteRawStrip stores the bytes unchanged, so ImageLength can disagree with the number of
  // coded rows. The bytes must already be least significant bit first, as cod1_page and pack_bits
  // produce them.
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1728);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0f);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, length);
  TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(data.data()), static_cast<tmsize_t>(data.size()));
  TIFFClose(t);
}

// Packs code bits (first bit first) least significant bit first.
std::vector<uint8_t> pack_bits(const std::string& bits) {
  // Bit i goes to bit i % 8 of byte i / 8: "11011" becomes 0x1B (bits 0, 1, 3 and 4).
  std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] = static_cast<uint8_t>(out[i / 8] | (1 << (i % 8)));
  return out;
}

// A Group 3 page whose data ends early keeps the rows decoded; fewer than 3
// rows is a failure; with flag 0x10000 a page coded longer than its
// ImageLength gives the extra rows.
TEST_F(TiffReading, PartialPagesAndDecodingPastTheDeclaredLength) {
  Page page = reading_fixtures::pattern(1728, 200, 8);
  std::vector<uint8_t> data = reading_fixtures::cod1_page(page);
  std::string path = dir.file("g3.tif");
  HBITMAP bmp;

  // Only the first half of the coded bytes is written, while ImageLength still says 200. The
  // decoded rows must land strictly between 50 and 150.
  write_raw_g3(path, std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(data.size() / 2)), 200);
  LONGLONG r = load_page(path, &bmp);
  ASSERT_NE(bmp, nullptr);
  int rows = static_cast<int>(low(r));
  EXPECT_GT(rows, 50);
  EXPECT_LT(rows, 150);
  Page top(1728, rows);
  // The expected page is the first rows rows of the original.
  std::copy(page.black.begin(), page.black.begin() + rows * 1728, top.black.begin());
  // The last row may be the one the data ended in.
  int diff = reading_fixtures::first_difference(bmp, top);
  EXPECT_TRUE(diff == -1 || diff == rows - 1) << diff;
  DeleteObject(bmp);

  // Two rows of data are not a page.
  Page two(1728, 2);
  // Two coded rows under an ImageLength of 200 give kNotSupported, with all ones in the high word
  // and no bitmap.
  write_raw_g3(path, reading_fixtures::cod1_page(two), 200);
  r = load_page(path, &bmp);
  EXPECT_EQ(static_cast<uint64_t>(r), 0xFFFFFFFF00000000ull | kNotSupported);
  EXPECT_EQ(bmp, nullptr);

  // All 200 coded rows go under an ImageLength of 150. By default only 150 rows are returned; flag
  // 0x10000 returns all 200, and they match the page.
  write_raw_g3(path, data, 150);
  EXPECT_EQ(low(load_page(path, &bmp)), 150u);
  DeleteObject(bmp);
  r = load_page(path, &bmp, 1, 0x10000);
  EXPECT_EQ(low(r), 200u);
  EXPECT_EQ(reading_fixtures::first_difference(bmp, page), -1);
  DeleteObject(bmp);
}

// A row whose runs fall short of the width is replaced by the previous good
// row with flag 0x0400, and kept as decoded without it.
TEST_F(TiffReading, FailedRowsAreReplacedWhenAsked) {
  Page page = reading_fixtures::pattern(1728, 20, 12);
  // Row 9 gets a known pattern, every third pixel black, because it is the row that is expected to
  // stand in for row 10.
  for (int x = 0; x < 1728; ++x) page.at(x, 9) = static_cast<uint8_t>(x % 3 == 0);
  std::vector<uint8_t> data;
  uint8_t buf[1100];
  // A leading EOL, as cod1_page writes.
  data.insert(data.end(), buf, faxkit::coder::code_line(nullptr, 0, buf, 0));
  for (int y = 0; y < 20; ++y) {
    if (y == 10) {
      // White 64 + 36 = 100 pixels, then EOL aligned to the byte end.
      std::string bits = "11011" "00010101" "00000000000";
      while ((bits.size() + 1) % 8) bits += '0';
      bits += '1';
      std::vector<uint8_t> bad = pack_bits(bits);
      data.insert(data.end(), bad.begin(), bad.end());
      continue;
    }
    std::vector<uint8_t> row = page.packed_row(y);
    // 216 bytes is one 1728-pixel row packed 8 pixels a byte.
    data.insert(data.end(), buf, faxkit::coder::code_line(row.data(), 216, buf, 0));
  }
  std::string path = dir.file("badrow.tif");
  write_raw_g3(path, data, 20);

  HBITMAP bmp;
  ASSERT_EQ(low(load_page(path, &bmp, 1, 0x0400)), 20u);
  Page expected = page;
  // With flag 0x0400 row 10 must come back as a copy of row 9.
  std::copy(page.black.begin() + 9 * 1728, page.black.begin() + 10 * 1728, expected.black.begin() + 10 * 1728);
  EXPECT_EQ(reading_fixtures::first_difference(bmp, expected), -1);
  DeleteObject(bmp);

  ASSERT_EQ(low(load_page(path, &bmp)), 20u);
  platform::BitmapView v;
  ASSERT_TRUE(platform::bitmap_view(bmp, v));
  // Without the flag row 10 keeps its decoded 100 white pixels. In the loader's bitmaps bit 1 is
  // white.
  for (int x = 0; x < 100; ++x) ASSERT_EQ((v.row_from_top(10)[x >> 3] >> (7 - (x & 7))) & 1, 1) << x;
  DeleteObject(bmp);
}

// Flag 0x20000 decodes into the caller's bitmap; a mismatching one is refused.
TEST_F(TiffReading, DecodingIntoTheCallersBitmap) {
  Page page = reading_fixtures::pattern(1728, 50, 13);
  std::string path = dir.file("into.tif");
  TiffOptions o;
  o.xres = 204;
  o.yres = 98;
  ASSERT_TRUE(reading_fixtures::write_tiff(path, {page}, o));
  // At 204x98 the 50 rows are doubled to 100, so the target is a 1-bit bitmap 1728 wide and 100
  // tall.
  HBITMAP target = platform::create_bitmap(1728, 100, 1);
  FaxBitmapRecord record{};
  record.bitmap = target;
  // record.target describes the target bitmap; the loader checks the page against this
  // description.
  ASSERT_EQ(GetObject(target, sizeof(BITMAP), &record.target), static_cast<int>(sizeof(BITMAP)));
  LONGLONG r = tiffLoadW(w(path).c_str(), &record, 1, 0x20000);
  EXPECT_EQ(low(r), 100u);
  EXPECT_EQ(record.bitmap, target);
  EXPECT_EQ(reading_fixtures::first_difference(target, page, 2), -1);
  // Through the fax loader too, and refused when the width differs.
  EXPECT_EQ(low(loadW(w(path).c_str(), reinterpret_cast<HBITMAP*>(&record), 1, 0x20000)), 100u);
  // Only the record's description changes; the bitmap itself is still 1728 wide. The mismatch is
  // enough for a refusal.
  record.target.bmWidth = 1700;
  EXPECT_EQ(low(tiffLoadW(w(path).c_str(), &record, 1, 0x20000)), kNotSupported);
  DeleteObject(target);
}

// The ANSI forms take paths in the ANSI code page (1251 here).
TEST_F(TiffReading, AnsiFormsTakePathsInTheAnsiCodePage) {
  Page page = reading_fixtures::pattern(1728, 30, 14);
  std::string path = dir.file("\xD1\x84\xD0\xB0\xD0\xBA\xD1\x81.tif");  // "факс.tif" in UTF-8
  ASSERT_TRUE(reading_fixtures::write_tiff(path, {page}, TiffOptions{}));
  std::string ansi = platform::u16_to_ansi(w(path));
  // The ANSI name must differ from the UTF-8 one, or the conversion would go untested.
  ASSERT_NE(ansi, path);
  HBITMAP bmp = nullptr;
  // load is the ANSI export.
  ASSERT_EQ(low(load(ansi.c_str(), &bmp, 1, 0)), 30u);
  EXPECT_EQ(reading_fixtures::first_difference(bmp, page), -1);
  DeleteObject(bmp);
}

// Real fax documents and damaged Group 3/Group 4 pages (a flipped bit, a
// line cut short by zeros): every page loads with the rows libtiff gives it
// (doubled for standard pages), bilevel pages pixel for pixel as libtiff
// decodes them, damaged rows mended as libtiff mends them.
TEST_F(TiffReading, RealWorldDocumentsMatchLibtiff) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(testing_support::data_path("good")))
    paths.push_back(entry.path().string());
  // For each coding a clean 300-row page is written, then two damaged copies of it. Names are
  // built from libtiff's numbers: Group 4 gives "4-0-flipped.tif" and "4-0-cut.tif".
  const std::pair<uint16_t, uint32_t> codings[] = {
      {COMPRESSION_CCITTFAX3, 0}, {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING}, {COMPRESSION_CCITTFAX4, 0}};
  for (const auto& [compression, t4] : codings) {
    TiffOptions o;
    o.compression = compression;
    o.t4options = t4;
    std::string clean = dir.file("clean.tif");
    ASSERT_TRUE(reading_fixtures::write_tiff(clean, {reading_fixtures::pattern(1728, 300, 5)}, o));
    std::string name = std::to_string(compression) + "-" + std::to_string(t4);
    paths.push_back(testing_support::DamagedCopy(clean, dir.file(name + "-flipped.tif"), 0.4, 1, 0x10));
    paths.push_back(testing_support::DamagedCopy(clean, dir.file(name + "-cut.tif"), 0.6, 2, 0));
  }
  // Both libtiff handlers are turned off, so damaged files do not flood the output. They are
  // restored after the loop.
  TIFFErrorHandler oldError = TIFFSetErrorHandler(nullptr), oldWarning = TIFFSetWarningHandler(nullptr);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(t);
    int pages = TIFFNumberOfDirectories(t);
    // The top 16 bits of the summary hold the page count, which must equal libtiff's directory
    // count.
    EXPECT_EQ(static_cast<int>(static_cast<uint64_t>(getFaxInfoW(w(path).c_str())) >> 48), pages);
    for (int p = 1; p <= pages; ++p) {
      TIFFSetDirectory(t, static_cast<tdir_t>(p - 1));
      uint32_t width = 0, length = 0;
      // These defaults stand when a tag is absent. 200 dpi matches the loader's fallback when no
      // resolution tags are given.
      uint16_t bps = 1, spp = 1, photometric = 0;
      float xres = 200, yres = 200;
      TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
      TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
      TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
      TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
      TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
      TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
      // Only bilevel pages are doubled, and only when doubles_rows accepts their resolution.
      int repeat = bps * spp == 1 && faxkit::reading::doubles_rows(static_cast<int>(xres), static_cast<int>(yres)) ? 2 : 1;
      HBITMAP bmp;
      LONGLONG r = load_page(path, &bmp, p);
      ASSERT_NE(bmp, nullptr) << "page " << p << " result " << std::hex << r;
      platform::BitmapView v;
      ASSERT_TRUE(platform::bitmap_view(bmp, v));
      EXPECT_EQ(v.width, static_cast<int>(width));
      if (bps * spp == 1) {
        // A row libtiff makes up from the end-of-page sequence is not kept.
        // Group 4 data has no EOL to find its way back after damage: the
        // page ends where libtiff runs out of data.
        const bool group4Damage = path.find("/4-0-") != std::string::npos;
        // The row count may fall short of length * repeat only by the row made up from the end of
        // the page. Damaged Group 4 pages are held only to the half-page floor.
        EXPECT_LE(low(r), length * repeat);
        if (!group4Damage) {
          EXPECT_GE(low(r), (length - 1) * repeat);
        }
        EXPECT_GE(low(r), length / 2 * repeat);
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
        int mismatches = 0;
        // Only the first copy of each doubled row is compared. The loop stops at the bitmap's
        // height or when libtiff can no longer read a row.
        for (uint32_t y = 0; y < length && y * repeat < static_cast<uint32_t>(v.height); ++y) {
          if (TIFFReadScanline(t, row.data(), y, 0) < 0) break;
          for (uint32_t x = 0; x < width; ++x) {
            int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            // libtiff returns the file's own bits, so its polarity follows the photometric tag,
            // while the loader writes 1 for white.
            int white = photometric == PHOTOMETRIC_MINISBLACK ? bit : !bit;
            int got = (v.row_from_top(static_cast<int>(y * repeat))[x >> 3] >> (7 - (x & 7))) & 1;
            mismatches += got != white;
          }
        }
        EXPECT_EQ(mismatches, 0) << "page " << p;
      } else {
        // Grey and colour pages only need to load at least one row.
        EXPECT_GE(low(r), 1u);
      }
      DeleteObject(bmp);
    }
    TIFFClose(t);
  }
  TIFFSetErrorHandler(oldError);
  TIFFSetWarningHandler(oldWarning);
}

}  // namespace
