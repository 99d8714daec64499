// Run-time binding of libfaxkit32.so: the library is loaded from the program
// folder and every entry point the application calls is looked up by name.
// Callers test the pointer (or FaxkitLoaded()) before calling through it.
//
// The table below is the one place that names the entry points and their
// argument lists; Faxkit() holds one pointer per entry.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

struct TOCRPackWordW;  // a word of the text layer (536 bytes)
struct TOCRData;       // one page of the text layer as the library hands it out

// Page facts of one page: sixteen 32-bit integers, zeroed before use.
struct FaxPageInfo {
  int32_t width;        // pixels
  int32_t length;       // rows
  int32_t xres;         // dots per inch
  int32_t yres;
  int32_t bits;         // 1, 8 or 24
  int32_t resclass;     // resolution class (low byte)
  int32_t compression;  // TIFF compression number
  int32_t t4options;
  int32_t photometric;
  int32_t dataoffset;   // single strip that can be copied unchanged, else 0
  int32_t datasize;
  int32_t pages;        // pages of the document
  int32_t coding;       // coding kind: 3 Group 3 1-D, 4 Group 3 2-D, 8 Group 4, ...
  int32_t fillorder;
  int32_t reserved[2];
};
static_assert(sizeof(FaxPageInfo) == 64, "page facts layout");

// Document information: the value 1 followed by five UTF-16 strings, any of
// which may be null.
struct TDocInfoW {
  int32_t one = 1;
  const WCHAR* Subject = nullptr;
  const WCHAR* Creator = nullptr;
  const WCHAR* Producer = nullptr;
  const WCHAR* Author = nullptr;
  const WCHAR* Title = nullptr;
};

// Entry points in binding order: X(name, result, (arguments), required).
// A missing required entry clears the loaded flag and names itself in the
// error text; optional entries only leave their pointer null.
#define FAXKIT_ENTRY_POINTS(X)                                                                         \
  X(GetFaxInfoW, int64_t, (const WCHAR* path), true)                                                   \
  X(GetDescriptionW, int32_t, (const WCHAR* path, void* out), true)                                    \
  X(SendMailOutlookDialog, intptr_t,                                                                   \
    (HWND window, const char* address, const char* name, const char* subject, const char* body,        \
     const char* attachment),                                                                          \
    true)                                                                                              \
  X(HBitmapMash, int32_t, (int32_t width, int32_t height, HBITMAP source, HBITMAP* out, uint32_t flags), \
    true)                                                                                              \
  X(HBitmapRotate, int32_t, (HBITMAP source, HBITMAP* out, int32_t mode), true)                        \
  X(HBitmapDraw, int32_t,                                                                              \
    (HDC dc, HBITMAP bitmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,     \
     int32_t sourceY, HGDIOBJ brush),                                                                  \
    true)                                                                                              \
  X(GlueFaxsExExW, uint32_t,                                                                            \
    (const WCHAR* output, const void* const* inputs, const void* info, const WCHAR* overlay1,          \
     const WCHAR* overlay2, const WCHAR* overlay3, int32_t offset, uint32_t flags, const void* cover),  \
    true)                                                                                              \
  X(HBitmapFaxPageLoadW, int64_t, (const WCHAR* path, HBITMAP* out, int32_t page, uint32_t flags), true) \
  X(Tiff2PdfExW, int32_t,                                                                              \
    (const WCHAR* pdf, const WCHAR* tiff, const void* info, const int32_t* counts,                     \
     const TOCRPackWordW* const* words, uint32_t flags),                                               \
    true)                                                                                              \
  X(ConvertBitmap, HBITMAP, (HBITMAP bitmap, int32_t type, int32_t unused), true)                      \
  X(CreateNeedBitmap, HBITMAP,                                                                         \
    (int32_t width, int32_t height, int32_t bits, int32_t dimensionWidth, int32_t dimensionHeight),    \
    true)                                                                                              \
  X(GetTiffPageInfoW, int64_t, (const WCHAR* path, FaxPageInfo* info, int32_t page), true)             \
  X(GetPdfPageInfo, int64_t, (const char* path, FaxPageInfo* info, int32_t page), true)                \
  X(GetTiffInfoW, int64_t, (const WCHAR* path, FaxPageInfo** records), false)                          \
  X(AddOcrData2TifW, int32_t,                                                                          \
    (const WCHAR* output, const WCHAR* source, const int32_t* counts,                                  \
     const TOCRPackWordW* const* words, const WCHAR* title, int32_t reserved),                         \
    true)                                                                                              \
  X(GetOcrDataW, int64_t, (const WCHAR* path, int32_t page, TOCRData** out), true)                     \
  X(HBitmapRotate2, int32_t, (HBITMAP source, HBITMAP* out, int32_t mode), false)                      \
  X(GlueFaxPagesW, uint32_t,                                                                           \
    (const WCHAR* output, const WCHAR* input, int32_t firstPage, int32_t lastPage, const void* info,    \
     uint32_t flags),                                                                                  \
    false)                                                                                             \
  X(ReadFaxBlockInfoW, int64_t,                                                                        \
    (const WCHAR* path, void* work, int32_t page, int32_t blockOffset, HANDLE* file, int32_t* length,  \
     int32_t* coding),                                                                                 \
    false)

namespace faxkit32 {
#define FAXKIT_DECLARE_TYPE(name, result, args, required) using name##_t = result(*) args;
FAXKIT_ENTRY_POINTS(FAXKIT_DECLARE_TYPE)
#undef FAXKIT_DECLARE_TYPE
}  // namespace faxkit32

// The bound library: module, loaded flag, error text, one pointer per entry.
struct TFaxkit {
  void* Module = nullptr;
  bool Loaded = false;
  QString Error;
#define FAXKIT_DECLARE_POINTER(name, result, args, required) faxkit32::name##_t name = nullptr;
  FAXKIT_ENTRY_POINTS(FAXKIT_DECLARE_POINTER)
#undef FAXKIT_DECLARE_POINTER
};

TFaxkit& Faxkit();

// File name of the library in the program folder.
inline constexpr char kFaxkitLibrary[] = "libfaxkit32.so";

// Loads the library from the program folder (or the given file) and binds
// every entry point. Error text: "faxkit32.dll." followed by the last missing
// required entry point, or empty.
void BindFaxkit();
void BindFaxkit(const QString& libraryFile);
// Releases the library, clears the pointers, the flag and the error text.
void UnbindFaxkit();
bool FaxkitLoaded();
QString FaxkitError();

// The document's title (GetDescriptionW, up to 256 characters); empty when
// the library is not loaded or the call fails.
QString ReadDescription(const QString& path);
// Page facts of a page: .pdf documents through GetPdfPageInfo (ANSI path),
// .tlx page-block documents through the block reader (1728 pixels wide,
// 204 x 98 or 204 x 196, 1 bit, coding kind 3), everything else through
// GetTiffPageInfoW. The record is zeroed first; the result is the page summary.
int64_t ReadPageInfo(const QString& path, FaxPageInfo& info, int page);
// Page facts of pages 1..pageCount, the same records ReadPageInfo gives: a
// TIFF is read in one pass (GetTiffInfoW), other documents page by page.
std::vector<FaxPageInfo> ReadPageInfos(const QString& path, int pageCount);
// Writes the PDF from the fax TIFF with the text layer stored in the TIFF; -1
// when the library is not loaded.
int SavePdf(const QString& pdf, const QString& tiff, const QString& subject, const QString& title,
            const QString& author, const QString& producer, const QString& creator);
// The same with the caller's text layer (counts and word arrays per page).
int SavePdfWithText(const QString& pdf, const QString& tiff, const int32_t* counts, const QString& title,
                    const QString& author, const QString& producer, const QString& creator,
                    const QString& subject, const TOCRPackWordW* const* words);

// Failure values of the page summary.
inline constexpr int64_t kPageNotOpened = int64_t(0xFFFFFFFFFFFFFFFFull);   // file cannot be opened
inline constexpr int64_t kPageMissing = int64_t(0xFFFFFFFFFFF6FFFFull);     // the page does not exist
inline bool PageSummaryFailed(int64_t summary) { return (summary & 0x8000) != 0; }
