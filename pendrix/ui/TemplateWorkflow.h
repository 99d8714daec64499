// Templates on the page view: laying a template's elements out as stamps (or
// refreshing them for another company), storing the stamps back into the
// template, and choosing the template for a newly opened document.
//
// The main window supplies what only it knows through TTemplateHost; the
// list box and company box helpers live in TemplateList.h.
#pragma once

#include <QString>
#include <functional>

#include "store/keywords.h"

class QListWidget;
class QRandomGenerator;
class QWidget;
class TFaxImage;
class TStamp;

struct TTemplateHost {
  TFaxImage* View = nullptr;      // the page view that owns the stamps
  QWidget* StampParent = nullptr;  // the window the stamps live on (above the page view)
  int Company = 1;                 // the company whose images fill the elements
  bool AddFluctuation = false;     // random variation of new signatures and seals
  bool OpenLastPage = false;       // page selection shows the last page
  QRandomGenerator* Random = nullptr;  // the global generator when null
  // A fresh application: show the template's key words and landscape boxes
  // and set the page view's orientation. Without it the orientation is set
  // directly.
  std::function<void(const TTemplate&)> ShowTemplateProperties;
  // Every created stamp, before it is added: pop-up menu and handlers.
  std::function<void(TStamp*)> StampCreated;
};

// Lays out (fresh) or refreshes (company change) the template's stamps. With
// pageSelection the page view shows the lowest page that received an
// element (the last page when none did, always the last page with
// OpenLastPage). False when the file does not exist: nothing is changed.
bool ApplyTemplate(const TTemplateHost& host, const QString& path, bool pageSelection, bool reload, bool fresh);

// Company change without a template ("Вручную"): every stamp takes the first
// image of its element for the company (and, except labels, its resolution).
void ReloadStampsForCompany(TFaxImage* view, int company);

// The template the page view's stamps make, without random offsets; pasted
// pictures are left out and per-page copies are taken from the current page.
TTemplate TemplateFromStamps(const TFaxImage* view, const QString& keyWords, bool landscape, bool landscapeInvert);
// Replaces the template file in one step. The stamps take the names of the
// sections they were stored in, so a later refresh finds them again.
bool SaveTemplate(const TTemplateHost& host, const QString& path, const QString& keyWords, bool landscape,
                  bool landscapeInvert);

// After a document was opened: orders the list (matched templates on top,
// highlighted, "Вручную" last), makes the first of them current and applies
// it with every flag set. defaultTemplate is the default template's path; it
// changes to the first template when no file carries the default name.
// curTemplate and curTemplateIndex receive the choice (empty, −1 without
// templates). A failure while reading the document's text is shown as
// "Error in SearchTemplate: " with its message and counts as no match.
void SearchTemplate(const TTemplateHost& host, QListWidget* list, const QString& documentPath,
                    QString& defaultTemplate, QString& curTemplate, int& curTemplateIndex,
                    QWidget* messageParent);
