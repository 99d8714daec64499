// The stamp properties dialog.
#include "ui/StampPropertyDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <cmath>

#include "document/RotateImage.h"  // RoundEven

namespace {

// Full dialog size in pixels. A label keeps this size; other kinds lose kTransparentHeight.
constexpr int kWidth = 353, kHeight = 521;
constexpr int kTransparentHeight = 28;  // the label background row

// Creates a radio button inside parent at a fixed position, with the given object name.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* b = new QRadioButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setGeometry(geometry);
  return b;
}

}  // namespace

TStampPropertyForm::TStampPropertyForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StampPropertyForm"));
  setWindowTitle(QStringLiteral("Свойства"));
  // With CustomizeWindowHint, only the title hint is set, so the frame shows no close or help
  // button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QFont f = font();
  // The first installed family in the list is used, with the current family as the last choice.
  f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"), f.family()});
  setFont(f);
  setFixedSize(kWidth, kHeight);

  gbPlace = new QGroupBox(QStringLiteral("Размещение"), this);
  gbPlace->setGeometry(8, 8, 337, 150);
  rbFirstPage = Radio(gbPlace, "rbFirstPage", QStringLiteral("на первой странице"), QRect(12, 20, 300, 20));
  rbFromEnd = Radio(gbPlace, "rbFromEnd", QStringLiteral("на последней странице"), QRect(12, 42, 300, 20));
  rbAllPAge = Radio(gbPlace, "rbAllPAge", QStringLiteral("на каждой странице"), QRect(12, 64, 300, 20));
  CBxDiffLoc = new QCheckBox(QStringLiteral("независимое расположение"), gbPlace);
  CBxDiffLoc->setObjectName(QStringLiteral("CBxDiffLoc"));
  CBxDiffLoc->setGeometry(30, 86, 290, 20);
  rbCurPage = Radio(gbPlace, "rbCurPage", QStringLiteral("на странице"), QRect(12, 114, 110, 20));
  edPage = new QLineEdit(QStringLiteral("1"), gbPlace);
  edPage->setObjectName(QStringLiteral("edPage"));
  edPage->setGeometry(124, 112, 60, 24);
  // Every page is the preset placement. This runs before the toggled connections exist, so the
  // constructor ends with UpdateEnabled to match it.
  rbAllPAge->setChecked(true);

  gbRotation = new QGroupBox(QStringLiteral("Поворот"), this);
  gbRotation->setGeometry(8, 164, 337, 150);
  rbRot0 = Radio(gbRotation, "rbRot0", QStringLiteral("не поворачивать"), QRect(12, 20, 310, 20));
  rbRot270 = Radio(gbRotation, "rbRot270", QStringLiteral("повернуть по часовой стрелке на 90°"), QRect(12, 42, 310, 20));
  rbRot90 = Radio(gbRotation, "rbRot90", QStringLiteral("повернуть против часовой стрелке на 90°"),
                  QRect(12, 64, 310, 20));
  rbRot180 = Radio(gbRotation, "rbRot180", QStringLiteral("повернуть на 180°"), QRect(12, 86, 310, 20));
  rbRotX = Radio(gbRotation, "rbRotX", QStringLiteral("повернуть на произвольный угол"), QRect(12, 114, 244, 20));
  edAngle = new QLineEdit(QStringLiteral("45"), gbRotation);
  edAngle->setObjectName(QStringLiteral("edAngle"));
  edAngle->setGeometry(262, 112, 56, 24);
  // Each rotation button carries its angle as its tag. The free-angle button's tag of 1 is never
  // stored, because RotAngle reads the typed angle instead. rbRot270 is the clockwise button and
  // rbRot90 the counter-clockwise one.
  const std::pair<QRadioButton*, int> tags[] = {{rbRot0, 0}, {rbRot270, 270}, {rbRot90, 90}, {rbRot180, 180}, {rbRotX, 1}};
  for (const auto& [b, tag] : tags) {
    b->setProperty("tag", tag);
    connect(b, &QRadioButton::clicked, this, [this, b = b] {
      // Only clicks update FRotAngle. setChecked in SetRotAngle emits no clicked signal, so
      // SetRotAngle stores the angle itself.
      if (b != rbRotX) FRotAngle = b->property("tag").toInt();
      UpdateEnabled();
    });
  }
  for (QRadioButton* b : {rbFirstPage, rbFromEnd, rbAllPAge, rbCurPage})
    connect(b, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });

  gbSize = new QGroupBox(QStringLiteral("Размер"), this);
  gbSize->setGeometry(8, 320, 337, 56);
  auto* scaleLabel = new QLabel(QStringLiteral("Масштаб"), gbSize);
  scaleLabel->setObjectName(QStringLiteral("Label1"));
  scaleLabel->setGeometry(12, 22, 80, 24);
  cbScale = new QComboBox(gbSize);
  cbScale->setObjectName(QStringLiteral("cbScale"));
  cbScale->setEditable(true);
  cbScale->setInsertPolicy(QComboBox::NoInsert);
  cbScale->addItems({QStringLiteral("100%"), QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("33%"),
                     QStringLiteral("25%"), QStringLiteral("10%")});
  cbScale->setGeometry(96, 20, 120, 24);
  // Only digits can be typed (the list's own entries carry the per cent sign).
  cbScale->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*%?")), cbScale));

  gbSaturation = new QGroupBox(QStringLiteral("Прозрачность \"чернил\""), this);
  gbSaturation->setGeometry(8, 382, 337, 70);
  tbSaturation = new QSlider(Qt::Horizontal, gbSaturation);
  tbSaturation->setObjectName(QStringLiteral("tbSaturation"));
  // Positions 20 to 60 are tenths of the ink transparency, 2.0 to 6.0, as SetSaturation and
  // Saturation convert.
  tbSaturation->setRange(20, 60);
  tbSaturation->setSingleStep(1);
  tbSaturation->setTickInterval(2);
  tbSaturation->setTickPosition(QSlider::TicksBothSides);
  tbSaturation->setGeometry(12, 18, 313, 30);
  auto* less = new QLabel(QStringLiteral("Меньше"), gbSaturation);
  less->setGeometry(12, 48, 80, 18);
  auto* more = new QLabel(QStringLiteral("Больше"), gbSaturation);
  more->setGeometry(245, 48, 80, 18);
  more->setAlignment(Qt::AlignRight);

  CBxTransparent = new QCheckBox(QStringLiteral("Прозрачный фон"), this);
  CBxTransparent->setObjectName(QStringLiteral("CBxTransparent"));
  CBxTransparent->setGeometry(16, 458, 300, 20);

  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  // The buttons sit 34 px above the bottom: OK spans x 169 to 253 and Cancel 261 to 345, leaving 8
  // px at the right.
  OkBtn->setGeometry(kWidth - 184, kHeight - 34, 84, 26);
  CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(kWidth - 92, kHeight - 34, 84, 26);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  // Both edits filter their own keys in eventFilter, which limits typing to digits and minus.
  edPage->installEventFilter(this);
  edAngle->installEventFilter(this);
  UpdateEnabled();
}

void TStampPropertyForm::UpdateEnabled() {
  // Independent placement applies only to every-page stamps, the page number only to the
  // chosen-page button, and the angle only to the free angle.
  CBxDiffLoc->setEnabled(rbAllPAge->isChecked());
  edPage->setEnabled(rbCurPage->isChecked());
  edAngle->setEnabled(rbRotX->isChecked());
}

void TStampPropertyForm::SetRotAngle(int angle) {
  FRotAngle = angle;
  // Any angle other than the four right angles, 45 for example, selects the free angle. The edit
  // shows the angle in every case.
  QRadioButton* b = angle == 0     ? rbRot0
                    : angle == 90  ? rbRot90
                    : angle == 270 ? rbRot270
                    : angle == 180 ? rbRot180
                                   : rbRotX;
  b->setChecked(true);
  edAngle->setText(QString::number(angle));
  UpdateEnabled();
}

int TStampPropertyForm::RotAngle() const {
  if (rbRotX->isChecked()) {
    bool ok = false;
    const int typed = edAngle->text().trimmed().toInt(&ok);
    // With the free angle chosen, text that is not an integer gives 0. Otherwise the result is the
    // angle of the last clicked or set button.
    return ok ? typed : 0;
  }
  return FRotAngle;
}

void TStampPropertyForm::SetPage(int page) {
  FPage = page;
  // SetPage(5) checks the chosen-page button and shows 5. SetPage(1) checks the first-page button,
  // and the edit also shows 1.
  QRadioButton* b = page == 1 ? rbFirstPage : page == -1 ? rbFromEnd : page == 0 ? rbAllPAge : rbCurPage;
  b->setChecked(true);
  edPage->setText(QString::number(page));
  UpdateEnabled();
}

int TStampPropertyForm::Page() const {
  if (rbFirstPage->isChecked()) return 1;
  if (rbFromEnd->isChecked()) return -1;
  if (rbAllPAge->isChecked()) return 0;
  bool ok = false;
  const int typed = edPage->text().trimmed().toInt(&ok);
  // This is reached only when the chosen-page button is checked, or no button is. A number that
  // does not parse gives page 1.
  return ok ? typed : 1;
}

void TStampPropertyForm::SetScale(float scale) {
  FScale = scale;
  // Index -1 clears the list choice so the edit text shows the given value even when it matches no
  // entry. For example, 0.5 shows "50%" and 1.2 shows "120%", with any fraction of a per cent cut
  // off.
  cbScale->setCurrentIndex(-1);
  cbScale->setEditText(QString::number(int(std::trunc(double(scale) * 100))) + QLatin1Char('%'));
}

float TStampPropertyForm::Scale() const {
  QString text = cbScale->currentText();
  text.remove(QLatin1Char('%'));
  bool ok = false;
  const int percent = text.trimmed().toInt(&ok);
  // The per cent sign is removed before parsing: "75%" gives 0.75, and empty or unparsable text
  // gives 1.0.
  return float(ok ? percent : 100) / 100.0f;
}

// There are ten slider steps per unit, so 3.0 sets position 30. Values outside 2.0 to 6.0 end at
// the slider's limits.
void TStampPropertyForm::SetSaturation(double value) { tbSaturation->setValue(RoundEven(value * 10)); }

double TStampPropertyForm::Saturation() const { return tbSaturation->value() / 10.0; }

void TStampPropertyForm::SetStampType(TStampType type) {
  FStampType = type;
  const bool label = type == sttLabel;
  // Nothing changes when the box already has the wanted visibility, so repeated calls never shrink
  // the dialog twice. Before the box is first hidden, isVisibleTo reports true.
  if (label == CBxTransparent->isVisibleTo(this)) return;
  CBxTransparent->setVisible(label);
  // A non-label loses the 28 px row: the dialog becomes 493 px high and both buttons move to y
  // 459.
  const int shrink = label ? 0 : kTransparentHeight;
  setFixedSize(kWidth, kHeight - shrink);
  OkBtn->move(OkBtn->x(), height() - 34);
  CancelBtn->move(CancelBtn->x(), height() - 34);
}

bool TStampPropertyForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == edPage || watched == edAngle) && event->type() == QEvent::KeyPress) {
    // Digits without modifiers, Backspace, Delete and minus; nothing else is typed.
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is dropped so that digits from the number pad pass like the others.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const int k = key->key();
    // Minus is let through wherever the cursor is; a misplaced one makes the parse in Page or
    // RotAngle fail.
    if (k == Qt::Key_Backspace || k == Qt::Key_Delete || k == Qt::Key_Minus) return false;
    if (k >= Qt::Key_0 && k <= Qt::Key_9 && mods == Qt::NoModifier) return false;
    const QString text = key->text();
    // Any other key with printable text is swallowed. Keys without printable text, such as arrows,
    // Tab or Ctrl shortcuts, pass through.
    return !text.isEmpty() && text.at(0).isPrint();
  }
  return QDialog::eventFilter(watched, event);
}
