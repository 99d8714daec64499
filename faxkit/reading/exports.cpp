// Document reading exports: thin shims over the readers, each trapping every
// exception into the status its contract names.
#include "reading/reading_exports.h"

#include <climits>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/memory.h"
#include "reading/block_reader.h"
#include "reading/page_block_loader.h"
#include "reading/pdf_branch.h"

namespace {

using namespace faxkit;
using namespace faxkit::reading;

// Measures the null-terminated UTF-16 path with wstrlen and converts it to UTF-8. Every W export
// passes its path through here, so the readers only ever see UTF-8.
std::string wide_path(const WCHAR* path) {
  return platform::u16_to_utf8(std::u16string_view(path, platform::wstrlen(path)));
}
// ANSI paths go through UTF-16 before UTF-8, so the ANSI and W form of each export hand the
// readers the same string.
std::string ansi_path(const char* path) { return platform::u16_to_utf8(platform::ansi_to_u16(path)); }

// extension_of lower-cases the extension, so "X.PDF" also takes the PDF branch.
bool is_pdf(const std::string& p) { return extension_of(p) == "pdf"; }
// Only .tif and .tlc count here. Any other non-PDF extension goes to the block reader in
// fax_bitmap_load.
bool is_tiff(const std::string& p) {
  std::string e = extension_of(p);
  return e == "tif" || e == "tlc";
}

// The W page-information path never calls the block reader: PDF by extension, libtiff for
// everything else.
int64_t fax_page_info(const std::string& p, int page) {
  FaxPageInfo info;
  return is_pdf(p) ? pdf_page_info(p, info, page) : tiff_page_info(p, info, page);
}

// The ANSI information calls ask the block reader first and fall back to
// libtiff for .tif/.tlc files it finds no fax page in.
int64_t fax_page_info_ansi(const std::string& p, int page) {
  // GMEM_FIXED makes GlobalLock return the block's own address. The 2048 zero-filled bytes are the
  // work buffer read_block_info expects.
  HGLOBAL work = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kBlockWorkBuffer);
  if (!work) return failure(kOutOfMemory);
  BlockPage facts;
  // The exception is trapped inside this helper so that the work block below is freed whether the
  // reader returns or throws.
  int64_t r = trap(failure(kBlockException), [&] {
    return read_block_info(p, static_cast<uint8_t*>(GlobalLock(work)), page, 0, facts, nullptr);
  });
  GlobalUnlock(work);
  GlobalFree(work);
  // Only a result whose low 16 bits are 0xFFF7, on a .tif or .tlc file, is retried with libtiff.
  // Every other result, summary or failure, is returned as the block reader gave it.
  if ((static_cast<uint32_t>(r) & 0xFFFF) == 0xFFF7 && is_tiff(p)) {
    FaxPageInfo info;
    return tiff_page_info(p, info, page);
  }
  return r;
}

int64_t fax_bitmap_load(const std::string& p, HBITMAP* out, int page, DWORD flags) {
  if (is_pdf(p)) return pdf_page_load(p, out, page, flags);
  if (is_tiff(p)) {
    // The TIFF loader takes the HBITMAP slot as a FaxBitmapRecord, so a null slot is refused here.
    // The block path accepts null and deletes the bitmap it made.
    if (!out) return failure(kNotSupported);
    return tiff_page_load(p, reinterpret_cast<FaxBitmapRecord*>(out), page, flags);
  }
  // This trap reports a block-reader exception as kBlockException rather than the outer
  // kTiffException. kBlindBottomUp is added so the rows arrive in bitmap order.
  return trap(failure(kBlockException), [&] { return block_bitmap_load(p, out, page, flags | kBlindBottomUp); });
}

int64_t block_info(const std::string& p, void* work, int page, int blockOffset, HANDLE* file, int* length,
                   int* coding) {
  BlockPage facts;
  std::FILE* f = nullptr;
  // The open file is asked for only when the caller gave a slot for it. Otherwise read_block_info
  // closes it. The FILE pointer travels in a HANDLE slot and must be closed with fclose.
  int64_t r = read_block_info(p, static_cast<uint8_t*>(work), page, blockOffset, facts, file ? &f : nullptr);
  if (file) *file = f;
  // dataLength is 64-bit, so it is clamped to INT_MAX. For a page whose end is unknown it is the
  // 16384 the reader assumes.
  if (length) *length = static_cast<int>(std::min<int64_t>(facts.dataLength, INT_MAX));
  if (coding) *coding = facts.coding;
  return r;
}

}  // namespace

// Unlike GetFaxInfo, the W form has no block-reader step: PDF page 1, else tiff_info for the whole
// file. Any exception yields kNotSupported, and a null path yields kCannotOpen.
FAXKIT_API LONGLONG GetFaxInfoW(const WCHAR* path) {
  return trap(failure(kNotSupported), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    std::string p = wide_path(path);
    FaxPageInfo info;
    return is_pdf(p) ? pdf_page_info(p, info, 1) : tiff_info(p, nullptr, true);
  });
}

FAXKIT_API LONGLONG GetFaxInfo(const char* path) {
  return trap(failure(kNotSupported), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    return fax_page_info_ansi(ansi_path(path), 1);
  });
}

FAXKIT_API LONGLONG GetFaxPageInfoW(const WCHAR* path, int page) {
  return trap(failure(kNotSupported), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    return fax_page_info(wide_path(path), page);
  });
}

FAXKIT_API LONGLONG GetFaxPageInfo(const char* path, int page) {
  return trap(failure(kNotSupported), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    return fax_page_info_ansi(ansi_path(path), page);
  });
}

FAXKIT_API LONGLONG GetTiffInfoW(const WCHAR* path, FaxPageInfo** records) {
  return trap(failure(kNotSupported), [&]() -> int64_t {
    // The records pointer is cleared before the path check, so a failed call never leaves the
    // caller a stale pointer.
    if (records) *records = nullptr;
    if (!path) return failure(kCannotOpen);
    return tiff_info(wide_path(path), records, true);
  });
}

FAXKIT_API LONGLONG GetTiffInfo(const char* path, FaxPageInfo** records) {
  return trap(failure(kNotSupported), [&]() -> int64_t {
    if (records) *records = nullptr;
    if (!path) return failure(kCannotOpen);
    return tiff_info(ansi_path(path), records, false);
  });
}

FAXKIT_API LONGLONG GetTiffPageInfoW(const WCHAR* path, FaxPageInfo* info, int page) {
  return trap(failure(kNotSupported), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    FaxPageInfo local;
    // With no caller record, a local one takes the facts; the page summary still comes back as the
    // result.
    return tiff_page_info(wide_path(path), info ? *info : local, page);
  });
}

FAXKIT_API LONGLONG GetTiffPageInfo(const char* path, FaxPageInfo* info, int page) {
  return trap(failure(kNotSupported), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    FaxPageInfo local;
    return tiff_page_info(ansi_path(path), info ? *info : local, page);
  });
}

FAXKIT_API LONGLONG HBitmapFaxPageLoadW(const WCHAR* path, HBITMAP* out, int page, DWORD flags) {
  // An exception anywhere here is kTiffException, except on the block path, whose own trap answers
  // first.
  return trap(failure(kTiffException), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    return fax_bitmap_load(wide_path(path), out, page, flags);
  });
}

FAXKIT_API LONGLONG HBitmapFaxPageLoad(const char* path, HBITMAP* out, int page, DWORD flags) {
  return trap(failure(kTiffException), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    return fax_bitmap_load(ansi_path(path), out, page, flags);
  });
}

FAXKIT_API LONGLONG HBitmapTiffPageLoadW(const WCHAR* path, void* record, int page, DWORD flags) {
  return trap(failure(kTiffException), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    return tiff_page_load(wide_path(path), static_cast<FaxBitmapRecord*>(record), page, flags);
  });
}

FAXKIT_API LONGLONG HBitmapTiffPageLoad(const char* path, void* record, int page, DWORD flags) {
  return trap(failure(kTiffException), [&]() -> int64_t {
    if (!path) return failure(kCannotOpen);
    return tiff_page_load(ansi_path(path), static_cast<FaxBitmapRecord*>(record), page, flags);
  });
}

FAXKIT_API LONGLONG BlindFaxPageLoadW(const WCHAR* path, HGLOBAL* out, int page, int factor, int firstRow,
                                      DWORD flags) {
  return trap(failure(kBlockException), [&]() -> int64_t {
    // The output handle is cleared before any check, so every failure leaves it null.
    if (out) *out = nullptr;
    if (!path) return failure(kCannotOpen);
    return blind_page_load(wide_path(path), out, page, factor, firstRow, flags);
  });
}

FAXKIT_API LONGLONG BlindFaxPageLoad(const char* path, HGLOBAL* out, int page, int factor, int firstRow,
                                     DWORD flags) {
  return trap(failure(kBlockException), [&]() -> int64_t {
    if (out) *out = nullptr;
    if (!path) return failure(kCannotOpen);
    return blind_page_load(ansi_path(path), out, page, factor, firstRow, flags);
  });
}

FAXKIT_API int FaxPageLoadW(const WCHAR* path, void* rowBuffer, int page, int factor, int rows, int firstRow,
                            DWORD flags) {
  // These loaders return int: status codes are cast to int, so failures are negative and success
  // is the count of rows written. A null buffer or a row count of 0 or less gives 0.
  return trap(static_cast<int>(kBlockException), [&]() -> int {
    if (!path) return static_cast<int>(kCannotOpen);
    return page_load_into(wide_path(path), static_cast<uint8_t*>(rowBuffer), page, factor, rows, firstRow, flags);
  });
}

FAXKIT_API int FaxPageLoad(const char* path, void* rowBuffer, int page, int factor, int rows, int firstRow,
                           DWORD flags) {
  return trap(static_cast<int>(kBlockException), [&]() -> int {
    if (!path) return static_cast<int>(kCannotOpen);
    return page_load_into(ansi_path(path), static_cast<uint8_t*>(rowBuffer), page, factor, rows, firstRow, flags);
  });
}

FAXKIT_API LONGLONG ReadFaxBlockInfoW(const WCHAR* path, void* work, int page, int blockOffset, HANDLE* file,
                                      int* dataLength, int* coding) {
  return trap(failure(kBlockException), [&]() -> int64_t {
    // The file slot is cleared first, so on failure or exception the caller finds null and has
    // nothing to close.
    if (file) *file = nullptr;
    if (!path) return failure(kCannotOpen);
    return block_info(wide_path(path), work, page, blockOffset, file, dataLength, coding);
  });
}

FAXKIT_API LONGLONG ReadFaxBlockInfo(const char* path, void* work, int page, int blockOffset, HANDLE* file,
                                     int* dataLength, int* coding) {
  return trap(failure(kBlockException), [&]() -> int64_t {
    if (file) *file = nullptr;
    if (!path) return failure(kCannotOpen);
    return block_info(ansi_path(path), work, page, blockOffset, file, dataLength, coding);
  });
}
