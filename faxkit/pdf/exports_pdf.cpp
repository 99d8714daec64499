// PDF exports: Tiff2PdfExW, Tiff2Pdf and AddOcrData2Pdf (the writer).
#include <cstdint>
#include <vector>

#include "faxkit_export.h"
#include "pdf/page_pictures.h"
#include "pdf/pdf_reader.h"
#include "pdf/pdf_writer.h"
#include "platform/codepage.h"

namespace {

using namespace faxkit::pdf;

// Caller's per-page arrays, used only when both are given.
template <typename Record>
PageText caller_text(const int32_t* counts, const Record* const* records) {
  if (!counts || !records) return {};
  return [counts, records](size_t i) {
    std::vector<TOCRPackWord> out;
    if (counts[i] <= 0 || !records[i]) return out;
    out.reserve(size_t(counts[i]));
    for (int32_t k = 0; k < counts[i]; ++k) {
      if constexpr (sizeof(Record) == sizeof(TOCRPackWordW)) out.push_back(narrow_record(records[i][k]));
      else out.push_back(records[i][k]);
    }
    return out;
  };
}

// Caller arrays are indexed by page; the writer asks only for pages the TIFF
// has, so arrays shorter than the document are the caller's contract.
int convert_ansi(const char* pdf, const char* tiff, const void* info, const int32_t* counts,
                 const TOCRPackWord* const* records, uint32_t flags) {
  if (!tiff || !*tiff) return kTiffUnreadable;
  if (!pdf || !*pdf) return kPdfNotCreated;
  ConvertOptions o;
  o.info = document_info(info, false);
  if (!(flags & kFlagTextFromTiff)) o.text = caller_text(counts, records);
  o.flags = flags;
  return convert_tiff_to_pdf(platform::u16_to_utf8(platform::ansi_to_u16(pdf)),
                             platform::u16_to_utf8(platform::ansi_to_u16(tiff)), o);
}

}  // namespace

// Converts a fax TIFF into a PDF. Paths and document information are UTF-16;
// records are wide text records per page (counts[i] records at records[i]).
// Returns 0, -1 (no memory), -2 (TIFF unreadable), -3 (PDF not created).
FAXKIT_API int Tiff2PdfExW(const WCHAR* pdf, const WCHAR* tiff, const void* info, const int32_t* counts,
                           const TOCRPackWordW* const* records, uint32_t flags) {
  return Tiff2PdfPicturesW(pdf, tiff, nullptr, info, counts, records, flags);
}

// Records where burning changed a page (burnt against unburnt, same size)
// as pictures over PDF page `page` (from 1), appended to the pictures TIFF
// (created when missing). 0, -1 (no memory), -2 (the bitmaps cannot be
// compared), -3 (the TIFF cannot be written).
FAXKIT_API int AddPagePicturesW(const WCHAR* pictures, int32_t page, HBITMAP unburnt, HBITMAP burnt) {
  return faxkit::trap(kNoMemory, [&] {
    if (!pictures || !*pictures || page < 1 || page > 65535) return kPdfNotCreated;
    std::vector<PagePicture> found;
    if (!changed_pictures(unburnt, burnt, found)) return kTiffUnreadable;
    for (PagePicture& p : found) p.page = page;
    return append_pictures(platform::u16_to_utf8(pictures), found);
  });
}

// Tiff2PdfExW with pictures drawn over the pages (AddPagePicturesW); a
// pictures TIFF that cannot be read fails the conversion (-2).
FAXKIT_API int Tiff2PdfPicturesW(const WCHAR* pdf, const WCHAR* tiff, const WCHAR* pictures, const void* info,
                                 const int32_t* counts, const TOCRPackWordW* const* records, uint32_t flags) {
  return faxkit::trap(kNoMemory, [&] {
    if (!tiff || !*tiff) return kTiffUnreadable;
    if (!pdf || !*pdf) return kPdfNotCreated;
    ConvertOptions o;
    o.info = document_info(info, true);
    if (!(flags & kFlagTextFromTiff)) o.text = caller_text(counts, records);
    o.flags = flags;
    if (pictures && *pictures) o.pictures = platform::u16_to_utf8(pictures);
    return convert_tiff_to_pdf(platform::u16_to_utf8(pdf), platform::u16_to_utf8(tiff), o);
  });
}

// The ANSI form: ANSI paths and information, 276-byte records, flags 0.
FAXKIT_API int Tiff2Pdf(const char* pdf, const char* tiff, const void* info, const int32_t* counts,
                        const TOCRPackWord* const* records) {
  return faxkit::trap(kNoMemory, [&] { return convert_ansi(pdf, tiff, info, counts, records, 0); });
}

// The text layer's PDF writer: the same conversion with flags (0x800 takes
// the TIFF's own text layer).
FAXKIT_API int AddOcrData2Pdf(const char* pdf, const char* tiff, const int32_t* counts,
                              const TOCRPackWord* const* records, const void* info, uint32_t flags) {
  return faxkit::trap(kNoMemory, [&] { return convert_ansi(pdf, tiff, info, counts, records, flags); });
}

// Page facts of page (from 1) of a PDF written by the library (ANSI path).
// Page summary, or a status: -9 damaged cross-reference data, -10 not a PDF
// of the accepted form or no such page, -11 no memory.
FAXKIT_API LONGLONG GetPdfPageInfo(const char* path, faxkit::FaxPageInfo* info, int page) {
  return faxkit::trap(LONGLONG(kReaderNoMemory), [&]() -> LONGLONG {
    faxkit::FaxPageInfo local;
    if (!path) return faxkit::failure(faxkit::kCannotOpen);
    return pdf_page_facts(platform::u16_to_utf8(platform::ansi_to_u16(path)), info ? *info : local, page);
  });
}

// Summary of page 1; with records, a LocalAlloc array of one FaxPageInfo per
// page that the caller frees with LocalFree.
FAXKIT_API LONGLONG GetPdfInfoW(const WCHAR* path, faxkit::FaxPageInfo** records) {
  return faxkit::trap(LONGLONG(kReaderNoMemory), [&]() -> LONGLONG {
    if (records) *records = nullptr;
    if (!path) return faxkit::failure(faxkit::kCannotOpen);
    return pdf_document_facts(platform::u16_to_utf8(path), records);
  });
}

FAXKIT_API LONGLONG GetPdfInfo(const char* path, faxkit::FaxPageInfo** records) {
  return faxkit::trap(LONGLONG(kReaderNoMemory), [&]() -> LONGLONG {
    if (records) *records = nullptr;
    if (!path) return faxkit::failure(faxkit::kCannotOpen);
    return pdf_document_facts(platform::u16_to_utf8(platform::ansi_to_u16(path)), records);
  });
}
