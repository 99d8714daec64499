// Companies and their stamp library: companies.cfg in the data folder, the
// kind folders of pictures and label texts, element keys and captions, image
// lists and their rotation, importing files, and the small presentation
// operations (kind colours, thumbnails).
//
// Every operation opens companies.cfg itself and every change is written at
// once, so several windows can share the file. Company numbers are the
// numbers of the sections ("company3" is company 3).
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/wintypes.h"

class QRandomGenerator;

// Kinds of stamps placed on a page.
enum TStampType { sttNone, sttSign, sttStamp, sttPicture, sttLabel, sttFromClipboard };

// Full path of companies.cfg in the data folder.
QString CompaniesFileName();

// Kind of an element key (sign1, Stamp2, picture3, label1, clipboard_picture);
// keys ending with "_num" and unknown words are sttNone.
TStampType StampTypeOfKey(const QString& key);
// The kind word of keys ("sign", "stamp", "picture", "label"); empty for others.
QString KindWord(TStampType kind);
// Folder of a kind inside the data folder ("Signatures/", ...); pasted
// pictures are kept in "temp/"; empty for sttNone.
QString KindFolder(TStampType kind);

// The kind word followed by the smallest i >= 1 that section settings does not
// hold yet.
QString NextElementKey(TStampType kind);
// "company" followed by the smallest i >= 1 not used by a section yet.
QString NextCompanySection();

// The caption of section settings, else "Подпись 2" for sign2 and the like.
QString DefaultElementCaption(const QString& key);
// Caption of a newly added element: "Рисунок 2" for picture2.
QString NewElementCaption(const QString& key);
// Caption of a new company: "Компания 3" for company3.
QString CompanyCaption(const QString& section);
// Display order of element keys: signatures and seals, then pictures, then
// labels, each group by case-insensitive text. Negative, 0 or positive.
int CompareElementKeys(const QString& a, const QString& b);
// The element keys of section settings in display order.
QStringList ElementKeys();
// Whether key is one of the base elements sign1, sign2, stamp1 (which the
// companies dialog keeps).
bool IsBaseElement(const QString& key);
// Adds the base elements missing from section settings.
void AddBaseElements();

// A company: section name, number and display name.
struct TCompany {
  QString Section;
  int Number = 0;
  QString Name;
};
// Whether a section is a company (its name contains "company"), and its number
// (the rest of the name, 0 when that is not a number).
bool IsCompanySection(const QString& section);
int CompanyNumber(const QString& section);
// The companies in file order.
QList<TCompany> Companies();
// Section of company number n ("company" + n, or the section that has that
// number when it is spelt differently).
QString CompanySection(int company);

// Image lists: file names separated by "?", "_num" (the image used last) and
// "_res" (resolutions in dots per inch, "?"-separated, default 200).
int ElementImageCount(const QString& key, int company);
QString ElementImageFile(const QString& key, int company, int index);
int NextElementImage(const QString& key, int company);
int ElementImageResolution(const QString& key, int company, int index);
// The image index a new stamp of the element takes: NextElementImage when the
// settings NextFromList and CyclicallyNextFromList are on, a random index with
// NextFromList alone (from `random`, the global generator when null), 0
// otherwise.
int ChooseElementImage(const QString& key, int company, QRandomGenerator* random = nullptr);

// Names are stored bare when the file lies in the kind folder of the data
// folder; a bare name is resolved against it.
QString ResolveElementPath(TStampType kind, const QString& name);
QString RelativeElementPath(TStampType kind, const QString& path);

// Copies source into the library at target (normally the kind folder plus the
// source's file name) without ever overwriting a different file: an equal file
// is reused, otherwise "name (2).ext", "name (3).ext", ... With move the source
// is deleted once it is stored. On failure Ok is false and the caller keeps its
// old image list.
struct TImportResult {
  bool Ok = false;
  QString StoredPath;
};
TImportResult ImportFileIntoLibrary(const QString& source, const QString& target, bool move);

// Label texts. LoadTextFile reads UTF-8, UTF-16 with a byte order mark or the
// ANSI code page; SaveTextFile writes UTF-8 and deletes the file for an empty
// text.
QString LoadTextFile(const QString& path);
void SaveTextFile(const QString& path, const QString& text);
// A new file name in "Labels/": the key's first three characters, a
// hexadecimal number, ".txt".
QString NewLabelFileName(const QString& key);

// Decodes .jpg/.jpeg, .png (drawn on white, 24-bit), .gif (white background)
// and .bmp; other extensions and missing files give a null image.
QImage LoadImageFileAsBitmap(const QString& path);
// Paints a file's picture scaled into the whole canvas on the background
// colour, or "Не задано" / "Не найден" when there is no name or no file.
// Returns the hint for the control: the file name (without folder when the
// file lies in the data folder, else the full path).
QString DrawFileThumbnail(QImage& canvas, const QString& path, COLORREF background);
// A thumbnail of the given size; a missing file gives "Не задано" with word
// wrap.
QImage MakeFileThumbnail(const QString& path, int width, int height, COLORREF background);

// Colours of the kinds (0x00BBGGRR).
COLORREF KindFrameColor(TStampType kind);
COLORREF KindButtonColor(TStampType kind, bool selected);
// 0x00BBGGRR as a Qt colour.
QColor ColorOf(COLORREF c);
