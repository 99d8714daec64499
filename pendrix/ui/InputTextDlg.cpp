// The input box.
#include "ui/InputTextDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Dialogs.h"

TInputForm::TInputForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("InputForm"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Starting size of the box; layouts may enlarge it.
  resize(316, 93);
  LbPromt = new QLabel(this);
  LbPromt->setObjectName(QStringLiteral("LbPromt"));
  EdValue = new QLineEdit(this);
  EdValue->setObjectName(QStringLiteral("EdValue"));
  CBxValue = new QComboBox(this);
  CBxValue->setObjectName(QStringLiteral("CBxValue"));
  // Text mode is the default; InputQueryChoice swaps the combo in for the edit.
  CBxValue->hide();
  BtnOk = new QPushButton(QStringLiteral("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  // Default button: Enter in the edit or combo presses OK.
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(LbPromt);
  all->addWidget(EdValue);
  all->addWidget(CBxValue);
  all->addLayout(buttons);
}

bool InputQueryText(QWidget* owner, const QString& caption, const QString& prompt, QString& text) {
  TInputForm form(owner);
  form.setWindowTitle(caption);
  form.LbPromt->setText(prompt);
  form.EdValue->setText(text);
  // Everything is selected, so the first keystroke replaces the preset text.
  form.EdValue->selectAll();
  form.EdValue->setFocus();
  const bool ok = form.exec() == QDialog::Accepted;
  // Copied back before the result is checked, so the caller also sees text typed before Cancel.
  text = form.EdValue->text();
  return ok;
}

int InputQueryChoice(QWidget* owner, const QString& caption, const QString& prompt, const QStringList& items) {
  TInputForm form(owner);
  form.setWindowTitle(caption);
  form.LbPromt->setText(prompt);
  form.EdValue->hide();
  form.CBxValue->show();
  form.CBxValue->addItems(items);
  // Called after addItems so every entry gets its full-text hint; the list opens at most 420
  // pixels wide.
  KeepComboNarrow(form.CBxValue, 420);
  // An empty list leaves nothing selected, so OK then also returns -1, the same as Cancel.
  form.CBxValue->setCurrentIndex(items.isEmpty() ? -1 : 0);
  form.CBxValue->setFocus();
  if (form.exec() != QDialog::Accepted) return -1;
  return form.CBxValue->currentIndex();
}
