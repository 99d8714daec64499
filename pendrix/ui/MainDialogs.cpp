// The main window's dialogs: companies, settings, update check, about; and
// what the window takes over from them.
#include <QFileInfo>

#include "ui/AboutDlg.h"
#include "ui/CompaniesSettingsDlg.h"
#include "ui/Main.h"
#include "ui/SettingsDlg.h"
#include "ui/TipsUnit.h"
#include "ui/UpdateCheck.h"
#include "ui/UpdateDlg.h"

void TMainForm::ActionConpanySettingExecute() {
  const bool firstTip = CurrentTip() == 0;
  FinishTip(0);
  HideTip();
  if (RunCompaniesSettings(this)) RefreshCompanies();
  const int group = bShowEditPanel ? 3 : 1;
  if (firstTip) ShowFirstUnseenTip(group);
  else ShowNextTip(group);
}

void TMainForm::ShowSettings(int page) {
  if (!RunSettings(this, page)) return;
  ReadDialogSettings();
  // The output folder or the naming rule may have changed.
  if (QFileInfo::exists(FaxImage->FileName())) MakeOutFileName();
  // Tips follow the switch at once.
  ReadTipSettings();
  if (!TipsEnabled()) HideTip();
  else if (CurrentTip() < 0) ShowTip(0);
  else ShowNextTip(-1);
}

void TMainForm::ActionCheckUpdateExecute() { ShowUpdateWindow(this, 1); }

void TMainForm::ActionAboutExecute() {
  TAboutForm about(this);
  about.exec();
}

void TMainForm::CheckUpdateSchedule() {
  if (FUpdateCheck || UpdateSource() != TUpdateSource::Configured || !UpdateCheckDue(QDate::currentDate())) return;
  FUpdateCheck = new TBackgroundUpdateCheck(10000);
  FUpdateCheck->start();
}
