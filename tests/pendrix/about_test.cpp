// The about window and the error window: what they show and where their
// links lead (every address comes from the settings).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "platform/ini.h"
#include "store/WebAddresses.h"
#include "ui/AboutDlg.h"
#include "ui/ErrorDlg.h"
#include "ui_fixtures.h"

using ui_fixtures::WindowTest;

namespace {

using AboutWindow = WindowTest;

TEST_F(AboutWindow, LinksFollowTheSiteSettingAndTheVersionIsCopied) {
  platform::ini::write_string(SettingsFileName().toStdString(), u"Web", u"Site", u"http://intranet.local/pd");
  ZelmarPaths().ProductVersion = "3.1.4.15";
  ZelmarPaths().FileVersion = "3.1.4.16";
  TAboutForm about;
  EXPECT_EQ(about.SiteLink->text(), QStringLiteral("http://intranet.local/pd/"));
  EXPECT_EQ(about.EmailLink->text(), QStringLiteral("support@intranet.local"));
  EXPECT_EQ(about.EmailLink->toolTip(), QStringLiteral("mailto:support@intranet.local"));
  bool fileVersionShown = false;
  for (QLabel* l : about.findChildren<QLabel*>()) fileVersionShown |= l->text() == "Версия файла: 3.1.4.16";
  EXPECT_TRUE(fileVersionShown);
  QApplication::clipboard()->clear();
  about.CopyBtn->click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Версия продукта: 3.1.4.15"));
  EXPECT_TRUE(about.Memo->textCursor().hasSelection());
  ASSERT_TRUE(ui_fixtures::WaitFor([&] { return !about.Memo->textCursor().hasSelection(); }, 1000));
  // The derived addresses of the other windows follow the same site.
  EXPECT_EQ(web::HelpPage("work"), QStringLiteral("http://intranet.local/pd/help/work.html"));
  EXPECT_EQ(web::UpdateFile(), QStringLiteral("http://intranet.local/pd/updates/pdts.upd"));
  TFormError error;
  EXPECT_TRUE(error.LinkLabel->text().contains("http://intranet.local/pd/help/video.html"));
}

}  // namespace
