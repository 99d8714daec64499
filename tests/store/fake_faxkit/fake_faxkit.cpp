// A stand-in for libfaxkit32.so that exports the entry points the application
// binds (with the function types of the library's header), records what it
// was given and answers with fixed page facts. Built in variants that leave
// entry points out (FAKE_OMIT_<name>).
#include <cstdint>
#include <cstring>

#include "faxkit/faxkit_export.h"
#include "platform/wintypes.h"
#include "tests/store/fake_faxkit/fake_calls.h"

namespace {
// Compares the last strlen(tail) UTF-16 units with the ASCII tail, widening each byte; a name
// shorter than the tail never matches.
bool EndsWith(const WCHAR* s, const char* tail) {
  size_t n = 0, t = std::strlen(tail);
  while (s[n]) ++n;
  if (n < t) return false;
  for (size_t i = 0; i < t; ++i)
    if (s[n - t + i] != char16_t(tail[i])) return false;
  return true;
}
}  // namespace

// A static record is zero-initialised, so counters start at 0 and strings start empty; every call
// writes into the same record.
static FakeCalls calls;

FAXKIT_API FakeCalls* FakeFaxkitCalls() { return &calls; }

// At most 63 units and then a terminator fit the 64-unit fields; a null source gives an empty
// string.
static void Copy(WCHAR* to, const WCHAR* from) {
  size_t i = 0;
  for (; from && from[i] && i < 63; ++i) to[i] = from[i];
  to[i] = 0;
}

FAXKIT_API int64_t GetFaxInfoW(const WCHAR*) { return 0; }

FAXKIT_API int32_t GetDescriptionW(const WCHAR* path, void* out) {
  if (!EndsWith(path, "titled.tif")) return -1;
  const char16_t title[] = u"Счёт № 5";
  // sizeof includes the terminating zero, so the caller receives a finished string.
  std::memcpy(out, title, sizeof title);
  return 0;
}

FAXKIT_API intptr_t SendMailOutlookDialog(HWND, const char*, const char*, const char*, const char*,
                                          const char*) {
  return -1;
}

#ifndef FAKE_OMIT_HBitmapMash
FAXKIT_API int HBitmapMash(int, int, HBITMAP, HBITMAP* out, int) {
  // Clearing out first means a caller that ignores the failure code still holds no stray handle.
  if (out) *out = nullptr;
  return -58;
}
#endif

FAXKIT_API int32_t HBitmapRotate(HBITMAP, HBITMAP*, int32_t) { return -58; }
FAXKIT_API int HBitmapDraw(HDC, HBITMAP, int, int, int, int, int, int, HBRUSH) {
  return -2;
}
FAXKIT_API uint32_t GlueFaxsExExW(const WCHAR*, const void* const*, const void*, const WCHAR*, const WCHAR*,
                                  const WCHAR*, int, uint32_t, const void*) {
  return FAXKIT_GLUE_CANNOT_OPEN;
}
FAXKIT_API int64_t HBitmapFaxPageLoadW(const WCHAR*, HBITMAP* out, int32_t, uint32_t) {
  if (out) *out = nullptr;
  return -1;
}

FAXKIT_API int Tiff2PdfExW(const WCHAR*, const WCHAR*, const void* info, const int32_t* counts,
                           const TOCRPackWordW* const* words, uint32_t flags) {
  const TDocInfoW* d = static_cast<const TDocInfoW*>(info);
  // Only records what it was handed; the two arrays are kept as pointers, never read, so a test
  // can check identity.
  calls.pdfFlags = flags;
  calls.pdfInfoOne = d->kind;
  Copy(calls.pdfSubject, d->Subject);
  Copy(calls.pdfCreator, d->Creator);
  Copy(calls.pdfProducer, d->Producer);
  Copy(calls.pdfAuthor, d->Author);
  Copy(calls.pdfTitle, d->Title);
  calls.pdfCounts = counts;
  calls.pdfWords = words;
  return 0;
}

FAXKIT_API HBITMAP ConvertBitmap(HBITMAP, int32_t, int32_t) { return nullptr; }
FAXKIT_API HBITMAP CreateNeedBitmap(int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }

// Page facts in the library's record: sixteen 32-bit integers.
FAXKIT_API LONGLONG GetTiffPageInfoW(const WCHAR* path, FaxPageInfo* record, int page) {
  int32_t* info = reinterpret_cast<int32_t*>(record);
  ++calls.tiffPageInfoCalls;
  // Returns at once without writing to the record.
  if (EndsWith(path, ".tlx")) return int64_t(0xFFFFFFFFFFF7FFFFull);  // not a TIFF
  // Writes only these fields; the rest of the caller's record keeps whatever it held.
  info[0] = 1728, info[1] = 2200, info[2] = 204, info[3] = 196, info[4] = 1, info[5] = 0x41;
  info[6] = 3, info[11] = 2, info[12] = 4;
  (void)page;
  // The fields land at separate bit positions: 2200 sits in bits 0 to 15 (the same value as
  // info[1]), 2 at bit 16, 0x41 at bit 24 (the same as info[5]), and 2 at bit 48, giving
  // 0x0002000041020898.
  return int64_t(2200 | (2 << 16) | (0x41 << 24) | (2ull << 48));
}

FAXKIT_API LONGLONG GetPdfPageInfo(const char* path, FaxPageInfo* record, int) {
  int32_t* info = reinterpret_cast<int32_t*>(record);
  // The copy stops one byte short of the buffer, and that last byte of the zeroed static is never
  // written, so the path stays terminated.
  std::strncpy(calls.pdfAnsiPath, path, sizeof calls.pdfAnsiPath - 1);
  info[2] = info[3] = 300;
  return int64_t(3300 | (1 << 16) | (1ull << 48));
}

FAXKIT_API int AddOcrData2TifW(const WCHAR*, const WCHAR*, const int32_t*, const TOCRPackWordW* const*,
                               const WCHAR*, int) {
  return -2;
}

#ifndef FAKE_OMIT_GetOcrDataW
FAXKIT_API LONGLONG GetOcrDataW(const WCHAR*, int, TOCRData** out) {
  if (out) *out = nullptr;
  return int64_t(0xFFFFFFFFFFFFFFFFull);
}
#endif

#ifndef FAKE_OMIT_ReadFaxBlockInfoW
// A three-page document: page 2 fine, the others standard, 1100 rows each.
FAXKIT_API int64_t ReadFaxBlockInfoW(const WCHAR*, void*, int32_t page, int32_t, HANDLE*, int32_t* length,
                                     int32_t* coding) {
  ++calls.blockInfoCalls;
  // Set before the range check, so pages out of range still report 3.
  if (coding) *coding = 3;
  // Out-of-range pages return 0 and leave length untouched.
  if (page < 1 || page > 3) return 0;
  if (length) *length = 5000;
  const uint64_t fine = page == 2 ? 1 : 0;
  // Page 2 adds bit 24: 1100 + (3 << 16) + (1 << 24) + (3 << 48).
  return int64_t(1100 | (3 << 16) | (fine << 24) | (3ull << 48));
}
#endif
