// Bitmaps and memory blocks: handle checks, dimension pairs, row transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bitmap.h"
#include "platform/memory.h"

namespace {

// Fills the caller's vector with a header plus room for 256 palette entries, all zeroed first, so
// fields not set here (compression, image size, resolution) stay zero. Only 1-bit headers get a
// palette: entry 0 black, entry 1 white, with biClrUsed 2. The returned pointer points into
// storage, so storage must outlive every use of it.
BITMAPINFO* header(std::vector<uint8_t>& storage, int w, int h, int bpp) {
  storage.assign(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* bi = reinterpret_cast<BITMAPINFO*>(storage.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = w;
  bi->bmiHeader.biHeight = h;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = WORD(bpp);
  if (bpp == 1) {
    bi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    bi->bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    bi->bmiHeader.biClrUsed = 2;
  }
  return bi;
}

// 1728 pixels at 1 bit is 216 bytes, already a multiple of 4. 1727 pixels round up to the same 216
// bytes. 3 pixels at 24 bits is 9 bytes, padded to 12.
TEST(Bitmap, CreatesBottomUpPaddedRowsAndKeepsDimensionFlag) {
  std::vector<uint8_t> st;
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, header(st, 1728, 3, 1), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  ASSERT_NE(bits, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObject(bm, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 216);
  EXPECT_EQ(ds.dsBm.bmHeight, 3);
  EXPECT_EQ(ds.dsBmih.biClrUsed, 2u);
  EXPECT_EQ(platform::dib_stride(1727, 1), 216);
  EXPECT_EQ(platform::dib_stride(3, 24), 12);

  SIZE old{};
  // The kRowsDoubled bit OR'd into cy must come back unchanged from GetBitmapDimensionEx, so the
  // flag survives alongside the stored height.
  EXPECT_TRUE(SetBitmapDimensionEx(bm, 2040, 980 | kRowsDoubled, &old));
  SIZE d{};
  EXPECT_TRUE(GetBitmapDimensionEx(bm, &d));
  EXPECT_EQ(d.cx, 2040);
  EXPECT_EQ(d.cy, 980 | kRowsDoubled);
  EXPECT_TRUE(DeleteObject(bm));
}

// Once a bitmap is deleted, every call on its handle fails with 0 or false rather than acting on
// freed memory. The same holds for a handle that was never made and for null.
TEST(Bitmap, InvalidAndDeletedHandlesFailCleanly) {
  HBITMAP bm = platform::create_bitmap(8, 8, 8);
  ASSERT_NE(bm, nullptr);
  ASSERT_TRUE(DeleteObject(bm));
  BITMAP b{};
  SIZE s{};
  EXPECT_EQ(GetObject(bm, sizeof b, &b), 0);
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_FALSE(GetBitmapDimensionEx(bm, &s));
  EXPECT_FALSE(SetBitmapDimensionEx(reinterpret_cast<HBITMAP>(0x1234), 1, 1, nullptr));
  EXPECT_FALSE(DeleteObject(nullptr));
  platform::BitmapView v;
  EXPECT_FALSE(platform::bitmap_view(bm, v));

  // A bitmap made after a deletion never gets the deleted one's handle: a
  // stale DeleteObject on the old handle leaves the new bitmap alive.
  for (int i = 0; i < 64; ++i) {
    // Each of the 64 rounds makes a new bitmap, checks that the stale handle neither matches it
    // nor deletes it, then deletes it so that the next round starts right after a deletion.
    HBITMAP next = platform::create_bitmap(8, 8, 8);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, bm);
    EXPECT_FALSE(DeleteObject(bm));
    EXPECT_TRUE(platform::bitmap_view(next, v));
    bm = next;
    ASSERT_TRUE(DeleteObject(next));
  }
}

// Zero width, a depth of 3 bits, and 100000 x 100000 at 24 bits (300000 bytes per row) are all
// refused, and so is a negative width in create_bitmap.
TEST(Bitmap, RefusesBadSizesAndDepths) {
  std::vector<uint8_t> st;
  EXPECT_EQ(CreateDIBSection(nullptr, header(st, 0, 5, 1), 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(nullptr, header(st, 5, 5, 3), 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(nullptr, header(st, 100000, 100000, 24), 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(platform::create_bitmap(-1, 5, 8), nullptr);
}

TEST(Bitmap, DeviceDependentRowsAreStoredBottomUp) {
  // Two rows top-down, padded to 2 bytes: top row all black, bottom row white.
  const uint8_t rows[] = {0x00, 0x00, 0xFF, 0xFF};
  // 16 pixels at 1 bit make 2 bytes per row, so the four bytes are the top row followed by the
  // bottom row.
  HBITMAP bm = CreateBitmap(16, 2, 1, 1, rows);
  platform::BitmapView v;
  ASSERT_TRUE(platform::bitmap_view(bm, v));
  EXPECT_EQ(v.row_from_top(0)[0], 0x00);
  EXPECT_EQ(v.row_from_top(1)[0], 0xFF);
  EXPECT_EQ(v.bits[0], 0xFF);  // bottom row first in memory
  DeleteObject(bm);
}

TEST(Bitmap, GetDIBitsConvertsOneBitToGreyAndBack) {
  HBITMAP bm = platform::create_bitmap(10, 2, 1);
  platform::BitmapView v;
  ASSERT_TRUE(platform::bitmap_view(bm, v));
  // 0xA0 is 1010 0000, so pixels 0 and 2 are set. With the white-at-1 palette they read as white.
  v.row_from_top(0)[0] = 0xA0;  // pixels 0 and 2 white

  std::vector<uint8_t> st;
  BITMAPINFO* bi = header(st, 10, 2, 8);
  // An identity grey palette maps index i to grey level i, so white becomes 255 and black becomes
  // 0.
  for (int i = 0; i < 256; ++i) bi->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  bi->bmiHeader.biClrUsed = 256;
  std::vector<uint8_t> grey(size_t(platform::dib_stride(10, 8)) * 2);
  ASSERT_EQ(GetDIBits(nullptr, bm, 0, 2, grey.data(), bi, DIB_RGB_COLORS), 2);
  // The 8-bit rows come back bottom-up with a stride of 12 (10 bytes padded to 4), so the top row
  // starts at the second stride.
  const uint8_t* top = grey.data() + platform::dib_stride(10, 8);  // bottom-up
  EXPECT_EQ(top[0], 255);
  EXPECT_EQ(top[1], 0);
  EXPECT_EQ(top[2], 255);

  HBITMAP back = platform::create_bitmap(10, 2, 1);
  // Writing the grey rows back maps 255 to a set bit and 0 to a clear one. The 0xE0 mask checks
  // only pixels 0 to 2.
  ASSERT_EQ(SetDIBits(nullptr, back, 0, 2, grey.data(), bi, DIB_RGB_COLORS), 2);
  platform::BitmapView bv;
  ASSERT_TRUE(platform::bitmap_view(back, bv));
  EXPECT_EQ(bv.row_from_top(0)[0] & 0xE0, 0xA0);
  DeleteObject(bm);
  DeleteObject(back);
}

TEST(Memory, LocalAndMovableGlobalBlocks) {
  size_t before = platform::live_memory_block_count();
  // LPTR hands back a zeroed block whose handle is its address, so the last byte, at index 275,
  // reads directly as 0.
  HLOCAL l = LocalAlloc(LPTR, 276);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(LocalSize(l), 276u);
  EXPECT_EQ(static_cast<uint8_t*>(l)[275], 0);
  EXPECT_EQ(LocalFree(l), nullptr);
  EXPECT_EQ(LocalFree(l), l);  // second free fails and hands the handle back

  // GHND asks for a zeroed, movable block, which is why the pointer has to come from GlobalLock.
  HGLOBAL g = GlobalAlloc(GHND, 100);
  ASSERT_NE(g, nullptr);
  void* p = GlobalLock(g);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, g);  // movable: the handle is not the address
  std::memset(p, 7, 100);
  // FALSE here means the lock count reached zero, not an error.
  EXPECT_FALSE(GlobalUnlock(g));
  EXPECT_EQ(GlobalSize(g), 100u);
  EXPECT_EQ(LocalFree(g), g);  // a global block is not a local one
  EXPECT_EQ(GlobalFree(g), nullptr);
  EXPECT_EQ(GlobalLock(g), nullptr);
  // Every block made above has been freed, so the live count returns to its starting value.
  EXPECT_EQ(platform::live_memory_block_count(), before);
}

}  // namespace
