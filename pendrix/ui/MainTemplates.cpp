// The main window's template list and company box: filling them, choosing
// and applying templates, and the handlers of the two controls.
#include <QScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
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
#include "ui/StampUndo.h"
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
  // A fresh layout shows the template's key words and landscape flags in
  // the edit panel's boxes and runs the landscape handler: the page turns
  // and the zoom is fitted to the turned page.
  host.ShowTemplateProperties = [w](const TTemplate& t) {
    const QSignalBlocker b1(w->KeyWordEd), b2(w->LandscapeCbx), b3(w->LandscapeInvertCbx);
    w->KeyWordEd->setText(t.KeyWords);
    w->LandscapeInvertCbx->setChecked(t.LandscapeInvert);
    w->LandscapeCbx->setChecked(t.Landscape);
    w->LandscapeClick();
  };
  host.StampCreated = [w](TStamp* s) { w->StampCreated(s); };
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
  if (bShowEditPanel) FillStampButtons();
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
  RightScroll->raise();
  bTemplateChange = false;
  UpdateTemplateState();
  Undo->Reset();
}

void TMainForm::ApplyTemplate(const QString& path, bool pageSelection, bool reload, bool fresh) {
  MakeOutFileName();
  // Laying out is no change of the template: a refresh keeps the flag, a
  // fresh application clears it.
  const bool changed = bTemplateChange;
  const bool applied = ::ApplyTemplate(HostOf(this), path, pageSelection, reload, fresh);
  bTemplateChange = changed && !(applied && fresh);
  if (applied && pageSelection) {
    UpdatePageButtons();
    PageEd->setText(QString::number(FaxImage->PageIndex()));
    UpdateCaption();
    RightScroll->raise();
  }
  UpdateTemplateState();
  // Another layout is no stamp edit to undo.
  Undo->Reset();
}

bool TMainForm::SaveTemplate(const QString& path) {
  const bool ok = ::SaveTemplate(HostOf(this), path, KeyWordEd->text(), LandscapeCbx->isChecked(),
                                 LandscapeInvertCbx->isChecked());
  if (ok) {
    bTemplateChange = false;
    UpdateTemplateState();
  }
  return ok;
}

void TMainForm::CompanyCBxChange() {
  const int number = SelectedCompany(CompanyCBx);
  if (number >= 0 && unsigned(number) != CurrentCompanyIndex) CurrentCompanyIndex = unsigned(number);
  if (QListWidgetItem* item = lbTemplate->currentItem()) {
    if (IsManualItem(item)) {
      ReloadStampsForCompany(FaxImage, int(CurrentCompanyIndex));
      Undo->Reset();
    } else {
      CurTemplate = TemplatesFolder() + TemplateFileOf(item);
      ApplyTemplate(CurTemplate, false, true, false);
    }
  }
  if (bShowEditPanel) FillStampButtons();
}

// Keys in the template list choose like a click: after the list moved its
// selection, the choice is applied.
bool TMainForm::TemplateListKey(QKeyEvent* event) {
  const int before = lbTemplate->currentRow();
  static_cast<QObject*>(lbTemplate)->event(event);
  if (lbTemplate->currentRow() != before) lbTemplateClick();
  return true;
}

void TMainForm::lbTemplateClick() {
  if (FaxImage->PageCount() == 0) return;
  QListWidgetItem* item = lbTemplate->currentItem();
  int index = lbTemplate->currentRow();
  if (bShowEditPanel && bEditTemplate) {
    if (!item || index == CurTemplateIndex) return;
    if (bTemplateChange && !AskSaveTemplate()) return;
    // A new template saved through the question took a row of the list.
    index = lbTemplate->row(item);
    lbTemplate->setCurrentRow(index);
  }
  if (!item) return;
  if (IsManualItem(item)) {
    FaxImage->DeleteAllStamps();
    CurTemplate.clear();
    ShowEditPanel(false);
  } else {
    bNewTemplate = false;
    CurTemplate = TemplatesFolder() + TemplateFileOf(item);
    CurTemplateIndex = index;
    HideEditPanel();
    ApplyTemplate(CurTemplate, true, true, true);
  }
  if (bShowEditPanel) {
    const QSignalBlocker block(KeyWordEd);
    KeyWordEd->setText(ReadTemplate(CurTemplate).value_or(TTemplate()).KeyWords);
  }
  FaxImage->SetStampsShifted(false);
  bTemplateChange = bTemplateNameChange = false;
  UpdateTemplateState();
  Undo->Reset();
}
