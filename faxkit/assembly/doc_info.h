// The document information argument: a record whose first 32-bit field is 1
// followed by the pointers Subject, Creator, Producer, Author and Title (each
// may be null), or a single string that is the Subject.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "faxkit/include/faxkit32.h"
#include "platform/wintypes.h"

namespace faxkit {

// The public records (kind 1, then Subject, Creator, Producer, Author, Title).
using TDocInfoW = ::TDocInfoW;
using TDocInfoA = ::TDocInfoA;

struct DocInfoStrings {
  std::u16string subject, creator, producer, author, title;
};

// Whether the argument is the record (a 32-bit 1 first) rather than a single
// string, read no further than a short string's terminator (the PDF writer
// takes the same argument).
bool is_info_record(const void* info, bool wide);

// Reads the argument in either form into the five fields of a Result, each
// made by value(pointer) from the string's pointer (const char* or const
// WCHAR*, null when the record leaves it out).
template <typename Result, typename Value>
Result read_doc_info(const void* info, bool wide, Value&& value) {
  Result out;
  if (!info) return out;
  auto fill = [&](auto* chars) {
    if (!is_info_record(info, wide)) {
      out.subject = value(chars);
      return;
    }
    using Char = std::remove_const_t<std::remove_pointer_t<decltype(chars)>>;
    using Record = std::conditional_t<sizeof(Char) == 1, TDocInfoA, TDocInfoW>;
    const auto* r = static_cast<const Record*>(info);
    out.subject = value(r->Subject);
    out.creator = value(r->Creator);
    out.producer = value(r->Producer);
    out.author = value(r->Author);
    out.title = value(r->Title);
  };
  if (wide)
    fill(static_cast<const WCHAR*>(info));
  else
    fill(static_cast<const char*>(info));
  return out;
}

// Reads the argument in either form; ANSI strings in the ANSI code page.
DocInfoStrings read_doc_info(const void* info, bool wide);

}  // namespace faxkit
