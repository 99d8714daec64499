// The "О программе" window: product title and edition, versions, credits,
// the maker's site and support e-mail as links, and the product version in a
// memo that one button copies to the clipboard.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent = nullptr);

  QLabel* SiteLink = nullptr;
  QLabel* EmailLink = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QToolButton* CopyBtn = nullptr;
  QPushButton* OkBtn = nullptr;

  // Copies the memo's text to the clipboard (the selection shows briefly).
  void CopyClick();
};
