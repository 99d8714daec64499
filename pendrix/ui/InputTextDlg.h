// The small input box: a prompt with a text box (text mode) or a drop-down
// list (choice mode). Enter is OK and Esc is Cancel.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TInputForm : public QDialog {
  Q_OBJECT
 public:
  explicit TInputForm(QWidget* parent = nullptr);

  QLabel* LbPromt = nullptr;
  QLineEdit* EdValue = nullptr;
  QComboBox* CBxValue = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
};

// Text mode: the box shows text, all of it selected; text receives what was
// typed even on Cancel, the result tells whether OK was pressed.
bool InputQueryText(QWidget* owner, const QString& caption, const QString& prompt, QString& text);
// Choice mode: the first entry is preselected;
// returns the chosen index, -1 on Cancel.
int InputQueryChoice(QWidget* owner, const QString& caption, const QString& prompt, const QStringList& items);
