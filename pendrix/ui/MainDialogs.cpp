// The main window's dialogs: companies, settings, update check, about; and
// what the window takes over from them.
#include "ui/CompaniesSettingsDlg.h"
#include "ui/Main.h"
#include "ui/TipsUnit.h"

void TMainForm::ActionConpanySettingExecute() {
  const bool firstTip = CurrentTip() == 0;
  FinishTip(0);
  HideTip();
  if (RunCompaniesSettings(this)) RefreshCompanies();
  const int group = bShowEditPanel ? 3 : 1;
  if (firstTip) ShowFirstUnseenTip(group);
  else ShowNextTip(group);
}
