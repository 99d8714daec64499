// Page-block documents (.tlx built from cod1 lines, old .qfx, fax TIFFs read
// without libtiff) through the block reader and the page-block loaders.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "reading/reading_exports.h"
#include "reading_fixtures.h"
#include "support/testing.h"

namespace {

using reading_fixtures::Page;

using BlockInfoWFn = ReadFaxBlockInfoW_fn*;
using BlindWFn = BlindFaxPageLoadW_fn*;
using PageLoadWFn = FaxPageLoadW_fn*;
using LoadWFn = HBitmapFaxPageLoadW_fn*;
using InfoWFn = GetFaxInfoW_fn*;
using InfoFn = GetFaxInfo_fn*;

constexpr uint32_t kNotSupported = 0xFFF7FFFF;
constexpr uint32_t kNoFaxPage = 0xFFF7FFF7;
constexpr uint32_t kBadFactor = 0xFFFEFFFF;
constexpr uint32_t kCannotOpen = 0xFFFFFFFF;

std::u16string w(const std::string& s) { return platform::utf8_to_u16(s); }
uint32_t low(LONGLONG v) { return static_cast<uint32_t>(v); }

// Left half black, right half white, with a black diagonal.
Page halves(int rows) {
  Page p(1728, rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 864; ++x) p.at(x, y) = 1;
  return p;
}

class BlockReading : public ::testing::Test {
 protected:
  testing_support::Faxkit lib;
  testing_support::ScratchDir dir;
  BlockInfoWFn blockInfoW = lib.get<BlockInfoWFn>("ReadFaxBlockInfoW");
  BlindWFn blindW = lib.get<BlindWFn>("BlindFaxPageLoadW");
  PageLoadWFn pageLoadW = lib.get<PageLoadWFn>("FaxPageLoadW");
  LoadWFn loadW = lib.get<LoadWFn>("HBitmapFaxPageLoadW");
  InfoWFn faxInfoW = lib.get<InfoWFn>("GetFaxInfoW");
  InfoFn faxInfo = lib.get<InfoFn>("GetFaxInfo");
  size_t bitmapsBefore = platform::live_bitmap_count();
  size_t blocksBefore = platform::live_memory_block_count();

  void SetUp() override { ASSERT_TRUE(lib.loaded()); }
  void TearDown() override {
    EXPECT_EQ(platform::live_bitmap_count(), bitmapsBefore);
    EXPECT_EQ(platform::live_memory_block_count(), blocksBefore);
  }

  // Decodes a page with BlindFaxPageLoadW; the rows, or empty on failure.
  std::vector<uint8_t> blind(const std::string& path, int page, int factor, DWORD flags, LONGLONG* result) {
    HGLOBAL block = nullptr;
    *result = blindW(w(path).c_str(), &block, page, factor, 0, flags);
    std::vector<uint8_t> out;
    if (!block) return out;
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(block));
    out.assign(p, p + GlobalSize(block));
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    return out;
  }
};

TEST_F(BlockReading, TlxPagesLoadAsBitmapsWithDoublingForStandardPages) {
  Page one = reading_fixtures::pattern(1728, 100, 31);
  Page two = reading_fixtures::pattern(1728, 60, 32);
  for (bool fine : {false, true}) {
    SCOPED_TRACE(fine ? "fine" : "standard");
    std::string path = dir.file(fine ? "fine.tlx" : "std.TLX");
    ASSERT_TRUE(reading_fixtures::write_tlx(path, {one, two}, fine));
    int repeat = fine ? 1 : 2;
    int page = 1;
    for (const Page* p : {&one, &two}) {
      HBITMAP bmp = nullptr;
      LONGLONG r = loadW(w(path).c_str(), &bmp, page++, 0);
      ASSERT_EQ(low(r), static_cast<uint32_t>(p->height * repeat));
      EXPECT_EQ(static_cast<uint64_t>(r) >> 32, fine ? 1u : 0u);
      EXPECT_EQ(reading_fixtures::first_difference(bmp, *p, repeat), -1);
      SIZE dim{};
      GetBitmapDimensionEx(bmp, &dim);
      EXPECT_EQ(dim.cx, 2040);
      EXPECT_EQ(dim.cy, fine ? 1960 : (1960 | kRowsDoubled));
      DeleteObject(bmp);
    }
    // The page past the end does not exist.
    HBITMAP bmp = reinterpret_cast<HBITMAP>(1);
    EXPECT_EQ(low(loadW(w(path).c_str(), &bmp, 3, 0)), 0xFFF6FFFFu);
    EXPECT_EQ(bmp, nullptr);

    // The wide information export reads every non-PDF file as TIFF and so
    // fails; the ANSI one asks the block reader.
    EXPECT_NE(low(faxInfoW(w(path).c_str())) & 0x8000, 0u);
    LONGLONG info = faxInfo(platform::u16_to_ansi(w(path)).c_str());
    EXPECT_EQ(static_cast<uint64_t>(info), (2ull << 48) | ((fine ? 1ull : 0ull) << 24) | (2u << 16) | 100u);
  }
}

TEST_F(BlockReading, BlockInfoOutputsAndItsErrors) {
  Page one = reading_fixtures::pattern(1728, 40, 41);
  std::string path = dir.file("doc.tlx");
  ASSERT_TRUE(reading_fixtures::write_tlx(path, {one, one}, true));
  std::vector<uint8_t> file;
  {
    std::ifstream f(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(f), {});
  }
  auto u32 = [&](size_t at) { return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (file[at + 3] << 24); };
  uint8_t work[2048];
  HANDLE h = nullptr;
  int length = -1, coding = -1;
  LONGLONG r = blockInfoW(w(path).c_str(), work, 2, 1, &h, &length, &coding);
  EXPECT_EQ(static_cast<uint64_t>(r), (2ull << 48) | (1ull << 24) | (2u << 16) | 40u);
  EXPECT_EQ(coding, 3);
  EXPECT_EQ(length, u32(112) - (u32(108) + 16));
  ASSERT_NE(h, nullptr);
  auto* f = static_cast<std::FILE*>(h);
  EXPECT_EQ(std::ftell(f), u32(108) + 16);  // page start + 16 x block offset
  std::fclose(f);

  // A page beyond the count: 0, coding 3, no file.
  r = blockInfoW(w(path).c_str(), work, 3, 0, &h, &length, &coding);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(coding, 3);
  EXPECT_EQ(length, 0);

  // Errors: no such file, unknown extension, a header that is too short.
  EXPECT_EQ(low(blockInfoW(w(dir.file("none.tlx")).c_str(), work, 1, 0, nullptr, nullptr, nullptr)), kCannotOpen);
  std::string other = dir.file("doc.bmp");
  std::rename(path.c_str(), other.c_str());
  EXPECT_EQ(low(blockInfoW(w(other).c_str(), work, 1, 0, nullptr, nullptr, nullptr)), kNotSupported);
  std::string shortFile = dir.file("short.tlx");
  std::ofstream(shortFile, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 700);
  EXPECT_EQ(low(blockInfoW(w(shortFile).c_str(), work, 1, 0, nullptr, nullptr, nullptr)), kNotSupported);
}

TEST_F(BlockReading, ZeroPageCountMeansOnePageAt512AndUnknownRowsAreCounted) {
  // Long enough for more than the 16384 bytes taken for a page of unknown
  // end: the page is still read to its end-of-page sequence.
  Page page = reading_fixtures::pattern(1728, 1100, 51);
  ASSERT_GT(reading_fixtures::cod1_page(page).size(), 16384u);
  std::string path = dir.file("zero.tlx");
  ASSERT_TRUE(reading_fixtures::write_tlx(path, {page}, true, true, true));
  HBITMAP bmp = nullptr;
  LONGLONG r = loadW(w(path).c_str(), &bmp, 1, 0);
  ASSERT_EQ(low(r), 1100u);
  EXPECT_EQ(reading_fixtures::first_difference(bmp, page), -1);
  DeleteObject(bmp);
  uint8_t work[2048];
  int coding = 0, length = 0;
  EXPECT_EQ(static_cast<uint64_t>(blockInfoW(w(path).c_str(), work, 1, 0, nullptr, &length, &coding)),
            (1ull << 48) | (1ull << 24) | (1u << 16));  // rows unknown
  EXPECT_EQ(length, 16384);
}

// Reduction factors: row sizes, planned rows, black/white and grey pixels,
// row order; factor 7 is refused.
TEST_F(BlockReading, ReducedAndGreyRows) {
  std::string path = dir.file("halves.tlx");
  ASSERT_TRUE(reading_fixtures::write_tlx(path, {halves(64)}, true));
  struct Case {
    int factor;
    bool grey;
    int rowBytes;
    int width;
  } cases[] = {{1, false, 216, 1728}, {2, false, 108, 864}, {3, true, 288, 576}, {5, false, 44, 346},
               {5, true, 176, 346},   {8, true, 108, 216},  {24, false, 10, 72},  {32, true, 28, 54}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "factor " << c.factor << (c.grey ? " grey" : ""));
    LONGLONG r = 0;
    std::vector<uint8_t> block = blind(path, 1, c.factor, (c.grey ? 0x2 : 0) | 0x2000, &r);
    const int planned = (64 + 32) / c.factor;
    const int produced = (64 + c.factor - 1) / c.factor;  // a last partial group makes a row too
    ASSERT_EQ(static_cast<int>(low(r) & 0xFFFF), produced);
    EXPECT_EQ(static_cast<uint64_t>(r) >> 32, 1u);  // fine
    ASSERT_EQ(block.size(), static_cast<size_t>(planned * c.rowBytes));
    // Column x of the output covers source pixels [x*f, x*f+f): black where
    // all of them are, white where none is, the share in between.
    for (int x = 0; x < c.width; ++x) {
      int from = x * c.factor, to = std::min(1728, from + c.factor);
      int black = std::max(0, std::min(to, 864) - from);
      int total = to - from;
      for (int y = 0; y < produced; ++y) {
        const uint8_t* row = block.data() + y * c.rowBytes;
        if (c.grey) {
          int level = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
          ASSERT_EQ(level, (black * 15 + total / 2) / total) << "x " << x;
        } else {
          int white = (row[x >> 3] >> (7 - (x & 7))) & 1;
          ASSERT_EQ(white, black * 4 < total ? 1 : 0) << "x " << x;
        }
      }
    }
  }
  LONGLONG r = 0;
  EXPECT_TRUE(blind(path, 1, 7, 0, &r).empty());
  EXPECT_EQ(low(r), kBadFactor);
  // Top-down grey rows carry the planned row count in the first word.
  std::vector<uint8_t> grey = blind(path, 1, 4, 0x2, &r);
  ASSERT_GE(grey.size(), 2u);
  EXPECT_EQ(grey[0] | (grey[1] << 8), (64 + 32) / 4);
}

TEST_F(BlockReading, RowOrderAndTheCallersBuffer) {
  Page page = reading_fixtures::pattern(1728, 30, 61);
  std::string path = dir.file("order.tlx");
  ASSERT_TRUE(reading_fixtures::write_tlx(path, {page}, false));
  LONGLONG r = 0;
  std::vector<uint8_t> top = blind(path, 1, 1, 0, &r);
  ASSERT_EQ(low(r) & 0xFFFF, 60u);
  std::vector<uint8_t> bottom = blind(path, 1, 1, 0x2000, &r);
  ASSERT_EQ(low(r) & 0xFFFF, 60u);
  // Bottom-up: the last row first, moved to the start of the block.
  for (int y = 0; y < 60; ++y) {
    ASSERT_EQ(std::memcmp(top.data() + y * 216, bottom.data() + (59 - y) * 216, 216), 0) << y;
    std::vector<uint8_t> expected = page.packed_row(y / 2);
    for (auto& b : expected) b = static_cast<uint8_t>(~b);  // 1 is white
    ASSERT_EQ(std::memcmp(top.data() + y * 216, expected.data(), 216), 0) << y;
  }
  // FaxPageLoadW into the caller's rows, from a first row on.
  std::vector<uint8_t> buffer(20 * 216);
  EXPECT_EQ(pageLoadW(w(path).c_str(), buffer.data(), 1, 1, 20, 10, 0), 20);
  EXPECT_EQ(std::memcmp(buffer.data(), top.data() + 10 * 216, buffer.size()), 0);
  EXPECT_EQ(static_cast<uint32_t>(pageLoadW(w(path).c_str(), buffer.data(), 1, 7, 20, 0, 0)), kBadFactor);
}

// Fax TIFFs as the block reader takes them: 1728 pixels, one-dimensional
// Group 3, the bit order telling the coding; other pages are refused.
TEST_F(BlockReading, FaxTiffsThroughTheBlockReader) {
  Page page = reading_fixtures::pattern(1728, 80, 71);
  uint8_t work[2048];
  for (uint16_t fill : {FILLORDER_LSB2MSB, FILLORDER_MSB2LSB}) {
    SCOPED_TRACE(fill);
    reading_fixtures::TiffOptions o;
    o.fillorder = fill;
    o.yres = 98;
    std::string rec = dir.file("page.rec");
    ASSERT_TRUE(reading_fixtures::write_tiff(rec, {page, page}, o));
    int coding = 0, length = 0;
    LONGLONG r = blockInfoW(w(rec).c_str(), work, 2, 0, nullptr, &length, &coding);
    EXPECT_EQ(static_cast<uint64_t>(r), (2ull << 48) | (2u << 16) | 80u);  // standard
    EXPECT_EQ(coding, fill == FILLORDER_LSB2MSB ? 3 : 2);
    EXPECT_GT(length, 100);
    HBITMAP bmp = nullptr;
    ASSERT_EQ(low(loadW(w(rec).c_str(), &bmp, 2, 0)), 160u);
    EXPECT_EQ(reading_fixtures::first_difference(bmp, page, 2), -1);
    DeleteObject(bmp);

    // The same file as .qfx starting with "II*".
    std::string qfx = dir.file("page.qfx");
    std::rename(rec.c_str(), qfx.c_str());
    EXPECT_EQ(low(blockInfoW(w(qfx).c_str(), work, 1, 0, nullptr, nullptr, nullptr)), (2u << 16) | 80u);
  }
  // Not a fax page of the expected form: other width, two-dimensional coding.
  reading_fixtures::TiffOptions o;
  std::string narrow = dir.file("narrow.rec");
  ASSERT_TRUE(reading_fixtures::write_tiff(narrow, {reading_fixtures::pattern(1000, 10, 1)}, o));
  EXPECT_EQ(low(blockInfoW(w(narrow).c_str(), work, 1, 0, nullptr, nullptr, nullptr)), kNoFaxPage);
  o.t4options = GROUP3OPT_2DENCODING;
  std::string twoD = dir.file("twod.tif");
  ASSERT_TRUE(reading_fixtures::write_tiff(twoD, {page}, o));
  EXPECT_EQ(low(blockInfoW(w(twoD).c_str(), work, 1, 0, nullptr, nullptr, nullptr)), kNoFaxPage);
  // The ANSI information call then falls back to libtiff for a .tif.
  LONGLONG info = faxInfo(platform::u16_to_ansi(w(twoD)).c_str());
  EXPECT_EQ(low(info), (0x41u << 24) | (1u << 16) | 80u);
}

TEST_F(BlockReading, OldQfxHeader) {
  Page page = reading_fixtures::pattern(1728, 25, 81);
  std::vector<uint8_t> data = reading_fixtures::cod1_page(page);
  std::vector<uint8_t> file(736, 0);
  file[8] = 1;      // pages
  file[16] = 2;     // standard resolution
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(32, 736);
  put32(36, static_cast<uint32_t>(736 + data.size()));
  file.insert(file.end(), data.begin(), data.end());
  std::string path = dir.file("old.qfx");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  HBITMAP bmp = nullptr;
  ASSERT_EQ(low(loadW(w(path).c_str(), &bmp, 1, 0)), 50u);
  EXPECT_EQ(reading_fixtures::first_difference(bmp, page, 2), -1);
  DeleteObject(bmp);
}

}  // namespace
