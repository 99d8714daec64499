// The page view and its stamps on real fax documents: zoom limits, page
// dimensions, visibility, placement by orientation, and stamp dragging.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "store/faxkit32_common.h"
#include "support/testing.h"
#include "workspace/FaxImage.h"
#include "document/BitmapImage.h"
#include "workspace/Stamp.h"

namespace {

using testing_support::ScratchDir;
using GlueFn = uint32_t (*)(const WCHAR*, const void* const*, const void*, const WCHAR*, const WCHAR*,
                            const WCHAR*, int, uint32_t, const void*);

// Appends a white page with a black bar to a fax TIFF.
void add_page(const std::string& path, int w, int h, int dpiY, bool doubled = false) {
  HBITMAP bm = platform::create_bitmap(w, h, 1);
  platform::BitmapView v;
  platform::bitmap_view(bm, v);
  std::memset(v.bits, 0xFF, size_t(v.stride) * size_t(v.height));
  for (int y = 10; y < 20 && y < h; ++y) std::memset(v.row_from_top(y), 0, size_t(w / 16));
  SetBitmapDimensionEx(bm, 2040, dpiY * 10 | (doubled ? kRowsDoubled : 0), nullptr);
  auto glue = Faxkit().GlueFaxsExExW;
  ASSERT_NE(glue, nullptr);
  const void* in[] = {bm, nullptr};
  std::u16string p = platform::utf8_to_u16(path);
  ASSERT_FALSE(glue(p.c_str(), in, nullptr, nullptr, nullptr, nullptr, 0, 0x4, nullptr) & 0x8000);
  DeleteObject(bm);
}

class PageView : public ::testing::Test {
 protected:
  void SetUp() override {
    BindFaxkit(QString::fromUtf8(PENDRIX_FAXKIT_LIB));
    ASSERT_NE(Faxkit().HBitmapFaxPageLoadW, nullptr);
    window.resize(800, 900);
    view = new TFaxImage(&window);
    view->setGeometry(0, 25, 600, 800);
    window.show();
  }
  void TearDown() override { UnbindFaxkit(); }

  // A stamp with a w x h picture at 200 dpi centred at c600 on page `page`.
  TStamp* stamp(QPoint c600, int page, int w = 100, int h = 60) {
    auto* s = new TStamp(view, &window);
    s->BeginUpdate();
    s->SetStampType(sttSign);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    QString file = QString::fromStdString(dir.file("s" + std::to_string(counter++) + ".png"));
    img.save(file);
    s->LoadFromFile(file);
    s->SetPage(page);
    s->SetStampCenter600(c600);
    s->EndUpdate();
    view->Stamps->Add(s);
    view->RelayoutStamps();
    return s;
  }

  ScratchDir dir;
  QWidget window;
  TFaxImage* view = nullptr;
  int counter = 0;
};

TEST_F(PageView, ZoomLimitsAndPageDimensions) {
  std::string doc = dir.file("doc.tif");
  add_page(doc, 1728, 2200, 196);
  add_page(doc, 1728, 40, 196);
  add_page(doc, 1728, 2200, 196, true);  // written as a 204 x 98 page of 1100 rows
  view->LoadFromFile(QString::fromStdString(doc));
  EXPECT_EQ(view->PageCount(), 3);
  EXPECT_EQ(view->FaxWidth(), 1728);
  EXPECT_EQ(view->GetPageDimension(1), 200);
  EXPECT_EQ(view->GetPageDimension(3), 151);  // from the page facts: (204 + 98) / 2
  EXPECT_EQ(view->GetPageDimension(9), 200);  // beyond the document

  view->BeginUpdate();  // no 20000-pixel display bitmap is built for the check
  view->SetScale(10);
  EXPECT_FLOAT_EQ(view->Scale(), 20000.0f / 2200.0f);
  view->SetScale(0.25f);
  EXPECT_TRUE(view->EndUpdate());
  EXPECT_EQ(view->FaxVisibleWidth, 432);
  BITMAP b{};
  ASSERT_TRUE(GetObject(view->ImageHandle(), sizeof b, &b));
  EXPECT_EQ(b.bmWidth, 432);
  EXPECT_EQ(b.bmHeight, 550);

  // The reduced page reaches the screen: the black bar of rows 10-20 shows.
  QImage shot = view->grab().toImage();
  EXPECT_LT(qGray(shot.pixel(50, 4)), 128);
  EXPECT_GT(qGray(shot.pixel(50, 40)), 200);

  view->SetPageIndex(2);
  view->SetScale(0.5f);
  EXPECT_FLOAT_EQ(view->Scale(), 50.0f / 40.0f);

  view->SetScale(0.5f);
  view->SetPageIndex(3);
  EXPECT_EQ(view->FaxHeight(), 2200);  // rows doubled by the library
  EXPECT_EQ(view->GetPageDimension(3), 200);  // now from the bitmap's tag

  view->SetOrientation(ar90);
  ASSERT_TRUE(GetObject(view->ImageHandle(), sizeof b, &b));
  EXPECT_EQ(b.bmWidth, view->FaxVisibleHeight);
  EXPECT_EQ(b.bmHeight, view->FaxVisibleWidth);
  view->SetPageIndex(99);
  EXPECT_EQ(view->PageIndex(), 3);
}

TEST_F(PageView, UnreadableDocumentOpensWithoutPages) {
  std::string junk = dir.file("junk.tif");
  FILE* f = fopen(junk.c_str(), "w");
  fputs("not a tiff", f);
  fclose(f);
  int loaded = 0;
  QObject::connect(view, &TFaxImage::OnLoaded, [&] { ++loaded; });
  view->LoadFromFile(QString::fromStdString(junk));
  EXPECT_EQ(view->PageCount(), 0);
  EXPECT_EQ(view->FaxWidth(), 0);
  EXPECT_EQ(loaded, 1);
  view->SetPageIndex(5);
  EXPECT_EQ(view->PageIndex(), 0);
  view->repaint();  // paints the background only
}

TEST_F(PageView, VisibilityAndPlacementByOrientation) {
  std::string doc = dir.file("doc.tif");
  add_page(doc, 1728, 2200, 196);
  add_page(doc, 1728, 2200, 196);
  view->LoadFromFile(QString::fromStdString(doc));
  view->SetScale(0.25f);
  TStamp* all = stamp({600, 600}, 0);
  TStamp* first = stamp({1200, 1200}, 1);
  TStamp* empty = new TStamp(view, &window);
  empty->SetPage(1);
  view->Stamps->Add(empty);
  view->SetShowNotDefined(false);
  EXPECT_TRUE(all->VisibleOnPage());
  EXPECT_TRUE(first->VisibleOnPage());
  EXPECT_FALSE(empty->VisibleOnPage());
  view->SetShowNotDefined(true);
  EXPECT_TRUE(empty->VisibleOnPage());
  view->SetShowNotDefined(false);
  view->SetPageIndex(2);
  EXPECT_TRUE(all->VisibleOnPage());
  EXPECT_FALSE(first->VisibleOnPage());

  // 600 units at 200 dpi = 200 page pixels; a 100 x 60 picture at 200 dpi.
  EXPECT_EQ(all->StampCenter(), QPoint(200, 200));
  EXPECT_EQ(all->StampWidth(), 100);
  EXPECT_EQ(all->StampLeft(), 150);
  EXPECT_EQ(all->pos(), QPoint(view->x() - 1 + RoundEven(150 * 0.25), view->y() - 1 + RoundEven(170 * 0.25)));

  // The frame around the picture is drawn in the kind's colour (red for
  // signatures) and stays visible.
  QImage shown = all->grab().toImage();
  int red = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      QRgb c = shown.pixel(x, y);
      red += qRed(c) > 150 && qGreen(c) < 120 && qBlue(c) < 120;
    }
  EXPECT_GT(red, 4);

  // Turned a quarter turn clockwise, a stamp at the page's top-left corner sits at the right edge.
  view->SetOrientation(ar90);
  QPoint p = view->StampScreenPos(0, 0, 100, 60);
  EXPECT_EQ(p.x(), view->x() - 1 + RoundEven((2200 - 60) * 0.25));
  EXPECT_EQ(p.y(), view->y() - 1);
  EXPECT_EQ(all->StampWidth(), 100);  // the page rectangle does not turn with the view
  EXPECT_EQ(all->width(), RoundEven(60 * 0.25) + 2);

  if (qEnvironmentVariableIsSet("PENDRIX_SCREENSHOTS"))
    window.grab().save(qEnvironmentVariable("PENDRIX_SCREENSHOTS") + QStringLiteral("/pageview.png"));

  view->DeleteStampsFromPage(0);
  EXPECT_EQ(view->Stamps->IndexOf(all), -1);
  view->DeleteAllStamps();
  EXPECT_EQ(view->Stamps->Count(), 0);
}

TEST_F(PageView, StampLimitsAndResolutionFactors) {
  std::string doc = dir.file("doc.tif");
  add_page(doc, 1728, 2200, 196);
  view->LoadFromFile(QString::fromStdString(doc));
  TStamp* s = stamp({1000, 1000}, 1);
  EXPECT_FLOAT_EQ(s->StampDimToFaxPageScale(), 1.0f);
  s->SetAngle(370);
  EXPECT_EQ(s->Angle(), 10);
  s->SetAngle(-30);
  EXPECT_EQ(s->Angle(), -30);
  s->SetScale(10);
  EXPECT_FLOAT_EQ(s->Scale(), 4.0f);
  s->SetScale(0.01f);
  EXPECT_FLOAT_EQ(s->Scale(), 0.1f);
  s->SetDimension(600);
  EXPECT_FLOAT_EQ(s->StampDimToFaxPageScale(), 200.0f / 600.0f);
  s->SetScale(1);
  s->SetAngle(0);
  EXPECT_EQ(s->StampWidth(), RoundEven(100 / 3.0));
}

TEST_F(PageView, DraggingClampsAndMovesTheSelectionTogether) {
  std::string doc = dir.file("doc.tif");
  add_page(doc, 1728, 2200, 196);
  view->LoadFromFile(QString::fromStdString(doc));
  view->SetScale(0.25f);
  view->SetOrientation(ar90);
  TStamp* a = stamp({1500, 1500}, 1);
  TStamp* b = stamp({3000, 3000}, 1);
  TStamp* c = stamp({3000, 1500}, 1);
  for (TStamp* s : {a, b, c}) s->SetSelected(true);
  QPoint b0 = b->StampCenter(), c0 = c->StampCenter(), a0 = a->StampCenter();
  // Drag a by 20 screen pixels to the right on a page turned a quarter turn clockwise.
  QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseMove(a, QPoint(25, 5));
  QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, QPoint(25, 5));
  QPoint moved = a->StampCenter() - a0;
  EXPECT_EQ(moved, QPoint(0, -80));  // 20 px right on screen = 80 page px up the unturned page
  EXPECT_EQ(b->StampCenter() - b0, moved);
  EXPECT_EQ(c->StampCenter() - c0, moved);
  EXPECT_EQ(b->pos(), view->StampScreenPos(b->StampLeft(), b->StampTop(), b->StampWidth(), b->StampHeight()));
  EXPECT_TRUE(b->Selected());

  // A plain click on one of several selected stamps leaves only it selected.
  QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(a->Selected());
  EXPECT_FALSE(b->Selected());
  // Ctrl + click on a selected stamp deselects it.
  QTest::mouseClick(a, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
  EXPECT_FALSE(a->Selected());

  // Dragged far to the left, only the stamp's rightmost column stays over the page.
  view->SetOrientation(ar0);
  QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseMove(a, QPoint(-5000, 5));
  QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, QPoint(-5000, 5));
  // The picture's rightmost column (inside the one-pixel border) is the page's first column.
  EXPECT_EQ(a->x() + a->width() - 2, view->x() + view->FaxLeft());
}

}  // namespace

namespace {

TEST_F(PageView, BatchRestoresTheLastShownStateWhenTheRebuildFails) {
  std::string doc = dir.file("doc.tif");
  add_page(doc, 1728, 2200, 196);
  add_page(doc, 1728, 2200, 196);
  view->LoadFromFile(QString::fromStdString(doc));
  view->SetScale(0.25f);
  auto mash = Faxkit().HBitmapMash;
  view->BeginUpdate();
  view->SetOrientation(ar180);
  view->SetScale(0.5f);
  view->SetPageIndex(2);
  Faxkit().HBitmapMash = nullptr;  // the zoomed picture cannot be made
  EXPECT_FALSE(view->EndUpdate());
  Faxkit().HBitmapMash = mash;
  EXPECT_EQ(view->Orientation(), ar0);
  EXPECT_FLOAT_EQ(view->Scale(), 0.25f);
  EXPECT_EQ(view->PageIndex(), 1);
  view->SetScale(0.3f);
  EXPECT_NE(view->ImageHandle(), nullptr);
}

TEST_F(PageView, StampsKeepTheirPhysicalPlaceOnPagesOfOtherResolutions) {
  std::string doc = dir.file("mixed.tif");
  add_page(doc, 1728, 2200, 196);
  add_page(doc, 1728, 2200, 196, true);  // standard page, rows doubled when loaded
  {
    // A 400-dpi page.
    HBITMAP bm = platform::create_bitmap(800, 1200, 1);
    platform::BitmapView v;
    platform::bitmap_view(bm, v);
    std::memset(v.bits, 0xFF, size_t(v.stride) * size_t(v.height));
    SetBitmapDimensionEx(bm, 4000, 4000, nullptr);
    const void* in[] = {bm, nullptr};
    std::u16string p = platform::utf8_to_u16(doc);
    ASSERT_FALSE(Faxkit().GlueFaxsExExW(p.c_str(), in, nullptr, nullptr, nullptr, nullptr, 0, 0x4, nullptr) & 0x8000);
    DeleteObject(bm);
  }
  view->LoadFromFile(QString::fromStdString(doc));
  view->SetScale(0.5f);
  TStamp* every = stamp({1200, 1800}, 0);
  TStamp* third = stamp({1200, 1800}, 3);
  EXPECT_EQ(third->StampCenter(), QPoint(800, 1200));  // 400 dpi: 2 inches, 3 inches
  EXPECT_EQ(third->StampWidth(), 200);                 // a 200-dpi picture twice as many page pixels
  for (int page : {1, 2, 3, 1}) {
    view->SetPageIndex(page);
    for (TOrientation o : {ar0, ar90, ar180, ar270}) {
      view->SetOrientation(o);
      EXPECT_EQ(every->StampCenter600(), QPoint(1200, 1800));
      int d = view->GetPageDimension(page);
      EXPECT_EQ(every->StampCenter(), QPoint(RoundEven(1200 * d / 600.0), RoundEven(1800 * d / 600.0)))
          << "page " << page << " orientation " << int(o);
      EXPECT_EQ(every->pos(), view->StampScreenPos(every->StampLeft(), every->StampTop(), every->StampWidth(),
                                                   every->StampHeight()));
    }
  }
  view->SetOrientation(ar0);
  view->SetPageIndex(2);
  TStamp* second = stamp({600, 600}, 2);
  EXPECT_EQ(second->StampCenter(), QPoint(200, 200));  // the loaded standard page counts 200 dpi
}

TEST_F(PageView, LabelsRenderTheirTextIntoThePicture) {
  std::string doc = dir.file("doc.tif");
  add_page(doc, 1728, 2200, 196);
  view->LoadFromFile(QString::fromStdString(doc));
  auto* label = new TStamp(view, &window);
  label->BeginUpdate();
  label->SetStampType(sttLabel);
  label->SetPage(1);
  label->SetStampCenter600({900, 900});
  label->EndUpdate();
  label->SetText(QStringLiteral("  Директор  "));
  view->Stamps->Add(label);
  EXPECT_EQ(label->Text(), QStringLiteral("Директор"));
  EXPECT_FALSE(label->Empty());
  QImage picture = ImageFromBitmap(label->OrgPicture());
  ASSERT_FALSE(picture.isNull());
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 128;
  EXPECT_GT(dark, 50);  // the text is there, black on white
  EXPECT_EQ(label->StampType(), sttLabel);
  EXPECT_EQ(label->FrameColor(), COLORREF(0x115A9D));
}

}  // namespace
