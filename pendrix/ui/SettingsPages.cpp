// The pages of the settings dialog.
#include "ui/SettingsPages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "store/ZelmarPaths.h"

namespace {

// The colour the default button applies, packed in the byte layout that SetPanelColor unpacks.
constexpr int kDefaultColor = 14463633;

// The default output folder is the data path with "Out/" appended.
QString DefaultOutPath() { return ZelmarPaths().DataPath + QStringLiteral("Out/"); }

// Creates a named check box; the object name is what lets other code find the control.
QCheckBox* Check(QWidget* parent, const char* name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QLatin1String(name));
  return c;
}

// Creates a named radio button; radios sharing a parent are mutually exclusive in Qt, so each
// page's set acts as one group.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& caption) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(QLatin1String(name));
  return r;
}

// The caption of a check box with a long text: it wraps, and a click on it
// ticks the box as a plain caption would.
class TWrapCaption : public QLabel {
 public:
  // The buddy ties the label to the box for keyboard mnemonics. The box itself has no text, so
  // this label is its only visible caption.
  TWrapCaption(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), FBox(box) {
    setWordWrap(true);
    setBuddy(box);
  }

 protected:
  // A press clicks the box only while it is enabled, so a disabled option cannot be ticked through
  // its caption. click() emits clicked, so slots connected to it run as for a direct click.
  void mousePressEvent(QMouseEvent*) override {
    if (FBox->isEnabled()) FBox->click();
  }

 private:
  QCheckBox* FBox;
};

// Moves the box into a new row widget under the box's former parent. The caption is also set as
// the box's accessible name, because the box carries no text of its own.
QWidget* Wrapped(QCheckBox* box, const QString& caption) {
  auto* row = new QWidget(box->parentWidget());
  box->setParent(row);
  box->setAccessibleName(caption);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  // The box is top-aligned so it lines up with the first line of a caption that wraps; the caption
  // takes all remaining width.
  l->addWidget(box, 0, Qt::AlignTop);
  l->addWidget(new TWrapCaption(caption, box, row), 1);
  return row;
}

// The spin box range is 1..high; QSpinBox clamps any value set outside that range, so a stored 0
// shows as 1.
QSpinBox* Days(QWidget* parent, int high) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QStringLiteral("DaysUpDuwn"));
  s->setRange(1, high);
  s->setFixedWidth(80);
  return s;
}

// The row is indented 20 px so it sits under the check box above it. The spin box is reparented
// into the row, and a trailing stretch keeps the parts at the left.
QWidget* DaysRow(QWidget* parent, const QString& before, QSpinBox* days) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(20, 0, 0, 0);
  l->addWidget(new QLabel(before, row));
  days->setParent(row);
  l->addWidget(days);
  l->addWidget(new QLabel(QStringLiteral("дней"), row));
  l->addStretch(1);
  return row;
}

// Creates a bold, wrapping label used as a section title inside a page.
QLabel* Heading(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setWordWrap(true);
  return l;
}

}  // namespace

// 348 x 318 is only the starting size; the dialog sets each page's real geometry when it first
// shows it.
TSettingsFrame::TSettingsFrame(QWidget* parent) : QWidget(parent) { resize(348, 318); }

// --- "Папки" ----------------------------------------------------------------------

TFolderSettingsFrame::TFolderSettingsFrame(QWidget* parent) : TSettingsFrame(parent) {
  setObjectName(QStringLiteral("FolderSettingsFrame"));
  Label1 = new QLabel(QStringLiteral("Папка для готовых документов"), this);
  EdOutPath = new QLineEdit(this);
  EdOutPath->setObjectName(QStringLiteral("EdOutPath"));
  BtnSelect = new QPushButton(QStringLiteral("..."), this);
  BtnSelect->setObjectName(QStringLiteral("BtnSelect"));
  BtnSelect->setFixedWidth(32);
  BtnDefault = new QPushButton(QStringLiteral("По умолчанию"), this);
  BtnDefault->setObjectName(QStringLiteral("BtnDefault"));
  auto* path = new QHBoxLayout;
  path->addWidget(EdOutPath, 1);
  path->addWidget(BtnSelect);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Label1);
  l->addLayout(path);
  l->addWidget(BtnDefault, 0, Qt::AlignLeft);
  l->addStretch(1);
  connect(BtnSelect, &QPushButton::clicked, this, &TFolderSettingsFrame::BtnSelectClick);
  // The default button only fills the field; nothing is written until OK.
  connect(BtnDefault, &QPushButton::clicked, this, [this] { EdOutPath->setText(DefaultOutPath()); });
}

QString TFolderSettingsFrame::GetCaption() const { return QStringLiteral("Папки"); }

void TFolderSettingsFrame::LoadSettings() { EdOutPath->setText(OutPath()); }

// The field text is written as typed, with no check that the folder exists.
void TFolderSettingsFrame::SaveSettings() { WriteSetting(settings::OutPathSetting, EdOutPath->text()); }

void TFolderSettingsFrame::BtnSelectClick() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("Укажите папку в которой будут сохраняться готовые документы"), EdOutPath->text(),
      QFileDialog::ShowDirsOnly);
  // A cancelled dialog returns an empty string and leaves the field unchanged; a chosen folder
  // gets a trailing slash.
  if (!folder.isEmpty()) EdOutPath->setText(WithSlash(folder));
}

// --- "Обновления" -------------------------------------------------------------------

TUpdateSettingsFrame::TUpdateSettingsFrame(QWidget* parent) : TSettingsFrame(parent) {
  setObjectName(QStringLiteral("UpdateSettingsFrame"));
  UpdateCbx = Check(this, "UpdateCbx", QStringLiteral("Автоматически проверять обновления"));
  // Checks can be spaced at most a year apart.
  DaysUpDuwn = Days(this, 365);
  auto* l = new QVBoxLayout(this);
  l->addWidget(UpdateCbx);
  l->addWidget(DaysRow(this, QStringLiteral("каждые"), DaysUpDuwn));
  l->addStretch(1);
}

QString TUpdateSettingsFrame::GetCaption() const { return QStringLiteral("Обновления"); }

void TUpdateSettingsFrame::LoadSettings() {
  UpdateCbx->setChecked(ReadSetting(settings::CheckUpdates));
  DaysUpDuwn->setValue(ReadSetting(settings::CheckUpdateDays));
}

void TUpdateSettingsFrame::SaveSettings() {
  WriteSetting(settings::CheckUpdates, UpdateCbx->isChecked());
  WriteSetting(settings::CheckUpdateDays, DaysUpDuwn->value());
}

// --- "Очистка файлов" ---------------------------------------------------------------

TCleanSettingsFrame::TCleanSettingsFrame(QWidget* parent) : TSettingsFrame(parent) {
  setObjectName(QStringLiteral("CleanSettingsFrame"));
  CleanCbx = Check(this, "CleanCbx", QStringLiteral("Автоматически удалять старые файлы"));
  // Files can be kept for at most 3650 days.
  DaysUpDuwn = Days(this, 3650);
  auto* l = new QVBoxLayout(this);
  l->addWidget(CleanCbx);
  l->addWidget(DaysRow(this, QStringLiteral("оставлять последние за"), DaysUpDuwn));
  l->addStretch(1);
}

QString TCleanSettingsFrame::GetCaption() const { return QStringLiteral("Очистка файлов"); }

void TCleanSettingsFrame::LoadSettings() {
  CleanCbx->setChecked(ReadSetting(settings::Cleaning));
  DaysUpDuwn->setValue(ReadSetting(settings::LeaveDays));
}

void TCleanSettingsFrame::SaveSettings() {
  WriteSetting(settings::Cleaning, CleanCbx->isChecked());
  WriteSetting(settings::LeaveDays, DaysUpDuwn->value());
}

// --- "Дополнительные действия" --------------------------------------------------------

TExitSettingsFrame::TExitSettingsFrame(QWidget* parent) : TSettingsFrame(parent) {
  setObjectName(QStringLiteral("ExitSettingsFrame"));
  RbNothing = Radio(this, "RbNothing", QStringLiteral("нет"));
  RbSendFax = Radio(this, "RbSendFax", QStringLiteral("передать по факсу"));
  RbSendMail = Radio(this, "RbSendMail", QStringLiteral("передать по email"));
  RnCopyToClipboard = Radio(this, "RnCopyToClipboard", QStringLiteral("копировать путь и имя файла в буфер обмена"));
  // All four radios share this frame as parent, so checking RbNothing here guarantees one is
  // checked even before loading.
  RbNothing->setChecked(true);
  // The caption is empty here because Wrapped supplies the text as a separate wrapping label.
  CbxCloseWhenSend = Check(this, "CbxCloseWhenSend", QString());
  auto* l = new QVBoxLayout(this);
  l->addWidget(Heading(this, QStringLiteral("Действие, выполняемое при закрытии программы")));
  for (QRadioButton* r : {RbNothing, RbSendFax, RbSendMail, RnCopyToClipboard}) l->addWidget(r);
  l->addSpacing(12);
  l->addWidget(Wrapped(CbxCloseWhenSend, QStringLiteral("Закрывать программу при нажатии кнопки \"Передать по "
                                                        "факсу\" или \"Передать по email\"")));
  l->addStretch(1);
}

QString TExitSettingsFrame::GetCaption() const { return QStringLiteral("Дополнительные действия"); }

void TExitSettingsFrame::LoadSettings() {
  // Stored values 1, 2 and 3 select fax, email and clipboard; any other value, 0 included, selects
  // "нет".
  switch (ReadSetting(settings::ActionWhenClose)) {
    case 1: RbSendFax->setChecked(true); break;
    case 2: RbSendMail->setChecked(true); break;
    case 3: RnCopyToClipboard->setChecked(true); break;
    default: RbNothing->setChecked(true); break;
  }
  CbxCloseWhenSend->setChecked(ReadSetting(settings::CloseWhenSend));
}

void TExitSettingsFrame::SaveSettings() {
  // The array order matches the values LoadSettings reads, so the checked radio at position i is
  // written as i.
  const QRadioButton* radios[] = {RbNothing, RbSendFax, RbSendMail, RnCopyToClipboard};
  for (int i = 0; i < 4; ++i)
    if (radios[i]->isChecked()) WriteSetting(settings::ActionWhenClose, i);
  WriteSetting(settings::CloseWhenSend, CbxCloseWhenSend->isChecked());
}

// --- "Печать" ------------------------------------------------------------------------

TPrintSettingsFrame::TPrintSettingsFrame(QWidget* parent) : TSettingsFrame(parent) {
  setObjectName(QStringLiteral("PrintSettingsFrame"));
  RbScalePage = Radio(this, "RbScalePage", QStringLiteral("сжимать страницу"));
  CBxScaleStamp = Check(this, "CBxScaleStamp", QStringLiteral("не масштабировать графичесчкие элементы"));
  RbCropPage = Radio(this, "RbCropPage", QStringLiteral("обрезать страницу"));
  CBxOnlyStamp = Check(this, "CBxOnlyStamp", QStringLiteral("Печатать только графические элементы"));
  // The indent shows CBxScaleStamp as a sub-option of scaling the page.
  auto* indented = new QHBoxLayout;
  indented->setContentsMargins(20, 0, 0, 0);
  indented->addWidget(CBxScaleStamp);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Heading(this, QStringLiteral("Если страница не умещается на листе, то:")));
  l->addWidget(RbScalePage);
  l->addLayout(indented);
  l->addWidget(RbCropPage);
  l->addSpacing(12);
  l->addWidget(CBxOnlyStamp);
  l->addStretch(1);
  // clicked fires only on user action, not on setChecked, which is why LoadSettings sets the
  // enabled state itself.
  auto follow = [this] { CBxScaleStamp->setEnabled(RbScalePage->isChecked()); };
  connect(RbScalePage, &QRadioButton::clicked, this, follow);
  connect(RbCropPage, &QRadioButton::clicked, this, follow);
}

QString TPrintSettingsFrame::GetCaption() const { return QStringLiteral("Печать"); }

void TPrintSettingsFrame::LoadSettings() {
  (ReadSetting(settings::PrintParam) == 1 ? RbCropPage : RbScalePage)->setChecked(true);
  // The value is stored as an integer; any nonzero value reads as checked, and SaveSettings writes
  // back 1 or 0.
  CBxScaleStamp->setChecked(ReadSetting(settings::NotScaleStamp) != 0);
  CBxScaleStamp->setEnabled(RbScalePage->isChecked());
  CBxOnlyStamp->setChecked(ReadSetting(settings::OnlyStamp));
}

void TPrintSettingsFrame::SaveSettings() {
  // If neither radio is checked, PrintParam is left at its stored value.
  if (RbScalePage->isChecked()) WriteSetting(settings::PrintParam, 0);
  if (RbCropPage->isChecked()) WriteSetting(settings::PrintParam, 1);
  WriteSetting(settings::NotScaleStamp, CBxScaleStamp->isChecked() ? 1 : 0);
  WriteSetting(settings::OnlyStamp, CBxOnlyStamp->isChecked());
}

// --- "Прочие" ------------------------------------------------------------------------

TOtherSettingsFrame::TOtherSettingsFrame(QWidget* parent) : TSettingsFrame(parent) {
  setObjectName(QStringLiteral("OtherSettingsFrame"));
  Label1 = new QLabel(QStringLiteral("Цвет фона:"), this);
  ColorPanel = new QFrame(this);
  ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
  ColorPanel->setFrameShape(QFrame::Panel);
  ColorPanel->setFrameShadow(QFrame::Sunken);
  ColorPanel->setFixedSize(60, 22);
  // The panel shows the colour through its palette's Window role, which it paints only because
  // background filling is on.
  ColorPanel->setAutoFillBackground(true);
  ChangeBtn = new QPushButton(QStringLiteral("Изменить"), this);
  ChangeBtn->setObjectName(QStringLiteral("ChangeBtn"));
  DefaultBtn = new QPushButton(QStringLiteral("По умолчанию"), this);
  DefaultBtn->setObjectName(QStringLiteral("DefaultBtn"));
  // These check boxes start without text; Wrapped below gives each one its wrapping caption.
  CbxScaleWithoutStamps = Check(this, "CbxScaleWithoutStamps", QString());
  CbxFileNameAsTemplateName = Check(this, "CbxFileNameAsTemplateName", QString());
  CbxFluctuation = Check(this, "CbxFluctuation", QString());
  CbxNextFromList = Check(this, "CbxNextFromList", QString());
  // These two radios are the only ones on this page, so they form one exclusive pair.
  RbCyclically = Radio(this, "RbCyclically", QStringLiteral("циклически "));
  RbRandom = Radio(this, "RbRandom", QStringLiteral("в случайном порядке"));
  CbxAddAuthor = Check(this, "CbxAddAuthor", QString());
  CbxSaveOrientation = Check(this, "CbxSaveOrientation", QStringLiteral("Запоминать ориентацию страниц"));
  CbxShowTips = Check(this, "CbxShowTips", QStringLiteral("Показывать подсказки"));

  auto* colour = new QHBoxLayout;
  colour->addWidget(Label1);
  colour->addWidget(ColorPanel);
  colour->addWidget(ChangeBtn);
  colour->addWidget(DefaultBtn);
  colour->addStretch(1);
  auto* order = new QHBoxLayout;
  order->setContentsMargins(20, 0, 0, 0);
  order->addWidget(RbCyclically);
  order->addWidget(RbRandom);
  order->addStretch(1);
  auto* l = new QVBoxLayout(this);
  l->setSpacing(4);
  l->addLayout(colour);
  l->addWidget(Wrapped(CbxScaleWithoutStamps, QStringLiteral("Не менять размер печати при групповом масшабировании "
                                                             "элементов шаблона")));
  l->addWidget(Wrapped(CbxFileNameAsTemplateName,
                       QStringLiteral("Использовать имя шаблона в имени подготовленного документа")));
  l->addWidget(Wrapped(CbxFluctuation, QStringLiteral("Слегка смещать, поворачивать и масштабировать элементы "
                                                      "случайным образом для имитации ручной подготовки "
                                                      "документов")));
  l->addWidget(Wrapped(CbxNextFromList,
                       QStringLiteral("Включить автоматический перебор вариантов графических элементов")));
  l->addLayout(order);
  l->addWidget(Wrapped(CbxAddAuthor, QStringLiteral("Помещать название компании в поле \"Автор\" в свойствах "
                                                    "PDF-файла ")));
  l->addWidget(CbxSaveOrientation);
  l->addWidget(CbxShowTips);
  l->addStretch(1);

  connect(ChangeBtn, &QPushButton::clicked, this, &TOtherSettingsFrame::ChangeBtnClick);
  // The default colour is applied only to the panel and FColor; it is written on OK.
  connect(DefaultBtn, &QPushButton::clicked, this, [this] { SetPanelColor(kDefaultColor); });
  // The order radios are usable only while automatic cycling is on; this runs only on user clicks.
  connect(CbxNextFromList, &QCheckBox::clicked, this, [this] {
    RbCyclically->setEnabled(CbxNextFromList->isChecked());
    RbRandom->setEnabled(CbxNextFromList->isChecked());
  });
}

QString TOtherSettingsFrame::GetCaption() const { return QStringLiteral("Прочие"); }

void TOtherSettingsFrame::SetPanelColor(int color) {
  FColor = color;
  QPalette pal = ColorPanel->palette();
  // The int packs red in bits 0-7, green in 8-15 and blue in 16-23. For example, 0x332211 gives
  // red 0x11, green 0x22 and blue 0x33, and any higher bits are masked off.
  pal.setColor(QPalette::Window, QColor(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff));
  ColorPanel->setPalette(pal);
}

void TOtherSettingsFrame::ChangeBtnClick() {
  const QColor now(FColor & 0xff, (FColor >> 8) & 0xff, (FColor >> 16) & 0xff);
  // The dialog opens on the current colour and returns an invalid colour when cancelled, which
  // leaves the panel unchanged.
  const QColor chosen = QColorDialog::getColor(now, this);
  // The chosen colour is repacked into the same layout before it is stored.
  if (chosen.isValid()) SetPanelColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

void TOtherSettingsFrame::LoadSettings() {
  SetPanelColor(ReadSetting(settings::BkColor));
  CbxScaleWithoutStamps->setChecked(ReadSetting(settings::ScaleWithoutStamps));
  CbxFileNameAsTemplateName->setChecked(ReadSetting(settings::FileNameAsTemplateName));
  CbxFluctuation->setChecked(ReadSetting(settings::AddFluctuation));
  CbxNextFromList->setChecked(ReadSetting(settings::NextFromList));
  // Exactly one of the pair ends up checked: cyclic when the stored value is true, random
  // otherwise.
  const bool cyclic = ReadSetting(settings::CyclicallyNextFromList);
  RbCyclically->setChecked(cyclic);
  RbRandom->setChecked(!cyclic);
  // setChecked above does not emit clicked, so the enabled state is copied from the loaded box
  // here.
  RbCyclically->setEnabled(CbxNextFromList->isChecked());
  RbRandom->setEnabled(CbxNextFromList->isChecked());
  CbxAddAuthor->setChecked(ReadSetting(settings::AddAuthor2Pdf));
  CbxSaveOrientation->setChecked(ReadSetting(settings::SaveOrientation));
  CbxShowTips->setChecked(ReadSetting(settings::ShowTips));
}

void TOtherSettingsFrame::SaveSettings() {
  // FColor is written even when unchanged, so a page that is merely shown still rewrites the
  // colour on OK.
  WriteSetting(settings::BkColor, FColor);
  WriteSetting(settings::ScaleWithoutStamps, CbxScaleWithoutStamps->isChecked());
  WriteSetting(settings::FileNameAsTemplateName, CbxFileNameAsTemplateName->isChecked());
  WriteSetting(settings::AddFluctuation, CbxFluctuation->isChecked());
  WriteSetting(settings::NextFromList, CbxNextFromList->isChecked());
  // Only the cyclic radio is stored; random is saved as false.
  WriteSetting(settings::CyclicallyNextFromList, RbCyclically->isChecked());
  WriteSetting(settings::AddAuthor2Pdf, CbxAddAuthor->isChecked());
  WriteSetting(settings::SaveOrientation, CbxSaveOrientation->isChecked());
  WriteSetting(settings::ShowTips, CbxShowTips->isChecked());
}
