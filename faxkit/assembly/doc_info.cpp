// The document information argument in its two forms.
#include "assembly/doc_info.h"

#include "platform/codepage.h"

namespace faxkit {
namespace {

std::u16string text(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }
std::u16string text(const char* s) { return s ? platform::ansi_to_u16(s) : std::u16string(); }

// The record starts with the kind 1 (bytes 01 00 00 00); a description
// string is read no further than its terminating zero, so a short string
// (even an empty one) is never read past its end.
template <typename Char>
bool is_record(const void* info) {
  const auto* c = static_cast<const Char*>(info);
  return c[0] == 1 && c[1] == 0;  // the string "\x01" alone would mean nothing
}

}  // namespace

bool is_info_record(const void* info, bool wide) {
  if (!info) return false;
  return wide ? is_record<WCHAR>(info) : is_record<char>(info);
}

DocInfoStrings read_doc_info(const void* info, bool wide) {
  return read_doc_info<DocInfoStrings>(info, wide, [](auto* s) { return text(s); });
}

}  // namespace faxkit
