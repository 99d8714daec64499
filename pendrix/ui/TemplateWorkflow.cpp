/*
 * Templates read from file become stamps on the view, stamps become a template written back, and a
 * document's text picks which template to apply. A stamp is tied to its template section by object
 * name: "figure" plus an index, with per-page copies adding a suffix that starts at "___".
 * ApplyTemplate either clears the view and creates stamps for every element, or reloads the stamps
 * already named after a section and creates only the missing ones. SaveTemplate renames every
 * stamp after the section it was stored under, so a later refresh finds it.
 */
#include "ui/TemplateWorkflow.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QListWidget>
#include <QMessageBox>
#include <QRandomGenerator>
#include <exception>

#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"
#include "ui/TemplateList.h"
#include "workspace/FaxImage.h"
#include "workspace/Stamp.h"

namespace {

bool Turned(TOrientation o) { return o == ar90 || o == ar270; }

// The page view's rule: shown on its own page when defined (or when the view
// shows undefined stamps), always when it belongs to every page.
bool ShownOnPage(const TFaxImage* view, const TStamp* s) {
  // Page 0 marks a stamp shown on every page.
  if (s->Page() == 0) return true;
  return s->Page() == view->PageIndex() && (view->ShowNotDefined() || !s->Empty());
}

QFont TemplateFont(const TTemplateElement& e) {
  QFont f(e.FontName);
  f.setPointSize(e.FontSize);  // the height is applied first and the size decides
  // FontStyle is a bit set that FontStyleOf rebuilds: 1 bold, 2 italic, 4 underline, 8 strike-out,
  // so 5 is bold and underlined.
  f.setBold(e.FontStyle & 1);
  f.setItalic(e.FontStyle & 2);
  f.setUnderline(e.FontStyle & 4);
  f.setStrikeOut(e.FontStyle & 8);
  return f;
}

int FontStyleOf(const QFont& f) {
  return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
}

// Refresh for another company: the section's existing stamps take the
// company's first image. True when any stamp was updated.
bool RefreshSection(const TTemplateHost& host, const TTemplateElement& e, bool reload) {
  TFaxImage* view = host.View;
  bool updated = false;
  for (int i = 0; i < view->Stamps->Count(); ++i) {
    TStamp* s = view->Stamps->Items(i);
    if (!s || !StampOfSection(s->objectName(), e.Section)) continue;
    s->BeginUpdate();
    // Labels keep their dimension; other kinds take the resolution of the company's image 0 even
    // when the file is not reloaded.
    if (e.Kind != sttLabel) s->SetDimension(ElementImageResolution(e.Type, host.Company, 0));
    if (reload) s->LoadFromFile(ElementImageFile(e.Type, host.Company, 0));
    s->EndUpdate();
    s->SetVisibleOnPage(ShownOnPage(view, s));
    updated = true;
    // Without DiffLoc only the first stamp of the section is refreshed; with it, every stamp of
    // the section is.
    if (!e.DiffLoc) break;
  }
  return updated;
}

TStamp* CreateStamp(const TTemplateHost& host, const TTemplateElement& e, const TElementStamp& place,
                    bool fromEnd) {
  TFaxImage* view = host.View;
  auto* s = new TStamp(view, host.StampParent);
  s->BeginUpdate();
  s->SetStampName(e.Type);
  s->SetStampType(e.Kind);
  s->setObjectName(place.Name);

  int image = 0;
  if (e.Kind == sttFromClipboard) {
    s->LoadFromClipboard();
  } else {
    image = ChooseElementImage(e.Type, host.Company, host.Random);
    s->SetImageNumber(image);
    s->LoadFromFile(ElementImageFile(e.Type, host.Company, image));
  }

  TFluctuation f;
  // Without fluctuation f stays zero and the template's values are used as they are; host.Random,
  // when set, is used instead of the global generator.
  if (host.AddFluctuation)
    f = RandomFluctuation(e.Kind, host.Random ? *host.Random : *QRandomGenerator::global());
  // The stamp keeps the total and the fluctuation apart, so TemplateFromStamps subtracts it again:
  // a template angle of 10 with fluctuation 3 shows as 13 and is saved as 10.
  s->SetAngle(e.Angle + f.Angle);
  s->SetAngleFluct(f.Angle);  // after the angle, whose setter clears it
  s->SetSaturation(e.Saturation);
  s->SetPage(place.Page);
  s->SetScale(float(e.Scale + f.Scale));
  s->SetScaleFluct(float(f.Scale));
  s->SetFaxScale(view->Scale());
  s->SetOrientation(view->Orientation());

  if (e.Kind == sttLabel) {
    s->SetDimension(view->GetPageDimension(0));
    s->Record().SetFontColor(e.FontColor);
    s->Record().SetFontCharset(e.FontCharset);
    s->SetFont(TemplateFont(e));
    s->Record().SetMemoTransparent(e.Transparent);
  } else {
    s->SetDimension(ElementImageResolution(e.Type, host.Company, image));
  }

  s->SetStampCenter600(QPoint(e.X, e.Y) + f.Center);
  s->SetStampCenterFluct(f.Center);

  // The tag packs fromEnd and the kind, which TagKind and TagFromEnd read back when the template
  // is saved.
  s->Tag = StampTag(fromEnd, e.Kind);
  s->SetFrameColor(KindFrameColor(e.Kind));
  s->setToolTip(DefaultElementCaption(e.Type));
  s->setAttribute(Qt::WA_TranslucentBackground);
  s->SetGroupIndex(e.Kind == sttPicture || e.Kind == sttLabel || e.Kind == sttFromClipboard ? 1 : 0);
  if (host.StampCreated) host.StampCreated(s);
  s->EndUpdate();
  if (e.Kind == sttLabel) {
    // The label's box is sized once its picture exists (after the update).
    const QPoint box = LabelBoxSize(e, Turned(view->Orientation()));
    s->SetStampHeight(box.y());
    s->SetStampWidth(box.x());
  }
  s->SetVisibleOnPage(ShownOnPage(view, s));
  return s;
}

}  // namespace

// Returns false without touching the view when the view, its stamp list or the file is missing, or
// when the file cannot be read.
bool ApplyTemplate(const TTemplateHost& host, const QString& path, bool pageSelection, bool reload, bool fresh) {
  TFaxImage* view = host.View;
  if (!view || !view->Stamps || path.isEmpty() || !QFileInfo(path).isFile()) return false;
  const std::optional<TTemplate> t = ReadTemplate(path);
  if (!t) return false;  // vanished or unreadable since it was listed

  const int pageCount = view->PageCount();
  // first falls to the lowest element page, with an all-pages 0 counted as 1: a 5-page document
  // with elements on pages 3 and 0 opens at page 1.
  int first = pageCount;
  if (fresh) {
    view->DeleteAllStamps();
    // When the host callback is set, it takes the template's properties, and the orientation is
    // not set here.
    if (host.ShowTemplateProperties)
      host.ShowTemplateProperties(*t);
    else
      view->SetOrientation(TOrientation(TemplateOrientation(t->Landscape, t->LandscapeInvert)));
  }

  for (const TTemplateElement& e : t->Elements) {
    bool fromEnd = false;
    const std::optional<int> page = ElementPage(e.Page, pageCount, fromEnd);
    // An element that ElementPage gives no page for in this document is skipped and leaves first
    // unchanged.
    if (!page) continue;
    first = std::min(first, std::max(1, *page));
    // A refresh reuses the section's existing stamps; new stamps are made only when the view has
    // none for that section.
    if (!fresh && RefreshSection(host, e, reload)) continue;
    for (const TElementStamp& place : ElementStamps(e, *page, pageCount))
      view->Stamps->Add(CreateStamp(host, e, place, fromEnd));
  }
  view->RelayoutStamps();

  if (pageSelection && pageCount > 0) view->SetPageIndex(host.OpenLastPage ? pageCount : first);
  view->SetStampsShifted(false);
  return true;
}

// Every stamp reloads image 0 of the company, whatever image it was created with; labels keep
// their dimension.
void ReloadStampsForCompany(TFaxImage* view, int company) {
  if (!view || !view->Stamps) return;
  for (int i = 0; i < view->Stamps->Count(); ++i) {
    TStamp* s = view->Stamps->Items(i);
    if (!s) continue;
    const QString file = ElementImageFile(s->StampName(), company, 0);
    // A pasted picture without a stored file keeps what was pasted.
    if (s->StampType() == sttFromClipboard && file.isEmpty()) continue;
    s->BeginUpdate();
    s->LoadFromFile(file);
    if (s->StampType() != sttLabel) s->SetDimension(ElementImageResolution(s->StampName(), company, 0));
    s->EndUpdate();
  }
  view->RelayoutStamps();
}

TTemplate TemplateFromStamps(const TFaxImage* view, const QString& keyWords, bool landscape,
                             bool landscapeInvert) {
  TTemplate t;
  t.KeyWords = keyWords;
  t.Landscape = landscape;
  t.LandscapeInvert = landscapeInvert;
  if (!view || !view->Stamps) return t;
  const int pageCount = view->PageCount();
  for (int i = 0; i < view->Stamps->Count(); ++i) {
    const TStamp* s = view->Stamps->Items(i);
    if (!s) continue;
    const auto saved =
        SavedPage(s->objectName(), TagKind(s->Tag), s->Page(), TagFromEnd(s->Tag), view->PageIndex(), pageCount);
    // SavedPage decides, from the name, kind, tag and page, whether and where a stamp is stored; a
    // stamp it refuses gets no element.
    if (!saved) continue;
    TTemplateElement e;
    // The section carries the stamp's index, which SaveTemplate reads back with mid(6) after the
    // six letters of "figure".
    e.Section = QStringLiteral("figure") + QString::number(i);
    e.Type = s->StampName();
    e.Kind = s->StampType();
    e.Page = saved->Page;
    e.DiffLoc = saved->DiffLoc;
    const QPoint c = s->StampCenter600() - s->StampCenterFluct();
    e.X = c.x();
    e.Y = c.y();
    e.Angle = s->Angle() - s->AngleFluct();
    e.Scale = double(s->Scale() - s->ScaleFluct());
    e.Saturation = s->Saturation();
    if (e.Kind == sttLabel) {
      e.Height = s->StampHeight();
      e.Width = s->StampWidth();
      const QFont f = s->Font();
      e.FontName = f.family();
      e.FontSize = f.pointSize() > 0 ? f.pointSize() : kDefaultFontSize;
      // The +36 rounds to the nearest pixel: size 10 gives (960 + 36) / 72 = 13, stored as −13.
      e.FontHeight = -((e.FontSize * 96 + 36) / 72);  // the same size in pixels at 96 dpi
      e.FontStyle = FontStyleOf(f);
      e.FontColor = s->Record().FontColor();
      e.FontCharset = s->Record().FontCharset();
      e.Transparent = s->Record().MemoTransparent();
    }
    t.Elements << e;
  }
  return t;
}

bool SaveTemplate(const TTemplateHost& host, const QString& path, const QString& keyWords, bool landscape,
                  bool landscapeInvert) {
  TFaxImage* view = host.View;
  if (!view || !view->Stamps || path.isEmpty()) return false;
  const TTemplate t = TemplateFromStamps(view, keyWords, landscape, landscapeInvert);
  // Stamps are renamed only after the file is written, so a failed write leaves their names as
  // they were.
  if (!WriteTemplate(path, t)) return false;

  // Stamps take the names of their sections; the per-page copies of an
  // element follow the copy that was stored, the others their own index.
  QHash<QString, QString> copyBase;
  // The map is built from the old names before any stamp is renamed below; mid(6) turns "figure4"
  // back into index 4.
  for (const TTemplateElement& e : t.Elements) {
    if (!e.DiffLoc) continue;
    const TStamp* s = view->Stamps->Items(e.Section.mid(6).toInt());
    if (s) copyBase.insert(s->objectName().section(QStringLiteral("___"), 0, 0), e.Section);
  }
  for (int i = 0; i < view->Stamps->Count(); ++i) {
    TStamp* s = view->Stamps->Items(i);
    if (!s) continue;
    const QString own = QStringLiteral("figure") + QString::number(i);
    const QString name = s->objectName();
    // A copy keeps its suffix but takes the new section of the stamp that was stored: if the stamp
    // at index 4 was named "figure1", a copy named "figure1" plus a suffix becomes "figure4" plus
    // that suffix.
    if (IsPerPageCopy(name)) {
      const QString base = name.section(QStringLiteral("___"), 0, 0);
      const QString suffix = name.mid(base.size());
      s->setObjectName(copyBase.value(base, own) + suffix);
    } else {
      s->setObjectName(own);
    }
  }
  view->SetStampsShifted(false);
  return true;
}

void SearchTemplate(const TTemplateHost& host, QListWidget* list, const QString& documentPath,
                    QString& defaultTemplate, QString& curTemplate, int& curTemplateIndex,
                    QWidget* messageParent) {
  QString text;
  // A failure while reading the document's text is shown in a message box, and the search goes on
  // with no text.
  try {
    const int pages = host.View ? host.View->PageCount() : 0;
    text = SearchText(documentPath, DocumentText(documentPath, pages));
  } catch (const std::exception& e) {
    QMessageBox::critical(messageParent, QStringLiteral("RIVIVOZO! Pro"),
                          QStringLiteral("Error in SearchTemplate: ") + QString::fromLocal8Bit(e.what()));
    text.clear();
  }
  // Without a text nothing matches and the default template is chosen.
  const TTemplateChoice choice =
      ChooseTemplate(TemplateListEntries(list), text, QFileInfo(defaultTemplate).fileName());
  if (choice.DefaultFileName.compare(QFileInfo(defaultTemplate).fileName(), Qt::CaseInsensitive) != 0)
    defaultTemplate = TemplatesFolder() + choice.DefaultFileName;
  ShowTemplateChoice(list, choice);
  if (choice.Current < 0) {
    curTemplate.clear();
    curTemplateIndex = -1;
    return;
  }
  curTemplateIndex = choice.Current;
  curTemplate = TemplatesFolder() + choice.Entries[choice.Current].FileName;
  ApplyTemplate(host, curTemplate, true, true, true);
}
