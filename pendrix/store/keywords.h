// Templates and key words: the text of an open document, the key-word score
// and the choice of the template that fits, and the template files
// ("Templates/*.tpl" of the data folder) with their elements.
//
// Everything here works without widgets. Placing the elements as stamps on
// the page view is the main window's (ui/TemplateWorkflow).
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/PDCommon.h"  // TStampType

struct TOCRData;
class QRandomGenerator;

// ---------------------------------------------------------------------------
// Document text and key words

// Words of one text layer page joined in stored order: a word that starts
// left of the end of the previous one begins a new line (CR LF), one that lies
// wholly above it (a new column) also leaves an empty line; otherwise a blank.
QString JoinPageWords(const TOCRData* page);
// The text of pages 1 ... pageCount of the document through the bound
// library's GetOcrDataW: every page that has a text layer followed by
// CR LF CR LF. Empty when the library is not bound.
QString DocumentText(const QString& documentPath, int pageCount);
// The file name without folder and extension, a blank, the document text.
QString SearchText(const QString& documentPath, const QString& documentText);

// Length of the longest key word (the list is split at ",", each part trimmed)
// that occurs in the text; both upper-cased in the user's locale. 0 when none.
int KeyWordScore(const QString& text, const QString& keyWords);
// Keeps in both lists the templates whose score is the highest above 0 and
// returns how many remain; −1 when a list is missing, −2 when their lengths
// differ. With one or no template scoring, that one (or none) remains.
int FilterByKeyWords(const QString& text, QStringList* names, QStringList* keyWords);

// ---------------------------------------------------------------------------
// Template list

// Longest file name and key-word text a list entry keeps.
inline constexpr int kTemplateTextMax = 260;
// Name of the pseudo-entry at the end of the list: placing stamps by hand.
inline constexpr char16_t kManualEntry[] = u"Вручную";

struct TTemplateEntry {
  QString Name;      // file name without ".tpl"
  QString FileName;  // with extension, at most 260 characters
  QString KeyWords;  // "keyword" of section "property", at most 260 characters
  bool Matched = false;  // highlighted: chosen by key words, or the default shown instead
};

// "Templates/" of the data folder.
QString TemplatesFolder();
// The "*.tpl" files of the folder in directory order with their key words.
QList<TTemplateEntry> ListTemplateFiles(const QString& folder);
QList<TTemplateEntry> ListTemplateFiles();

// Order of template names: case-insensitive, in the user's locale.
bool TemplateNameLess(const QString& a, const QString& b);

struct TTemplateChoice {
  QList<TTemplateEntry> Entries;  // the new list order (without the manual entry)
  int Current = -1;               // the chosen entry; −1 when there is no template
  QString DefaultFileName;        // the default template's file name after the choice
};
// Sorts the entries by name, keeps the best templates for the search text at
// the top (highlighted) and makes the first of them current. Without a match
// the default template (defaultFileName, compared without case) is current
// and highlighted; when no file has that name the first template in sorted
// order stands in for it, and the result's DefaultFileName says so.
TTemplateChoice ChooseTemplate(QList<TTemplateEntry> entries, const QString& searchText,
                               const QString& defaultFileName);

// ---------------------------------------------------------------------------
// Template files

// Label defaults of a template element.
inline constexpr char16_t kDefaultFontName[] = u"Segoe UI";
inline constexpr int kDefaultFontCharset = 204;
inline constexpr unsigned kDefaultFontColor = 0xFF000008u;  // the platform's window-text colour
inline constexpr int kDefaultFontHeight = -11;
inline constexpr int kDefaultFontSize = 10;

// One placed element: a section whose name contains "figure".
struct TTemplateElement {
  QString Section;        // "figure3"
  QString Type;           // element key (sign1, label2, clipboard_picture, ...)
  TStampType Kind = sttNone;
  int Page = 1;           // n > 0 the n-th page, 0 every page, n < 0 from the end
  bool DiffLoc = false;   // with page 0: one independent copy per page
  int X = 0, Y = 0;       // centre in 600-units
  int Angle = 0;
  double Scale = 1.0;
  double Saturation = 2.3;
  // Labels only.
  std::optional<int> Height, Width;  // fax-page pixels; defaults depend on the orientation
  bool Transparent = true;
  QString FontName = QString::fromUtf16(kDefaultFontName);
  int FontCharset = kDefaultFontCharset;
  unsigned FontColor = kDefaultFontColor;
  int FontHeight = kDefaultFontHeight;
  int FontSize = kDefaultFontSize;
  int FontStyle = 0;      // bit 0 bold, 1 italic, 2 underline, 3 strike-out
};

struct TTemplate {
  QString KeyWords;
  bool Landscape = false;
  bool LandscapeInvert = false;
  QList<TTemplateElement> Elements;  // in file order; sections without a kind are left out
};

// Parses the bytes of a template file (UTF-16 or UTF-8 with or without a byte
// order mark, else code page 1251). Damaged lines are skipped; numbers that
// cannot be read keep their defaults; absurd values are clamped.
TTemplate ParseTemplate(const QByteArray& bytes);
// Reads a template file; nothing when it does not exist or cannot be read.
std::optional<TTemplate> ReadTemplate(const QString& path);
// The whole file content of a template: section "property", then one
// "figure" section per element in list order. Floats are written with a
// point and at most seven significant digits.
QString TemplateText(const TTemplate& t, const QString& eol = QStringLiteral("\n"));
// Replaces the file with the template in one step (temporary file renamed
// into place): a failed write leaves the old file whole. The old file's
// encoding (UTF-16, UTF-8 with or without byte order mark, 1251 when every
// character fits) and line ends are kept; new files are UTF-8.
bool WriteTemplate(const QString& path, const TTemplate& t);

// Display orientation of a template (as TOrientation: 0 upright, 1 turned 90,
// 3 turned 270): landscape off → 0; on with invert → 1; on without → 3.
int TemplateOrientation(bool landscape, bool landscapeInvert);

// ---------------------------------------------------------------------------
// Placing and saving elements

// The page of an element on a document of pageCount pages: negative pages
// count from the end (fromEnd set); nothing when the page lies outside the
// document. 0 stands for every page.
std::optional<int> ElementPage(int page, int pageCount, bool& fromEnd);

// A stamp to create for an element on a fresh application.
struct TElementStamp {
  QString Name;  // the section, or section + "___" + page for per-page copies
  int Page;      // 0: every page (one shared stamp)
};
QList<TElementStamp> ElementStamps(const TTemplateElement& e, int page, int pageCount);
// Whether a stamp's component name belongs to a section: the section name
// itself, or the section name followed by "___" and a page number
// ("figure10" does not belong to "figure1").
bool StampOfSection(const QString& stampName, const QString& section);
bool IsPerPageCopy(const QString& stampName);

// Label box in fax-page pixels (height, width) for an element: upright pages
// default to 100 high × 1000 wide, turned pages to 1000 × 100.
QPoint LabelBoxSize(const TTemplateElement& e, bool turned);  // x = width, y = height

// Random variation of a new stamp: angle, scale and centre offsets.
struct TFluctuation {
  int Angle = 0;
  double Scale = 0;
  QPoint Center;
};
// Signatures: angle −5 … 4, scale one of −0.2, −0.1, 0, 0.1, centre −10 … 9
// each way; seals: angle −10 … 9, centre −10 … 9; other kinds none.
TFluctuation RandomFluctuation(TStampType kind, QRandomGenerator& random);

// What a stamp stores in a template, or nothing when it is not saved: pasted
// pictures never; a per-page copy only from the current page, then as page 0
// with diffloc; a page counted from the end is saved negative.
struct TSavedPage {
  int Page;
  bool DiffLoc;
};
std::optional<TSavedPage> SavedPage(const QString& stampName, TStampType kind, int stampPage,
                                    bool fromEnd, int currentPage, int pageCount);

// Tag of a stamp: the counted-from-the-end mark in the low half, the kind in
// the high half.
inline int StampTag(bool fromEnd, TStampType kind) { return (int(kind) << 16) | (fromEnd ? 1 : 0); }
inline bool TagFromEnd(int tag) { return (tag & 0xFFFF) == 1; }
inline TStampType TagKind(int tag) { return TStampType((unsigned(tag) >> 16) & 0xFFFF); }
