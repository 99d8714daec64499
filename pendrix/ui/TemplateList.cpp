/*
 * Each template item keeps its file name, key words and matched flag in item data roles, and the
 * manual entry is an item with no role data at all. The delegate and the Is… helpers read only
 * those roles. Entries enter the list through NewTemplateItem and come back through
 * TemplateListEntries, both cut to the role limit. ShowTemplateChoice refills the list and appends
 * the manual entry last, so a choice's row equals its entry index. The company box carries each
 * company's number as item data, which SelectCompany and SelectedCompany look up.
 */
#include "ui/TemplateList.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPainter>

#include "store/PDCommon.h"
#include "ui/Dialogs.h"

void TTemplateItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  // Matched is stored as −1, so any other value, including a missing role read as 0, draws as
  // unmatched.
  const bool matched = index.data(TemplateMatchedRole).toInt() == -1;
  const bool manual = !index.data(TemplateFileRole).isValid();
  // Save and restore keep the font and pen set here from reaching the next item drawn.
  painter->save();
  painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
  QFont font = option.font;
  QColor color = selected ? option.palette.highlightedText().color() : option.palette.text().color();
  if (matched) {
    font.setBold(true);
    font.setPointSize(11);
    color = selected ? QColor(Qt::white) : QColor(0, 0, 255);
  } else if (manual) {
    font.setBold(true);
  }
  painter->setFont(font);
  painter->setPen(color);
  painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

QSize TTemplateItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  if (index.data(TemplateMatchedRole).toInt() == -1) size.setHeight(kMatchedItemHeight);
  return size;
}

QString TemplateNameCharsMessage() {
  return QStringLiteral("Имя шаблона не может содержать символы \" * / : < > ? \\ |");
}

QString TemplateNameProblem(const QString& name) {
  // The checks run in order (refused characters, then the leading dot, then the length), so only
  // the first problem found is reported.
  for (QChar c : name)
    if (QStringLiteral("\"*/:<>?\\|").contains(c) || c.category() == QChar::Other_Control)
      return TemplateNameCharsMessage();
  if (name.startsWith(QLatin1Char('.'))) return QStringLiteral("Имя шаблона не может начинаться с точки");
  // A file name holds at most 255 bytes; the list keeps 260 characters of it.
  if (QFile::encodeName(name + QStringLiteral(".tpl")).size() > 255)
    return QStringLiteral("Имя шаблона слишком длинное");
  return QString();
}

bool IsManualItem(const QListWidgetItem* item) { return item && !item->data(TemplateFileRole).isValid(); }

bool IsMatchedItem(const QListWidgetItem* item) { return item && item->data(TemplateMatchedRole).toInt() == -1; }

QString TemplateFileOf(const QListWidgetItem* item) {
  return item ? item->data(TemplateFileRole).toString() : QString();
}

QListWidgetItem* NewTemplateItem(const TTemplateEntry& entry) {
  auto* item = new QListWidgetItem(entry.Name);
  item->setData(TemplateFileRole, entry.FileName.left(kTemplateTextMax));
  item->setData(TemplateKeyWordsRole, entry.KeyWords.left(kTemplateTextMax));
  item->setData(TemplateMatchedRole, entry.Matched ? -1 : 0);
  return item;
}

void FillTemplateList(QListWidget* list, const QList<TTemplateEntry>& entries) {
  // Updates are off while the list is rebuilt, so it is repainted once; clear deletes the old
  // items.
  list->setUpdatesEnabled(false);
  list->clear();
  for (const TTemplateEntry& e : entries) list->addItem(NewTemplateItem(e));
  list->setUpdatesEnabled(true);
}

QList<TTemplateEntry> TemplateListEntries(const QListWidget* list) {
  QList<TTemplateEntry> entries;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    // Leaving the manual entry out keeps it out of the choice, since ShowTemplateChoice appends it
    // again.
    if (IsManualItem(item)) continue;
    entries.append(TTemplateEntry{item->text(), TemplateFileOf(item), item->data(TemplateKeyWordsRole).toString(),
                                  IsMatchedItem(item)});
  }
  return entries;
}

void ShowTemplateChoice(QListWidget* list, const TTemplateChoice& choice) {
  FillTemplateList(list, choice.Entries);
  list->addItem(new QListWidgetItem(QString::fromUtf16(kManualEntry)));
  if (choice.Current >= 0) list->setCurrentRow(choice.Current);
}

void FillCompanies(QComboBox* box) {
  box->clear();
  for (const TCompany& c : Companies()) box->addItem(c.Name, c.Number);
  FillComboHints(box);
}

bool SelectCompany(QComboBox* box, int number) {
  const int i = box->findData(number);
  if (i < 0) return false;
  box->setCurrentIndex(i);
  return true;
}

int SelectedCompany(const QComboBox* box) {
  return box->currentIndex() < 0 ? -1 : box->currentData().toInt();
}
