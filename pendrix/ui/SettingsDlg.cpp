// The settings dialog.
#include "ui/SettingsDlg.h"

#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "store/ZelmarPaths.h"
#include "ui/FaxSettingsFrame.h"
#include "ui/Pictures.h"
#include "ui/SettingsPages.h"

namespace {

// Items are 40 px high and 201 px wide with 32 px pictures; the list width also fixes the left
// edge of every page.
constexpr int kItemHeight = 40, kListWidth = 201, kPicture = 32;
// (40 - 32) / 2 = 4, so the picture sits 4 px in from the item's top and left.
constexpr int kMarginInItem = (kItemHeight - kPicture) / 2;
constexpr TIntSetting kLastIndex{u"Settings", u"LastIndex", 0};

// The page pictures by picture index.
QPixmap PagePicture(int index) {
  static const char* names[] = {"update", "restoreconfig", "exit", "settings", "print", "folder", "fax"};
  // There are seven names; any index outside 0..6 yields an empty pixmap.
  if (index < 0 || index >= 7) return QPixmap();
  return ActionPicture(QLatin1String(names[index])).pixmap(kPicture, kPicture);
}

// A list item: background, the picture 4 px in, the caption centred in the
// rest; white text when selected.
class TPageItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    p->drawPixmap(option.rect.left() + kMarginInItem, option.rect.top() + kMarginInItem, picture);
    // The caption gets the rest of the item: 32 + 2 * 4 = 40 px are cut from the left, leaving 161
    // of 201 px for centred text.
    const QRect text = option.rect.adjusted(kPicture + 2 * kMarginInItem, 0, 0, 0);
    p->setPen(selected ? Qt::white : Qt::black);
    p->drawText(text, Qt::AlignCenter | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    p->restore();
  }
  // Every item reports the same size, which matches setUniformItemSizes in the dialog.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(kListWidth, kItemHeight);
  }
};

// The frame is chosen by list position; any index that matches no page returns null.
TSettingsFrame* NewFrame(int index, QWidget* parent) {
  switch (index) {
    case spFolders: return new TFolderSettingsFrame(parent);
    case spUpdates: return new TUpdateSettingsFrame(parent);
    case spCleaning: return new TCleanSettingsFrame(parent);
    case spExit: return new TExitSettingsFrame(parent);
    case spPrint: return new TPrintSettingsFrame(parent);
    case spOther: return new TOtherSettingsFrame(parent);
    case spFax: return new TFaxSettingsFrame(parent);
    default: return nullptr;
  }
}

// Captions are in list order and indexed by the same position as NewFrame and the pictures array.
const char16_t* const kCaptions[] = {u"Папки",   u"Обновления", u"Очистка файлов", u"Дополнительные действия",
                                     u"Печать", u"Прочие",  u"Факс"};

}  // namespace

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SettingsForm"));
  setWindowTitle(QStringLiteral("Настройки"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(614, 410);
  SettingsLbx = new QListWidget(this);
  SettingsLbx->setObjectName(QStringLiteral("SettingsLbx"));
  SettingsLbx->setGeometry(0, 0, kListWidth, height());
  SettingsLbx->setFocusPolicy(Qt::NoFocus);
  SettingsLbx->setItemDelegate(new TPageItemDelegate(SettingsLbx));
  SettingsLbx->setUniformItemSizes(true);
  SettingsLbx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // OK sits at x = 614 - 176 - 12 = 426 and Cancel at 614 - 88 - 8 = 518, leaving a 4 px gap
  // between them, both 34 px above the bottom.
  btnOk->setGeometry(width() - 2 * 88 - 12, height() - 34, 88, 26);
  btnCancel->setGeometry(width() - 88 - 8, height() - 34, 88, 26);

  // The pages in list order: (picture, kind).
  const int pictures[] = {5, 0, 1, 2, 4, 3, 6};
  const int kinds[] = {5, 0, 1, 3, 4, 2, 6};
  // pictures maps each list position to a PagePicture index; for example, position 0 (folders)
  // shows picture 5.
  for (int i = 0; i < spCount; ++i) {
    FItems << TPageItem{pictures[i], kinds[i]};
    auto* item = new QListWidgetItem(QString::fromUtf16(kCaptions[i]), SettingsLbx);
    item->setData(Qt::DecorationRole, PagePicture(pictures[i]));
  }
  connect(SettingsLbx, &QListWidget::currentRowChanged, this, &TSettingsForm::SetPageIndex);
  connect(btnOk, &QPushButton::clicked, this, &TSettingsForm::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The page shown last comes up unless the caller chose one before showing.
  FLastIndex = ReadSetting(kLastIndex);
  // A stored index outside 0..spCount - 1 falls back to the first page.
  if (FLastIndex < 0 || FLastIndex >= spCount) FLastIndex = 0;
}

void TSettingsForm::showEvent(QShowEvent* event) {
  // If a page was already chosen before showing, FPageIndex is set and the remembered page is
  // skipped.
  if (FPageIndex < 0) SetPageIndex(FLastIndex);
  QDialog::showEvent(event);
}

TSettingsForm::~TSettingsForm() {
  // Nothing is written unless some page was shown; otherwise the list's current row is stored.
  if (FPageIndex >= 0) WriteSetting(kLastIndex, SettingsLbx->currentRow());
}

TSettingsFrame* TSettingsForm::Page(int index) const {
  return index >= 0 && index < FItems.size() ? FItems[index].Frame : nullptr;
}

void TSettingsForm::SetPageIndex(int index) {
  // Indices out of range and the page already shown are ignored, which also ends the re-entry
  // caused by setCurrentRow below.
  if (index < 0 || index >= FItems.size() || index == FPageIndex) return;
  if (FActive) FActive->hide();
  TPageItem& item = FItems[index];
  if (!item.Frame) {
    // A page is built and loaded only on its first visit and then kept, so switching away and back
    // keeps unsaved edits.
    item.Frame = NewFrame(index, this);
    // The page fills the space from the list's right edge to 8 px above the buttons: 614 - 201 - 1
    // = 412 wide and 410 - 34 - 8 = 368 high.
    item.Frame->setGeometry(kListWidth + 1, 0, width() - kListWidth - 1, btnOk->y() - 8);
    item.Frame->LoadSettings();
    // Lowered so the list and the buttons stay above it in stacking order.
    item.Frame->lower();
  }
  FActive = item.Frame;
  // FPageIndex is set before setCurrentRow, so the currentRowChanged signal it emits returns early
  // in SetPageIndex.
  FPageIndex = index;
  FActive->show();
  if (SettingsLbx->currentRow() != index) SettingsLbx->setCurrentRow(index);
  setWindowTitle(QStringLiteral("Настройки - ") + FActive->GetCaption());
}

void TSettingsForm::OkClick() {
  // Pages that were never shown have null frames and are skipped, so only built pages write their
  // keys.
  for (const TPageItem& item : FItems)
    if (item.Frame) item.Frame->SaveSettings();
  accept();
}

bool RunSettings(QWidget* owner, int page) {
  TSettingsForm form(owner);
  // A page set here makes showEvent skip the remembered one.
  if (page >= 0) form.SetPageIndex(page);
  return form.exec() == QDialog::Accepted;
}
