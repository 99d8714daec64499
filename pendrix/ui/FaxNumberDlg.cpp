// The fax number dialog.
#include "ui/FaxNumberDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Dialogs.h"

// FRecent keeps the list in the same order as the combo entries, so an activated index maps
// straight back to its recipient.
TFaxNumberForm::TFaxNumberForm(const QList<fax::TRecipient>& recent, const QString& server, QWidget* parent)
    : QDialog(parent), FRecent(recent) {
  setObjectName(QStringLiteral("FaxNumberForm"));
  setWindowTitle(QStringLiteral("Передать по факсу"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  NumberCBx = new QComboBox(this);
  NumberCBx->setObjectName(QStringLiteral("NumberCBx"));
  NumberCBx->setEditable(true);
  // Typed numbers are never inserted into the list, so combo indices stay in step with FRecent.
  NumberCBx->setInsertPolicy(QComboBox::NoInsert);
  NumberCBx->setMinimumContentsLength(24);
  for (const fax::TRecipient& r : recent)
    NumberCBx->addItem(r.Name.isEmpty() ? r.Number : r.Number + QStringLiteral(" - ") + r.Name, r.Number);
  // Nothing is preselected and the edit field starts empty, so the user types or picks a number.
  NumberCBx->setCurrentIndex(-1);
  NumberCBx->setEditText(QString());
  RecipientEd = new QLineEdit(this);
  RecipientEd->setObjectName(QStringLiteral("RecipientEd"));
  ServerLabel = new QLabel(QStringLiteral("Факс-сервер: %1").arg(server), this);
  ServerLabel->setObjectName(QStringLiteral("ServerLabel"));
  // A recent entry puts its number into the box and its name beside it.
  connect(NumberCBx, &QComboBox::activated, this, [this](int index) {
    // Guards indices outside FRecent, such as -1.
    if (index < 0 || index >= FRecent.size()) return;
    NumberCBx->setEditText(FRecent[index].Number);
    RecipientEd->setText(FRecent[index].Name);
  });

  BtnOk = new QPushButton(QStringLiteral("Передать"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  // OK goes through the overridden accept, which validates the number; Cancel closes without any
  // check.
  connect(BtnOk, &QPushButton::clicked, this, &TFaxNumberForm::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Номер факса:"), NumberCBx);
  form->addRow(QStringLiteral("Получатель:"), RecipientEd);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ServerLabel, 1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addSpacing(6);
  all->addLayout(buttons);
  NumberCBx->setFocus();
}

fax::TRecipient TFaxNumberForm::Recipient() const {
  // Both parts are trimmed; the number is the edit text, whether typed or filled in from a recent
  // entry.
  return {NumberCBx->currentText().trimmed(), RecipientEd->text().trimmed()};
}

void TFaxNumberForm::accept() {
  // CheckNumber returns an empty string for an acceptable number and a message otherwise.
  const QString problem = fax::CheckNumber(NumberCBx->currentText());
  if (!problem.isEmpty()) {
    // On a problem the warning is shown, focus returns to the number, and the dialog stays open.
    MessageDlg(this, problem, QMessageBox::Warning);
    NumberCBx->setFocus();
    return;
  }
  QDialog::accept();
}
