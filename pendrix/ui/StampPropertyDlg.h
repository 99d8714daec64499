// The stamp properties dialog: page placement, turn, size, ink transparency
// and a label's background. The caller presets it, places it beside the
// stamp, shows it and reads the values back.
#pragma once

#include <QDialog>

#include "store/PDCommon.h"  // TStampType

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class TStampPropertyForm : public QDialog {
  Q_OBJECT
 public:
  explicit TStampPropertyForm(QWidget* parent = nullptr);

  // 0, 90, 180, 270 select their buttons; other angles the free angle.
  void SetRotAngle(int angle);
  int RotAngle() const;
  // 1 first page, -1 last page, 0 every page, other: that page.
  void SetPage(int page);
  int Page() const;
  void SetScale(float scale);
  float Scale() const;
  // Ink transparency 2.0 ... 6.0 (track bar positions 20 ... 60).
  void SetSaturation(double value);
  double Saturation() const;
  // A label keeps its background box; other kinds hide it and the dialog shrinks.
  void SetStampType(TStampType type);
  TStampType StampType() const { return FStampType; }

  QGroupBox *gbPlace = nullptr, *gbRotation = nullptr, *gbSize = nullptr, *gbSaturation = nullptr;
  QRadioButton *rbFirstPage = nullptr, *rbFromEnd = nullptr, *rbAllPAge = nullptr, *rbCurPage = nullptr;
  QCheckBox* CBxDiffLoc = nullptr;
  QLineEdit* edPage = nullptr;
  QRadioButton *rbRot0 = nullptr, *rbRot270 = nullptr, *rbRot90 = nullptr, *rbRot180 = nullptr, *rbRotX = nullptr;
  QLineEdit* edAngle = nullptr;
  QComboBox* cbScale = nullptr;
  QSlider* tbSaturation = nullptr;
  QCheckBox* CBxTransparent = nullptr;
  QPushButton *OkBtn = nullptr, *CancelBtn = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateEnabled();

  int FPage = 1;
  int FRotAngle = 0;
  float FScale = 1.0f;
  TStampType FStampType = sttNone;
};
