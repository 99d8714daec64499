// The main window's template list and company box: filling them, choosing
// and applying templates, and the handlers of the two controls.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QToolButton>

#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"
#include "store/keywords.h"
#include "ui/Dialogs.h"
#include "ui/Main.h"
#include "ui/TemplateList.h"
#include "ui/TemplateWorkflow.h"
#include "workspace/Stamp.h"

namespace {

TTemplateHost HostOf(TMainForm* w) {
  TTemplateHost host;
  host.View = w->FaxImage;
  // Stamps live beside the page view, on its parent: they are placed in its
  // coordinates and clipped to the page area.
  host.StampParent = w->FaxImage->parentWidget();
  host.Company = int(w->CurrentCompanyIndex);
  host.AddFluctuation = w->bAddFluctuation;
  host.OpenLastPage = w->OpenLastPage;
  // A fresh layout takes the template's landscape flags: the page turns and
  // the zoom is fitted to the turned page, as the landscape boxes do.
  host.ShowTemplateProperties = [w](const TTemplate& t) {
    w->FaxImage->SetOrientation(TOrientation(TemplateOrientation(t.Landscape, t.LandscapeInvert)));
    w->ApplyScale();
  };
  return host;
}

}  // namespace

void TMainForm::ConnectTemplatePanel() {
  lbTemplate->setItemDelegate(new TTemplateItemDelegate(lbTemplate));
  connect(lbTemplate, &QListWidget::itemClicked, this, [this] { lbTemplateClick(); });
  connect(CompanyCBx, &QComboBox::activated, this, [this] { CompanyCBxChange(); });
}

void TMainForm::SelectCurrentCompany() {
  if (SelectCompany(CompanyCBx, int(CurrentCompanyIndex)) || CompanyCBx->count() == 0) return;
  CompanyCBx->setCurrentIndex(0);
  CurrentCompanyIndex = unsigned(SelectedCompany(CompanyCBx));
}

void TMainForm::FillCompanies() { ::FillCompanies(CompanyCBx); }

void TMainForm::RefreshCompanies() {
  const int selected = SelectedCompany(CompanyCBx);
  ::FillCompanies(CompanyCBx);
  if (!SelectCompany(CompanyCBx, selected) && CompanyCBx->count() > 0) {
    CompanyCBx->setCurrentIndex(0);
    CurrentCompanyIndex = unsigned(SelectedCompany(CompanyCBx));
  }
  ApplyTemplate(CurTemplate, false, true, false);
}

void TMainForm::ListTemplates() {
  FillTemplateList(lbTemplate, ListTemplateFiles());
  if (EditTemplateBtn) EditTemplateBtn->setEnabled(lbTemplate->count() > 0);
}

void TMainForm::SearchTemplate() {
  ::SearchTemplate(HostOf(this), lbTemplate, InFaxFileName, DefaultTemplate, CurTemplate, CurTemplateIndex, this);
  if (!CurTemplate.isEmpty()) MakeOutFileName();
  // The chosen page is shown: page controls and the caption follow it.
  UpdatePageButtons();
  PageEd->setText(QString::number(FaxImage->PageIndex()));
  UpdateCaption();
  RightPanel->raise();
  bTemplateChange = false;
}

void TMainForm::ApplyTemplate(const QString& path, bool pageSelection, bool reload, bool fresh) {
  MakeOutFileName();
  if (!::ApplyTemplate(HostOf(this), path, pageSelection, reload, fresh)) return;
  if (pageSelection) {
    UpdatePageButtons();
    PageEd->setText(QString::number(FaxImage->PageIndex()));
    UpdateCaption();
    RightPanel->raise();
  }
  if (fresh) bTemplateChange = false;
}

bool TMainForm::SaveTemplate(const QString& path) {
  // The key words and landscape boxes come with the edit panel; until then the
  // file's own values are kept.
  const std::optional<TTemplate> old = ReadTemplate(path);
  const bool ok = ::SaveTemplate(HostOf(this), path, old ? old->KeyWords : QString(), old && old->Landscape,
                                 old && old->LandscapeInvert);
  if (ok) bTemplateChange = false;
  return ok;
}

void TMainForm::CompanyCBxChange() {
  const int number = SelectedCompany(CompanyCBx);
  if (number >= 0 && unsigned(number) != CurrentCompanyIndex) CurrentCompanyIndex = unsigned(number);
  QListWidgetItem* item = lbTemplate->currentItem();
  if (!item) return;
  if (IsManualItem(item)) {
    ReloadStampsForCompany(FaxImage, int(CurrentCompanyIndex));
    return;
  }
  CurTemplate = TemplatesFolder() + TemplateFileOf(item);
  ApplyTemplate(CurTemplate, false, true, false);
}

void TMainForm::lbTemplateClick() {
  if (FaxImage->PageCount() == 0) return;
  QListWidgetItem* item = lbTemplate->currentItem();
  const int index = lbTemplate->currentRow();
  if (bShowEditPanel && bEditTemplate) {
    if (!item || index == CurTemplateIndex) return;
    if (bTemplateChange) {
      const int answer = AskSaveTemplate();
      if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SaveTemplate(CurTemplate))) {
        lbTemplate->setCurrentRow(CurTemplateIndex);
        return;
      }
    }
  }
  if (!item) return;
  if (IsManualItem(item)) {
    FaxImage->DeleteAllStamps();
    CurTemplate.clear();
    bEditTemplate = false;
    ShowEditPanel();
  } else {
    bNewTemplate = false;
    CurTemplate = TemplatesFolder() + TemplateFileOf(item);
    CurTemplateIndex = index;
    HideEditPanel();
    ApplyTemplate(CurTemplate, true, true, true);
  }
  FaxImage->SetStampsShifted(false);
  bTemplateChange = bTemplateNameChange = false;
}
