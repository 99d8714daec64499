// The main window's edit panel: editing, creating, renaming, saving and
// deleting templates, and the stamp buttons that place new stamps.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

#include "platform/ini.h"
#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"
#include "store/keywords.h"
#include "ui/Dialogs.h"
#include "ui/Main.h"
#include "ui/MainLayout.h"
#include "ui/OutFile.h"
#include "ui/Pictures.h"
#include "ui/StampButtons.h"
#include "ui/StampUndo.h"
#include "ui/TemplateList.h"
#include "ui/TipsUnit.h"
#include "workspace/Stamp.h"

namespace {

// The edit box's minimum height: the taller one while the name, key-word and landscape controls
// show, the shorter one when only the stamp buttons show. ShowEditPanel adds the menu bar's height
// and 4 pixels to get the window's minimum.
constexpr int kEditingMinHeight = 320, kAddingMinHeight = 160;
// All three bottom buttons share this height. LayoutEditPanel places them 4 pixels above the box's
// bottom and, when editing, leaves this much room under the scroll area.
constexpr int kBottomButtonHeight = 24;

// completeBaseName keeps everything before the last dot, so "a.b.tpl" gives "a.b", which is how a
// name is typed in the name box.
QString BaseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

// Whether another template file already carries the name; template names
// differ by more than letter case, on any file system.
bool TemplateNameTaken(const QString& name, const QString& current) {
  const QString wanted = name + QStringLiteral(".tpl");
  // Each listed file name is compared with the wanted one ignoring case, so "Invoice.tpl" counts
  // as taken by "invoice.tpl". A match whose full path equals current, built the same way as the
  // paths in SaveTemplateChanges, is the template's own file and is passed over.
  const QStringList files = QDir(TemplatesFolder()).entryList(QDir::Files);
  for (const QString& f : files)
    if (f.compare(wanted, Qt::CaseInsensitive) == 0 &&
        (TemplatesFolder() + f).compare(current, Qt::CaseSensitive) != 0)
      return true;
  // A folder that is empty or does not exist lists nothing, so then no name is taken.
  return false;
}

}  // namespace

// The children are given fixed places inside EditTemplateGBx. AddToTemplLb, the scroll area and
// the bottom buttons get their places from LayoutEditPanel, because those places depend on
// bEditTemplate.
void TMainForm::CreateEditPanel() {
  QGroupBox* box = EditTemplateGBx;
  LbTemplateName = new QLabel(QStringLiteral("Название"), box);
  LbTemplateName->setObjectName(QStringLiteral("LbTemplateName"));
  LbTemplateName->setGeometry(8, 18, 200, 16);
  edTemplateName = new QLineEdit(box);
  edTemplateName->setObjectName(QStringLiteral("edTemplateName"));
  edTemplateName->setGeometry(6, 34, 208, 22);
  KeyWordLb = new QLabel(QStringLiteral("Ключевые слова"), box);
  KeyWordLb->setObjectName(QStringLiteral("KeyWordLb"));
  KeyWordLb->setGeometry(8, 60, 200, 16);
  KeyWordEd = new QLineEdit(box);
  KeyWordEd->setObjectName(QStringLiteral("KeyWordEd"));
  KeyWordEd->setGeometry(6, 76, 208, 22);
  LandscapeCbx = new QCheckBox(QStringLiteral("Альбомная ориентация"), box);
  LandscapeCbx->setObjectName(QStringLiteral("LandscapeCbx"));
  LandscapeCbx->setGeometry(8, 102, 206, 20);
  LandscapeInvertCbx = new QCheckBox(QStringLiteral("Переворачивать"), box);
  LandscapeInvertCbx->setObjectName(QStringLiteral("LandscapeInvertCbx"));
  LandscapeInvertCbx->setGeometry(24, 122, 190, 20);
  // The invert box starts disabled. ShowEditPanel and LandscapeClick keep it enabled only while
  // the landscape box is checked.
  LandscapeInvertCbx->setEnabled(false);
  AddToTemplLb = new QLabel(QStringLiteral("Добавить"), box);
  AddToTemplLb->setObjectName(QStringLiteral("AddToTemplLb"));
  AddToTemplLb->resize(200, 16);
  ButtonsSBx = new QScrollArea(box);
  ButtonsSBx->setObjectName(QStringLiteral("ButtonsSBx"));
  ButtonsSBx->setFrameShape(QFrame::NoFrame);
  ButtonsSBx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // This content widget is the parent of the stamp buttons that FillStampButtons makes. Its height
  // is set to the buttons' extent, so the vertical scroll bar appears only when the buttons
  // overflow.
  ButtonsSBx->setWidget(new QWidget);
  ButtonsSBx->widget()->setAutoFillBackground(false);
  ButtonsSBx->viewport()->setAutoFillBackground(false);
  DeleteTemplateBtn = new QToolButton(box);
  DeleteTemplateBtn->setObjectName(QStringLiteral("DeleteTemplateBtn"));
  DeleteTemplateBtn->setIcon(ButtonPicture(QStringLiteral("delete")));
  DeleteTemplateBtn->setToolTip(QStringLiteral("Удалить шаблон"));
  DeleteTemplateBtn->setAutoRaise(true);
  SaveTemplateBtn = new QPushButton(QStringLiteral("Сохранить"), box);
  SaveTemplateBtn->setObjectName(QStringLiteral("SaveTemplateBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Отменить"), box);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

  // Characters a file name cannot carry are refused as they are typed, with a word why.
  edTemplateName->setValidator(new TFileNameValidator(edTemplateName));
  // inputRejected fires when the validator refuses a keystroke. The tooltip opens just below the
  // edit's bottom-left corner.
  connect(edTemplateName, &QLineEdit::inputRejected, this, [this] {
    QToolTip::showText(edTemplateName->mapToGlobal(QPoint(0, edTemplateName->height())), TemplateNameCharsMessage(),
                       edTemplateName);
  });
  connect(edTemplateName, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The name counts as changed only when it differs from the current file's base name other than
    // in letter case. Retyping "Invoice" as "invoice" is therefore not a rename.
    bTemplateNameChange = text.compare(BaseName(CurTemplate), Qt::CaseInsensitive) != 0;
    // The earlier flag is or-ed in, so typing the old name back does not clear a change already
    // made. Outside template editing the flag is always false.
    bTemplateChange = bEditTemplate && (bTemplateChange || bTemplateNameChange);
    UpdateTemplateState();
  });
  connect(KeyWordEd, &QLineEdit::textChanged, this, [this] {
    // textChanged also fires on setText, which is why the code that fills KeyWordEd blocks its
    // signals first.
    bTemplateChange = true;
    UpdateTemplateState();
  });
  connect(LandscapeCbx, &QCheckBox::clicked, this, &TMainForm::LandscapeClick);
  connect(LandscapeInvertCbx, &QCheckBox::clicked, this, &TMainForm::LandscapeClick);
  connect(DeleteTemplateBtn, &QToolButton::clicked, this, &TMainForm::DeleteTemplateBtnClick);
  // The panel's Save button and the toolbar's save button both trigger ActionSaveTemplate, so
  // UpdateTemplateState enables all three together.
  connect(SaveTemplateBtn, &QPushButton::clicked, ActionSaveTemplate, &QAction::trigger);
  connect(CancelBtn, &QPushButton::clicked, this, &TMainForm::CancelBtnClick);

  // The template actions and their buttons in the template box.
  for (QAction* a : {ActionNewTemplate, ActionEditTemplate, ActionSaveTemplate}) FLaterActions.removeOne(a);
  // Only New and Edit are enabled here; whether Save is enabled is left to UpdateTemplateState.
  ActionNewTemplate->setEnabled(true);
  ActionEditTemplate->setEnabled(true);
  connect(ActionNewTemplate, &QAction::triggered, this, &TMainForm::ActionNewTemplateExecute);
  connect(ActionEditTemplate, &QAction::triggered, this, &TMainForm::ActionEditTemplateExecute);
  connect(ActionSaveTemplate, &QAction::triggered, this, [this] { SaveTemplateChanges(); });
  connect(NewTamplateBtn, &QToolButton::clicked, ActionNewTemplate, &QAction::trigger);
  connect(EditTemplateBtn, &QToolButton::clicked, ActionEditTemplate, &QAction::trigger);
  connect(SaveTemplateSBtn, &QToolButton::clicked, ActionSaveTemplate, &QAction::trigger);
  NewTamplateBtn->setEnabled(true);
  // Dragging stamps sets StampsShifted; UpdateTemplateState folds that into bTemplateChange.
  connect(FaxImage, &TFaxImage::StampsShiftedChanged, this, [this] { UpdateTemplateState(); });
  UpdateTemplateState();
}

void TMainForm::LayoutEditPanel() {
  const int h = EditTemplateGBx->height();
  const int labelTop =
      bEditTemplate ? LandscapeInvertCbx->geometry().bottom() + 1 + 4 : LbTemplateName->geometry().top();
  AddToTemplLb->move(8, labelTop);
  const int boxTop = AddToTemplLb->geometry().bottom() + 1 + 4;
  // Worked example for a 400-pixel box while editing: the invert box's bottom is 141, so the label
  // sits at 146 and the scroll area starts at 166, 400-166-24-8 = 202 high, with the buttons at
  // 372. When not editing, the label is at 18, the area starts at 38 and is 358 high.
  const int boxHeight = bEditTemplate ? h - boxTop - kBottomButtonHeight - 8 : h - boxTop - 4;
  // max keeps the height from going negative when the box is shorter than its fixed upper part.
  ButtonsSBx->setGeometry(4, boxTop, EditTemplateGBx->width() - 8, std::max(0, boxHeight));
  const int bottom = h - kBottomButtonHeight - 4;
  DeleteTemplateBtn->setGeometry(6, bottom, 24, kBottomButtonHeight);
  SaveTemplateBtn->setGeometry(36, bottom, 86, kBottomButtonHeight);
  CancelBtn->setGeometry(126, bottom, 88, kBottomButtonHeight);
  // Every button keeps the left position of the first.
  QWidget* content = ButtonsSBx->widget();
  const int width = ButtonsSBx->width() - 20;
  int contentHeight = 0;
  for (TButtonFrame* b : StampBtnList) {
    // Only the left edge and the width change; each button keeps the top that FillStampButtons
    // gave it.
    b->setGeometry(16, b->y(), width, b->height());
    // The content ends 5 pixels below the lowest button.
    contentHeight = std::max(contentHeight, b->geometry().bottom() + 1 + 5);
  }
  content->resize(ButtonsSBx->width(), contentHeight);
}

// editing true shows the name, key words, landscape and bottom buttons and hides the template
// list. Edit is disabled before the file check, and the panel opens only when the page's file
// exists.
void TMainForm::ShowEditPanel(bool editing) {
  if (CurrentTip() == 10) FinishTip(10);
  HideTip();
  ActionEditTemplate->setEnabled(false);
  EditTemplateBtn->setEnabled(false);
  if (!QFileInfo::exists(FaxImage->FileName())) return;
  bShowEditPanel = true;
  bEditTemplate = editing;
  // The buttons are rebuilt on every opening, from the current company's elements.
  FillStampButtons();
  {
    const QSignalBlocker block(edTemplateName);
    QListWidgetItem* item = lbTemplate->currentItem();
    // With no row selected, or with the manual row selected, the name box is left empty.
    edTemplateName->setText(item && !IsManualItem(item) ? item->text() : QString());
  }
  EditTemplateGBx->setTitle(editing ? QStringLiteral("Редактирование шаблона") : QStringLiteral("Редактирование"));
  TemplateGBx->setVisible(!editing);
  for (QWidget* w : std::initializer_list<QWidget*>{LbTemplateName, edTemplateName, KeyWordLb, KeyWordEd, LandscapeCbx,
                                                   LandscapeInvertCbx, DeleteTemplateBtn, SaveTemplateBtn, CancelBtn})
    w->setVisible(editing);
  const int minimum = editing ? kEditingMinHeight : kAddingMinHeight;
  EditTemplateGBx->setMinimumHeight(minimum);
  setMinimumHeight(menuBar()->sizeHint().height() + minimum + 4);
  EditTemplateGBx->show();
  {
    // When the template cannot be read, the default TTemplate's values fill the controls. Blocking
    // KeyWordEd keeps its textChanged handler from marking the loaded key words as a change.
    const TTemplate t = ReadTemplate(CurTemplate).value_or(TTemplate());
    const QSignalBlocker b1(KeyWordEd), b2(LandscapeCbx), b3(LandscapeInvertCbx);
    KeyWordEd->setText(t.KeyWords);
    LandscapeCbx->setChecked(t.Landscape);
    LandscapeInvertCbx->setChecked(t.LandscapeInvert);
    LandscapeInvertCbx->setEnabled(t.Landscape);
  }
  // PlaceRightPanel tells whether the page view changed size. Only then is the scale applied
  // again, after the right panel has its new size.
  const bool viewResized = PlaceRightPanel();
  RightPanelResize();
  if (viewResized) ApplyScale();
  // This stays on while the panel is open; HideEditPanel turns it off.
  FaxImage->SetShowNotDefined(true);
  ShowFirstUnseenTip(3);
  UpdateTemplateState();
}

void TMainForm::HideEditPanel() {
  HideTip();
  // The stamp buttons are deleted here and rebuilt by the next ShowEditPanel.
  qDeleteAll(StampBtnList);
  StampBtnList.clear();
  bShowEditPanel = false;
  bEditTemplate = false;
  EditTemplateGBx->hide();
  TemplateGBx->show();
  // Without the edit box, the window's minimum height again reaches just below the send box.
  setMinimumHeight(menuBar()->sizeHint().height() + kSendBox.y() + kSendBox.height() + 4);
  const bool viewResized = PlaceRightPanel();
  RightPanelResize();
  if (viewResized) ApplyScale();
  FaxImage->SetShowNotDefined(false);
  ActionEditTemplate->setEnabled(true);
  // Edit stays disabled while the list is empty.
  EditTemplateBtn->setEnabled(lbTemplate->count() > 0);
  ShowNextTip(1);
  UpdateTemplateState();
}

// The buttons come from the current company's section of the companies file. Keys are sorted with
// CompareElementKeys, and stable sorting keeps equal keys in file order. Captions come from the
// "settings" section under the same key, falling back to NewElementCaption(key).
void TMainForm::FillStampButtons() {
  const QString section = CompanySection(int(CurrentCompanyIndex));
  QStringList keys;
  for (const auto& k : platform::ini::keys(LocalPath(CompaniesFileName()), U16(section))) keys << FromU16(k);
  // The old buttons and their click lambdas go together. Each lambda holds key and type by value.
  qDeleteAll(StampBtnList);
  StampBtnList.clear();
  std::stable_sort(keys.begin(), keys.end(),
                   [](const QString& a, const QString& b) { return CompareElementKeys(a, b) < 0; });
  QWidget* content = ButtonsSBx->widget();
  // The buttons are at least 60 pixels wide even when the scroll area is narrower than 80.
  const int width = std::max(60, ButtonsSBx->width() - 20);
  int top = 5;
  for (const QString& key : keys) {
    // Keys ending in "_res", in any letter case, and keys of no stamp type or of the clipboard
    // type get no button.
    if (key.endsWith(QLatin1String("_res"), Qt::CaseInsensitive)) continue;
    const TStampType type = StampTypeOfKey(key);
    if (type == sttNone || type == sttFromClipboard) continue;
    auto* b = new TButtonFrame(content);
    b->setObjectName(key);
    b->setGeometry(16, top, width, b->height());
    const QString caption = FromU16(platform::ini::read_string(LocalPath(CompaniesFileName()), u"settings", U16(key),
                                                               U16(NewElementCaption(key))));
    b->Fill(type, caption, ElementImageFile(key, int(CurrentCompanyIndex), 0));
    b->show();
    connect(b, &TButtonFrame::clicked, this, [this, key, type] { AddStamp(key, type); });
    StampBtnList << b;
    // Buttons stack 2 pixels apart. A first button at 5 with height 30 ends at 34, so the next one
    // starts at 37.
    top = b->geometry().bottom() + 1 + 2;
  }
  // top already holds the last bottom plus 3, so adding 3 leaves 5 free pixels, as LayoutEditPanel
  // does.
  content->resize(ButtonsSBx->width(), top + 3);
}

void TMainForm::LandscapeClick() {
  // While editing, any click counts as a change, even one that restores the stored orientation.
  bTemplateChange = bEditTemplate;
  FaxImage->BeginUpdate();
  // Only the invert box's enabled state follows landscape; its check is kept, so turning landscape
  // off and on again brings back the inverted choice.
  LandscapeInvertCbx->setEnabled(LandscapeCbx->isChecked());
  const bool landscape = LandscapeCbx->isChecked();
  const bool invert = LandscapeInvertCbx->isChecked();
  // Landscape and inverted gives ar90; landscape alone gives ar270; otherwise ar0.
  FaxImage->SetOrientation(landscape && invert ? ar90 : landscape ? ar270 : ar0);
  ApplyScale();
  FaxImage->EndUpdate();
  UpdateTemplateState();
}

void TMainForm::UpdateTemplateState() {
  // Only a template being edited can be changed, and stamps shifted on the page count as a change
  // too.
  bTemplateChange = bEditTemplate && (bTemplateChange || FaxImage->StampsShifted());
  ActionSaveTemplate->setEnabled(bTemplateChange);
  SaveTemplateBtn->setEnabled(bTemplateChange);
  SaveTemplateSBtn->setEnabled(bTemplateChange);
  DeleteTemplateBtn->setEnabled(!CurTemplate.isEmpty());
  // The cancel button reads "Отмена" while there is something to drop and "Закрыть" otherwise.
  CancelBtn->setText(bTemplateChange ? QStringLiteral("Отмена") : QStringLiteral("Закрыть"));
}

void TMainForm::ActionNewTemplateExecute() {
  if (FaxImage->PageCount() == 0) return;
  // With unsaved edits, the user is asked first; Cancel or a failed save stops the new template.
  if (bShowEditPanel && bTemplateChange && !AskSaveTemplate()) return;
  // The previous template is remembered so that No or Cancel can bring it back.
  OldTemplate = CurTemplate;
  OldTemplateIndex = CurTemplateIndex;
  CurTemplate.clear();
  CurTemplateIndex = -1;
  bNewTemplate = true;
  bTemplateChange = false;
  FaxImage->DeleteAllStamps();
  FaxImage->SetStampsShifted(false);
  ShowEditPanel(true);
  {
    const QSignalBlocker b1(edTemplateName), b2(KeyWordEd);
    edTemplateName->clear();
    KeyWordEd->clear();
  }
  const TOrientation o = FaxImage->Orientation();
  const bool landscape = o == ar90 || o == ar270;
  // The boxes are matched to the page's present orientation. For a page at ar90, landscape is
  // checked first, then invert, and each LandscapeClick applies the orientation, ending at ar90.
  if (LandscapeCbx->isChecked() != landscape) {
    LandscapeCbx->setChecked(landscape);
    LandscapeClick();
  }
  if (landscape && LandscapeInvertCbx->isChecked() != (o == ar90)) {
    LandscapeInvertCbx->setChecked(o == ar90);
    LandscapeClick();
  }
  // The LandscapeClick calls above marked a change; a new template starts unchanged.
  bTemplateChange = false;
  FaxImage->SetStampsShifted(false);
  UpdateTemplateState();
  Undo->Reset();
}

void TMainForm::ActionEditTemplateExecute() {
  if (FaxImage->PageCount() == 0) return;
  ShowEditPanel(true);
}

// Returns true when the caller may go on: after Yes with a successful save, or after No. On Cancel
// or a failed save, the list goes back to the current row and false is returned.
bool TMainForm::AskSaveTemplate() {
  const QString text = QStringLiteral("Шаблон ") + QFileInfo(CurTemplate).fileName() + QStringLiteral(" изменен. Сохранить?");
  const int answer = MessageDlg(this, text, QMessageBox::Warning,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) {
    if (SaveTemplateChanges()) return true;
    lbTemplate->setCurrentRow(CurTemplateIndex);
    return false;
  }
  if (answer == QMessageBox::No) {
    if (bNewTemplate) {
      // No to an unsaved new template brings back the template that was current before it.
      CurTemplate = OldTemplate;
      CurTemplateIndex = OldTemplateIndex;
    }
    return true;
  }
  lbTemplate->setCurrentRow(CurTemplateIndex);
  return false;
}

bool TMainForm::SaveTemplateChanges() {
  // With the panel closed there is no name box, so the current file is saved in place.
  if (!bShowEditPanel) return SaveTemplate(CurTemplate);
  const QString name = edTemplateName->text().trimmed();
  if (name.isEmpty()) {
    MessageDlg(this, QStringLiteral("Не задано имя шаблона"), QMessageBox::Critical);
    return false;
  }
  // A name that cannot be a file name in the templates folder (a folder
  // separator would put the file elsewhere) is refused before anything changes.
  if (const QString problem = TemplateNameProblem(name); !problem.isEmpty()) {
    MessageDlg(this, problem, QMessageBox::Critical);
    return false;
  }
  const QString path = TemplatesFolder() + name + QStringLiteral(".tpl");
  // The first row whose name is not before the new one and which is not
  // highlighted; "Вручную" ends the search.
  auto insertionPosition = [this, &name] {
    int i = 0;
    for (; i < lbTemplate->count(); ++i) {
      QListWidgetItem* item = lbTemplate->item(i);
      if (IsManualItem(item)) break;
      // Matched rows are passed over whatever their names, so a new row lands among the unmatched
      // rows in name order.
      if (!IsMatchedItem(item) && !TemplateNameLess(item->text(), name)) break;
    }
    return i;
  };
  // A new name never takes the file of another template.
  if ((bNewTemplate || bTemplateNameChange) && TemplateNameTaken(name, bNewTemplate ? QString() : CurTemplate)) {
    MessageDlg(this, QStringLiteral("Шаблон с именем \"%1\" уже существует.").arg(name), QMessageBox::Critical);
    return false;
  }
  // item is null for a new template and when no row is current, and then no rename happens.
  QListWidgetItem* item = bNewTemplate ? nullptr : lbTemplate->item(CurTemplateIndex);
  const bool renaming = item && bTemplateNameChange;
  // A name changed only in letter case is not a rename, so "Invoice" to "invoice" is saved into
  // the existing file.
  const QString target = bNewTemplate || renaming ? path : CurTemplate;
  // The new file is written first; a renamed template's old file goes only
  // once the new one is there, and the list follows the files.
  QDir().mkpath(TemplatesFolder());
  if (!SaveTemplate(target)) {
    MessageDlg(this, QStringLiteral("Не удалось сохранить шаблон \"%1\".").arg(name), QMessageBox::Critical);
    return false;
  }
  if (bNewTemplate) {
    CurTemplate = path;
    const int pos = insertionPosition();
    lbTemplate->insertItem(pos, NewTemplateItem(TTemplateEntry{name, name + QStringLiteral(".tpl"), KeyWordEd->text(), false}));
    lbTemplate->setCurrentRow(pos);
    CurTemplateIndex = pos;
    bNewTemplate = false;
    bTemplateNameChange = false;
    // The panel is open, so Edit stays off until HideEditPanel turns it back on.
    EditTemplateBtn->setEnabled(false);
  } else if (item) {
    if (renaming) {
      QFile::remove(CurTemplate);
      // A matched row keeps its place and only its text changes; an unmatched row moves to its new
      // place in name order.
      if (!IsMatchedItem(item)) {
        int pos = insertionPosition();
        // Taking the row out moves the rows below it up by one. Moving row 2 to position 5
        // therefore inserts it at 4.
        if (CurTemplateIndex < pos && pos > 0) --pos;
        lbTemplate->takeItem(CurTemplateIndex);
        lbTemplate->insertItem(pos, item);
        CurTemplateIndex = pos;
      }
      item->setText(name);
      item->setData(TemplateFileRole, name + QStringLiteral(".tpl"));
      CurTemplate = path;
      lbTemplate->setCurrentRow(CurTemplateIndex);
      bTemplateNameChange = false;
    }
    // On every save of an existing template, the row's key words are cut to kTemplateTextMax
    // characters.
    item->setData(TemplateKeyWordsRole, KeyWordEd->text().left(kTemplateTextMax));
  }
  UpdateTemplateState();
  return true;
}

void TMainForm::CancelBtnClick() {
  bool discard = false;
  // Without changes, the panel closes at once; a new template that was never saved gives way to
  // the one that was current before it.
  if (!bTemplateChange) {
    if (bNewTemplate) {
      CurTemplate = OldTemplate;
      CurTemplateIndex = OldTemplateIndex;
    }
    lbTemplate->setCurrentRow(CurTemplateIndex);
  } else {
    // Cancel, or a failed save, leaves the panel open.
    if (!AskSaveTemplate()) return;
    discard = bTemplateChange;  // No: the changes are dropped
  }
  bNewTemplate = false;
  HideEditPanel();
  if (discard) {
    // The stamps of the edit go; the template is laid out again as stored.
    FaxImage->DeleteAllStamps();
    Undo->Reset();
    // The discarded edit's stamps and undo steps are cleared before CurTemplate, possibly the
    // restored older one, is applied again.
    ApplyTemplate(CurTemplate, false, true, true);
    lbTemplate->setCurrentRow(CurTemplateIndex);
  } else {
    ApplyTemplate(CurTemplate, false, false, false);
  }
  FaxImage->SetStampsShifted(false);
  bTemplateChange = bTemplateNameChange = false;
  UpdateTemplateState();
}

// Gives false when the file cannot be moved to the trash; the template then stays in the list.
bool TMainForm::MoveToTrash(const QString& file) { return QFile::moveToTrash(file); }

void TMainForm::DeleteTemplateBtnClick() {
  if (CurTemplate.isEmpty()) return;
  // The trash takes the file without asking: the question is ours.
  if (MessageDlg(this, QStringLiteral("Удалить шаблон \"%1\"?").arg(BaseName(CurTemplate)), QMessageBox::Question,
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes ||
      !MoveToTrash(CurTemplate))
    return;
  // The row goes only once its file is in the trash.
  delete lbTemplate->takeItem(CurTemplateIndex);
  // More than one row left means a template besides the manual row remains, and row 0 becomes
  // current.
  if (lbTemplate->count() > 1) {
    lbTemplate->setCurrentRow(0);
    CurTemplateIndex = 0;
    CurTemplate = TemplatesFolder() + TemplateFileOf(lbTemplate->item(0));
    bTemplateChange = false;
    // bTemplateChange is false, so CancelBtnClick closes the panel without asking before the new
    // current template is applied.
    CancelBtnClick();
    ApplyTemplate(CurTemplate, true, true, true);
  } else {
    // Only "Вручную" is left: the panel stays open without a template.
    CurTemplate.clear();
    // With no current template, UpdateTemplateState disables the delete button.
    CurTemplateIndex = -1;
    bNewTemplate = false;
    FaxImage->DeleteAllStamps();
    bTemplateChange = false;
    UpdateTemplateState();
    Undo->Reset();
  }
}
