// The document information argument: a record whose first 32-bit field is 1
// followed by the pointers Subject, Creator, Producer, Author and Title (each
// may be null), or a single string that is the Subject.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace faxkit {

template <typename Char>
struct TDocInfo {
  int32_t kind;  // 1
  const Char* Subject;
  const Char* Creator;
  const Char* Producer;
  const Char* Author;
  const Char* Title;
};
using TDocInfoW = TDocInfo<WCHAR>;
using TDocInfoA = TDocInfo<char>;

struct DocInfoStrings {
  std::u16string subject, creator, producer, author, title;
};

// Reads the argument in either form; ANSI strings in the ANSI code page.
DocInfoStrings read_doc_info(const void* info, bool wide);

}  // namespace faxkit
