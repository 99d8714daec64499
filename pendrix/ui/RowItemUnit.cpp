// Rows of the companies grid.
#include "ui/RowItemUnit.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/ini.h"
#include "store/ZelmarPaths.h"

namespace {

// Left inset of the row title; PlaceCells subtracts it from the first column's width so the title
// still ends at that column's right edge.
constexpr int kTitleLeft = 8;

// Sign, stamp and picture each get their own caption; every other kind, labels included, falls to
// the default caption.
QString AddCaption(TStampType type) {
  switch (type) {
    case sttSign: return QStringLiteral("Добавить подпись");
    case sttStamp: return QStringLiteral("Добавить печать");
    case sttPicture: return QStringLiteral("Добавить рисунок");
    default: return QStringLiteral("Добавить надпись");
  }
}

// Uses the same mapping as AddCaption, so the add and delete buttons of one row always name the
// same kind.
QString DeleteCaption(TStampType type) {
  switch (type) {
    case sttSign: return QStringLiteral("Удалить подпись");
    case sttStamp: return QStringLiteral("Удалить печать");
    case sttPicture: return QStringLiteral("Удалить рисунок");
    default: return QStringLiteral("Удалить надпись");
  }
}

// The label text of key for company section.
QString LabelText(const QString& key, const QString& section) {
  // The key's value in the company's section of the companies file is an element name; an empty
  // value means nothing is set for that company.
  const QString name =
      FromU16(platform::ini::read_string(LocalPath(CompaniesFileName()), U16(section), U16(key)));
  // Only a non-empty name is resolved to a label element file. An unset key therefore yields an
  // empty string, and SetCellText shows the placeholder for it.
  return name.isEmpty() ? QString() : LoadTextFile(ResolveElementPath(sttLabel, name));
}

}  // namespace

TRowItemFrame::TRowItemFrame(QWidget* parent, TStampType type, TRowType rowType, int height)
    : QFrame(parent), FStampType(type), FRowType(rowType) {
  // Only the height is fixed here; the width is kept as it is until PlaceCells sets it.
  resize(width(), height);
  // Button rows get group 0 and every item row gets group 1.
  FGroup = rowType == rtButton ? 0 : 1;
}

void TRowItemFrame::SetSelected(bool selected) {
  // A call with the current value emits nothing, so listeners see each change exactly once.
  if (FSelected == selected) return;
  FSelected = selected;
  emit SelectionChanged(this);
}

// --- item rows ------------------------------------------------------------------

TItemRowFrame::TItemRowFrame(QWidget* parent, const QString& key, TRowType rowType)
    : TRowItemFrame(parent, StampTypeOfKey(key), rowType, kItemRowHeight), FStampName(key) {
  setObjectName(QStringLiteral("ImageRow_") + key);
  setAutoFillBackground(true);
  TypeNameLb = new QLabel(this);
  TypeNameLb->setObjectName(QStringLiteral("TypeNameLb"));
  // 129 px is only a starting width; PlaceCells resizes the title to the first header column.
  TypeNameLb->setGeometry(kTitleLeft, 0, 129, kItemRowHeight);
  TypeNameLb->setWordWrap(true);
  TypeNameLb->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  TypeNameLb->setCursor(Qt::PointingHandCursor);
  // The title, the row itself and each cell are all filtered by the row, so a press anywhere on it
  // reaches eventFilter and selects the row.
  TypeNameLb->installEventFilter(this);
  installEventFilter(this);
  Paint();
}

void TItemRowFrame::SetTitle(const QString& title) { TypeNameLb->setText(title); }
QString TItemRowFrame::Title() const { return TypeNameLb->text(); }

void TItemRowFrame::InsertCell(int index, int company, const QString& section) {
  auto* cell = new QLabel(this);
  // The section name is kept as the object name, because RefreshCell reads it back to look up this
  // company's label text.
  cell->setObjectName(section);
  cell->setCursor(Qt::PointingHandCursor);
  cell->installEventFilter(this);
  if (FRowType == rtText) {
    cell->setWordWrap(true);
    // Text cells leave 2 px on every side: 82 - 4 = 78 wide and 64 - 4 = 60 high. Image cells are
    // square at the cell size.
    cell->resize(82 - 4, kItemRowHeight - 4);
  } else {
    cell->resize(kCellSize, kCellSize);
  }
  cell->show();
  // Cells and CellCompanies are inserted at the same index, so position i in both lists refers to
  // the same company.
  Cells.insert(index, cell);
  CellCompanies.insert(index, company);
  RefreshCell(index);
}

void TItemRowFrame::RemoveCell(int index) {
  if (index < 0 || index >= Cells.size()) return;
  // takeAt drops the pointer and delete destroys the label, which also takes it off the row; the
  // company list is trimmed at the same index so the two lists stay parallel.
  delete Cells.takeAt(index);
  CellCompanies.removeAt(index);
}

void TItemRowFrame::RefreshCell(int index) {
  if (index < 0 || index >= Cells.size()) return;
  QLabel* cell = Cells[index];
  const int company = CellCompanies[index];
  if (FRowType == rtText) {
    SetCellText(index, LabelText(FStampName, cell->objectName()));
    return;
  }
  QImage canvas(kCellSize, kCellSize, QImage::Format_RGB32);
  const QString file = ElementImageFile(FStampName, company, 0);
  // The thumbnail is drawn over the row colour for the current kind and selection. SetSelected
  // therefore has to redraw image cells whenever the selection changes.
  const COLORREF background = KindButtonColor(FStampType, FSelected);
  const QString hint = DrawFileThumbnail(canvas, file, background);
  const bool missing = file.isEmpty() || !QFileInfo::exists(file);
  // When the file name is empty or the file does not exist, the thumbnail is replaced by a bold
  // white note on the row colour: "Не задано" when there is no name, "Не найден" when the named
  // file is absent.
  if (missing) {
    // The cell is narrow: the words go on two lines.
    canvas.fill(ColorOf(background));
    QPainter p(&canvas);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(canvas.rect(), Qt::AlignCenter | Qt::TextWordWrap,
               file.isEmpty() ? QStringLiteral("Не задано") : QStringLiteral("Не найден"));
  }
  cell->setPixmap(QPixmap::fromImage(canvas));
  cell->setToolTip(missing ? QStringLiteral("Не задано") : hint);
}

void TItemRowFrame::SetCellText(int index, const QString& text) {
  if (index < 0 || index >= Cells.size()) return;
  QLabel* cell = Cells[index];
  // The font is rebuilt from the row's font on every call, so a bold placeholder does not leave
  // later real text bold.
  QFont f = font();
  // Empty text shows a centred white placeholder. Real text is black and top-left, and it is
  // repeated as the tooltip so text cut off by the cell can still be read.
  if (text.isEmpty()) {
    f.setBold(true);
    cell->setFont(f);
    cell->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    cell->setAlignment(Qt::AlignCenter);
    cell->setText(QStringLiteral("Не задано"));
    cell->setToolTip(QStringLiteral("Не задано"));
  } else {
    cell->setFont(f);
    cell->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cell->setText(text);
    cell->setToolTip(text);
  }
}

void TItemRowFrame::PlaceCells(const QList<TColumn>& columns, int minWidth) {
  if (columns.isEmpty()) return;
  // columns[0] is the title column; the title width is that column's width minus the inset, never
  // below 1.
  TypeNameLb->setGeometry(kTitleLeft, 0, std::max(1, columns[0].Width - kTitleLeft), kItemRowHeight);
  int right = 0;
  // Cell i goes into column i + 1. The loop stops at whichever runs out first, the cells or the
  // columns after the title, so any extra cells keep their old place.
  for (int i = 0; i < Cells.size() && i + 1 < columns.size(); ++i) {
    const TColumn& c = columns[i + 1];
    QLabel* cell = Cells[i];
    // Example: a column with Left 140 and Width 82 gives an image cell at x = 140 + (82 - 60) / 2
    // = 151, or a text cell at x = 142 with width 78.
    if (FRowType == rtText)
      cell->setGeometry(c.Left + 2, 2, std::max(1, c.Width - 4), kItemRowHeight - 4);
    else
      cell->setGeometry(c.Left + (c.Width - kCellSize) / 2, 2, kCellSize, kCellSize);
    // This ends as one past the last placed cell; for the image cell at 151 it is 151 + 60 = 211.
    right = cell->geometry().right() + 1;
  }
  // The row is one pixel wider than its last cell but never narrower than minWidth. With no cells
  // placed, right stays 0 and the width becomes max(minWidth, 1).
  resize(std::max(minWidth, right + 1), kItemRowHeight);
}

void TItemRowFrame::SetSelected(bool selected) {
  // The change has to be measured before the base call, because that call stores the new value in
  // FSelected.
  const bool changed = FSelected != selected;
  TRowItemFrame::SetSelected(selected);
  if (!changed) return;
  Paint();
  // Only image cells bake the row colour into their pictures; text cells are transparent and
  // follow the palette.
  if (FRowType == rtImage)
    for (int i = 0; i < Cells.size(); ++i) RefreshCell(i);
}

void TItemRowFrame::Paint() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ColorOf(KindButtonColor(FStampType, FSelected)));
  setPalette(pal);
}

bool TItemRowFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
    return TRowItemFrame::eventFilter(watched, event);
  // Only the left button selects. Returning false lets the watched widget still receive the press.
  if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
  // A double click selects too, so the row is already selected when either double-click signal is
  // emitted.
  SetSelected(true);
  if (type == QEvent::MouseButtonDblClick) {
    // Cells are found by pointer comparison; a double click on the row background matches nothing
    // and emits no signal.
    if (watched == TypeNameLb) {
      emit TitleDoubleClicked(this);
    } else {
      // The row itself is watched too: cells are found by address, not by cast.
      for (int i = 0; i < Cells.size(); ++i)
        if (Cells[i] == watched) emit CellDoubleClicked(this, i);
    }
  }
  return false;
}

// --- button rows ------------------------------------------------------------------

TButtonRowFrame::TButtonRowFrame(QWidget* parent, TStampType type, int number)
    : TRowItemFrame(parent, type, rtButton, kButtonRowHeight) {
  setObjectName(QStringLiteral("RowButton") + QString::number(number));
  btnAdd = new QPushButton(AddCaption(type), this);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnAdd->setFlat(true);
  btnAdd->setGeometry(58, 2, 128, 24);
  btnDelete = new QPushButton(DeleteCaption(type), this);
  btnDelete->setObjectName(QStringLiteral("btnDelete"));
  btnDelete->setFlat(true);
  btnDelete->setGeometry(192, 2, 128, 24);
  // The delete button starts disabled; nothing in this constructor enables it.
  btnDelete->setEnabled(false);
  // Each signal carries the row, so a single slot can serve every button row.
  connect(btnAdd, &QPushButton::clicked, this, [this] { emit AddClicked(this); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { emit DeleteClicked(this); });
}
