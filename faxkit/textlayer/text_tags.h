// Packing a page's text records into the value of a private TIFF tag, and
// reading such values back safely.
//
// Tag 36005: 16-bit record count, then per record its first 20 bytes (bytes
// 16-19 zero) and the text as NUL-terminated bytes. Tag 36004: 16-bit count,
// then per record 24 bytes (LangId ... FontSize and 8 zero bytes) and the text
// as NUL-terminated UTF-16. Records follow each other without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "textlayer/text_record.h"

namespace faxkit::textlayer {

std::vector<uint8_t> pack_ansi(const TOCRPackWord* records, size_t count);
std::vector<uint8_t> pack_wide(const TOCRPackWordW* records, size_t count);

// A record as stored, with its text in UTF-16 whatever the tag.
struct StoredWord {
  TOCRPackWordW head{};  // Text unused
  std::u16string text;
};

// Parses a tag value (wide: tag 36004, else 36005). A value over 131,072
// bytes, a count the value cannot hold, or a text without its terminator
// gives no records. ANSI texts are read in the record's code page.
std::vector<StoredWord> parse_tag(const uint8_t* data, size_t size, bool wide);

// Records in the two caller forms. ANSI texts are written in the record's
// code page and cut to 252 bytes; wide texts to 255 characters.
TOCRPackWord to_ansi_record(const StoredWord& w);
TOCRPackWordW to_wide_record(const StoredWord& w);

// Text of a caller's record as UTF-16 (ANSI records: in their code page).
std::u16string record_text(const TOCRPackWord& r);
std::u16string record_text(const TOCRPackWordW& r);

}  // namespace faxkit::textlayer
