// The main window's template list and company box: filling them, the
// record each template item carries, and how list items are drawn.
#pragma once

#include <QList>
#include <QStyledItemDelegate>

#include "store/keywords.h"

class QComboBox;
class QListWidget;
class QListWidgetItem;

// Item roles of a template item (the manual entry carries none).
enum TTemplateItemRole {
  TemplateFileRole = Qt::UserRole + 1,  // file name with extension (at most 260 characters)
  TemplateKeyWordsRole,                 // key words (at most 260 characters)
  TemplateMatchedRole,                  // −1 highlighted, 0 not
};

// Height of a highlighted item.
inline constexpr int kMatchedItemHeight = 20;

// Draws matched templates bold 11-point, blue (white when selected), the
// manual entry bold and the others in the list's font, 2 px from the left.
class TTemplateItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

bool IsManualItem(const QListWidgetItem* item);
bool IsMatchedItem(const QListWidgetItem* item);
QString TemplateFileOf(const QListWidgetItem* item);
// A template item from a list entry.
QListWidgetItem* NewTemplateItem(const TTemplateEntry& entry);

// Why a template name cannot name its file in the templates folder (a
// message for the user), empty when it can: no " * / : < > ? \ | or control
// characters, no leading dot (the file would be hidden and never listed),
// and short enough for a file name with ".tpl".
QString TemplateNameProblem(const QString& name);
// What is said when a refused character is typed into a template name.
QString TemplateNameCharsMessage();

// ListTemplates: the "*.tpl" files of the templates folder, in directory order.
void FillTemplateList(QListWidget* list, const QList<TTemplateEntry>& entries);
// The template items' records (the manual entry left out).
QList<TTemplateEntry> TemplateListEntries(const QListWidget* list);
// The list in the order of the choice, the manual entry appended, the
// current template selected.
void ShowTemplateChoice(QListWidget* list, const TTemplateChoice& choice);

// FillCompanies: one entry per company section of companies.cfg, the
// company's number as item data.
void FillCompanies(QComboBox* box);
// Selects the entry of company number; false when there is none.
bool SelectCompany(QComboBox* box, int number);
// The number of the selected entry, -1 when none.
int SelectedCompany(const QComboBox* box);
