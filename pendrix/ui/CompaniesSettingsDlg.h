// The companies dialog: the element library of companies.cfg as a grid, one
// column per company and one row per element key, with a button row after
// each kind to add or delete keys of that kind; companies are added, renamed
// and deleted here. Every change goes to companies.cfg at once; the caller
// keeps a copy so that Cancel undoes everything (RunCompaniesSettings).
#pragma once

#include <QDialog>
#include <QList>

#include "ui/RowItemUnit.h"

class QHeaderView;
class QPushButton;
class QScrollArea;
class QStandardItemModel;

class TCompaniesSettingsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCompaniesSettingsForm(QWidget* parent = nullptr);
  ~TCompaniesSettingsForm() override;

  QScrollArea* ScrollBox = nullptr;
  QHeaderView* HeaderControl = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
  // Rows in display order (owned through the grid widget).
  QList<TRowItemFrame*> FrameList;

  // Header sections after the title column: the company number of each.
  QList<int> HeaderCompanies() const;
  QString HeaderText(int section) const;
  TItemRowFrame* ItemRow(const QString& key) const;
  TButtonRowFrame* ButtonRow(TStampType type) const;

  // The user's actions, callable without the mouse.
  void AddKey(TButtonRowFrame* row);
  void DeleteKey(TButtonRowFrame* row);
  void RenameKey(TItemRowFrame* row);
  void EditCell(TItemRowFrame* row, int index);
  void AddCompany();
  void DeleteCompany();
  void RenameCompany(int section);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillGrid();
  void AddHeaderSection(int company, const QString& name, int width);
  TItemRowFrame* NewItemRow(const QString& key, const QString& title);
  TButtonRowFrame* NewButtonRow(TStampType type);
  void ConnectRow(TRowItemFrame* row);
  void RowSelectionChanged(TRowItemFrame* row);
  void LayoutRows();
  void PlaceCells();
  QList<TColumn> Columns() const;
  void UpdateDeleteCompany();
  void SaveColumnWidths();

  QWidget* FGrid = nullptr;
  QStandardItemModel* FHeaderModel = nullptr;
  int FButtonRows = 0;
  bool FSaved = false;
};

// Opens the dialog the way the main window does: companies.cfg (and the label
// texts it names) are copied first; OK keeps the changes, anything else puts
// the copies back byte for byte. The copy lives in the data folder's
// "temp/companies.cfg" while the dialog is open. Returns whether OK was
// pressed.
bool RunCompaniesSettings(QWidget* owner);
