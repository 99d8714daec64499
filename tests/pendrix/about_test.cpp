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
  EXPECT_TRUE(about.SiteLink->isVisibleTo(&about));
  EXPECT_TRUE(about.EmailLink->isVisibleTo(&about));
  // The update page follows the site; the update check needs its own address.
  EXPECT_EQ(web::UpdatePage(), QStringLiteral("http://intranet.local/pd/updates/"));
  EXPECT_EQ(web::UpdateFile(), QString());
}

TEST_F(AboutWindow, WithoutAConfiguredSiteNoAddressIsShownOrInvented) {
  TAboutForm about;
  EXPECT_FALSE(about.SiteLink->isVisibleTo(&about));
  EXPECT_FALSE(about.EmailLink->isVisibleTo(&about));
  for (QLabel* l : about.findChildren<QLabel*>()) {
    if (!l->isVisibleTo(&about)) continue;
    EXPECT_FALSE(l->text().contains("Сайт") || l->text().contains("Email")) << l->text().toStdString();
  }
  for (const QString& address : {web::Site(), web::UpdateFile(), web::UpdatePage(), web::SupportEmail()})
    EXPECT_TRUE(address.isEmpty()) << address.toStdString();
  // The error window points at the manual's page of error messages.
  TFormError error;
  EXPECT_TRUE(error.LinkLabel->text().contains(web::HelpPage("errors"))) << error.LinkLabel->text().toStdString();
  EXPECT_TRUE(web::HelpPage("errors").startsWith("file:///"));
  // A configured video page is shown as it is.
  platform::ini::write_string(SettingsFileName().toStdString(), u"Web", u"VideoHelp", u"https://video.intranet.local/pd");
  TFormError configured;
  EXPECT_TRUE(configured.LinkLabel->text().contains("https://video.intranet.local/pd"));
}

}  // namespace
