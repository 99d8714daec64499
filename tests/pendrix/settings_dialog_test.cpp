// The settings dialog: pages made when first shown, the page remembered, only
// shown pages writing their keys, dependent controls, and the main window
// taking over the changed settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "dialog_fixtures.h"
#include "platform/ini.h"
#include "ui/Main.h"
#include "ui/SettingsDlg.h"
#include "ui/SettingsPages.h"
#include "ui/StartUp.h"
#include "ui_fixtures.h"

using dialog_fixtures::OnNextDialog;
using ui_fixtures::WindowTest;

namespace {

class SettingsDialog : public WindowTest {
 protected:
  // The raw settings file, or empty if it is missing, so the bytes before and after can be
  // compared.
  QByteArray Ini() {
    QFile f(SettingsFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The index of the page shown last, in section Settings, with default 0.
  static constexpr TIntSetting kLastIndex{u"Settings", u"LastIndex", 0};
};

TEST_F(SettingsDialog, PrintPageChangesOnlyItsKeysAndIsRememberedAsLastPage) {
  WriteSetting(settings::CheckUpdates, false);
  WriteSetting(settings::OutPathSetting, "/srv/готовые/");
  WriteSetting(settings::LeaveDays, 99);
  WriteSetting(settings::NotScaleStamp, 1);
  // Drives the next TSettingsForm that opens and closes it with OK.
  OnNextDialog<TSettingsForm>([](TSettingsForm* form) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройки - Печать"));
    // The print page is row 4 of the list, which the LastIndex check below confirms.
    EXPECT_EQ(form->SettingsLbx->currentRow(), 4);
    // Only the page asked for is built, and every other page stays null until it is shown.
    for (int i = 0; i < spCount; ++i) EXPECT_EQ(form->Page(i) != nullptr, i == spPrint) << i;
    auto* print = static_cast<TPrintSettingsFrame*>(form->Page(spPrint));
    EXPECT_TRUE(print->RbScalePage->isChecked());
    // Scaling the page enables the stamp box, and choosing crop disables it.
    EXPECT_TRUE(print->CBxScaleStamp->isEnabled());
    print->RbCropPage->click();
    EXPECT_FALSE(print->CBxScaleStamp->isEnabled());
    print->CBxOnlyStamp->click();
    form->btnOk->click();
  });
  // RunSettings returns true when OK was clicked.
  EXPECT_TRUE(RunSettings(nullptr, spPrint));
  // PrintParam 1 follows the crop choice.
  EXPECT_EQ(ReadSetting(settings::PrintParam), 1);
  EXPECT_TRUE(ReadSetting(settings::OnlyStamp));
  // NotScaleStamp keeps its 1 although its box was disabled.
  EXPECT_EQ(ReadSetting(settings::NotScaleStamp), 1);
  EXPECT_EQ(ReadSetting(kLastIndex), 4);
  // Pages never shown kept their keys and wrote none of their own.
  EXPECT_FALSE(ReadSetting(settings::CheckUpdates));
  EXPECT_EQ(ReadSetting(settings::OutPathSetting), QStringLiteral("/srv/готовые/"));
  EXPECT_EQ(ReadSetting(settings::LeaveDays), 99);
  const std::string ini = SettingsFileName().toStdString();
  // None of these keys exist, because their pages were never built.
  for (const char16_t* key : {u"ShowTips", u"BkColor", u"ActionWhenClose", u"CheckUpdateDays"})
    EXPECT_FALSE(platform::ini::read(ini, u"Settings", key).has_value());

  // "Настройки..." opens the page shown last; Cancel writes nothing else.
  const QByteArray before = Ini();
  OnNextDialog<TSettingsForm>([](TSettingsForm* form) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройки - Печать"));
    form->SettingsLbx->setCurrentRow(spUpdates);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройки - Обновления"));
    static_cast<TUpdateSettingsFrame*>(form->Page(spUpdates))->UpdateCbx->click();
    form->btnCancel->click();
  });
  // Index -1 opens the page shown last, and Cancel gives false.
  EXPECT_FALSE(RunSettings(nullptr, -1));
  EXPECT_FALSE(ReadSetting(settings::CheckUpdates));
  // Cancel writes only the page index, which is 1 for the updates page.
  EXPECT_EQ(ReadSetting(kLastIndex), spUpdates);
  QByteArray after = Ini();
  // Turning LastIndex=1 back into LastIndex=4 must give the earlier file, so nothing else changed.
  EXPECT_EQ(after.replace("LastIndex=1", "LastIndex=4"), before);
}

TEST_F(SettingsDialog, PagesLoadAndSaveTheirKeys) {
  WriteSetting(kLastIndex, 17);  // out of range: the first page
  WriteSetting(settings::ActionWhenClose, 3);
  WriteSetting(settings::CyclicallyNextFromList, false);
  WriteSetting(settings::NextFromList, false);
  OnNextDialog<TSettingsForm>([this](TSettingsForm* form) {
    // The out-of-range index falls back to the Folders page.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройки - Папки"));
    auto* folders = static_cast<TFolderSettingsFrame*>(form->Page(spFolders));
    EXPECT_EQ(folders->EdOutPath->text(), data + "Out/");
    folders->EdOutPath->setText("/tmp/elsewhere/");
    folders->BtnDefault->click();
    EXPECT_EQ(folders->EdOutPath->text(), data + "Out/");

    form->SetPageIndex(spCleaning);
    auto* clean = static_cast<TCleanSettingsFrame*>(form->Page(spCleaning));
    EXPECT_EQ(clean->DaysUpDuwn->value(), 30);
    clean->DaysUpDuwn->setValue(5000);
    // The spin box clamps 5000 to its maximum of 3650.
    EXPECT_EQ(clean->DaysUpDuwn->value(), 3650);
    clean->CleanCbx->click();

    form->SetPageIndex(spExit);
    auto* exit = static_cast<TExitSettingsFrame*>(form->Page(spExit));
    // The stored 3 shows as copy to clipboard, and choosing mail stores 2.
    EXPECT_TRUE(exit->RnCopyToClipboard->isChecked());
    exit->RbSendMail->click();

    form->SetPageIndex(spOther);
    auto* other = static_cast<TOtherSettingsFrame*>(form->Page(spOther));
    EXPECT_FALSE(other->RbCyclically->isChecked());
    EXPECT_TRUE(other->RbRandom->isChecked());
    // Both order choices stay disabled until "next from list" is checked.
    EXPECT_FALSE(other->RbRandom->isEnabled());
    other->CbxNextFromList->click();
    EXPECT_TRUE(other->RbRandom->isEnabled());
    EXPECT_TRUE(other->RbCyclically->isEnabled());
    other->RbCyclically->click();
    other->CbxShowTips->click();
    form->btnOk->click();
  });
  EXPECT_TRUE(RunSettings(nullptr));
  EXPECT_EQ(ReadSetting(settings::OutPathSetting), data + "Out/");
  EXPECT_EQ(ReadSetting(settings::LeaveDays), 3650);
  EXPECT_TRUE(ReadSetting(settings::Cleaning));
  EXPECT_EQ(ReadSetting(settings::ActionWhenClose), 2);
  EXPECT_TRUE(ReadSetting(settings::NextFromList));
  EXPECT_TRUE(ReadSetting(settings::CyclicallyNextFromList));
  EXPECT_FALSE(ReadSetting(settings::ShowTips));
  // The page shown last, Other, is remembered.
  EXPECT_EQ(ReadSetting(kLastIndex), spOther);
}

TEST_F(SettingsDialog, MainWindowTakesTheDefaultColourAtOnce) {
  // The stored value has red in its low byte: 0x0000FF shows as QColor(255, 0, 0).
  WriteSetting(settings::BkColor, 0x0000FF);  // red
  WriteSetting(settings::CloseWhenSend, false);
  TMainForm form;
  ASSERT_TRUE(form.Created());
  ASSERT_EQ(form.palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_TRUE(form.ActionSettings->isEnabled());
  OnNextDialog<TSettingsForm>([](TSettingsForm* dlg) {
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Настройки - Прочие"));
    auto* other = static_cast<TOtherSettingsFrame*>(dlg->Page(spOther));
    EXPECT_EQ(other->PanelColor(), 0x0000FF);
    other->DefaultBtn->click();
    dlg->SetPageIndex(spExit);
    static_cast<TExitSettingsFrame*>(dlg->Page(spExit))->CbxCloseWhenSend->click();
    dlg->btnOk->click();
  });
  // Runs the dialog on the Other page and takes over the settings after OK.
  form.ShowSettings(spOther);
  // 14463633 is 0xDCB291, which in the same byte order is 145, 178, 220.
  EXPECT_EQ(ReadSetting(settings::BkColor), 14463633);
  const QColor window(145, 178, 220);
  EXPECT_EQ(form.palette().color(QPalette::Window), window);
  EXPECT_EQ(form.RightPanel->palette().color(QPalette::Window), window);
  // The page view's colour is derived from the window colour by PageViewColor.
  EXPECT_EQ(form.FaxImage->Color(), PageViewColor(window));
  // The click turned CloseWhenSend on, and the window took it over without a restart.
  EXPECT_TRUE(form.bCloseWhenSend);
}

}  // namespace
