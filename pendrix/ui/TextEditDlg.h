// The label text editor: the text file of one label key of one company.
#pragma once

#include <QDialog>
#include <optional>

class QPlainTextEdit;
class QPushButton;

class TTextEditForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTextEditForm(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
};

// Edits the label text of key in company section. The file is the key's value
// in that section (a new name in "Labels/" when there is none). OK writes the
// trimmed text (an empty text deletes the file), stores the file name in the
// section and returns the text; Cancel returns nothing and writes nothing.
std::optional<QString> EditLabelText(QWidget* owner, const QString& section, const QString& key);
