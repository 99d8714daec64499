// A stamp is burnt where the main window shows it: the picture the user
// places by eye lands on the same page pixels in the saved document, in every
// display orientation and for pictures of every resolution.
#include <QComboBox>
#include <QTest>

#include "document/BitmapImage.h"
#include "support/pixels.h"
#include "ui/Main.h"
#include "ui_fixtures.h"
#include "workspace/Stamp.h"

namespace {

using BurnPlace = ui_fixtures::WindowTest;

// A picture of 120 x 60 page pixels on a 200 dpi page whatever its own
// resolution: white with a blue block over its middle.
void WriteSignature(const QString& path, int dpi) {
  QDir().mkpath(QFileInfo(path).path());
  const int w = 120 * dpi / 200, h = 60 * dpi / 200;
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = h / 6; y < h - h / 6; ++y)
    for (int x = w / 6; x < w - w / 6; ++x) img.setPixelColor(x, y, QColor(0, 0, 255));
  img.setDotsPerMeterX(qRound(dpi / 0.0254));
  img.setDotsPerMeterY(qRound(dpi / 0.0254));
  ASSERT_TRUE(img.save(path));
}

bool IsInk(QRgb c) { return qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) < 110; }

// The block's box in the window's page area (screen pixels of the view's parent).
QRect ScreenInk(const QImage& shot) {
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (IsInk(shot.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// The block's box on the burnt page.
QRect PageInk(HBITMAP page) {
  const QImage img = ImageFromBitmap(page).convertToFormat(QImage::Format_RGB32);
  return ScreenInk(img);
}

// A rectangle of the shown page (zoom 1) in page pixels of the unturned page.
QRect ToPage(QRect s, QPoint origin, TOrientation o, int pageW, int pageH) {
  s.translate(-origin);
  switch (o) {
    case ar90: return QRect(s.top(), pageH - s.left() - s.width(), s.height(), s.width());
    case ar180: return QRect(pageW - s.left() - s.width(), pageH - s.top() - s.height(), s.width(), s.height());
    case ar270: return QRect(pageW - s.top() - s.height(), s.left(), s.height(), s.width());
    default: return s;
  }
}

TEST_F(BurnPlace, StampsAreBurntWhereTheWindowShowsThem) {
  QDir().mkpath(data + "Templates");
  QFile cfg(data + "companies.cfg");
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write("[company1]\nname=Двести\nsign1=s200.png\n"
            "[company2]\nname=Триста\nsign1=s300.png\n"
            "[company3]\nname=Шестьсот\nsign1=s600.png\n");
  cfg.close();
  for (int dpi : {200, 300, 600}) WriteSignature(data + QString("Signatures/s%1.png").arg(dpi), dpi);
  QFile tpl(data + "Templates/Счет.tpl");
  ASSERT_TRUE(tpl.open(QIODevice::WriteOnly));
  tpl.write("[property]\nkeyword=счет\n[figure0]\ntype=sign1\nx=903\ny=1201\npage=1\n");
  tpl.close();

  const QString doc = Fax("Счет 5.tif", 1728, 2200, 1);
  TMainForm form(QStringList{"2", doc});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(ui_fixtures::WaitFor([&] { return form.FaxImage->Stamps->Count() == 1; }));
  TFaxImage* view = form.FaxImage;
  QWidget* area = view->parentWidget();

  for (int company = 0; company < 3; ++company) {
    form.CompanyCBx->setCurrentIndex(company);
    form.CompanyCBxChange();
    TStamp* stamp = view->Stamps->Items(0);
    ASSERT_NE(stamp, nullptr);
    for (TOrientation o : {ar0, ar90, ar180, ar270}) {
      SCOPED_TRACE(QString("company %1, orientation %2").arg(company + 1).arg(int(o)).toStdString());
      view->BeginUpdate();
      view->SetScale(1.0f);
      view->SetOrientation(o);
      view->EndUpdate();
      // Scroll so that the stamp stands near the view's top-left corner.
      const QPoint at = view->StampScreenPos(stamp->StampLeft(), stamp->StampTop(), stamp->StampWidth(),
                                             stamp->StampHeight());
      view->MoveTo(QPoint(view->FaxLeft(), view->FaxTop()) - (at - view->pos()) + QPoint(60, 60));
      QTest::qWait(20);
      const QImage shot = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const QRect onScreen = ScreenInk(shot);
      ASSERT_FALSE(onScreen.isEmpty());
      const QPoint origin = view->pos() + QPoint(view->FaxLeft(), view->FaxTop());
      const QRect shown = ToPage(onScreen, origin, o, view->FaxWidth(), view->FaxHeight());

      HBITMAP page = view->Document().LoadPage(1);
      ASSERT_NE(page, nullptr);
      stamp->DrawTo(&page);
      const QRect burnt = PageInk(page);
      DeleteObject(page);
      EXPECT_NEAR(burnt.left(), shown.left(), 1);
      EXPECT_NEAR(burnt.top(), shown.top(), 1);
      EXPECT_NEAR(burnt.right(), shown.right(), 1);
      EXPECT_NEAR(burnt.bottom(), shown.bottom(), 1);
    }
  }
}

}  // namespace
