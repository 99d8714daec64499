// The companies dialog.
#include "ui/CompaniesSettingsDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "platform/ini.h"
#include "store/ZelmarPaths.h"
#include "ui/Dialogs.h"
#include "ui/InputTextDlg.h"
#include "ui/StampEditDlg.h"
#include "ui/TextEditDlg.h"
#include "ui/TipsUnit.h"

namespace {

// Window size used when no positive size has been saved.
constexpr int kDesignWidth = 344, kDesignHeight = 448;
constexpr int kTitleColumnWidth = 144;
constexpr int kCompanyColumnWidth = 82;
constexpr int kItemStep = kItemRowHeight + 1;
// The order here sets the order of the row groups in the grid: signatures, stamps, pictures, then
// labels.
constexpr TStampType kKinds[] = {sttSign, sttStamp, sttPicture, sttLabel};

// Each read and write goes straight to the companies file, so edits are stored at once. Cancelling
// is undone only by the snapshots in RunCompaniesSettings.
std::string Cfg() { return LocalPath(CompaniesFileName()); }

QString CfgRead(const QString& section, const QString& key, const QString& def = QString()) {
  return FromU16(platform::ini::read_string(Cfg(), U16(section), U16(key), U16(def)));
}
void CfgWrite(const QString& section, const QString& key, const QString& value) {
  platform::ini::write_string(Cfg(), U16(section), U16(key), U16(value));
}

QString Settings() { return QStringLiteral("settings"); }

// Genitive kind word of the rename box and the kind word of the delete question.
QString GenitiveWord(TStampType type) {
  switch (type) {
    case sttSign: return QStringLiteral("подписи");
    case sttStamp: return QStringLiteral("печати");
    case sttPicture: return QStringLiteral("рисунка");
    default: return QStringLiteral("текста");
  }
}
QString KindNoun(TStampType type) {
  switch (type) {
    case sttSign: return QStringLiteral("подпись");
    case sttStamp: return QStringLiteral("печать");
    case sttPicture: return QStringLiteral("рисунок");
    default: return QStringLiteral("надпись");
  }
}

}  // namespace

TCompaniesSettingsForm::TCompaniesSettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CompaniesSettingsForm"));
  setWindowTitle(QStringLiteral("Настройка компаний"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setSizeGripEnabled(true);
  setMinimumSize(330, 430);

  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  // The grid is not resized by the scroll area. The size that PlaceCells gives it alone decides
  // the scroll range.
  ScrollBox->setWidgetResizable(false);
  FGrid = new QWidget;
  FGrid->setObjectName(QStringLiteral("Grid"));
  ScrollBox->setWidget(FGrid);

  FHeaderModel = new QStandardItemModel(0, 1, this);
  // The header is a child of the grid, so it scrolls together with the rows. Column 0 is the title
  // column. Each company adds one column whose UserRole data holds the company number.
  HeaderControl = new QHeaderView(Qt::Horizontal, FGrid);
  HeaderControl->setObjectName(QStringLiteral("HeaderControl"));
  HeaderControl->setModel(FHeaderModel);
  HeaderControl->setMinimumSectionSize(10);
  HeaderControl->setSectionsClickable(true);
  HeaderControl->setHighlightSections(false);
  HeaderControl->setStretchLastSection(false);
  HeaderControl->setSectionResizeMode(QHeaderView::Interactive);
  HeaderControl->setDefaultAlignment(Qt::AlignCenter);
  FHeaderModel->setHeaderData(0, Qt::Horizontal, QString());
  HeaderControl->resizeSection(0, kTitleColumnWidth);

  btnAdd = new QPushButton(QStringLiteral("Добавить компанию"), this);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnAdd->setAutoDefault(false);
  btnDelete = new QPushButton(QStringLiteral("Удалить компанию"), this);
  btnDelete->setObjectName(QStringLiteral("btnDelete"));
  btnDelete->setAutoDefault(false);
  btnDelete->setEnabled(false);
  BtnOk = new QPushButton(QStringLiteral("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setAutoDefault(false);

  auto* companyButtons = new QHBoxLayout;
  companyButtons->addWidget(btnAdd);
  companyButtons->addWidget(btnDelete);
  companyButtons->addStretch(1);
  auto* dialogButtons = new QHBoxLayout;
  dialogButtons->addStretch(1);
  dialogButtons->addWidget(BtnOk);
  dialogButtons->addWidget(BtnCancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(ScrollBox, 1);
  all->addLayout(companyButtons);
  all->addLayout(dialogButtons);

  connect(btnAdd, &QPushButton::clicked, this, &TCompaniesSettingsForm::AddCompany);
  connect(btnDelete, &QPushButton::clicked, this, &TCompaniesSettingsForm::DeleteCompany);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(HeaderControl, &QHeaderView::sectionClicked, this, [this](int section) {
    // Clicks on the title column are ignored. A company column opens the rename box.
    if (section > 0) RenameCompany(section);
  });
  connect(HeaderControl, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    // The title column is held to 10–1000 px and a company column to at least 82 px. A width out
    // of range is reset to the clamped value, which fires this signal again with a legal size, and
    // that second call does the placing. Dragging a company column down to 50 px therefore snaps
    // it back to 82.
    const int low = section == 0 ? 10 : kCompanyColumnWidth, high = section == 0 ? 1000 : 100000;
    if (size < low || size > high) {
      HeaderControl->resizeSection(section, std::clamp(size, low, high));
      return;
    }
    PlaceCells();
    RepositionTip();
  });

  FillGrid();
}

// The widths and window size are saved when the dialog is destroyed.
TCompaniesSettingsForm::~TCompaniesSettingsForm() { SaveColumnWidths(); }

void TCompaniesSettingsForm::SaveColumnWidths() {
  // FSaved keeps the widths from being written a second time.
  if (FSaved) return;
  FSaved = true;
  for (int i = 1; i < FHeaderModel->columnCount(); ++i) {
    const int company = FHeaderModel->headerData(i, Qt::Horizontal, Qt::UserRole).toInt();
    const QString section = CompanySection(company);
    // A width is written only for a section that still has a name or any key. This way a company
    // deleted in the dialog is not recreated by a lone "colwidth" key.
    if (platform::ini::read(Cfg(), U16(section), u"name") || !platform::ini::keys(Cfg(), U16(section)).empty())
      platform::ini::write_int(Cfg(), U16(section), u"colwidth", HeaderControl->sectionSize(i));
  }
  WriteSetting(settings::CompWindowWidth, width());
  WriteSetting(settings::CompWindowHeight, height());
}

// --- filling --------------------------------------------------------------------

void TCompaniesSettingsForm::FillGrid() {
  // Window size.
  const int w = ReadSetting(settings::CompWindowWidth), h = ReadSetting(settings::CompWindowHeight);
  // A zero or negative stored value means no size was saved, so the design size is used.
  resize(w > 0 ? w : kDesignWidth, h > 0 ? h : kDesignHeight);
  // The companies, in file order.
  for (const TCompany& c : Companies()) {
    // With no stored width the default is 82. AddHeaderSection raises anything narrower to 82 as
    // well.
    const int width = platform::ini::read_int(Cfg(), U16(c.Section), u"colwidth", kCompanyColumnWidth);
    AddHeaderSection(c.Number, c.Name, width);
  }
  UpdateDeleteCompany();
  // The base keys, then every key in display order.
  AddBaseElements();
  const QStringList keys = ElementKeys();
  // Rows by kind, each kind closed by its button row.
  for (TStampType kind : kKinds) {
    for (const QString& key : keys) {
      if (StampTypeOfKey(key) != kind) continue;
      // The row title comes from the settings section, falling back to NewElementCaption for the
      // key.
      FrameList << NewItemRow(key, CfgRead(Settings(), key, NewElementCaption(key)));
    }
    // Each kind gets its button row, even when it has no keys. Button rows are numbered through
    // FButtonRows.
    FrameList << NewButtonRow(kind);
  }
  LayoutRows();
}

void TCompaniesSettingsForm::AddHeaderSection(int company, const QString& name, int width) {
  const int column = FHeaderModel->columnCount();
  FHeaderModel->insertColumn(column);
  FHeaderModel->setHeaderData(column, Qt::Horizontal, name);
  // The company number is kept in UserRole because, after deletions, column indexes and company
  // numbers no longer match.
  FHeaderModel->setHeaderData(column, Qt::Horizontal, company, Qt::UserRole);
  HeaderControl->resizeSection(column, std::max(width, kCompanyColumnWidth));
}

TItemRowFrame* TCompaniesSettingsForm::NewItemRow(const QString& key, const QString& title) {
  auto* row = new TItemRowFrame(FGrid, key, StampTypeOfKey(key) == sttLabel ? rtText : rtImage);
  row->SetTitle(title);
  const QList<int> companies = HeaderCompanies();
  // Cell i of a row belongs to header column i + 1, the one after the title column.
  for (int i = 0; i < companies.size(); ++i) row->InsertCell(i, companies[i], CompanySection(companies[i]));
  ConnectRow(row);
  row->show();
  return row;
}

TButtonRowFrame* TCompaniesSettingsForm::NewButtonRow(TStampType type) {
  auto* row = new TButtonRowFrame(FGrid, type, ++FButtonRows);
  ConnectRow(row);
  row->show();
  return row;
}

void TCompaniesSettingsForm::ConnectRow(TRowItemFrame* row) {
  connect(row, &TRowItemFrame::SelectionChanged, this, &TCompaniesSettingsForm::RowSelectionChanged);
  if (auto* item = qobject_cast<TItemRowFrame*>(row)) {
    connect(item, &TItemRowFrame::CellDoubleClicked, this, &TCompaniesSettingsForm::EditCell);
    connect(item, &TItemRowFrame::TitleDoubleClicked, this, &TCompaniesSettingsForm::RenameKey);
  }
  if (auto* buttons = qobject_cast<TButtonRowFrame*>(row)) {
    connect(buttons, &TButtonRowFrame::AddClicked, this, &TCompaniesSettingsForm::AddKey);
    connect(buttons, &TButtonRowFrame::DeleteClicked, this, &TCompaniesSettingsForm::DeleteKey);
  }
}

// --- layout ---------------------------------------------------------------------

QList<TColumn> TCompaniesSettingsForm::Columns() const {
  QList<TColumn> columns;
  for (int i = 0; i < FHeaderModel->columnCount(); ++i)
    columns << TColumn{HeaderControl->sectionViewportPosition(i), HeaderControl->sectionSize(i)};
  return columns;
}

void TCompaniesSettingsForm::PlaceCells() {
  const int view = ScrollBox->viewport()->width();
  // The header is at least as wide as the visible area.
  const int headerWidth = std::max(view, HeaderControl->length());
  HeaderControl->setGeometry(0, 0, headerWidth, HeaderControl->sizeHint().height());
  const QList<TColumn> columns = Columns();
  int widest = headerWidth;
  for (TRowItemFrame* row : FrameList) {
    if (auto* item = qobject_cast<TItemRowFrame*>(row)) item->PlaceCells(columns, view);
    else row->resize(std::max(view, row->width()), kButtonRowHeight);
    widest = std::max(widest, row->width());
  }
  // This is a second pass. Once the widest item row is known, every button row is stretched to
  // that width.
  for (TRowItemFrame* row : FrameList)
    if (!row->IsItemRow()) row->resize(widest, kButtonRowHeight);
  // The grid is one pixel taller than the bottom of the last row, or than the header when there
  // are no rows.
  const int bottom = FrameList.isEmpty() ? HeaderControl->height() : FrameList.last()->geometry().bottom() + 1;
  FGrid->resize(widest, bottom + 1);
}

void TCompaniesSettingsForm::LayoutRows() {
  // The first row starts 1 px below the header; an item row is followed 1 px
  // below it, a button row 10 px below it.
  int top = HeaderControl->sizeHint().height() + 1;
  for (TRowItemFrame* row : FrameList) {
    // With a 24 px header the first row starts at 25. An item row of height h is followed by the
    // next row at 25 + h + 1, and a button row at 25 + h + 10.
    row->move(0, top);
    top += row->height() + (row->IsItemRow() ? 1 : 10);
  }
  PlaceCells();
}

void TCompaniesSettingsForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceCells();
  RepositionTip();
}

void TCompaniesSettingsForm::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  RepositionTip();
}

void TCompaniesSettingsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  PlaceCells();
  // The first pending tip of the dialog's group once it is on the screen.
  QMetaObject::invokeMethod(this, [] { ShowNextTip(2); }, Qt::QueuedConnection);
}

void TCompaniesSettingsForm::hideEvent(QHideEvent* event) {
  // The tip is hidden before the dialog itself hides.
  HideTip();
  QDialog::hideEvent(event);
}

// --- lookups --------------------------------------------------------------------

QList<int> TCompaniesSettingsForm::HeaderCompanies() const {
  QList<int> list;
  for (int i = 1; i < FHeaderModel->columnCount(); ++i)
    list << FHeaderModel->headerData(i, Qt::Horizontal, Qt::UserRole).toInt();
  return list;
}

QString TCompaniesSettingsForm::HeaderText(int section) const {
  return FHeaderModel->headerData(section, Qt::Horizontal).toString();
}

TItemRowFrame* TCompaniesSettingsForm::ItemRow(const QString& key) const {
  for (TRowItemFrame* row : FrameList)
    if (auto* item = qobject_cast<TItemRowFrame*>(row); item && item->FStampName == key) return item;
  return nullptr;
}

TButtonRowFrame* TCompaniesSettingsForm::ButtonRow(TStampType type) const {
  for (TRowItemFrame* row : FrameList)
    if (auto* b = qobject_cast<TButtonRowFrame*>(row); b && b->FStampType == type) return b;
  return nullptr;
}

// The count includes the title column, so more than 2 means at least two companies. The last
// remaining company cannot be deleted.
void TCompaniesSettingsForm::UpdateDeleteCompany() { btnDelete->setEnabled(FHeaderModel->columnCount() > 2); }

// --- selection ------------------------------------------------------------------

void TCompaniesSettingsForm::RowSelectionChanged(TRowItemFrame* row) {
  // Only a selection acts here; a deselection is ignored. Rows of the same group are deselected.
  // Each kind's delete button is enabled only when the selected row is an item of that kind whose
  // key is not a base key. Selecting a button row disables them all.
  if (!row->FSelected) return;
  for (TRowItemFrame* other : FrameList)
    if (other != row && other->FGroup == row->FGroup) other->SetSelected(false);
  auto* item = qobject_cast<TItemRowFrame*>(row);
  for (TRowItemFrame* r : FrameList)
    if (auto* b = qobject_cast<TButtonRowFrame*>(r))
      b->btnDelete->setEnabled(item && b->FStampType == item->FStampType && !IsBaseElement(item->FStampName));
}

// --- keys -----------------------------------------------------------------------

void TCompaniesSettingsForm::AddKey(TButtonRowFrame* row) {
  const TStampType type = row->FStampType;
  const QString key = NextElementKey(type);
  // The caption is stored before the row is built, so the settings file already has the key.
  CfgWrite(Settings(), key, NewElementCaption(key));
  if (type == sttLabel) {
    for (int company : HeaderCompanies()) {
      const QString section = CompanySection(company);
      QString name = CfgRead(section, key);
      if (name.isEmpty()) name = NewLabelFileName(key);
      // For a label key each company gets a text file, saved with empty text: the name already in
      // its section is reused, otherwise a new one is made. The stored value is the path relative
      // to the label folder.
      SaveTextFile(ResolveElementPath(sttLabel, name), QString());
      CfgWrite(section, key, RelativeElementPath(sttLabel, ResolveElementPath(sttLabel, name)));
    }
  }
  TItemRowFrame* item = NewItemRow(key, NewElementCaption(key));
  // The new row goes just above its kind's button row.
  FrameList.insert(FrameList.indexOf(row), item);
  LayoutRows();
}

void TCompaniesSettingsForm::DeleteKey(TButtonRowFrame* row) {
  TItemRowFrame* item = nullptr;
  for (TRowItemFrame* r : FrameList)
    if (r->IsItemRow() && r->FSelected && r->FStampType == row->FStampType) {
      item = static_cast<TItemRowFrame*>(r);
      break;
    }
  if (!item) return;
  // Base keys cannot be deleted; the selection is just cleared.
  if (IsBaseElement(item->FStampName)) {
    item->SetSelected(false);
    return;
  }
  const QString question = QStringLiteral("Удалить ") + KindNoun(item->FStampType) + QStringLiteral("?");
  QMessageBox::StandardButton answer;
  // When MessageAnswererInstalled() is true the question goes through MessageDlg. Otherwise a
  // local box with its own title asks it.
  if (MessageAnswererInstalled()) {
    answer = MessageDlg(this, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
  } else {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Подтверждение удаления"), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    // For a box built from standard buttons, exec() returns the chosen StandardButton value.
    answer = static_cast<QMessageBox::StandardButton>(box.exec());
  }
  if (answer != QMessageBox::Yes) return;
  const QString key = item->FStampName;
  FrameList.removeOne(item);
  delete item;
  for (TRowItemFrame* r : FrameList)
    if (auto* b = qobject_cast<TButtonRowFrame*>(r)) b->btnDelete->setEnabled(false);
  // The key leaves every section; its "_res" and "_num" companions stay.
  for (const auto& section : platform::ini::sections(Cfg())) platform::ini::delete_key(Cfg(), section, U16(key));
  LayoutRows();
}

void TCompaniesSettingsForm::RenameKey(TItemRowFrame* row) {
  const bool text = row->FRowType == rtText;
  // Text rows always use the label word instead of GenitiveWord.
  const QString word = text ? QStringLiteral("надписи") : GenitiveWord(row->FStampType);
  QString caption = row->Title();
  // Cancelling leaves both the row title and the file unchanged.
  if (!InputQueryText(this, QStringLiteral("Изменить название ") + word, QStringLiteral("Введите название ") + word,
                      caption))
    return;
  row->SetTitle(caption);
  CfgWrite(Settings(), row->FStampName, caption);
}

void TCompaniesSettingsForm::EditCell(TItemRowFrame* row, int index) {
  // Out-of-range cell indexes are ignored.
  if (index < 0 || index >= row->CellCompanies.size()) return;
  const int company = row->CellCompanies[index];
  if (row->FRowType == rtText) {
    HideTip();
    // The cell is updated only when the editor returns a text.
    if (const auto text = EditLabelText(this, CompanySection(company), row->FStampName))
      row->SetCellText(index, *text);
  } else {
    HideTip();
    EditElementImages(this, company, row->FStampName);
    row->RefreshCell(index);
  }
  // The tip chain moves from tip 1 to tip 2 after a cell has been edited.
  if (CurrentTip() == 1) ShowTip(2);
}

// --- companies ------------------------------------------------------------------

void TCompaniesSettingsForm::AddCompany() {
  const QString section = NextCompanySection();
  QString name = CompanyCaption(section);
  if (!InputQueryText(this, QStringLiteral("Добавление компании"), QStringLiteral("Введите название компании"), name))
    return;
  // A blank or whitespace-only name cancels the add, and nothing is written.
  if (name.trimmed().isEmpty()) return;
  CfgWrite(section, QStringLiteral("name"), name);
  for (TRowItemFrame* r : FrameList)
    if (r->FRowType == rtImage) CfgWrite(section, static_cast<TItemRowFrame*>(r)->FStampName, QString());
  const int company = CompanyNumber(section);
  AddHeaderSection(company, name, kCompanyColumnWidth);
  // The new column is last, and its cell index is one less than its column. With three companies,
  // the column count becomes 5 after adding and the index is 3.
  const int index = FHeaderModel->columnCount() - 2;
  for (TRowItemFrame* r : FrameList)
    if (auto* item = qobject_cast<TItemRowFrame*>(r)) item->InsertCell(index, company, section);
  UpdateDeleteCompany();
  PlaceCells();
}

void TCompaniesSettingsForm::DeleteCompany() {
  // The choice list comes from the file, not from the header. The chosen company is found in the
  // header by its number. If it is missing there, only its section is deleted.
  const QList<TCompany> companies = Companies();
  QStringList names;
  for (const TCompany& c : companies) names << c.Name;
  const int chosen =
      InputQueryChoice(this, QStringLiteral("Удаление компании"), QStringLiteral("Выберите компанию"), names);
  if (chosen < 0 || chosen >= companies.size()) return;
  const TCompany& gone = companies[chosen];
  const int index = int(HeaderCompanies().indexOf(gone.Number));
  if (index >= 0) {
    for (TRowItemFrame* r : FrameList)
      if (auto* item = qobject_cast<TItemRowFrame*>(r)) item->RemoveCell(index);
    // The header column is the cell index plus one, past the title column.
    FHeaderModel->removeColumn(index + 1);
  }
  // The section leaves the file at once.
  platform::ini::delete_section(Cfg(), U16(gone.Section));
  UpdateDeleteCompany();
  PlaceCells();
}

void TCompaniesSettingsForm::RenameCompany(int section) {
  // Column 0 and columns past the end are ignored.
  if (section <= 0 || section >= FHeaderModel->columnCount()) return;
  HideTip();
  QString name = HeaderText(section);
  if (InputQueryText(this, QStringLiteral("Изменение названия компании"),
                     QStringLiteral("Введите новое название компании"), name) &&
      !name.trimmed().isEmpty()) {
    FHeaderModel->setHeaderData(section, Qt::Horizontal, name);
    const int company = FHeaderModel->headerData(section, Qt::Horizontal, Qt::UserRole).toInt();
    CfgWrite(CompanySection(company), QStringLiteral("name"), name);
  }
  // The tip chain moves from tip 2 to tip 3 once the rename box has closed.
  if (CurrentTip() == 2) ShowTip(3);
}

// --- opening from the main window -------------------------------------------------

namespace {

// The bytes of a file, or nothing when it does not exist.
std::optional<QByteArray> Snapshot(const QString& path) {
  // std::nullopt tells an absent or unreadable file apart from an empty one.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

void Restore(const QString& path, const std::optional<QByteArray>& bytes) {
  // An absent snapshot means the file did not exist, so it is removed.
  if (!bytes) {
    QFile::remove(path);
    return;
  }
  // QSaveFile replaces the file only on commit. If the file cannot be opened, it is left as it is.
  QSaveFile f(path);
  if (f.open(QIODevice::WriteOnly)) {
    f.write(*bytes);
    f.commit();
  }
}

}  // namespace

// The companies file is copied into memory and into a temp file, and every label text is copied
// too. The dialog then runs. On Cancel the file is restored from the temp copy, label files that
// appeared are deleted, and changed or deleted ones are written back. The temp copy is removed
// whatever the result.
bool RunCompaniesSettings(QWidget* owner) {
  const QString cfg = CompaniesFileName();
  const QString copy = ZelmarPaths().DataPath + QStringLiteral("temp/companies.cfg");
  QDir().mkpath(QFileInfo(copy).path());
  const std::optional<QByteArray> before = Snapshot(cfg);
  Restore(copy, before);
  // Label texts are edited in place: their files are kept too.
  const QString labels = ZelmarPaths().DataPath + KindFolder(sttLabel);
  QMap<QString, QByteArray> texts;
  for (const QFileInfo& f : QDir(labels).entryInfoList(QDir::Files))
    if (auto bytes = Snapshot(f.filePath())) texts.insert(f.filePath(), *bytes);

  bool ok = false;
  {
    // The inner scope destroys the form before any restoring, so the writes in its destructor come
    // first.
    TCompaniesSettingsForm form(owner);
    ok = form.exec() == QDialog::Accepted;
  }
  if (!ok) {
    const std::optional<QByteArray> saved = Snapshot(copy);
    // When the temp copy cannot be read, the snapshot kept in memory is used.
    Restore(cfg, saved ? saved : before);
    for (const QFileInfo& f : QDir(labels).entryInfoList(QDir::Files))
      if (!texts.contains(f.filePath())) QFile::remove(f.filePath());
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
      const auto now = Snapshot(it.key());
      // Only files that are now missing or different are rewritten.
      if (!now || *now != it.value()) Restore(it.key(), it.value());
    }
  }
  QFile::remove(copy);
  return ok;
}
