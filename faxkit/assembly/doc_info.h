// The document information argument: a record whose first 32-bit field is 1
// followed by the pointers Subject, Creator, Producer, Author and Title (each
// may be null), or a single string that is the Subject.
#pragma once

#include <cstdint>
#include <string>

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

// Reads the argument in either form; ANSI strings in the ANSI code page.
DocInfoStrings read_doc_info(const void* info, bool wide);

}  // namespace faxkit
