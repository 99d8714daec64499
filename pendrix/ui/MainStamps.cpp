// Stamps on the document, driven from the main window: placing new ones,
// the stamp pop-up menu, the properties dialog, switching pictures,
// deleting, pasting.
#include <QScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScreen>
#include <QCheckBox>
#include <cmath>

#include "store/PDCommon.h"
#include "store/keywords.h"
#include "ui/Dialogs.h"
#include "ui/LabelFontDlg.h"
#include "ui/Main.h"
#include "ui/StampPropertyDlg.h"
#include "ui/StampUndo.h"
#include "document/RotateImage.h"
#include "document/ViewControls.h"
#include "workspace/Stamp.h"

namespace {

// Quarter-turn orientations swap the page's width and height, so a new label's box is laid out
// tall instead of wide.
bool Turned(TOrientation o) { return o == ar90 || o == ar270; }

// The fields every stamp made by the window carries beside its picture.
void Decorate(TStamp* s, const QString& key, TStampType type, bool fromEnd) {
  s->Tag = StampTag(fromEnd, type);
  s->SetFrameColor(KindFrameColor(type));
  s->setToolTip(DefaultElementCaption(key));
  s->setAttribute(Qt::WA_TranslucentBackground);
  s->SetGroupIndex(type == sttPicture || type == sttLabel || type == sttFromClipboard ? 1 : 0);
}

// Returns a snapshot of the stamp list with null entries skipped, so callers can remove stamps
// from the view while they walk it.
QList<TStamp*> AllStamps(const TFaxImage* view) {
  QList<TStamp*> all;
  for (int i = 0; i < view->Stamps->Count(); ++i)
    if (TStamp* s = view->Stamps->Items(i)) all << s;
  return all;
}

}  // namespace

void TMainForm::CreateStampMenu() {
  pmStamp = new QMenu(this);
  pmStamp->setObjectName(QStringLiteral("pmStamp"));
  // Each action is stored into its member pointer, so the handlers below and PopupStampMenu can
  // reach it later.
  auto item = [this](QAction*& a, const char* name, const QString& text) {
    a = pmStamp->addAction(text);
    a->setObjectName(QLatin1String(name));
  };
  item(miNextImage, "miNextImage", QStringLiteral("Следущее изображение"));
  item(miPrevImage, "miPrevImage", QStringLiteral("Предыдущее изобращение"));
  pmStamp->addSeparator();
  item(N901, "N901", QStringLiteral("Повернуть по часовой стрелке на 90 градусов"));
  item(N902, "N902", QStringLiteral("Повернуть против часовой стрелки на 90 градусов"));
  item(N1801, "N1801", QStringLiteral("Перевернуть на 180 градусов"));
  item(N9, "N9", QStringLiteral("Сбросить в исходное состояние"));
  item(miDeleteStamp, "miDeleteStamp", QStringLiteral("Удалить"));
  pmStamp->addSeparator();
  item(miSelectFonst, "miSelectFonst", QStringLiteral("Шрифт..."));
  pmStamp->addSeparator();
  item(miStampProperty, "miStampProperty", QStringLiteral("Свойства"));

  // Image stepping, rotation and deletion act on every selected stamp; font and properties act
  // only on PopupStamp, the stamp the menu was opened on.
  auto forSelected = [this](const std::function<void(TStamp*)>& fn) {
    for (TStamp* s : AllStamps(FaxImage))
      if (s->Selected()) fn(s);
  };
  connect(miNextImage, &QAction::triggered, this, [this, forSelected] { forSelected([this](TStamp* s) { NextStampImage(s, 1); }); });
  connect(miPrevImage, &QAction::triggered, this, [this, forSelected] { forSelected([this](TStamp* s) { NextStampImage(s, -1); }); });
  connect(N901, &QAction::triggered, this, [this] { RotateSelectedStamps(-90); });
  connect(N902, &QAction::triggered, this, [this] { RotateSelectedStamps(90); });
  connect(N1801, &QAction::triggered, this, [this] { RotateSelectedStamps(180); });
  connect(N9, &QAction::triggered, this, [this] { RotateSelectedStamps(0); });
  connect(miDeleteStamp, &QAction::triggered, this, &TMainForm::RemoveSelectedStamps);
  connect(miSelectFonst, &QAction::triggered, this, [this] {
    if (PopupStamp) SelectStampFont(PopupStamp);
  });
  connect(miStampProperty, &QAction::triggered, this, [this] {
    if (PopupStamp) ShowStampProperties(PopupStamp);
  });
}

// Every stamp made here goes through this, per-page copies included, so each gets its own pop-up
// menu and image stepping.
void TMainForm::StampCreated(TStamp* stamp) {
  stamp->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(stamp, &QWidget::customContextMenuRequested, this,
          [this, stamp](const QPoint& p) { PopupStampMenu(stamp, stamp->mapToGlobal(p)); });
  connect(stamp, &TStamp::OnGetNextStamp, this, &TMainForm::NextStampImage);
}

void TMainForm::RecordStampEdit(const QString& text) {
  // With no undo stack this records nothing.
  if (Undo) Undo->Record(text);
}

void TMainForm::PopupStampMenu(TStamp* stamp, const QPoint& globalPos) {
  PopupStamp = stamp;
  // The menu acts on the selection; a stamp clicked outside it becomes the selection.
  if (!stamp->Selected()) {
    for (TStamp* s : AllStamps(FaxImage)) s->SetSelected(s == stamp);
  }
  const bool label = stamp->StampType() == sttLabel;
  miSelectFonst->setEnabled(label);
  // Image stepping makes sense only for non-label elements with more than one picture for the
  // current company; with one picture both items stay disabled.
  const bool several = !label && ElementImageCount(stamp->StampName(), int(CurrentCompanyIndex)) > 1;
  miNextImage->setEnabled(several);
  miPrevImage->setEnabled(several);
  pmStamp->popup(globalPos);
}

QString TMainForm::NewFigureName() const {
  // Names are "figure<n>", optionally followed by "___<page>" on per-page copies. A name whose
  // number doesn't parse counts as 0. Example: "figure3" and "figure7___2" give 8, so the result
  // is "figure8". With no stamps, highest stays -1 and the result is "figure0".
  int highest = -1;
  for (const TStamp* s : AllStamps(FaxImage)) {
    QString rest = s->objectName();
    rest.remove(QStringLiteral("figure"));
    rest = rest.section(QStringLiteral("___"), 0, 0);
    bool ok = false;
    const int n = rest.toInt(&ok);
    highest = std::max(highest, ok ? n : 0);
  }
  return QStringLiteral("figure") + QString::number(highest + 1);
}

TStamp* TMainForm::AddStamp(const QString& key, TStampType type) {
  const int count = FaxImage->PageCount();
  // An empty document takes no stamp, and the caller gets null.
  if (count == 0) return nullptr;
  // The shifted flag and template-change flag are kept so a cancelled properties dialog can put
  // them back.
  const bool oldShifted = FaxImage->StampsShifted();
  const bool oldChange = bTemplateChange;
  const int page = FaxImage->PageIndex();
  // A stamp placed on the last page is counted from the document's end. Pictures are the exception
  // when the document has fewer than two pages. Example: with 3 pages on page 3, fromEnd is true;
  // a picture on a 1-page document gets false, while a label there gets true.
  const bool fromEnd = page == count && !(type == sttPicture && count < 2);
  // The first page's resolution is what the stamp's 600-unit coordinates are measured against.
  const int d = FaxImage->GetPageDimension(0);
  const int company = int(CurrentCompanyIndex);

  auto* s = new TStamp(FaxImage, FaxImage->parentWidget());
  s->BeginUpdate();
  s->SetStampName(key);
  s->SetStampType(type);
  s->SetDimension(d);
  if (type == sttFromClipboard)
    s->LoadFromClipboard();
  else
    s->LoadFromFile(ElementImageFile(key, company, 0));
  s->SetPage(page);
  s->SetFaxScale(FaxImage->Scale());
  s->SetOrientation(FaxImage->Orientation());
  // The stamp starts turned with the page. Labels keep the page's resolution; other elements take
  // their picture's own resolution.
  const int turn = int(FaxImage->Orientation()) * 90;
  if (type == sttLabel) {
    s->SetAngle(turn);
    s->SetDimension(d);
  } else {
    s->SetDimension(ElementImageResolution(key, company, 0));
    s->SetAngle(turn % 360);
  }
  // Centres the stamp on the page in 600-per-inch units. Example: FaxWidth 1728 at d 200 gives
  // 1728·600/200/2 = 2592.
  s->SetStampCenter600(QPoint(RoundEven(FaxImage->FaxWidth() * 600.0 / d / 2),
                              RoundEven(FaxImage->FaxHeight() * 600.0 / d / 2)));
  Decorate(s, key, type, fromEnd);
  s->setObjectName(NewFigureName());
  StampCreated(s);
  s->EndUpdate();
  // Label boxes are sized after EndUpdate. They are 1000 by 100, swapped to 100 by 1000 on a
  // turned page so the label still runs along the shown page.
  if (type == sttLabel) {
    const bool turned = Turned(FaxImage->Orientation());
    s->SetStampHeight(turned ? 1000 : 100);
    s->SetStampWidth(turned ? 100 : 1000);
  }
  s->SetVisibleOnPage(true);
  FaxImage->Stamps->Add(s);
  // A clipboard picture leaves both the shifted flag and the template-change flag off; other kinds
  // set them.
  FaxImage->SetStampsShifted(type != sttFromClipboard);
  bTemplateChange = bEditTemplate && type != sttFromClipboard;
  UpdateTemplateState();

  // Cancelling the dialog takes the new stamp back out and restores the saved flags, so placing a
  // stamp is all or nothing.
  if (!ShowStampProperties(s)) {
    FaxImage->Stamps->Remove(s);
    FaxImage->SetStampsShifted(oldShifted);
    bTemplateChange = oldChange;
    UpdateTemplateState();
    return nullptr;
  }
  RightScroll->raise();
  return s;
}

bool TMainForm::ShowStampProperties(TStamp* stamp) {
  if (!stamp) return false;
  // A "___" in the name marks a stamp that has its own copy on each page.
  const bool perPage = stamp->objectName().contains(QStringLiteral("___"));
  const int count = FaxImage->PageCount();
  const int current = FaxImage->PageIndex();
  TStampPropertyForm form(this);
  form.SetStampType(stamp->StampType());
  // Beside the stamp: right of it when the dialog fits there, else left;
  // level with it when it fits below, else at the bottom of the work area.
  // The dialog always lies wholly on the work area, its frame included.
  const QPoint at = stamp->mapToGlobal(QPoint(0, 0));
  // When the window has no screen, a 1920×1080 work area stands in.
  const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  const int left = at.x() + stamp->width() + 10 + form.width() < work.right() ? at.x() + stamp->width() + 10
                                                                              : at.x() - form.width() - 10;
  // The dialog sits 10 pixels above the stamp's top when it fits below. Otherwise its bottom meets
  // the work area's bottom.
  const int top = at.y() + form.height() < work.bottom() ? at.y() - 10 : work.bottom() + 1 - form.height();
  PlaceOnWorkArea(&form, QPoint(left, top), this);
  form.SetRotAngle(stamp->Angle());
  form.SetScale(stamp->Scale());
  form.SetSaturation(stamp->Saturation());
  form.CBxDiffLoc->setChecked(perPage);
  if (stamp->StampType() == sttLabel) form.CBxTransparent->setChecked(stamp->Record().MemoTransparent());
  // Per-page stamps show page 0. Stamps counted from the end show a negative page: with 5 pages,
  // page 5 shows -1 and page 4 shows -2. Others show their page number.
  form.SetPage(perPage ? 0 : TagFromEnd(stamp->Tag) ? stamp->Page() - count - 1 : stamp->Page());
  if (ExecModal(&form) != QDialog::Accepted) return false;

  // Only angle, scale, page and the two placement modes count as template changes. Saturation and
  // label transparency are applied without marking one.
  bool change = false;
  if (form.RotAngle() != stamp->Angle()) {
    change = true;
    stamp->SetAngle(form.RotAngle());
  }
  if (form.Scale() != stamp->Scale()) {
    change = true;
    stamp->SetScale(form.Scale());
  }
  const int dialogPage = form.Page();
  change = change || dialogPage != stamp->Page();
  stamp->SetSaturation(form.Saturation());
  if (stamp->StampType() == sttLabel) stamp->Record().SetMemoTransparent(form.CBxTransparent->isChecked());
  // Per-page placement needs both the box checked and page 0 in the dialog. Any other page turns
  // it off.
  const bool perPageNow = form.CBxDiffLoc->isChecked() && dialogPage == 0;
  change = change || perPageNow != perPage;

  const QString key = stamp->StampName();
  const TStampType type = stamp->StampType();
  const int company = int(CurrentCompanyIndex);
  // Copies load the element's first picture. When fluctuation is on, each copy gets its own random
  // angle, scale and centre offset; otherwise the offsets stay default-constructed. Copies stay
  // hidden until their page is shown.
  if (perPageNow && !perPage) {
    // One independent copy on every other page; this stamp keeps the current one.
    for (int q = 1; q <= count; ++q) {
      if (q == current) continue;
      auto* c = new TStamp(FaxImage, FaxImage->parentWidget());
      c->BeginUpdate();
      c->SetStampName(key);
      c->SetStampType(type);
      c->setObjectName(stamp->objectName() + QStringLiteral("___") + QString::number(q));
      c->LoadFromFile(ElementImageFile(key, company, 0));
      TFluctuation f;
      if (bAddFluctuation) f = RandomFluctuation(type, *QRandomGenerator::global());
      c->SetAngle(stamp->Angle() + f.Angle);
      c->SetAngleFluct(f.Angle);
      c->SetScale(float(stamp->Scale() + f.Scale));
      c->SetScaleFluct(float(f.Scale));
      c->SetSaturation(stamp->Saturation());
      c->SetPage(q);
      c->SetFaxScale(FaxImage->Scale());
      c->SetOrientation(FaxImage->Orientation());
      if (type == sttLabel) {
        c->SetDimension(FaxImage->GetPageDimension(0));
        c->Record().SetFontColor(stamp->Record().FontColor());
        c->Record().SetFontCharset(stamp->Record().FontCharset());
        c->SetFont(stamp->Font());
        c->Record().SetMemoTransparent(stamp->Record().MemoTransparent());
      } else {
        c->SetDimension(ElementImageResolution(key, company, 0));
      }
      c->SetStampCenter600(stamp->StampCenter600() + f.Center);
      c->SetStampCenterFluct(f.Center);
      Decorate(c, key, type, false);
      StampCreated(c);
      c->EndUpdate();
      if (type == sttLabel) {
        c->SetStampHeight(stamp->StampHeight());
        c->SetStampWidth(stamp->StampWidth());
      }
      c->SetVisibleOnPage(false);
      FaxImage->Stamps->Add(c);
    }
    // The original becomes the copy for the current page, named with that page's number and
    // counted from the start.
    stamp->setObjectName(stamp->objectName() + QStringLiteral("___") + QString::number(current));
    stamp->SetPage(current);
    stamp->Tag = StampTag(false, type);
  } else if (!perPageNow && perPage) {
    // The copy on this page stays and takes the element's name; the others go.
    const QString base = stamp->objectName().section(QStringLiteral("___"), 0, 0);
    // Every other stamp whose name starts with the base and "___" is removed.
    stamp->setObjectName(base);
    for (TStamp* s : AllStamps(FaxImage))
      if (s != stamp && s->objectName().startsWith(base + QStringLiteral("___"))) FaxImage->Stamps->Remove(s);
  }
  if (!perPageNow) {
    const bool wasFromEnd = TagFromEnd(stamp->Tag);
    const bool fromEnd = dialogPage < 0;
    // Negative pages count back from the end. With 5 pages, -1 gives 5, and -7 gives max(1, -1) =
    // 1. Positive pages are capped at the count, so 8 gives 5.
    const int page = fromEnd ? std::max(1, dialogPage + count + 1) : std::min(dialogPage, count);
    stamp->Tag = StampTag(fromEnd, type);
    stamp->SetPage(page);
    change = change || wasFromEnd != fromEnd;
  }
  // All stamps are laid out again so changed pages and angles show.
  FaxImage->RelayoutStamps();
  if (bEditTemplate && change) bTemplateChange = true;
  UpdateTemplateState();
  RecordStampEdit(QStringLiteral("Свойства"));
  return true;
}

void TMainForm::NextStampImage(TStamp* stamp, int step) {
  if (!stamp) return;
  const int company = int(CurrentCompanyIndex);
  const int n = ElementImageCount(stamp->StampName(), company);
  if (n == 0) return;
  // The picture number wraps both ways. With 3 pictures at number 0, a step of -1 gives -1 % 3 =
  // -1, then 2.
  int k = (step + stamp->ImageNumber()) % n;
  if (k < 0) k += n;
  const QString file = ElementImageFile(stamp->StampName(), company, k);
  // A missing picture file leaves the stamp unchanged and records nothing.
  if (!QFileInfo::exists(file)) return;
  stamp->BeginUpdate();
  stamp->LoadFromFile(file);
  stamp->SetImageNumber(k);
  stamp->SetDimension(ElementImageResolution(stamp->StampName(), company, k));
  stamp->EndUpdate();
  stamp->SetStampShifted(true);
  RecordStampEdit(QStringLiteral("Изображение"));
}

void TMainForm::DeleteSelectedStamps() {
  // SelCount includes labels, but labels are skipped below. When only labels are selected, nothing
  // is asked and nothing is removed.
  const int n = FaxImage->Stamps->SelCount();
  if (n == 0) return;
  bool asked = false;
  for (TStamp* s : AllStamps(FaxImage)) {
    if (!s->Selected() || s->StampType() == sttLabel) continue;
    if (!asked) {
      // With exactly one selected stamp the question names it by its tooltip. Answering no returns
      // before anything has been removed.
      const QString text = n == 1 ? QStringLiteral("Удалить элемент \"%1\"?").arg(s->toolTip())
                                  : QStringLiteral("Удалить графические элементы?");
      if (MessageDlg(this, text, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
      asked = true;
    }
    FaxImage->Stamps->Remove(s);
  }
  if (asked) {
    bTemplateChange = bEditTemplate;
    UpdateTemplateState();
    RecordStampEdit(QStringLiteral("Удаление"));
  }
}

// Unlike DeleteSelectedStamps, this removes labels too and asks nothing. It marks the template and
// records an undo step even when nothing is selected.
void TMainForm::RemoveSelectedStamps() {
  for (TStamp* s : AllStamps(FaxImage))
    if (s->Selected()) FaxImage->Stamps->Remove(s);
  bTemplateChange = bEditTemplate;
  UpdateTemplateState();
  RecordStampEdit(QStringLiteral("Удаление"));
}

void TMainForm::NudgeSelectedStamps(int dx, int dy) {
  // Screen pixels become page pixels (at least one) in the page's own
  // direction, as a drag moves a stamp.
  const double scale = FaxImage->Scale() > 0 ? double(FaxImage->Scale()) : 1.0;
  // Example: at scale 0.5 a 3-pixel move becomes 6 page pixels. At scale 4, a 1-pixel move rounds
  // to 0 and is raised to 1.
  const auto page = [scale](int d) {
    return d == 0 ? 0 : (d > 0 ? 1 : -1) * std::max(1, int(std::lround(std::abs(d) / scale)));
  };
  const int x = page(dx), y = page(dy);
  int px = x, py = y;
  // Screen axes are mapped onto the page's own axes. At ar90, a rightward screen move goes down
  // the page: px = y, py = -x.
  switch (FaxImage->Orientation()) {
    case ar90:
      px = y, py = -x;
      break;
    case ar180:
      px = -x, py = -y;
      break;
    case ar270:
      px = -y, py = x;
      break;
    default:
      break;
  }
  bool moved = false;
  for (TStamp* s : AllStamps(FaxImage)) {
    if (!s->Selected()) continue;
    s->SetStampLeft(s->StampLeft() + px);
    s->SetStampTop(s->StampTop() + py);
    moved = true;
  }
  if (moved) RecordStampEdit(QStringLiteral("Перемещение"));
}

bool TMainForm::CopySelectedStamp() {
  // Only the first selected stamp in list order is copied. The result is false when nothing is
  // selected.
  for (TStamp* s : AllStamps(FaxImage)) {
    if (!s->Selected()) continue;
    s->CopyToClipboard();
    return true;
  }
  return false;
}

void TMainForm::RotateSelectedStamps(int tag) {
  for (TStamp* s : AllStamps(FaxImage))
    if (s->Selected()) s->SetAngle(tag == 0 ? 0 : (s->Angle() + tag) % 360);
  RecordStampEdit(QStringLiteral("Поворот"));
}

void TMainForm::PasteStamp() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasImage()) return;
  // The paste goes through AddStamp, so the properties dialog opens and can still cancel it.
  AddStamp(QStringLiteral("clipboard_picture"), sttFromClipboard);
}

void TMainForm::SelectStampFont(TStamp* stamp) {
  QFontDialog dialog(stamp->Font(), this);
  dialog.setOption(QFontDialog::DontUseNativeDialog);  // the colour and character set boxes live in it
  const unsigned color = stamp->Record().FontColor();
  const int charset = stamp->Record().FontCharset();
  AddLabelFontChoices(&dialog, color, charset);
  if (ExecModal(&dialog) != QDialog::Accepted) return;
  const QFont chosen = dialog.selectedFont();
  const unsigned newColor = ChosenLabelColor(&dialog, color);
  const int newCharset = ChosenLabelCharset(&dialog, charset);
  // When font, colour and character set are all unchanged, nothing is marked or recorded.
  if (chosen == stamp->Font() && newColor == color && newCharset == charset) return;
  // Colour and character set go into the record before SetFont, whose redraw comes last.
  stamp->Record().SetFontColor(newColor);
  stamp->Record().SetFontCharset(newCharset);
  stamp->SetFont(chosen);  // draws the label again
  FaxImage->SetStampsShifted(true);
  RecordStampEdit(QStringLiteral("Шрифт"));
}
