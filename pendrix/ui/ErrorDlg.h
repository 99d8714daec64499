// The window that explains why a document could not be opened: only PDF files
// written by this program (or the fax programs) can be read; others are to be
// printed to the virtual printer.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TFormError : public QDialog {
  Q_OBJECT
 public:
  explicit TFormError(QWidget* parent = nullptr);

  QLabel* TitleLabel = nullptr;   // "Невозможно открыть файл" on the top panel
  QLabel* TextLabel = nullptr;    // the explanation
  QLabel* LinkLabel = nullptr;    // "Подробности на" and the video instructions link
  QPushButton* OkBtn = nullptr;
};
