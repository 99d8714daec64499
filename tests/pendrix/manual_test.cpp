// The user manual that ships with the program: every help link of the
// program opens an existing page of it (in the build tree and where the
// package installs it), its pages link only to pages and pictures that are
// there, and its screenshots of the window exist and show something.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include "store/WebAddresses.h"
#include "ui/ErrorDlg.h"
#include "ui/Main.h"
#include "ui/TipsUnit.h"
#include "ui_fixtures.h"

using ui_fixtures::CopyTree;
using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

const QString kBuiltManual = QStringLiteral(PENDRIX_BIN_DIR "manual/");

class FileOpened : public QObject {
  Q_OBJECT
 public:
  FileOpened() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  ~FileOpened() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};

class Manual : public WindowTest {
 protected:
  // The help addresses of the program: F1 and the help menu, each tip's
  // "Подробнее...", the error window's link.
  static QStringList HelpLinks() {
    QStringList links{web::HelpPage()};
    for (int n = 0; n <= 10; ++n) links << web::HelpPage(QLatin1String(TipEntry(n).HelpPage));
    links << web::VideoHelp();
    return links;
  }
  static void ExpectPagesOf(const QString& folder) {
    for (const QString& link : HelpLinks()) {
      SCOPED_TRACE(link.toStdString());
      const QUrl url(link);
      ASSERT_TRUE(url.isLocalFile());
      EXPECT_TRUE(url.toLocalFile().startsWith(folder));
      QFile page(url.toLocalFile());
      ASSERT_TRUE(page.open(QIODevice::ReadOnly));
      EXPECT_TRUE(page.readAll().contains("<h1>"));
    }
  }
};

TEST_F(Manual, EveryHelpLinkOpensAPageOfTheManual) {
  // The build tree: the manual beside the programs.
  ZelmarPaths().AppPath = QStringLiteral(PENDRIX_BIN_DIR);
  EXPECT_EQ(web::ManualFolder(), kBuiltManual);
  ExpectPagesOf(kBuiltManual);

  // Installed: the program in lib/pendrix/, the manual in share/help/ru/pendrix/.
  const QString prefix = data + "usr/";
  CopyTree(kBuiltManual, prefix + "share/help/ru/pendrix/");
  QDir().mkpath(prefix + "lib/pendrix");
  ZelmarPaths().AppPath = prefix + "lib/pendrix/";
  EXPECT_EQ(web::ManualFolder(), prefix + "share/help/ru/pendrix/");
  ExpectPagesOf(prefix + "share/help/ru/pendrix/");
  // Without a manual nothing points at another folder.
  ZelmarPaths().AppPath = data + "elsewhere/";
  EXPECT_EQ(web::ManualFolder(), QString());
}

TEST_F(Manual, F1OpensTheManualFromTheWindow) {
  ZelmarPaths().AppPath = QStringLiteral(PENDRIX_BIN_DIR);
  CopyTree(QStringLiteral(PENDRIX_SOURCE_DATA), data);
  FileOpened opened;
  const QString doc = data + "Demo/счет.tif";
  TMainForm form(QStringList{"1", doc});
  ASSERT_TRUE(form.Created());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(WaitFor([&] { return form.FaxImage->FileName() == doc; }));
  QTest::keyClick(&form, Qt::Key_F1);
  ASSERT_TRUE(WaitFor([&] { return !opened.urls.isEmpty(); }));
  EXPECT_EQ(opened.urls[0].toLocalFile(), kBuiltManual + "index.html");
  // While a template is edited, the page on templates.
  form.ActionEditTemplate->trigger();
  ASSERT_TRUE(WaitFor([&] { return form.EditTemplateGBx->isVisible(); }));
  QTest::keyClick(&form, Qt::Key_F1);
  ASSERT_TRUE(WaitFor([&] { return opened.urls.size() == 2; }));
  EXPECT_EQ(opened.urls[1].toLocalFile(), kBuiltManual + "templates.html");
  TMainForm::SentAndClosing = true;
}

TEST_F(Manual, PagesLinkOnlyToWhatIsThereAndTheScreenshotsShowTheWindow) {
  const QStringList pages = QDir(kBuiltManual).entryList({"*.html"}, QDir::Files);
  ASSERT_GE(pages.size(), 10) << pages.join(',').toStdString();
  QStringList pictures;
  const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#]*)(#[^\"]*)?\""));
  for (const QString& name : pages) {
    SCOPED_TRACE(name.toStdString());
    QFile page(kBuiltManual + name);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains("<html lang=\"ru\">"));
    for (auto it = link.globalMatch(html); it.hasNext();) {
      const QString target = it.next().captured(1);
      if (target.isEmpty()) continue;
      // No address of any web site: the manual works offline.
      EXPECT_FALSE(target.contains(':')) << target.toStdString();
      EXPECT_TRUE(QFile::exists(kBuiltManual + target)) << target.toStdString();
      if (target.endsWith(".png") && !pictures.contains(target)) pictures << target;
    }
  }
  ASSERT_GE(pictures.size(), 5) << pictures.join(',').toStdString();
  for (const QString& picture : pictures) {
    SCOPED_TRACE(picture.toStdString());
    const QImage image(kBuiltManual + picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 250);
    EXPECT_GE(image.height(), 80);
    // A window, not an empty or one-coloured rectangle: many colours, and
    // no colour covers nearly all of it.
    QHash<QRgb, int> colours;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) ++colours[image.pixel(x, y)];
    int most = 0;
    for (int n : colours) most = std::max(most, n);
    const int samples = ((image.width() + 1) / 2) * ((image.height() + 1) / 2);
    EXPECT_GT(colours.size(), 16);
    EXPECT_LT(most, samples * 9 / 10);
  }
}

}  // namespace

#include "manual_test.moc"
