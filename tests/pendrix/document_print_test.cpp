// Printing without any window: the page layout arithmetic, and whole pages
// printed into a PDF device and looked at with poppler.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QProcess>
#include <vector>

#include "document/BitmapImage.h"
#include "document/FaxDocument.h"
#include "document/PrintLayout.h"
#include "document/StampRecord.h"
#include "store/faxkit32_common.h"
#include "support/fax_page.h"
#include "support/testing.h"

namespace {

TEST(PrintLayout, FitsCropsAndRaisesTheResolutionForTrueSizeStamps) {
  const QSizeF area(200, 287);  // millimetres
  // A 1728 x 2292 fine page is larger than the area: f = min(2214 / 2292, 1606 / 1728).
  TPrintPage p = PrintLayout(1728, 2292, 2040, 1960, area, 600, 600, ppScale, pspNotScale);
  EXPECT_EQ(p.AreaWidth, 1606);
  EXPECT_EQ(p.AreaHeight, 2214);
  EXPECT_NEAR(p.Factor, 0.929, 0.0005);
  EXPECT_DOUBLE_EQ(p.Factor, std::min(2214.0 / 2292, 1606.0 / 1728));
  EXPECT_EQ(p.TagWidth, LONG(2040 / p.Factor));
  EXPECT_EQ(p.TagHeight, LONG(1960 / p.Factor));
  EXPECT_DOUBLE_EQ(p.CentreFactor, p.Factor);
  EXPECT_EQ(p.PrinterWidth, int(1728 * 600 * p.Factor / 204));
  EXPECT_EQ(p.PrinterHeight, int(2292 * 600 * p.Factor / 196));

  p = PrintLayout(1728, 2292, 2040, 1960, area, 600, 600, ppScale, pspScale);  // stamps shrink with the page
  EXPECT_EQ(p.TagWidth, 2040);
  EXPECT_DOUBLE_EQ(p.CentreFactor, 1);

  p = PrintLayout(1728, 2292, 2040, 1960, area, 600, 600, ppCrop, pspNotScale);  // cut at the right and bottom
  EXPECT_DOUBLE_EQ(p.Factor, 1);
  EXPECT_EQ(p.Width, 1606);
  EXPECT_EQ(p.Height, 2214);
  EXPECT_EQ(p.PrinterWidth, int(1606 * 600 / 204.0));

  // A row-doubled standard page reads its resolution without the flag; a page
  // without a tag is taken as 204 x 196; a page that fits is printed as it is.
  p = PrintLayout(1728, 2200, 2040, 1960 | kRowsDoubled, area, 300, 300, ppScale, pspNotScale);
  EXPECT_DOUBLE_EQ(p.VerticalDpi, 196);
  p = PrintLayout(1000, 1000, 0, 0, area, 300, 300, ppScale, pspNotScale);
  EXPECT_DOUBLE_EQ(p.HorizontalDpi, 204);
  EXPECT_DOUBLE_EQ(p.VerticalDpi, 196);
  EXPECT_DOUBLE_EQ(p.Factor, 1);
  EXPECT_EQ(p.TagWidth, 0);
}

// A Group 4 fax page of 1728 x 2292 at 204 x 196, white with a black bar.
void WriteFax(const std::string& path) {
  ASSERT_TRUE(testing_support::WriteG4Fax(path, 1728, 2292, 1, 196, [](int, int y, auto& row) {
    if (y >= 1000 && y < 1020) std::fill(row.begin() + 10, row.begin() + 100, uint8_t(0xFF));
  }));
}

// Bounding box of the pixels matching pred.
template <typename P>
QRect Box(const QImage& img, P pred) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (pred(img.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

class Printing : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  QString folder = QString::fromStdString(dir.path());
  void SetUp() override {
    BindFaxkit(QStringLiteral(PENDRIX_FAXKIT_LIB));
    ASSERT_TRUE(FaxkitLoaded());
  }
  void TearDown() override { UnbindFaxkit(); }

  // Prints the document into a PDF on A4 with 5 mm margins (a 200 x 287 mm
  // area) and renders it at 100 dpi.
  QImage PrintAndRender(TFaxDocument& doc, TStampRecord& stamp, const QString& name) {
    const QString pdf = folder + name + ".pdf";
    {
      QPdfWriter writer(pdf);
      writer.setResolution(600);
      writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                                       QPageLayout::Millimeter));
      EXPECT_EQ(PrintDocument(doc, writer, QSizeF(200, 287), 1, 1, {&stamp}), 1);
    }
    QProcess::execute("pdftoppm", {"-png", "-r", "100", "-singlefile", pdf, folder + name});
    return QImage(folder + name + ".png").convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(Printing, StampsKeepTheirTrueSizeOnShrunkPagesAndPrintAloneOnBlankPages) {
  WriteFax(dir.file("doc.tif"));
  TFaxDocument doc;
  doc.Open(folder + "doc.tif");
  ASSERT_EQ(doc.PageCount(), 1);
  // A red block of 200 x 100 pixels at 200 dpi (1 x 0.5 inch on a page of
  // 200 dots per inch on average) centred at page pixels (400, 400).
  TStampRecord stamp;
  QImage pic(200, 100, QImage::Format_RGB32);
  pic.fill(Qt::red);
  stamp.SetPicture(BitmapFromImage(pic, 24));
  stamp.SetEmpty(false);
  stamp.SetPage(1);
  stamp.SetStampCenter600(QPoint(1200, 1200));
  auto red = [](QColor c) { return c.red() > 200 && c.green() < 100 && c.blue() < 100; };
  auto black = [](QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; };
  const double f = std::min(2214.0 / 2292, 1606.0 / 1728);
  const double margin = 5 / 25.4 * 100;  // pixels at 100 dpi

  doc.FPrintStampParam = pspNotScale;
  QImage img = PrintAndRender(doc, stamp, "true-size");
  QRect r = Box(img, red);
  // Its size on a page of 204 x 196 dpi that was not shrunk, at 100 dpi.
  EXPECT_NEAR(r.width(), 100 * 200 / 204.0, 2);
  EXPECT_NEAR(r.height(), 50 * 200 / 196.0, 2);
  // Its centre: page pixel 400 (at the page's 200 dots per inch) shrunk with the page.
  EXPECT_NEAR(r.center().x(), margin + 400 * f / 204 * 100, 2);
  EXPECT_NEAR(r.center().y(), margin + 400 * f / 196 * 100, 2);
  EXPECT_FALSE(Box(img, black).isEmpty());  // the document's bar

  doc.FPrintStampParam = pspScale;
  r = Box(PrintAndRender(doc, stamp, "shrunk"), red);
  EXPECT_NEAR(r.width(), 100 * 200 / 204.0 * f, 2);

  doc.FPrintOnlyStamp = true;
  img = PrintAndRender(doc, stamp, "only-stamps");
  EXPECT_FALSE(Box(img, red).isEmpty());
  EXPECT_TRUE(Box(img, black).isEmpty());
}

}  // namespace
