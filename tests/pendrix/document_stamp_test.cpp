// Burning stamp records into page bitmaps, without any window.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include "document/BitmapImage.h"
#include "document/DocumentTypes.h"
#include "document/StampRecord.h"
#include "platform/bitmap.h"
#include "support/pixels.h"

namespace {

using testing_support::pixel_value;

// A white page of the given depth with its dimension tag.
HBITMAP WhitePage(int w, int h, int bits, LONG tagW = 2000, LONG tagH = 2000) {
  HBITMAP page = bits == 1 ? platform::create_bitmap(w, h, 1) : platform::create_bitmap(w, h, bits);
  platform::BitmapView v;
  platform::bitmap_view(page, v);
  std::memset(v.bits, 0xFF, size_t(v.stride) * size_t(v.height));
  SetBitmapDimensionEx(page, tagW, tagH, nullptr);
  return page;
}

// A picture of w x h: white with a black (or coloured) block at its centre
// half, so that its place on the page is easy to find.
HBITMAP BlockPicture(int w, int h, QColor ink, bool mono) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = h / 4; y < h - h / 4; ++y)
    for (int x = w / 4; x < w - w / 4; ++x) img.setPixelColor(x, y, ink);
  return BitmapFromImage(mono ? img.convertToFormat(QImage::Format_Mono) : img, mono ? 1 : 24);
}

// Bounding box of the page pixels that are not white.
QRect InkBox(HBITMAP page) {
  const QSize s = BitmapSize(page);
  const int white = BitmapDepth(page) == 1 ? 1 : BitmapDepth(page) == 8 ? 255 : 0xFFFFFF;
  QRect box;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (pixel_value(page, x, y) != white) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(StampBurning, DepthPlaceAndDimensionTag) {
  struct Case {
    const char* name;
    int pageBits;
    bool monoPicture;
    QColor ink;
    LONG tagHeight;  // vertical dimension value of the page
    int wantBits;
  };
  const Case cases[] = {
      {"black one-bit signature keeps a fax page one bit deep", 1, true, Qt::black, 2000, 1},
      {"colour signature makes it a colour page", 1, false, Qt::blue, 2000, 24},
      {"grey page takes colour too", 8, false, Qt::blue, 2000, 24},
      {"row-doubled page: flag cleared, resolution without it", 1, true, Qt::black, 2000 | kRowsDoubled, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP page = WhitePage(800, 900, c.pageBits, 2000, c.tagHeight);
    TStampRecord s;
    s.SetPicture(BlockPicture(80, 40, c.ink, c.monoPicture));  // 200 dpi picture on a 200 dpi page
    s.SetStampCenter600(QPoint(1200, 1500));                   // page pixels (400, 500)
    s.DrawTo(&page);
    EXPECT_EQ(BitmapDepth(page), c.wantBits);
    SIZE tag{};
    GetBitmapDimensionEx(page, &tag);
    EXPECT_EQ(tag.cx, 2000);
    EXPECT_EQ(tag.cy, 2000);
    // The block (the picture's centre half) sits centred on the stamp's
    // centre; a one-bit stamp is placed at byte granularity.
    const QRect box = InkBox(page);
    const int slack = c.monoPicture ? 7 : 0;
    EXPECT_NEAR(box.left(), 380, slack);
    EXPECT_EQ(box.top(), 490);
    EXPECT_EQ(box.width(), 40);
    EXPECT_EQ(box.height(), 20);
    DeleteObject(page);
  }
}

TEST(StampBurning, ZoomAngleAndResolutionsGiveTheBurntSize) {
  TStampRecord s;
  s.SetPicture(BlockPicture(300, 120, Qt::black, false));
  s.SetDimension(600);
  EXPECT_EQ(s.BurntSize(200), QSize(100, 40));  // a 600 dpi picture on a 200 dpi page
  s.SetScale(2);
  EXPECT_EQ(s.BurntSize(300), QSize(300, 120));
  s.SetScale(1);
  s.SetAngle(90);
  EXPECT_EQ(s.BurntSize(200), QSize(40, 100));
  EXPECT_EQ(s.BurntSize(200, 1), QSize(100, 40));  // the view's quarter turn on top
  // The centre stays where it is whatever the size.
  s.SetStampCenter600(QPoint(600, 600));
  EXPECT_EQ(s.BurntTopLeft(200), QPoint(180, 150));
  EXPECT_EQ(s.BurntTopLeft(200, 0, 0.5), QPoint(80, 50));
}

TEST(StampBurning, LabelsRenderEveryLineAndOpaqueLabelsCoverThePage) {
  TStampRecord label;
  label.SetStampType(sttLabel);
  label.ResizeLabelPicture(QSize(400, 100));
  label.SetText("Первая строка\nвторая строка");
  label.SetStampCenter600(QPoint(900, 600));  // picture at (100, 150) .. (500, 250)
  // A grey page: the opaque label turns it white around its type.
  HBITMAP page = WhitePage(700, 500, 8);
  platform::BitmapView v;
  platform::bitmap_view(page, v);
  std::memset(v.bits, 0x80, size_t(v.stride) * size_t(v.height));
  label.SetMemoTransparent(false);
  label.DrawTo(&page);
  ASSERT_EQ(BitmapDepth(page), 24);
  EXPECT_EQ(pixel_value(page, 490, 245), 0xFFFFFF);  // label paper
  EXPECT_EQ(pixel_value(page, 50, 50), 0x808080);    // page outside the label
  // Both lines carry type: dark pixels in the upper and the lower half.
  auto dark_rows = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 100; x < 500; ++x) n += (pixel_value(page, x, y) & 0xFF) < 0x40;
    return n;
  };
  EXPECT_GT(dark_rows(150, 175), 50);
  EXPECT_GT(dark_rows(175, 200), 50);
  DeleteObject(page);

  // A transparent label leaves the grey page grey around its type.
  page = WhitePage(700, 500, 8);
  platform::bitmap_view(page, v);
  std::memset(v.bits, 0x80, size_t(v.stride) * size_t(v.height));
  label.SetMemoTransparent(true);
  label.DrawTo(&page);
  EXPECT_EQ(pixel_value(page, 490, 245), 0x808080);
  DeleteObject(page);
}

TEST(StampBurning, NothingHappensWithoutPictureOrPage) {
  TStampRecord s;
  HBITMAP page = WhitePage(100, 100, 1);
  s.SetStampCenter600(QPoint(150, 150));
  s.DrawTo(&page);  // no picture
  EXPECT_TRUE(InkBox(page).isEmpty());
  s.SetPicture(BlockPicture(40, 40, Qt::black, true));
  HBITMAP none = nullptr;
  s.DrawTo(&none);
  EXPECT_EQ(none, nullptr);
  s.DrawTo(nullptr);
  DeleteObject(page);
}

// A one-bit page made 24-bit for a colour stamp keeps every pixel and its
// dimension tag, whatever its width and palette.
TEST(StampBurning, OneBitPagesWidenPixelForPixel) {
  const RGBQUAD normal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}}, inverted[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  for (const RGBQUAD* palette : {normal, inverted})
    for (int width : {1, 8, 13, 1729}) {
      SCOPED_TRACE(width);
      HBITMAP page = platform::create_bitmap(width, 5, 1, palette, 2);
      ASSERT_NE(page, nullptr);
      platform::BitmapView v;
      ASSERT_TRUE(platform::bitmap_view(page, v));
      for (int y = 0; y < v.height; ++y)
        for (int i = 0; i < v.stride; ++i) v.row_from_top(y)[i] = uint8_t(37 * y + 11 * i + 5);
      SetBitmapDimensionEx(page, 2040, 980, nullptr);
      HBITMAP wide = ConvertBitmapDepth(page, 24);
      ASSERT_NE(wide, nullptr);
      EXPECT_EQ(BitmapDepth(wide), 24);
      SIZE tag{};
      GetBitmapDimensionEx(wide, &tag);
      EXPECT_EQ(tag.cx, 2040);
      EXPECT_EQ(tag.cy, 980);
      const QImage before = ImageFromBitmap(page).convertToFormat(QImage::Format_RGB32);
      const QImage after = ImageFromBitmap(wide).convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(before, after);
      DeleteObject(page);
      DeleteObject(wide);
    }
}

}  // namespace
