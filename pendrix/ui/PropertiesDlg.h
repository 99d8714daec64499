// Document properties: the file's size, date and page count, and the current
// page's size, resolution, compression and colour depth.
#pragma once

#include <QDialog>

class QLabel;

class TPropertiesForm : public QDialog {
  Q_OBJECT
 public:
  TPropertiesForm(const QString& fileName, int pageNumber, QWidget* parent = nullptr);

  QString FileName;
  int PageNumber = 1;
  // Value labels, "unknown" until filled.
  QLabel *SizeLb = nullptr, *DateLb = nullptr, *PagesLb = nullptr, *CurrentPageLb = nullptr,
         *PageSizeLb = nullptr, *ResolutionLb = nullptr, *CompressionLb = nullptr, *DepthLb = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Reads the file and the page facts into the labels.
  void FillValues();
  bool FFilled = false;
};
