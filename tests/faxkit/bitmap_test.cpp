// Bitmap operations: rotation mappings and dropped rows, the display
// reduction's thresholds and refusals, conversions, drawing, and the exports
// as callers bind them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bitmap/convert.h"
#include "bitmap/dib.h"
#include "bitmap/draw.h"
#include "bitmap/reduce.h"
#include "bitmap/rotate.h"
#include "platform/dc.h"
#include "platform/memory.h"
#include "support/pixels.h"
#include "support/testing.h"

namespace {

using namespace faxkit::bitmap;

// Function pointers to the test-support pixel reader and writer, used as px(bitmap, x, y) and
// set(bitmap, x, y, value).
constexpr auto px = &testing_support::pixel_value;
constexpr auto set = &testing_support::set_pixel_value;

// Reads the pair stored with SetBitmapDimensionEx; these bitmaps keep values such as 2040, 1960
// there, with kRowsDoubled or-ed into cy.
SIZE dim(HBITMAP b) {
  SIZE s{};
  GetBitmapDimensionEx(b, &s);
  return s;
}

int width_of(HBITMAP b) {
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  return bm.bmWidth;
}
int height_of(HBITMAP b) {
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  return bm.bmHeight;
}

// A bitmap of random pixels, white (value 1 / 0xFF) beyond nothing.
HBITMAP random_bitmap(int w, int h, int bpp, std::mt19937& rng) {
  // The mask limits each random value to the depth: 1 for 1 bit, 15 for 4, 255 for 8 and 0xFFFFFF
  // for 24.
  HBITMAP b = create_standard_bitmap(w, h, bpp);
  const int mask = bpp == 24 ? 0xFFFFFF : (1 << bpp) - 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) set(b, x, y, int(rng()) & mask);
  return b;
}

// Deletes the held bitmap when it goes out of scope; a null handle is skipped, so failed calls can
// be wrapped as well.
struct Owned {
  HBITMAP b;
  explicit Owned(HBITMAP h) : b(h) {}
  ~Owned() {
    if (b) DeleteObject(b);
  }
};

TEST(BitmapRotate, EveryDepthAndModeMovesPixelsAsTurnsDo) {
  // Picture-coordinate expectations: clockwise (x, y) -> (H'-1-y, x),
  // counter-clockwise (x, y) -> (y, W-1-x), half (x, y) -> (W-1-x, H-1-y),
  // where H' is the rows kept (1 bit: multiple of 32, 4 bits: of 8; the
  // topmost others are dropped).
  std::mt19937 rng(11);
  for (int bpp : {1, 4, 8, 24}) {
    for (int mode : {kHalfTurn, kQuarterClockwise, kQuarterCounterClockwise}) {
      const int W = 45, H = 77;
      Owned src(random_bitmap(W, H, bpp, rng));
      HBITMAP out = nullptr;
      int rows = rotate_bitmap(src.b, &out, mode);
      Owned res(out);
      ASSERT_NE(out, nullptr);
      // Quarter turns keep only whole blocks of rows: 77 rows give 64 at 1 bit (2 x 32) and 72 at
      // 4 bits (9 x 8), all 77 at 8 and 24 bits; half turns keep every row.
      const int kept = mode == kHalfTurn ? H : bpp == 1 ? 64 : bpp == 4 ? 72 : H;
      // The dropped rows are the topmost ones, so the loop below compares only from row dropped
      // downward.
      const int dropped = H - kept;
      if (mode == kHalfTurn) {
        ASSERT_EQ(rows, H);
        ASSERT_EQ(width_of(out), W);
      } else {
        // A quarter turn returns the new height, the source width 45, and the new width is the
        // kept row count.
        ASSERT_EQ(rows, W) << bpp;
        ASSERT_EQ(width_of(out), kept) << bpp;
      }
      bool ok = true;
      for (int y = dropped; y < H && ok; ++y)
        for (int x = 0; x < W && ok; ++x) {
          int ky = y - dropped;  // row within the kept part
          int nx, ny;
          if (mode == kHalfTurn)
            nx = W - 1 - x, ny = H - 1 - y;
          else if (mode == kQuarterClockwise)
            nx = kept - 1 - ky, ny = x;
          else
            nx = ky, ny = W - 1 - x;
          if (px(out, nx, ny) != px(src.b, x, y)) {
            ADD_FAILURE() << "bpp " << bpp << " mode " << mode << " at " << x << "," << y;
            ok = false;
          }
        }
      // The turned bitmap carries a zero dimension.
      SIZE d = dim(out);
      EXPECT_EQ(d.cx, 0);
      EXPECT_EQ(d.cy, 0);
    }
  }
}

// A 13-pixel 1-bit row leaves 3 padding bits in its second byte, which the half turn must not
// shift into the picture.
TEST(BitmapRotate, HalfTurnOfOneBitKeepsPixelsAlignedAndWhitePadding) {
  HBITMAP b = create_standard_bitmap(13, 2, 1);
  set(b, 0, 0, 1);  // top-left white, everything else black
  Owned src(b);
  HBITMAP out = nullptr;
  ASSERT_EQ(rotate_bitmap(b, &out, kHalfTurn), 2);
  Owned res(out);
  // Half turn: (0, 0) goes to (12, 1).
  EXPECT_EQ(px(out, 12, 1), 1);
  EXPECT_EQ(px(out, 11, 1), 0);
  EXPECT_EQ(px(out, 0, 0), 0);
  platform::BitmapView v;
  platform::bitmap_view(out, v);
  // Row 0 of the result is the old all-black row 1, so the low three bits of byte 1 (pixels
  // 13..15) can only be 1 if the padding is written white.
  EXPECT_EQ(v.row_from_top(0)[1] & 0x07, 0x07) << "padding bits white";
}

TEST(BitmapRotate, PageQuarterTurnDropsRowsButRotate2KeepsThem) {
  Owned page(create_need_bitmap(1728, 1100, 1, 2040, 1960));
  set(page.b, 1727, 0, 0);  // black pixel in the top-right corner (a dropped row)
  set(page.b, 5, 1099, 0);  // and one at the bottom left
  HBITMAP out = nullptr;
  // 1100 rows keep 34 x 32 = 1088, dropping the top 12, which include the black pixel at (1727,
  // 0).
  ASSERT_EQ(rotate_bitmap(page.b, &out, kQuarterClockwise), 1728);
  {
    Owned r(out);
    EXPECT_EQ(width_of(out), 1088);
    EXPECT_EQ(height_of(out), 1728);
    // Source (5, 1099) is kept row 1087, so clockwise it goes to (1088 - 1 - 1087, 5) = (0, 5).
    EXPECT_EQ(px(out, 1087 - 1087, 5), 0) << "bottom-left goes to the top-left";
  }
  // rotate_bitmap_whole keeps all 1100 rows: (1727, 0) goes to (1099, 1727) and (5, 1099) to (0,
  // 5).
  ASSERT_EQ(rotate_bitmap_whole(page.b, &out, kQuarterClockwise), 1728);
  {
    Owned r(out);
    EXPECT_EQ(width_of(out), 1100);
    EXPECT_EQ(height_of(out), 1728);
    EXPECT_EQ(px(out, 1099, 1727), 0) << "top-right goes to the bottom-right";
    EXPECT_EQ(px(out, 0, 5), 0);
    EXPECT_EQ(px(out, 1, 5), 1);
  }
  // Counter-clockwise (x, y) goes to (y, 1727 - x): (1727, 0) to (0, 0) and (5, 1099) to (1099,
  // 1722).
  ASSERT_EQ(rotate_bitmap_whole(page.b, &out, kQuarterCounterClockwise), 1728);
  {
    Owned r(out);
    EXPECT_EQ(width_of(out), 1100);
    EXPECT_EQ(px(out, 0, 0), 0) << "top-right goes to the top-left";
    EXPECT_EQ(px(out, 1099, 1722), 0) << "bottom-left goes to the bottom-right, 5 up";
  }
}

TEST(BitmapRotate, Rotate2OfFourBitsMatchesPlainTurnOfWholeBlocks) {
  std::mt19937 rng(3);
  Owned src(random_bitmap(13, 10, 4, rng));
  for (int mode : {kQuarterClockwise, kQuarterCounterClockwise}) {
    HBITMAP out = nullptr;
    // Ten 4-bit rows are no multiple of 8, yet the whole turn keeps all of them; it returns the
    // new height 13.
    ASSERT_EQ(rotate_bitmap_whole(src.b, &out, mode), 13);
    Owned r(out);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 13; ++x) {
        // With 10 rows and 13 columns: clockwise (x, y) goes to (9 - y, x), counter-clockwise to
        // (y, 12 - x).
        int nx = mode == kQuarterClockwise ? 9 - y : y, ny = mode == kQuarterClockwise ? x : 12 - x;
        ASSERT_EQ(px(out, nx, ny), px(src.b, x, y)) << mode << " " << x << "," << y;
      }
  }
}

TEST(BitmapRotate, ColoursFollowThePixels) {
  // An inverted 1-bit palette (0 white) and a colour 8-bit palette survive
  // both rotations unchanged in colour.
  const RGBQUAD inverted[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  // Index 0 is white here, so index 1 is the black pixel.
  Owned mono(platform::create_bitmap(40, 40, 1, inverted, 2));
  set(mono.b, 0, 0, 1);  // one black pixel
  std::vector<RGBQUAD> colours(256, RGBQUAD{0, 0, 0, 0});
  colours[1] = RGBQUAD{0, 0, 255, 0};  // red
  Owned indexed(platform::create_bitmap(5, 3, 8, colours.data(), 256));
  set(indexed.b, 0, 0, 1);
  for (HBITMAP src : {mono.b, indexed.b}) {
    HBITMAP out = nullptr;
    ASSERT_GT(rotate_bitmap_whole(src, &out, kQuarterCounterClockwise), 0);
    Owned r(out);
    platform::BitmapView v;
    platform::bitmap_view(out, v);
    // Counter-clockwise (0, 0) goes to (0, W - 1), the last row of the result.
    const int index = px(out, 0, v.height - 1);  // top-left goes to the bottom-left
    EXPECT_EQ(index, 1);
    EXPECT_EQ(v.palette[index].rgbRed, src == mono.b ? 0 : 255);
    // Index 0 must still be white in the 1-bit palette and black in the colour one.
    EXPECT_EQ(v.palette[0].rgbRed, src == mono.b ? 255 : 0);
  }
}

TEST(BitmapRotate, FailuresForBadHandlesDepthsAndModes) {
  // A non-null start value shows the failing call resets the output to null.
  HBITMAP out = reinterpret_cast<HBITMAP>(1);
  EXPECT_EQ(rotate_bitmap(nullptr, &out, kHalfTurn), kFailed);
  EXPECT_EQ(out, nullptr);
  Owned deep(platform::create_bitmap(8, 8, 32));
  EXPECT_EQ(rotate_bitmap(deep.b, &out, kHalfTurn), kFailed);
  Owned ok(create_standard_bitmap(8, 8, 8));
  EXPECT_EQ(rotate_bitmap(ok.b, &out, 0), kFailed);
  // 31 one-bit rows hold no whole 32-row block, so a quarter turn has nothing to keep.
  Owned thin(create_standard_bitmap(8, 31, 1));  // no whole block of rows
  EXPECT_EQ(rotate_bitmap(thin.b, &out, kQuarterClockwise), kFailed);
  EXPECT_EQ(out, nullptr);
}

TEST(BitmapRotate, RawFaxRowsTurnWithTheFirstRowsKept) {
  // 10 rows, row 0 on top; a black pixel at (0, 0) and at (1727, 9).
  std::vector<uint8_t> rows(10 * 216, 0xFF);
  // Fax rows are 0 for black, most significant bit first, so 0x7F blackens pixel 0 and 0xFE pixel
  // 1727.
  rows[0] = 0x7F;
  rows[9 * 216 + 215] = 0xFE;
  std::vector<uint8_t> out;
  // Ten rows keep the first 8, so each of the 1728 output rows is one byte.
  ASSERT_EQ(rotate_fax_rows(rows.data(), 10, kQuarterClockwise, out), 1728);
  ASSERT_EQ(out.size(), 1728u);  // 8 rows kept: one byte a row
  // Clockwise, top-down: (x, y) -> (7 - y, x).
  EXPECT_EQ(out[0], 0xFE);
  // Row 9 was dropped, so its black pixel appears nowhere.
  for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0xFF) << i;
  ASSERT_EQ(rotate_fax_rows(rows.data(), 10, kQuarterCounterClockwise, out), 1728);
  // Counter-clockwise (x, y) goes to (y, 1727 - x) within the kept 8 rows, giving bit 0x80 of the
  // last byte.
  EXPECT_EQ(out[1727], 0x7F);  // (0, 0) -> (0, 1727)
  ASSERT_EQ(rotate_fax_rows(rows.data(), 10, kHalfTurn, out), 10);
  // A half turn swaps the two black pixels, (0, 0) and (1727, 9), so both bytes read as they did
  // before.
  EXPECT_EQ(out[0], 0x7F);
  EXPECT_EQ(out[9 * 216 + 215], 0xFE);
}

// A 1-bit source of 4 x 4 blocks, 11 x 5 blocks, white except the given
// number of black pixels in block (i, 0) for the counts listed.
HBITMAP blocks_page(const std::vector<int>& blacks) {
  // The dimension (2040, 1960) and the kRowsDoubled flag let the reduction test check how they are
  // scaled and carried.
  HBITMAP b = create_need_bitmap(44, 20, 1, 2040, 1960 | kRowsDoubled);
  for (size_t i = 0; i < blacks.size(); ++i)
    for (int k = 0; k < blacks[i]; ++k) set(b, int(i) * 4 + k % 4, k / 4, 0);
  return b;
}

TEST(BitmapMash, GreyReductionCountsBlackPixelsPerBlock) {
  Owned src(blocks_page({0, 1, 2, 8, 15, 16}));
  HBITMAP out = nullptr;
  // 44 x 20 into 11 x 5 gives 4 x 4 blocks; the call returns the 5 rows made.
  ASSERT_EQ(mash_bitmap(11, 5, src.b, &out, 2, 3), 5);
  Owned r(out);
  BITMAP bm{};
  GetObject(out, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 4);
  // Each pixel holds its block's black count, 16 held at 15; block 6 has no black pixels.
  const int expected[] = {0, 1, 2, 8, 15, 15, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(px(out, i, 0), expected[i]) << i;
  EXPECT_EQ(px(out, 1, 1), 0);
  platform::BitmapView v;
  platform::bitmap_view(out, v);
  EXPECT_EQ(v.palette[0].rgbRed, 255);
  // Level 0 is white and level 15 black.
  EXPECT_EQ(v.palette[15].rgbRed, 0);
  // Dimension: 2040 * 11 / 44, 5 * 1960 / 20, flag carried.
  EXPECT_EQ(dim(out).cx, 510);
  EXPECT_EQ(dim(out).cy, 490 | kRowsDoubled);
}

TEST(BitmapMash, MonoReductionKeepsStrokesFromOneEighthOfBlack) {
  Owned src(blocks_page({0, 1, 2, 3}));
  platform::BitmapView v;
  platform::bitmap_view(src.b, v);
  std::vector<std::vector<uint8_t>> rows;
  // The callback gets each target row; 11 one-bit pixels fit in 2 bytes.
  ASSERT_TRUE(area_reduce(v, 11, 5, false, [&](int, const uint8_t* row) { rows.emplace_back(row, row + 2); }));
  ASSERT_EQ(rows.size(), 5u);
  // Pixels 0 and 1 white, 2 and 3 black, the rest white: 1100 1111 111x
  EXPECT_EQ(rows[0][0], 0xCF);
  // Only the top three bits of the second byte are pixels 8..10; the rest is padding.
  EXPECT_EQ(rows[0][1] & 0xE0, 0xE0);
  EXPECT_EQ(rows[1][0], 0xFF);
}

TEST(BitmapMash, RefusalsAndFallbacks) {
  Owned page(create_need_bitmap(1728, 2200, 1, 2040, 1960));
  HBITMAP out = nullptr;
  // Too narrow or too low for the own reduction: one row, nothing drawn.
  for (auto [w, h] : {std::pair{10, 100}, std::pair{100, 4}}) {
    // Both sizes are below what the reduction handles, and the result is a single row of the asked
    // width.
    ASSERT_EQ(mash_bitmap(w, h, page.b, &out, 2, 3), 1) << w << "x" << h;
    Owned r(out);
    EXPECT_EQ(height_of(out), 1);
    EXPECT_EQ(width_of(out), w);
  }
  // More than 50000 source pixels a target pixel.
  Owned huge(create_standard_bitmap(2400, 2400, 1));
  // 2400 x 2400 into 11 x 5 is about 104,700 source pixels a target pixel, over the 50000 limit.
  ASSERT_EQ(mash_bitmap(11, 5, huge.b, &out, 2, 3), 1);
  DeleteObject(out);
  // Only 1.5 times the target: stretched into 8-bit grey (halftone averages).
  set(page.b, 0, 0, 0);
  set(page.b, 2, 0, 0);
  // 1728 / 1152 is 1.5, and the zero height is derived from the pixels: 2200 x 1152 / 1728 =
  // 1466.67, so 1466 rows.
  ASSERT_EQ(mash_bitmap(1152, 0, page.b, &out, 2, 3), 1466);
  {
    Owned r(out);
    BITMAP bm{};
    GetObject(out, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 8);
    EXPECT_EQ(bm.bmWidth, 1152);
    // Blocks of 1, 2, 1, 2 ... columns: (0, 0) alone, then (1..2, 0) half black.
    EXPECT_EQ(px(out, 0, 0), 0);
    EXPECT_EQ(px(out, 1, 0), 128);
    // Target column 2 takes source column 3, which is white.
    EXPECT_EQ(px(out, 2, 0), 255);
  }
  // The old system class reduces itself already at 1.5 times.
  ASSERT_EQ(mash_bitmap(1152, 1466, page.b, &out, 2, 2), 1466);
  {
    Owned r(out);
    BITMAP bm{};
    GetObject(out, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 4);
  }
  // Without the grey flag a 1-bit page stays 1-bit.
  ASSERT_EQ(mash_bitmap(0, 550, page.b, &out, 0, 3), 550);
  {
    Owned r(out);
    EXPECT_EQ(width_of(out), 432);
    BITMAP bm{};
    GetObject(out, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
  }
  // A negative height returns -1.
  EXPECT_EQ(mash_bitmap(0, -3, page.b, &out, 2, 3), -1);
  out = reinterpret_cast<HBITMAP>(1);
  EXPECT_EQ(mash_bitmap(100, 100, nullptr, &out, 2, 3), kFailed);
  EXPECT_EQ(out, nullptr);
}

TEST(BitmapConvert, OrderedDitherWhitensCellsUpToTheLevel) {
  Owned grey(create_standard_bitmap(8, 8, 8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) set(grey.b, x, y, 128);
  Owned bw(convert_bitmap(grey.b, kOrderedDither));
  ASSERT_NE(bw.b, nullptr);
  // Grey 128 is level 8: the cells whose threshold is at most 8 turn white.
  // The top row takes the matrix row 15 11 6 5, then 3 4 10 14, 16 12 7 8,
  // 1 2 9 13 ('#' black, '.' white); the pattern repeats every 4 pixels.
  const char* expected[] = {"##..", "..##", "##..", "..##"};
  // The dither pattern repeats every 4 pixels both across and down, hence the % 4 on both indices.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(px(bw.b, x, y), expected[y % 4][x % 4] == '.' ? 1 : 0) << x << "," << y;
}

TEST(BitmapConvert, ErrorDiffusionSpreadsTheRestToTheNeighbours) {
  // Grey 128 stretches to 131: white (error -124), then 131 - 54 = 77 black,
  // below: 131 - 38 + 14 = 107 black, 131 - 7 + 24 + 46 = 194 white.
  Owned grey(create_standard_bitmap(2, 2, 8));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) set(grey.b, x, y, 128);
  Owned bw(convert_bitmap(grey.b, kErrorDiffusion));
  ASSERT_NE(bw.b, nullptr);
  EXPECT_EQ(px(bw.b, 0, 0), 1);
  EXPECT_EQ(px(bw.b, 1, 0), 0);
  EXPECT_EQ(px(bw.b, 0, 1), 0);
  EXPECT_EQ(px(bw.b, 1, 1), 1);
  // stretched_grey keeps 0 and 255 fixed and lifts the middle: 128 goes to 131, 200 to 206.
  EXPECT_EQ(stretched_grey(0), 0);
  EXPECT_EQ(stretched_grey(255), 255);
  EXPECT_EQ(stretched_grey(200), 206);
}

TEST(BitmapConvert, GreyOfColoursUsesTheWeightedSum) {
  Owned colour(create_standard_bitmap(3, 1, 24));
  set(colour.b, 0, 0, 0xFF0000);  // red
  set(colour.b, 1, 0, 0x00FF00);
  set(colour.b, 2, 0, 0xFFFFFF);
  // The dimension is set so the conversion can be checked to carry it.
  SetBitmapDimensionEx(colour.b, 2000, 2000, nullptr);
  Owned bw(convert_bitmap(colour.b, kOrderedDither));
  ASSERT_NE(bw.b, nullptr);
  EXPECT_EQ(grey_of(255, 0, 0), 76);
  EXPECT_EQ(grey_of(0, 255, 0), 149);
  EXPECT_EQ(grey_of(255, 255, 255), 255);
  // Top row, matrix row 1 (15 11 6 5): red level 4 black, green level 9 black, white 17.
  EXPECT_EQ(px(bw.b, 0, 0), 0);
  EXPECT_EQ(px(bw.b, 1, 0), 0);
  EXPECT_EQ(px(bw.b, 2, 0), 1);
  // The 2000 set on the source is carried to the result.
  EXPECT_EQ(dim(bw.b).cx, 2000);
}

TEST(BitmapConvert, SmoothedGreyFiltersInsideAndShiftsOneRow) {
  Owned src(create_standard_bitmap(4, 4, 8));
  set(src.b, 1, 1, 160);
  set(src.b, 3, 2, 7);
  SetBitmapDimensionEx(src.b, 2040, 1960 | kRowsDoubled, nullptr);
  // Conversion type 4 gives filtered grey: the 160 at (1, 1) comes out as 80 with 10 beside and
  // below it, while the 7 in the edge column x = 3 passes unfiltered.
  Owned out(convert_bitmap(src.b, 4));
  ASSERT_NE(out.b, nullptr);
  const int expected[4][4] = {{0, 80, 10, 0}, {0, 80, 10, 0}, {0, 10, 10, 7}, {0, 0, 0, 7}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px(out.b, x, y), expected[y][x]) << x << "," << y;
  EXPECT_EQ(dim(out.b).cy, 1960 | kRowsDoubled);

  // A 1-bit page becomes grey first (black 0, white 255).
  Owned page(create_need_bitmap(3, 3, 1, 0, 0));
  set(page.b, 1, 1, 0);
  Owned g(convert_bitmap(page.b, 4));
  ASSERT_NE(g.b, nullptr);
  // The page is turned into grey (black 0, white 255) before filtering, so the result is an 8-bit
  // grey value.
  EXPECT_EQ(px(g.b, 1, 0), (8 * 255 + 5) / 16);  // the filtered middle row, moved up
  EXPECT_EQ(px(g.b, 0, 0), 255);
}

TEST(BitmapConvert, CopyKeepsDepthPaletteAndDimensionAndOtherTypesFail) {
  std::mt19937 rng(5);
  Owned src(random_bitmap(9, 4, 4, rng));
  SetBitmapDimensionEx(src.b, 1, 2, nullptr);
  // Type 0 copies the 4-bit bitmap pixel for pixel and keeps its dimension.
  Owned copy(convert_bitmap(src.b, 0));
  ASSERT_NE(copy.b, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(px(copy.b, x, y), px(src.b, x, y));
  EXPECT_EQ(dim(copy.b).cy, 2);
  Owned mono(create_standard_bitmap(9, 4, 1));
  for (int type : {1, 2}) {
    // Types 1 and 2 fail for both the 1-bit and the 4-bit bitmap.
    EXPECT_EQ(convert_bitmap(mono.b, type), nullptr);
    EXPECT_EQ(convert_bitmap(src.b, type), nullptr);
  }
  EXPECT_EQ(convert_bitmap(src.b, 3), nullptr);
  EXPECT_EQ(convert_bitmap(nullptr, 0), nullptr);
}

TEST(BitmapCreate, NeedBitmapIsAllOnesWithStandardPaletteAndDimension) {
  for (int bpp : {1, 4, 8, 24}) {
    Owned b(create_need_bitmap(5, 3, bpp, 2040, 1960));
    ASSERT_NE(b.b, nullptr);
    platform::BitmapView v;
    platform::bitmap_view(b.b, v);
    // Every stored byte is 0xFF at each depth, padding included.
    for (int i = 0; i < v.stride * v.height; ++i) ASSERT_EQ(v.bits[i], 0xFF);
    EXPECT_EQ(dim(b.b).cx, 2040);
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader.biBitCount = WORD(bpp);
    // set_color_info fills the standard palette and returns its entry count, 2, 16 or 256, and 0
    // for 24 bits.
    EXPECT_EQ(set_color_info(bi), bpp == 24 ? 0 : 1 << bpp);
    for (int i = 0; i < v.paletteSize; ++i) ASSERT_EQ(v.palette[i].rgbGreen, bi->bmiColors[i].rgbGreen);
  }
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 16 * 4, 0);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biBitCount = 4;
  set_color_info(bi);
  // The 4-bit palette descends by 0x11 from white to black.
  EXPECT_EQ(bi->bmiColors[0].rgbRed, 0xFF);
  EXPECT_EQ(bi->bmiColors[1].rgbRed, 0xEE);
  EXPECT_EQ(bi->bmiColors[15].rgbRed, 0x00);
  // A zero width and a 32-bit depth both give a null handle.
  EXPECT_EQ(create_need_bitmap(0, 3, 1, 0, 0), nullptr);
  EXPECT_EQ(create_need_bitmap(3, 3, 32, 0, 0), nullptr);
}

TEST(BitmapDraw, CopiesAndFillsTheUncoveredMargins) {
  Owned target(create_standard_bitmap(6, 5, 8));
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, target.b);
  Owned small(create_standard_bitmap(4, 3, 8));
  // Pixel value 10 * y + x + 1, so (1, 1) is 12 and (3, 2) is 24.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) set(small.b, x, y, 10 * y + x + 1);
  HBRUSH brush = CreateSolidBrush(RGB(200, 200, 200));
  // The 5 x 4 rectangle at (1, 1) takes source pixels from (1, 1), but the 4 x 3 source holds only
  // 3 columns and 2 rows from there; draw_bitmap returns 0 when it succeeds.
  EXPECT_EQ(draw_bitmap(dc, small.b, 1, 1, 5, 4, 1, 1, brush), 0);
  // Source (1..3, 1..2) lands at (1..3, 1..2); right of it and below: brush.
  EXPECT_EQ(px(target.b, 1, 1), 12);
  EXPECT_EQ(px(target.b, 3, 2), 24);
  EXPECT_EQ(px(target.b, 4, 1), 200);
  EXPECT_EQ(px(target.b, 5, 4), 200);
  EXPECT_EQ(px(target.b, 1, 3), 200);
  EXPECT_EQ(px(target.b, 0, 0), 0) << "outside the rectangle";
  // A brush handle passed as the bitmap returns -2.
  EXPECT_EQ(draw_bitmap(dc, reinterpret_cast<HBITMAP>(brush), 0, 0, 1, 1, 0, 0, nullptr), -2);
  DeleteObject(brush);
  DeleteDC(dc);
}

TEST(BitmapExports, BoundByNameAndFailingCleanly) {
  testing_support::Faxkit lib;
  ASSERT_TRUE(lib.loaded());
  for (const char* name :
       {"SetColorInfo", "CreateNeedBitmap", "HBitmapRotate", "HBitmapRotate2", "HBitmapMash", "HBitmapDraw",
        "ConvertBitmap"})
    EXPECT_NE(lib.get<void*>(name), nullptr) << name;
  auto create = lib.get<HBITMAP (*)(int, int, int, int, int)>("CreateNeedBitmap");
  auto rotate = lib.get<int (*)(HBITMAP, HBITMAP*, int)>("HBitmapRotate");
  auto mash = lib.get<int (*)(int, int, HBITMAP, HBITMAP*, int)>("HBitmapMash");
  auto draw = lib.get<int (*)(HDC, HBITMAP, int, int, int, int, int, int, HBRUSH)>("HBitmapDraw");
  auto convert = lib.get<HBITMAP (*)(HBITMAP, int, int)>("ConvertBitmap");
  ASSERT_TRUE(create && rotate && mash && draw && convert);
  // The live bitmap count is taken first and checked at the end, so every bitmap the exports made
  // must be freed.
  const size_t live = platform::live_bitmap_count();
  HBITMAP page = create(1728, 2200, 1, 2040, 1960);
  ASSERT_NE(page, nullptr);
  HBITMAP out = nullptr;
  // The zero height is derived from the page: 2200 x 411 / 1728 = 523.26, so 523 rows.
  EXPECT_EQ(mash(411, 0, page, &out, 2), 523);
  EXPECT_EQ(width_of(out), 411);
  DeleteObject(out);
  // Mode 0x10 returns 1728, the page width, as the new height.
  EXPECT_EQ(rotate(page, &out, 0x10), 1728);
  DeleteObject(out);
  EXPECT_EQ(rotate(nullptr, &out, 0x10), -58);
  EXPECT_EQ(mash(10, 10, nullptr, &out, 2), -58);
  // A zero width and height give -1; the missing bitmap above gives -58.
  EXPECT_EQ(mash(0, 0, page, &out, 2), -1);
  EXPECT_EQ(draw(nullptr, nullptr, 0, 0, 1, 1, 0, 0, nullptr), -2);
  EXPECT_EQ(convert(page, 7, 0), nullptr);
  DeleteObject(page);
  EXPECT_EQ(platform::live_bitmap_count(), live);
}

}  // namespace
