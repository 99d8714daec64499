// Run-time binding of libfaxkit32.so: the library is loaded from the program
// folder and every entry point the application calls is looked up by name.
// Callers test the pointer (or FaxkitLoaded()) before calling through it.
//
// The table below names the entry points the application binds; their
// argument lists are the function types of the library's public header.
// Faxkit() holds one pointer per entry.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "platform/wintypes.h"

// Records (FaxPageInfo, TDocInfoW, TOCRPackWordW, TOCRData), status values and
// the function type of every entry point come from the library's public header.

// Entry points in binding order: X(name, required). A missing required entry
// clears the loaded flag and names itself in the error text; optional entries
// only leave their pointer null.
#define FAXKIT_ENTRY_POINTS(X)   \
  X(GetFaxInfoW, true)           \
  X(GetDescriptionW, true)       \
  X(SendMailOutlookDialog, true) \
  X(HBitmapMash, true)           \
  X(HBitmapRotate, true)         \
  X(HBitmapDraw, true)           \
  X(GlueFaxsExExW, true)         \
  X(HBitmapFaxPageLoadW, true)   \
  X(Tiff2PdfExW, true)           \
  X(ConvertBitmap, true)         \
  X(CreateNeedBitmap, true)      \
  X(GetTiffPageInfoW, true)      \
  X(GetPdfPageInfo, true)        \
  X(GetTiffInfoW, false)         \
  X(AddOcrData2TifW, true)       \
  X(GetOcrDataW, true)           \
  X(HBitmapRotate2, false)       \
  X(GlueFaxPagesW, false)        \
  X(ReadFaxBlockInfoW, false)    \
  X(AddPagePicturesW, false)     \
  X(Tiff2PdfPicturesW, false)

namespace faxkit32 {
#define FAXKIT_DECLARE_TYPE(name, required) using name##_t = ::name##_fn*;
FAXKIT_ENTRY_POINTS(FAXKIT_DECLARE_TYPE)
#undef FAXKIT_DECLARE_TYPE
}  // namespace faxkit32

// The bound library: module, loaded flag, error text, one pointer per entry.
struct TFaxkit {
  void* Module = nullptr;
  bool Loaded = false;
  QString Error;
#define FAXKIT_DECLARE_POINTER(name, required) faxkit32::name##_t name = nullptr;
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
