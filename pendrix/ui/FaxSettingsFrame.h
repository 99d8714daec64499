// "Факс": the HylaFAX server the fax hand-off submits to, its user, and
// another fax program's command line in its place.
#pragma once

#include "ui/SettingsPages.h"

class QLineEdit;

class TFaxSettingsFrame : public TSettingsFrame {
  Q_OBJECT
 public:
  explicit TFaxSettingsFrame(QWidget* parent = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;
  QString GetCaption() const override;

  QLineEdit* EdHost = nullptr;
  QLineEdit* EdUser = nullptr;
  QLineEdit* EdCommand = nullptr;
};
