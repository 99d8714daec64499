// Memory device contexts: raster operations, stretch modes, colour rules,
// clipping, raw-bit drawing and handle checks.
#include <gtest/gtest.h>

#include "support/pixels.h"

#include <random>
#include <vector>

#include "platform/dc.h"

namespace {

// Short names for the shared pixel helpers, which read and write one pixel value of a bitmap by
// coordinates.
constexpr auto get_px = &testing_support::pixel_value;
constexpr auto set_px = &testing_support::set_pixel_value;

// A bitmap (standard grey palette for 1 and 8 bits) selected into a context.
struct Surface {
  // The bitmap the context draws into; the Surface owns it.
  HBITMAP bm;
  // A memory context with bm selected; the Surface owns it too.
  HDC dc;
  // The context is created with no reference device, then bm is selected into it, and every pixel
  // is set to fill, so each test starts from a known value.
  Surface(int w, int h, int bpp, int fill = 0) {
    bm = platform::create_bitmap(w, h, bpp);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bm);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set_px(bm, x, y, fill);
  }
  // The context is deleted before the bitmap that is selected into it.
  ~Surface() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  int px(int x, int y) const { return get_px(bm, x, y); }
};

// Worked values with source 0xA5, target 0x3C and pattern 0x0F: SRCAND 0x24, SRCPAINT 0xBD,
// SRCINVERT 0x99, SRCERASE 0xA5 & ~0x3C = 0x81, MERGEPAINT ~0xA5 | 0x3C = 0x7E, PATINVERT 0x0F ^
// 0x3C = 0x33, and DSTINVERT ~0x3C = 0xC3.
TEST(DeviceContext, RasterOperationsCombineSourceAndTargetValues) {
  struct Case {
    DWORD rop;
    int s, d, expected;  // 8-bit values, pattern is the selected brush (0x0F grey)
  };
  const Case cases[] = {
      {SRCCOPY, 0xA5, 0x3C, 0xA5},   {SRCAND, 0xA5, 0x3C, 0x24},     {SRCPAINT, 0xA5, 0x3C, 0xBD},
      {SRCINVERT, 0xA5, 0x3C, 0x99}, {NOTSRCCOPY, 0xA5, 0x3C, 0x5A}, {SRCERASE, 0xA5, 0x3C, 0x81},
      {MERGEPAINT, 0xA5, 0x3C, 0x7E}, {PATCOPY, 0xA5, 0x3C, 0x0F},   {PATINVERT, 0xA5, 0x3C, 0x33},
      {DSTINVERT, 0xA5, 0x3C, 0xC3}, {BLACKNESS, 0xA5, 0x3C, 0x00},  {WHITENESS, 0xA5, 0x3C, 0xFF},
  };
  HBRUSH brush = CreateSolidBrush(RGB(0x0F, 0x0F, 0x0F));
  for (const Case& c : cases) {
    Surface src(3, 2, 8, c.s), dst(3, 2, 8, c.d);
    SelectObject(dst.dc, brush);
    // Only the single pixel at (1, 0) is drawn, so its neighbours must keep the target value.
    ASSERT_TRUE(BitBlt(dst.dc, 1, 0, 1, 1, src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.px(1, 0), c.expected) << std::hex << c.rop;
    EXPECT_EQ(dst.px(0, 0), c.d) << "outside the rectangle";
    EXPECT_EQ(dst.px(1, 1), c.d) << "outside the rectangle";
  }
  EXPECT_TRUE(DeleteObject(brush));
}

// Seed 7 makes the 40 rounds repeatable. Source offsets of 0 to 10 and target offsets of 0 to 16
// put the copy at arbitrary bit positions within bytes. Each result is checked against a
// pixel-by-pixel model.
TEST(DeviceContext, UnalignedOneBitBlitsMatchPixelByPixelCopy) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    const int sw = 1 + int(rng() % 70), sh = 1 + int(rng() % 5);
    // The source is 11 pixels wider than the copy so that sx + sw stays inside it. The target is
    // 90 wide because dx + sw is at most 16 + 70 = 86, and 2 rows taller so that the rows above
    // and below the copy can be checked as untouched.
    Surface src(sw + 11, sh, 1), dst(90, sh + 2, 1);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw + 11; ++x) set_px(src.bm, x, y, int(rng() & 1));
    for (int y = 0; y < sh + 2; ++y)
      for (int x = 0; x < 90; ++x) set_px(dst.bm, x, y, int(rng() & 1));
    std::vector<int> before;
    for (int y = 0; y < sh + 2; ++y)
      for (int x = 0; x < 90; ++x) before.push_back(dst.px(x, y));
    const int sx = int(rng() % 11), dx = int(rng() % 17);
    const DWORD rop = (round % 3 == 0) ? SRCCOPY : (round % 3 == 1) ? SRCAND : SRCINVERT;
    ASSERT_TRUE(BitBlt(dst.dc, dx, 1, sw, sh, src.dc, sx, 0, rop));
    for (int y = 0; y < sh + 2; ++y)
      for (int x = 0; x < 90; ++x) {
        int d = before[size_t(y * 90 + x)];
        int expected = d;
        // Inside the copied rectangle the expected value comes from the model of the raster
        // operation; everywhere else the pixel must keep its value from before the copy.
        if (y >= 1 && y < 1 + sh && x >= dx && x < dx + sw) {
          int s = src.px(sx + x - dx, y - 1);
          expected = rop == SRCCOPY ? s : rop == SRCAND ? (s & d) : (s ^ d);
        }
        ASSERT_EQ(dst.px(x, y), expected) << "round " << round << " x " << x << " y " << y;
      }
  }
}

TEST(DeviceContext, HalftoneAveragesBlocksWhileColourOnColourPicksSamples) {
  // 4 x 2 one-bit source: left 2 x 2 block has 1 black of 4, right block 3 of 4.
  Surface src(4, 2, 1, 1);
  set_px(src.bm, 0, 0, 0);
  set_px(src.bm, 2, 0, 0);
  set_px(src.bm, 3, 0, 0);
  set_px(src.bm, 3, 1, 0);
  Surface grey(2, 1, 8);
  SetStretchBltMode(grey.dc, HALFTONE);
  // Halftone gives the share of white: the left block is 3 of 4 white, 255 * 3/4 = 191.25, so 191.
  // The right block is 1 of 4 white, 63.75, so 64.
  ASSERT_TRUE(StretchBlt(grey.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(grey.px(0, 0), 191);  // 3/4 of 255, rounded
  EXPECT_EQ(grey.px(1, 0), 64);

  Surface sampled(2, 1, 8);
  // The value returned is the previous mode, showing that a new context starts in BLACKONWHITE.
  EXPECT_EQ(SetStretchBltMode(sampled.dc, COLORONCOLOR), BLACKONWHITE);
  ASSERT_TRUE(StretchBlt(sampled.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
  // Centre samples: source (1, 1) and (3, 1).
  EXPECT_EQ(sampled.px(0, 0), 255);
  EXPECT_EQ(sampled.px(1, 0), 0);

  // Black-on-white keeps a single black pixel of a block (the default mode).
  Surface anded(2, 1, 1);
  // In a 1-bit target, black-on-white ANDs each 2 x 2 block, and each block holds at least one
  // black pixel, so both results are 0.
  ASSERT_TRUE(StretchBlt(anded.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(anded.px(0, 0), 0);
  EXPECT_EQ(anded.px(1, 0), 0);
}

TEST(DeviceContext, MonochromeRulesFollowTextAndBackgroundColours) {
  // Colour to mono: pixels of the source context's background colour become 1.
  Surface colour(3, 1, 24);
  set_px(colour.bm, 0, 0, 0xFFFFFF);
  set_px(colour.bm, 1, 0, 0x00FF00);  // green (0x00RRGGBB)
  set_px(colour.bm, 2, 0, 0x000000);
  Surface mask(3, 1, 1);
  // The background colour is pure green, and the pixel value 0x00FF00 is the same green in the
  // 0x00RRGGBB layout, so only pixel 1 maps to 1.
  SetBkColor(colour.dc, RGB(0, 255, 0));
  ASSERT_TRUE(BitBlt(mask.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(mask.px(0, 0), 0);
  EXPECT_EQ(mask.px(1, 0), 1);
  EXPECT_EQ(mask.px(2, 0), 0);

  // Mono to colour: 0 bits take the target's text colour, 1 bits its background.
  Surface target(3, 1, 24, 0x123456);
  SetTextColor(target.dc, RGB(255, 0, 0));
  SetBkColor(target.dc, RGB(0, 0, 255));
  // Pixel 0 is a 0 bit and takes the red text colour; pixel 1 is a 1 bit and takes the blue
  // background.
  ASSERT_TRUE(BitBlt(target.dc, 0, 0, 3, 1, mask.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(target.px(0, 0), 0xFF0000);
  EXPECT_EQ(target.px(1, 0), 0x0000FF);
}

TEST(DeviceContext, ClipsToBothPicturesAndMirrorsNegativeWidths) {
  Surface src(4, 1, 8);
  for (int x = 0; x < 4; ++x) set_px(src.bm, x, 0, 10 + x);
  Surface dst(4, 2, 8, 99);
  // Starting at x = -2 clips the first two source pixels. Target x 0 and 1 get source x 2 and 3
  // (12 and 13), and target x 2 would need source x 4, which lies outside the 4-pixel source.
  ASSERT_TRUE(BitBlt(dst.dc, -2, 0, 8, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.px(0, 0), 12);
  EXPECT_EQ(dst.px(1, 0), 13);
  EXPECT_EQ(dst.px(2, 0), 99) << "beyond the source: untouched";
  EXPECT_EQ(dst.px(0, 1), 99);
  // A negative width draws leftwards from x = 3, so the row is mirrored: target x 3 gets source x
  // 0 (10) and target x 0 gets source x 3 (13).
  ASSERT_TRUE(StretchBlt(dst.dc, 3, 1, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(dst.px(0, 1), 13);
  EXPECT_EQ(dst.px(3, 1), 10);
}

TEST(DeviceContext, RawBitsDrawTopDownAndBottomUpRowsAndBands) {
  // 2 x 2 8-bit grey picture, rows given top-down (negative height).
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  // Width 2, height -2 (rows top-down), 8 bits. Each row is 2 bytes padded to 4, which gives the
  // layout of topDown.
  bi->bmiHeader = BITMAPINFOHEADER{40, 2, -2, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  for (int i = 0; i < 256; ++i) bi->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  const uint8_t topDown[8] = {1, 2, 0, 0, 3, 4, 0, 0};
  Surface dst(4, 4, 8);
  // Stretching 2 x 2 to 4 x 4 doubles each pixel, so the four corners hold the four source values.
  // The return value is the number of source rows used.
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 4, 4, 0, 0, 2, 2, topDown, bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(dst.px(0, 0), 1);
  EXPECT_EQ(dst.px(3, 0), 2);
  EXPECT_EQ(dst.px(0, 3), 3);
  EXPECT_EQ(dst.px(3, 3), 4);
  // One bottom-up row as a band of a taller picture: row 0 from the bottom
  // of a 2-row picture is its picture row 1.
  bi->bmiHeader.biHeight = 2;
  const uint8_t band[4] = {7, 8, 0, 0};
  // Start row 0 with 1 row at height 2 is the bottom picture row, which is picture row 1. Drawn at
  // target y = 1, it lands on y = 2.
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 1, 1, 2, 2, 0, 0, 0, 1, band, bi, DIB_RGB_COLORS), 1);
  EXPECT_EQ(dst.px(1, 2), 7);
  EXPECT_EQ(dst.px(2, 2), 8);
  // The value 1 at (1, 1) is left over from the stretch above: target (1, 1) maps to source (0,
  // 0).
  EXPECT_EQ(dst.px(1, 1), 1) << "the row not in the band stays";
}

TEST(DeviceContext, FourBitPicturesWidenToEightBitsWithTheirPalette) {
  HBITMAP b = platform::create_bitmap(3, 2, 4);
  platform::BitmapView v;
  platform::bitmap_view(b, v);
  // 0x1F and 0x70 give the nibbles 1, 15 and 7 for the three top pixels. The last nibble of 0x70
  // is padding.
  v.row_from_top(0)[0] = 0x1F;
  v.row_from_top(0)[1] = 0x70;
  v.row_from_top(1)[1] = 0x50;
  platform::DibPixels p;
  ASSERT_TRUE(platform::dib_pixels(b, p));
  std::vector<uint8_t> storage;
  platform::DibPixels w = platform::widen_nibbles(p, storage);
  EXPECT_EQ(w.bitsPerPixel, 8);
  EXPECT_EQ(w.palette, p.palette);
  // The widened pixels stay bottom-up, so the top row is the last one, and w.bits[2] is pixel 2 of
  // the bottom row (0x50 gives 5).
  const uint8_t* top = w.bits + size_t(w.height - 1) * w.stride;
  EXPECT_EQ(top[0], 1);
  EXPECT_EQ(top[1], 15);
  EXPECT_EQ(top[2], 7);
  EXPECT_EQ(w.bits[2], 5);
  DeleteObject(b);
}

TEST(DeviceContext, FillRectAndHandleChecks) {
  size_t before = platform::live_device_context_count();
  {
    Surface s(5, 3, 8, 0);
    HBRUSH b = CreateSolidBrush(RGB(200, 200, 200));
    // The rectangle reaches past the 5 x 3 surface, so only x 3 to 4 and y 1 to 2 are filled.
    // FillRect returns 1 even though the rectangle is clipped.
    RECT r{3, 1, 10, 10};
    EXPECT_EQ(FillRect(s.dc, &r, b), 1);
    EXPECT_EQ(s.px(4, 2), 200);
    EXPECT_EQ(s.px(2, 2), 0);
    EXPECT_EQ(s.px(4, 0), 0);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_FALSE(DeleteObject(b));
    // After the brush is deleted, its handle no longer fills, and FillRect returns 0.
    EXPECT_EQ(FillRect(s.dc, &r, b), 0);
  }
  // Destroying the Surface must release its context, so the live count returns to its starting
  // value.
  EXPECT_EQ(platform::live_device_context_count(), before);
  // The address of a local variable was never made by CreateCompatibleDC, so every call that takes
  // it must fail without using it.
  HDC bogus = reinterpret_cast<HDC>(&before);
  EXPECT_FALSE(BitBlt(bogus, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_EQ(SetStretchBltMode(bogus, HALFTONE), 0);
  EXPECT_EQ(SetBkColor(bogus, 0), CLR_INVALID);
  EXPECT_FALSE(DeleteDC(bogus));
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, bogus, 0, 0, SRCCOPY)) << "source context needed for SRCCOPY";
  EXPECT_EQ(SelectObject(dc, bogus), nullptr);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

}  // namespace
