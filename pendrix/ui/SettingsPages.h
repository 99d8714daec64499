// The pages of the settings dialog. Each page loads its keys of pendrix.ini
// when first shown and writes exactly those keys back when the dialog closes
// with OK.
#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TSettingsFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TSettingsFrame(QWidget* parent = nullptr);
  virtual void LoadSettings() = 0;
  virtual void SaveSettings() = 0;
  virtual QString GetCaption() const = 0;
};

// "Папки": the output folder.
class TFolderSettingsFrame : public TSettingsFrame {
  Q_OBJECT
 public:
  explicit TFolderSettingsFrame(QWidget* parent = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;
  QString GetCaption() const override;
  void BtnSelectClick();

  QLabel* Label1 = nullptr;
  QLineEdit* EdOutPath = nullptr;
  QPushButton* BtnSelect = nullptr;
  QPushButton* BtnDefault = nullptr;
};

// "Обновления": the update check's schedule.
class TUpdateSettingsFrame : public TSettingsFrame {
  Q_OBJECT
 public:
  explicit TUpdateSettingsFrame(QWidget* parent = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;
  QString GetCaption() const override;

  QCheckBox* UpdateCbx = nullptr;
  QSpinBox* DaysUpDuwn = nullptr;  // the box and its up-down control
};

// "Очистка файлов": deleting old output files.
class TCleanSettingsFrame : public TSettingsFrame {
  Q_OBJECT
 public:
  explicit TCleanSettingsFrame(QWidget* parent = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;
  QString GetCaption() const override;

  QCheckBox* CleanCbx = nullptr;
  QSpinBox* DaysUpDuwn = nullptr;
};

// "Дополнительные действия": what happens when the window closes.
class TExitSettingsFrame : public TSettingsFrame {
  Q_OBJECT
 public:
  explicit TExitSettingsFrame(QWidget* parent = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;
  QString GetCaption() const override;

  QRadioButton *RbNothing = nullptr, *RbSendFax = nullptr, *RbSendMail = nullptr, *RnCopyToClipboard = nullptr;
  QCheckBox* CbxCloseWhenSend = nullptr;
};

// "Печать": pages larger than the sheet.
class TPrintSettingsFrame : public TSettingsFrame {
  Q_OBJECT
 public:
  explicit TPrintSettingsFrame(QWidget* parent = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;
  QString GetCaption() const override;

  QRadioButton *RbScalePage = nullptr, *RbCropPage = nullptr;
  QCheckBox *CBxScaleStamp = nullptr, *CBxOnlyStamp = nullptr;
};

// "Прочие": colour, template and stamp behaviour, tips.
class TOtherSettingsFrame : public TSettingsFrame {
  Q_OBJECT
 public:
  explicit TOtherSettingsFrame(QWidget* parent = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;
  QString GetCaption() const override;
  void SetPanelColor(int color);  // 0x00BBGGRR
  int PanelColor() const { return FColor; }
  void ChangeBtnClick();

  QLabel* Label1 = nullptr;
  QFrame* ColorPanel = nullptr;
  QPushButton *ChangeBtn = nullptr, *DefaultBtn = nullptr;
  QCheckBox *CbxScaleWithoutStamps = nullptr, *CbxFileNameAsTemplateName = nullptr, *CbxFluctuation = nullptr,
            *CbxNextFromList = nullptr, *CbxAddAuthor = nullptr, *CbxSaveOrientation = nullptr,
            *CbxShowTips = nullptr;
  QRadioButton *RbCyclically = nullptr, *RbRandom = nullptr;

 private:
  int FColor = 14463633;
};
