// The image-set editor: the list of picture files of one element key for one
// company, each with its resolution in dots per inch.
#pragma once

#include <QDialog>
#include <QList>

#include "store/PDCommon.h"

class QLabel;
class QLineEdit;
class QPushButton;

struct TImageEntry {
  QString Path;
  int Resolution = 200;
};

class TStampEditForm : public QDialog {
  Q_OBJECT
 public:
  explicit TStampEditForm(QWidget* parent = nullptr);

  // Loads the images of key for company number company.
  void Load(int company, const QString& key);
  // Writes the list back (asking whether to copy outside files into the data
  // folder); called on OK.
  void Store();
  // Appends and selects a picture file; a file the stamps cannot show (not
  // a JPEG, PNG, GIF or BMP picture, or too large to decode) is refused
  // with a message and false.
  bool AddFile(const QString& path);
  void Next();
  void Prev();
  void DeleteSelected();
  void Clear();

  QString FStampName;
  TStampType FStampType = sttNone;
  int FCompanyIndex = 0;
  int FSelectedImageIndex = 0;
  QList<TImageEntry> FFileNameList;

  QLabel* Image = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* edDimension = nullptr;
  QPushButton *btnPrev = nullptr, *btnNext = nullptr, *btnAdd = nullptr, *btnDelete = nullptr,
              *btnClear = nullptr, *btnOk = nullptr, *btnCancel = nullptr;

 private:
  void ShowSelected();
  void UpdateButtons();
  void DimensionEdited();
  void BrowseForFile();
};

// Runs the editor for (company, key); true when OK was pressed.
bool EditElementImages(QWidget* owner, int company, const QString& key);
