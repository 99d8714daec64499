// Scaling exports: reduction into contexts, banded fax rows, bitmap-to-bitmap
// copies, transparent drawing, packed DIBs, raw-row turns and grey rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bitmap/dib.h"
#include "bitmap/stretch.h"
#include "platform/dc.h"
#include "platform/memory.h"
#include "support/pixels.h"
#include "support/testing.h"

namespace {

using namespace faxkit::bitmap;

// Function pointers to the test-support pixel reader and writer, used as px(bitmap, x, y) and
// set(bitmap, x, y, value) in every test below.
constexpr auto px = &testing_support::pixel_value;
constexpr auto set = &testing_support::set_pixel_value;

// A bitmap selected into its own memory context and filled with one value, so any pixel a call
// leaves alone still shows that value (77, 0x123456 and the like in the tests).
struct Target {
  HBITMAP bm;
  HDC dc;
  Target(int w, int h, int bpp, int fill) {
    bm = create_standard_bitmap(w, h, bpp);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bm);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set(bm, x, y, fill);
  }
  // The context is deleted before the bitmap so the bitmap is no longer selected into it when
  // DeleteObject runs.
  ~Target() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
};

// 44 x 20 one-bit page: block i (4 x 4) of the top band holds blacks[i] black pixels.
HBITMAP blocks_page(const std::vector<int>& blacks) {
  // create_need_bitmap gives an all-white page, so only the pixels set below are black; k fills a
  // block row by row, four to a row, e.g. blacks[1] = 2 blackens (4, 0) and (5, 0).
  HBITMAP b = create_need_bitmap(44, 20, 1, 0, 0);
  for (size_t i = 0; i < blacks.size(); ++i)
    for (int k = 0; k < blacks[i]; ++k) set(b, int(i) * 4 + k % 4, k / 4, 0);
  return b;
}

// Reducing the 44 x 20 page to 11 x 5 makes each target pixel one 4 x 4 block of 16 source pixels,
// and the call returns the 5 rows it drew.
TEST(BitmapStretch, ReductionIntoContextKeepsStrokesAndSendsGreyRows) {
  HBITMAP page = blocks_page({1, 2, 16});
  {
    Target mono(11, 5, 8, 77);
    EXPECT_EQ(stretch_bitmap(mono.dc, 0, 0, 11, 5, page, nullptr, 0, nullptr, 3), 5);
    EXPECT_EQ(px(mono.bm, 0, 0), 255) << "1 of 16 black: white";
    EXPECT_EQ(px(mono.bm, 1, 0), 0) << "2 of 16 black: black";
    EXPECT_EQ(px(mono.bm, 2, 0), 0);
    // Block (3, 4) holds no black pixels, so it reduces to white.
    EXPECT_EQ(px(mono.bm, 3, 4), 255);
  }
  {
    Target grey(11, 5, 8, 77);
    // Grey output maps the count of black pixels to a level of the descending grey palette (0xFF,
    // 0xEE, 0xDD, ... 0x00): one black gives 0xEE, two give 0xDD, and sixteen give level 15, 0x00.
    EXPECT_EQ(stretch_bitmap(grey.dc, 0, 0, 11, 5, page, nullptr, kGreyOutput, nullptr, 3), 5);
    EXPECT_EQ(px(grey.bm, 0, 0), 0xEE) << "level 1 of the grey palette";
    EXPECT_EQ(px(grey.bm, 1, 0), 0xDD);
    EXPECT_EQ(px(grey.bm, 2, 0), 0x00);
  }
  {
    // Keep the aspect inside 22 x 20: 22 x 10 drawn, the brush fills below.
    Target box(30, 30, 8, 77);
    HBRUSH brush = CreateSolidBrush(RGB(100, 100, 100));
    // The page is 44 by 20, so 22 pixels wide keeps the aspect at 10 rows; each target pixel
    // covers 2 x 2 source pixels, and the return value is the 10 rows drawn, not the 20 filled.
    EXPECT_EQ(stretch_bitmap(box.dc, 0, 0, 22, 20, page, nullptr, kKeepAspect, brush, 3), 10);
    // Pixel (21, 9) comes from source (42..43, 18..19), outside the blackened blocks, so it is
    // white.
    EXPECT_EQ(px(box.bm, 21, 9), 255);
    EXPECT_EQ(px(box.bm, 0, 10), 100);
    EXPECT_EQ(px(box.bm, 21, 19), 100);
    EXPECT_EQ(px(box.bm, 22, 0), 77) << "outside the rectangle";
    DeleteObject(brush);
  }
  Target t(4, 4, 8, 0);
  // A missing context or source bitmap fails with kFailed, while a zero-sized target returns -1
  // instead.
  EXPECT_EQ(stretch_bitmap(nullptr, 0, 0, 4, 4, page, nullptr, 0, nullptr, 3), kFailed);
  EXPECT_EQ(stretch_bitmap(t.dc, 0, 0, 0, 0, page, nullptr, 0, nullptr, 3), -1);
  EXPECT_EQ(stretch_bitmap(t.dc, 0, 0, 4, 4, nullptr, nullptr, 0, nullptr, 3), kFailed);
  DeleteObject(page);
}

TEST(BitmapStretch, PackedDibsAreCheckedAndDrawnTopDown) {
  // 2 x 2 8-bit, rows top-down, palette of 2 entries: 0 black, 1 white.
  std::vector<uint8_t> dib(40 + 8 + 8, 0);
  // Width 2, height -2 (negative height means rows are stored top-down), 8 bits, biClrUsed 2; each
  // row of 2 bytes is padded to 4, so the pixels take bytes 48 to 55.
  BITMAPINFOHEADER h{40, 2, -2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  std::memcpy(dib.data(), &h, 40);
  const RGBQUAD pal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  std::memcpy(dib.data() + 40, pal, 8);
  dib[48] = 1;  // top-left white
  // Byte 53 is 48 + 4 (second row) + 1 (second pixel).
  dib[53] = 1;  // bottom-right white
  PackedDib p;
  ASSERT_TRUE(parse_packed_dib(dib.data(), dib.size(), p));
  // One byte short leaves the second row incomplete, so the same header is refused.
  EXPECT_FALSE(parse_packed_dib(dib.data(), dib.size() - 1, p)) << "truncated rows";
  Target t(2, 2, 24, 0x123456);
  HBITMAP target = t.bm;
  auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
  // The target is 24-bit, so palette index 1 arrives as 0xFFFFFF and index 0 as 0x000000; the call
  // returns the 2 rows drawn.
  EXPECT_EQ(stretch_into_bitmap(target, 0, 0, 2, 2, nullptr, info, 0, 0, 2, 2, COLORONCOLOR), 2);
  EXPECT_EQ(px(target, 0, 0), 0xFFFFFF);
  EXPECT_EQ(px(target, 1, 0), 0x000000);
  EXPECT_EQ(px(target, 1, 1), 0xFFFFFF);
  struct Bad {
    const char* what;
    BITMAPINFOHEADER h;
  };
  const Bad bad[] = {
      {"small header", {12, 2, 2, 1, 8, BI_RGB, 0, 0, 0, 0, 0}},
      {"palette too long", {40, 2, 2, 1, 1, BI_RGB, 0, 0, 0, 3, 0}},
      {"zero width", {40, 0, 2, 1, 8, BI_RGB, 0, 0, 0, 0, 0}},
      {"compressed", {40, 2, 2, 1, 8, 1, 0, 0, 0, 0, 0}},
      {"32 bits", {40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}},
      {"huge", {40, 40000, 40000, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
  };
  // Each header is copied into a zeroed 4096-byte buffer; the small images' palettes and rows fit
  // in it, so their refusal rests on the header field that what names.
  for (const Bad& b : bad) {
    std::vector<uint8_t> d(4096, 0);
    std::memcpy(d.data(), &b.h, 40);
    EXPECT_FALSE(parse_packed_dib(d.data(), d.size(), p)) << b.what;
  }
}

// Row width 1728 pixels is 216 bytes; 32760 / 216 leaves 151 whole rows a band, so the 400 rows go
// in bands of 151, 151 and 98, and the diagonal crosses both band edges.
TEST(BitmapStretch, FaxRowsDrawnInBandsWithoutSeams) {
  // 400 rows exceed 32760 bytes: bands of 151 rows. Row r has a black pixel at x = r.
  const int rows = 400;
  std::vector<uint8_t> data(size_t(rows) * 216, 0xFF);
  // Fax data is 0 for black, most significant bit first: for r = 10 bit 0x80 >> 2 = 0x20 of byte 1
  // is cleared.
  for (int r = 0; r < rows; ++r) data[size_t(r) * 216 + r / 8] &= uint8_t(~(0x80 >> (r % 8)));
  // The target starts all black (0), so a 1 can only come from a white source pixel actually
  // copied.
  Target t(1728, rows, 1, 0);
  ASSERT_EQ(stretch_fax_rows(t.dc, 0, 0, 1728, rows, data.data(), rows, SRCCOPY), rows);
  for (int r = 0; r < rows; ++r) {
    ASSERT_EQ(px(t.bm, r, r), 0) << r;
    ASSERT_EQ(px(t.bm, r + 1, r), 1) << r;
  }
  // SRCAND onto a half-black target keeps the target's black.
  Target half(1728, 2, 1, 1);
  set(half.bm, 5, 0, 0);
  // Target row 0 is white except pixel 5; AND keeps a pixel white only where both are white, so
  // (5, 0) stays black from the target and (0, 0) turns black from the data's first row.
  ASSERT_EQ(stretch_fax_rows(half.dc, 0, 0, 1728, 2, data.data(), 2, SRCAND), 2);
  EXPECT_EQ(px(half.bm, 5, 0), 0);
  EXPECT_EQ(px(half.bm, 0, 0), 0);
  EXPECT_EQ(px(half.bm, 6, 0), 1);
  // Missing row data fails with kFailed.
  EXPECT_EQ(stretch_fax_rows(half.dc, 0, 0, 10, 10, nullptr, 3, SRCCOPY), kFailed);
}

TEST(BitmapStretch, BitmapToBitmapClipsCopiesRowsOrStretches) {
  HBITMAP src = create_standard_bitmap(4, 4, 8);
  // A checker: 200 where x + y is odd, 0 elsewhere.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) set(src, x, y, (x + y) % 2 ? 200 : 0);
  {
    // Equal widths and depths, unscaled: rows 1..3 copied to rows 0..2; the
    // height is clipped to what the source has.
    Target t(4, 6, 8, 9);
    // The source rectangle starts at row 1 and asks for 6 rows, but the source has only rows 1..3,
    // so 3 rows are drawn: (0, 0) takes source (0, 1), which is 200; row 3 keeps the fill 9.
    EXPECT_EQ(stretch_into_bitmap(t.bm, 0, 0, 4, 6, src, nullptr, 0, 1, 4, 6, HALFTONE), 3);
    EXPECT_EQ(px(t.bm, 0, 0), 200);
    EXPECT_EQ(px(t.bm, 1, 0), 0);
    EXPECT_EQ(px(t.bm, 0, 3), 9);
  }
  {
    // Halving: halftone averages the checker, colour-on-colour samples it.
    Target halftone(2, 2, 8, 9), sampled(2, 2, 8, 9);
    // Each target pixel covers a 2 x 2 checker cell of two 0s and two 200s.
    EXPECT_EQ(stretch_into_bitmap(halftone.bm, 0, 0, 2, 2, src, nullptr, 0, 0, 4, 4, HALFTONE), 2);
    EXPECT_EQ(stretch_into_bitmap(sampled.bm, 0, 0, 2, 2, src, nullptr, 0, 0, 4, 4, COLORONCOLOR), 2);
    // Halftone averages the cell: (0 + 200 + 0 + 200) / 4 = 100.
    EXPECT_EQ(px(halftone.bm, 0, 0), 100);
    // Colour-on-colour takes one source pixel, here the 0 at (0, 0).
    EXPECT_EQ(px(sampled.bm, 0, 0), 0);
  }
  Target t(4, 4, 8, 9);
  // Starting at x = 4 on a 4-wide target leaves no pixel to draw.
  EXPECT_EQ(stretch_into_bitmap(t.bm, 4, 0, 1, 1, src, nullptr, 0, 0, 1, 1, HALFTONE), kFailed) << "nothing left";
  EXPECT_EQ(stretch_into_bitmap(t.bm, 0, 0, 1, 1, nullptr, nullptr, 0, 0, 1, 1, HALFTONE), kFailed);
  DeleteObject(src);
}

TEST(BitmapStretch, TransparentColourLeavesTheTargetVisible) {
  // 24-bit picture: white with a red pixel, onto blue.
  HBITMAP pic = create_need_bitmap(3, 2, 24, 0, 0);
  set(pic, 1, 0, 0xFF0000);
  {
    // With zero width and height the picture keeps its own 3 x 2 size at (1, 1), so the red source
    // pixel (1, 0) lands at (2, 1) and white pixels leave the blue showing; 2 is the rows drawn.
    Target t(5, 3, 24, 0x0000FF);
    EXPECT_EQ(transparent_bitmap(t.dc, 1, 1, 0, 0, pic, RGB(255, 255, 255), 3), 2);
    EXPECT_EQ(px(t.bm, 2, 1), 0xFF0000);
    EXPECT_EQ(px(t.bm, 1, 1), 0x0000FF);
    EXPECT_EQ(px(t.bm, 3, 2), 0x0000FF);
    // A fresh memory context has a white background colour, so this checks the call puts back what
    // it changed.
    EXPECT_EQ(GetBkColor(t.dc), RGB(255, 255, 255)) << "context colours restored";
  }
  // A 1-bit signature (black on white) onto grey, doubled in size first.
  HBITMAP sign = create_need_bitmap(2, 1, 1, 0, 0);
  set(sign, 0, 0, 0);
  {
    Target t(4, 2, 8, 128);
    // Drawn into 4 x 2, each source pixel doubles: the black one covers (0..1, 0..1) and the white
    // one, being transparent, leaves the grey 128 at x 2..3.
    EXPECT_EQ(transparent_bitmap(t.dc, 0, 0, 4, 2, sign, RGB(255, 255, 255), 3), 2);
    EXPECT_EQ(px(t.bm, 0, 0), 0);
    EXPECT_EQ(px(t.bm, 1, 1), 0);
    EXPECT_EQ(px(t.bm, 2, 0), 128);
    EXPECT_EQ(px(t.bm, 3, 1), 128);
  }
  // Black as the transparent colour of the same signature: only white drawn.
  {
    Target t(2, 1, 8, 128);
    // With black transparent the white pixel is drawn as 255 at (1, 0) and the black one leaves
    // 128 at (0, 0).
    EXPECT_EQ(transparent_bitmap(t.dc, 0, 0, 2, 1, sign, RGB(0, 0, 0), 3), 1);
    EXPECT_EQ(px(t.bm, 0, 0), 128);
    EXPECT_EQ(px(t.bm, 1, 0), 255);
  }
  platform::BitmapView v;
  platform::bitmap_view(pic, v);
  // The picture was created all white, so its first stored byte must still be 0xFF after being
  // drawn through a mask.
  EXPECT_EQ(v.bits[0], 0xFF) << "the source is never changed";
  DeleteObject(pic);
  DeleteObject(sign);
}

TEST(BitmapStretch, ExportsForRawRowsAndGreyRows) {
  testing_support::Faxkit lib;
  ASSERT_TRUE(lib.loaded());
  // Each export is bound by name with the signature callers use; a missing name gives a null
  // pointer.
  auto rotate = lib.get<int (*)(HGLOBAL, int, int)>("Rotate");
  auto blind = lib.get<int (*)(HGLOBAL, int, int, HGLOBAL*)>("BlindFaxRotate");
  auto gray2bw = lib.get<int (*)(const BYTE*, int, int, int, BYTE*, int, int, BYTE)>("Gray2BW");
  auto rgb2gray = lib.get<int (*)(const BYTE*, BYTE*, int)>("RGB2Gray");
  auto rgb2grayw = lib.get<int (*)(const BYTE*, WORD*, int)>("RGB2GrayW");
  ASSERT_TRUE(rotate && blind && gray2bw && rgb2gray && rgb2grayw);
  // These names are only checked to be exported.
  for (const char* name : {"StretchBitmap", "StretchBitmapBuf", "StretchHBitmap", "StretchHBitmap2HBitmap",
                           "StretchHBitmap2HBitmapH", "StretchDIB2HBitmap", "TransparentHBitmap",
                           "TransparentHBitmap2HBitmap", "Gray2GrayW", "SetColorInfo"})
    EXPECT_NE(lib.get<void*>(name), nullptr) << name;

  // 13 fax rows of 216 bytes, all white except the first pixel.
  HGLOBAL rows = GlobalAlloc(GMEM_MOVEABLE, 13 * 216);
  auto* p = static_cast<uint8_t*>(GlobalLock(rows));
  std::memset(p, 0xFF, 13 * 216);
  p[0] = 0x7F;  // black top-left pixel
  GlobalUnlock(rows);
  HGLOBAL out = nullptr;
  // The turn keeps the first 8 of the 13 rows, one output byte per row, so 1728 output rows; the
  // block starts with the kept row count as a 16-bit value, read with memcpy since q has no
  // alignment for it.
  ASSERT_EQ(blind(rows, 13, 0x11, &out), 1728);
  ASSERT_EQ(GlobalSize(out), 2u + 1728u);
  auto* q = static_cast<uint8_t*>(GlobalLock(out));
  uint16_t kept;
  std::memcpy(&kept, q, 2);
  EXPECT_EQ(kept, 8);
  // The first output row's last bit is the source's top-left pixel, so mode 0x11 turns clockwise
  // here.
  EXPECT_EQ(q[2], 0xFE) << "top-left goes to the top-right";
  GlobalUnlock(out);
  GlobalFree(out);
  // Declaring 14 rows for a 13-row block is refused with -58.
  EXPECT_EQ(blind(rows, 14, 0x11, &out), -58) << "block shorter than the rows";
  EXPECT_EQ(rotate(rows, 13, 0x01), 13);
  p = static_cast<uint8_t*>(GlobalLock(rows));
  // After the turn with mode 0x01 the top-left pixel sits in the last bit of the last byte of row
  // 12, a half turn done in place.
  EXPECT_EQ(p[12 * 216 + 215], 0xFE);
  GlobalUnlock(rows);
  // Mode 0x42 is refused with -58.
  EXPECT_EQ(rotate(rows, 13, 0x42), -58);
  GlobalFree(rows);

  // Pixels are stored blue, green, red, so the first three bytes are pure red.
  const BYTE bgr[6] = {0, 0, 255, 255, 255, 255};  // red, white
  BYTE g[2];
  WORD gw[2];
  EXPECT_EQ(rgb2gray(bgr, g, 2), 2);
  // Red weighs 76 of 255, as grey_of gives for (255, 0, 0).
  EXPECT_EQ(g[0], 76);
  EXPECT_EQ(g[1], 255);
  EXPECT_EQ(rgb2grayw(bgr, gw, 2), 2);
  EXPECT_EQ(gw[0], 265 * 75 / 255);
  // Ordered dither of one black and one white row, inverted by the mask.
  const BYTE grey[2][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {255, 255, 255, 255, 255, 255, 255, 255}};
  BYTE bw[2] = {0x55, 0x55};
  // Two source rows of 8 grey pixels go into two one-byte target rows; the mask flips every bit,
  // so the black row comes out 0xFF and the white row 0x00.
  EXPECT_EQ(gray2bw(&grey[0][0], 8, 8, 2, bw, 1, 2, 0xFF), 2);
  EXPECT_EQ(bw[0], 0xFF);
  EXPECT_EQ(bw[1], 0x00);
  // Changing the seventh argument from 2 to 3 makes the call refuse with -58.
  EXPECT_EQ(gray2bw(&grey[0][0], 8, 8, 2, bw, 1, 3, 0), -58);
}

}  // namespace
