// A label's colour and character set in its font dialog.
#include "ui/LabelFontDlg.h"

#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPainter>
#include <QPixmap>

#include "document/StampRecord.h"

namespace {

// Display name paired with the value stored as the combo entry's data; findData looks entries up
// by that value.
struct TNamed {
  const char16_t* Name;
  unsigned Value;
};

// Colours as 0x00BBGGRR.
constexpr TNamed kColors[] = {
    {u"Черный", 0x000000},     {u"Бордовый", 0x000080}, {u"Зеленый", 0x008000},   {u"Оливковый", 0x008080},
    {u"Темно-синий", 0x800000}, {u"Фиолетовый", 0x800080}, {u"Сине-зеленый", 0x808000}, {u"Серый", 0x808080},
    {u"Серебристый", 0xC0C0C0}, {u"Красный", 0x0000FF},  {u"Лайм", 0x00FF00},      {u"Желтый", 0x00FFFF},
    {u"Синий", 0xFF0000},      {u"Фуксия", 0xFF00FF},   {u"Аква", 0xFFFF00},      {u"Белый", 0xFFFFFF},
};

// Charset entries are stored as unsigned item data and read back as int by ChosenLabelCharset.
constexpr TNamed kCharsets[] = {
    {u"Кириллица", 204}, {u"Западноевропейский", 0}, {u"Центральноевропейский", 238}, {u"Греческий", 161},
    {u"Турецкий", 162},  {u"Балтийский", 186},       {u"По умолчанию", 1},            {u"Символьный", 2},
};

QIcon Swatch(unsigned color) {
  // A 16 by 12 swatch filled with the label colour as LabelTextColor converts it. The adjusted
  // rectangle keeps the grey border's right and bottom edges inside the pixmap.
  QPixmap pm(16, 12);
  pm.fill(LabelTextColor(color));
  QPainter p(&pm);
  p.setPen(Qt::gray);
  p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
  return QIcon(pm);
}

// Selects the entry carrying value, adding one named `other` when there is none.
void Select(QComboBox* box, unsigned value, const QString& other, bool swatch) {
  // Exact match on the stored value. A value not in the table gets a new entry at index 0, so the
  // preset is always what is shown and selected.
  int i = box->findData(value);
  if (i < 0) {
    box->insertItem(0, other, value);
    if (swatch) box->setItemIcon(0, Swatch(value));
    i = 0;
  }
  box->setCurrentIndex(i);
}

}  // namespace

void AddLabelFontChoices(QFontDialog* dialog, unsigned color, int charset) {
  // Choices are added only when the dialog's layout is a QGridLayout.
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  if (!grid) return;  // the system's own dialog: nothing to add to
  auto* group = new QGroupBox(QStringLiteral("Текст надписи"), dialog);
  auto* form = new QFormLayout(group);
  auto* colors = new QComboBox(group);
  colors->setObjectName(QStringLiteral("FontColorCBx"));
  for (const TNamed& c : kColors) colors->addItem(Swatch(c.Value), QString::fromUtf16(c.Name), c.Value);
  Select(colors, color, QStringLiteral("Цвет текста"), true);
  auto* charsets = new QComboBox(group);
  charsets->setObjectName(QStringLiteral("FontCharsetCBx"));
  for (const TNamed& c : kCharsets) charsets->addItem(QString::fromUtf16(c.Name), c.Value);
  // An unlisted charset appears as "Набор" followed by its number.
  Select(charsets, unsigned(charset), QStringLiteral("Набор %1").arg(charset), false);
  form->addRow(QStringLiteral("Цвет:"), colors);
  form->addRow(QStringLiteral("Набор символов:"), charsets);
  // Appended as a new last row spanning every column (span -1).
  grid->addWidget(group, grid->rowCount(), 0, 1, -1);
}

unsigned ChosenLabelColor(const QFontDialog* dialog, unsigned preset) {
  // The box is found by the object name set in AddLabelFontChoices.
  const auto* box = dialog->findChild<QComboBox*>(QStringLiteral("FontColorCBx"));
  // Falls back to the preset when the box was never added or nothing is selected.
  return box && box->currentIndex() >= 0 ? box->currentData().toUInt() : preset;
}

int ChosenLabelCharset(const QFontDialog* dialog, int preset) {
  const auto* box = dialog->findChild<QComboBox*>(QStringLiteral("FontCharsetCBx"));
  // Converted back to int because entries store the charset as unsigned.
  return box && box->currentIndex() >= 0 ? int(box->currentData().toUInt()) : preset;
}
