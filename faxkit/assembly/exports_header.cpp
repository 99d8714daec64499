// Header line exports: pages loaded with the fax header line and header
// copies of whole documents. The line carries the date and time, the sender
// from the fax program's settings ("telvora.ini" in the data folder, section
// "Header", keys "SenderName" and "SenderNumber"), the document title and
// "стр. n/N".
#include "assembly/glue.h"
#include "assembly/header_copy.h"
#include "faxkit_export.h"
#include "platform/codepage.h"

namespace {

using namespace faxkit::assembly;

constexpr LONGLONG kLoadException = LONGLONG(0xFFFFFFFFFFC5FFFFull);
constexpr LONGLONG kNotSupported = LONGLONG(0xFFFFFFFFFFF7FFFFull);
constexpr LONGLONG kCannotOpenPage = LONGLONG(0xFFFFFFFFFFFFFFFFull);
constexpr uint32_t kCopyException = 0xFFC5FFC5;
constexpr DWORD kIntoCallersBitmap = 0x20000;

LONGLONG load_with_header(const std::u16string& path, HBITMAP* out, int page, DWORD flags) {
  if (!out) return kCannotOpenPage;
  *out = nullptr;
  // Decoding into the caller's own bitmap has no place for the line's
  // resolution; such calls are refused.
  if (flags & kIntoCallersBitmap) return kNotSupported;
  HeaderFields fields;
  uint32_t status = 0;
  if (!document_header_fields(path, fax_settings_file(), fields, status))
    return LONGLONG(0xFFFFFFFF00000000ull | (status ? status : 0xFFF7FFFF));
  return LONGLONG(load_page_with_header(path, out, page, flags, fields));
}

}  // namespace

// Loads a page as HBitmapFaxPageLoadW does, with the header line drawn over
// its top. Same result and ownership as HBitmapFaxPageLoadW.
FAXKIT_API LONGLONG HBitmapFaxPageLoadWithHeaderW(const WCHAR* path, HBITMAP* out, int page, DWORD flags) {
  return faxkit::trap(kLoadException, [&]() -> LONGLONG {
    if (!path) return kCannotOpenPage;
    return load_with_header(path, out, page, flags);
  });
}

FAXKIT_API LONGLONG HBitmapFaxPageLoadWithHeader(const char* path, HBITMAP* out, int page, DWORD flags) {
  return faxkit::trap(kLoadException, [&]() -> LONGLONG {
    if (!path) return kCannotOpenPage;
    return load_with_header(platform::ansi_to_u16(path), out, page, flags);
  });
}

// Copies a document into a new fax TIFF with the header line over every
// page, keeping its description. Returns the page count << 16, or a status
// with bit 15 set; on failure no output is left and the source is untouched.
FAXKIT_API uint32_t AddHeader2FaxW(const WCHAR* source, const WCHAR* output) {
  return faxkit::trap(kCopyException, [&]() -> uint32_t {
    if (!source) return kCannotOpen;
    if (!output) return kCannotCreate;
    return add_header_copy(source, output, fax_settings_file());
  });
}

FAXKIT_API uint32_t AddHeader2Fax(const char* source, const char* output) {
  return faxkit::trap(kCopyException, [&]() -> uint32_t {
    if (!source) return kCannotOpen;
    if (!output) return kCannotCreate;
    return add_header_copy(platform::ansi_to_u16(source), platform::ansi_to_u16(output), fax_settings_file());
  });
}
