// "Передать по факсу": the fax number and the recipient's name, with the
// recent recipients to choose from. OK is refused while the number cannot
// be dialled.
#pragma once

#include <QDialog>
#include <QList>

#include "store/FaxServer.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFaxNumberForm : public QDialog {
  Q_OBJECT
 public:
  TFaxNumberForm(const QList<fax::TRecipient>& recent, const QString& server, QWidget* parent = nullptr);
  fax::TRecipient Recipient() const;
  void accept() override;

  QComboBox* NumberCBx = nullptr;  // editable; its list holds the recent numbers
  QLineEdit* RecipientEd = nullptr;
  QLabel* ServerLabel = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

 private:
  QList<fax::TRecipient> FRecent;
};
