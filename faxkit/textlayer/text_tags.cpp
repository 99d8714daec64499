// Text tag values: packing and bounded parsing.
#include "textlayer/text_tags.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "textlayer/languages.h"

namespace faxkit::textlayer {
namespace {

constexpr size_t kHeadAnsi = 20;
constexpr size_t kHeadWide = 24;
// Only the first 16 bytes of a record are copied into a packed head. The rest of the head is zero,
// so the last four of the 20 bytes read back are always zero for tags written here.
constexpr size_t kCopiedHead = 16;  // LangId ... FontSize, written by the packers
constexpr size_t kReadHead = 20;    // LangId ... LineId, read back

// Text of a stored ANSI record: in the record's code page; bytes that code
// page cannot give (a code page unknown here) are read in the ANSI code page,
// so a word never turns into an empty text.
std::u16string stored_text(const std::string& bytes, uint16_t langId) {
  std::u16string t = platform::to_u16(bytes, record_codepage(langId));
  return t.empty() && !bytes.empty() ? platform::ansi_to_u16(bytes) : t;
}

// Writes the value in little-endian order.
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t(v >> 8));
}

template <typename Record>
void put_head(std::vector<uint8_t>& out, const Record& r, size_t headSize) {
  // Copies the record's bytes in their memory layout, which relies on the fixed, unpadded layout
  // of the records.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  out.insert(out.end(), p, p + kCopiedHead);
  out.insert(out.end(), headSize - kCopiedHead, 0);
}

// At most 65535 records fit the 2-byte count, and records past that are dropped.
uint16_t count_of(size_t n) { return uint16_t(std::min<size_t>(n, 0xFFFF)); }

}  // namespace

std::vector<uint8_t> pack_ansi(const TOCRPackWord* records, size_t count) {
  std::vector<uint8_t> out;
  count = count_of(count);
  put_u16(out, uint16_t(count));
  for (size_t i = 0; i < count; ++i) {
    put_head(out, records[i], kHeadAnsi);
    // Text is taken up to its terminator, or up to one byte short of the array, and is always
    // stored followed by a single NUL.
    size_t n = strnlen(records[i].Text, sizeof records[i].Text - 1);
    out.insert(out.end(), records[i].Text, records[i].Text + n);
    out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> pack_wide(const TOCRPackWordW* records, size_t count) {
  std::vector<uint8_t> out;
  count = count_of(count);
  put_u16(out, uint16_t(count));
  for (size_t i = 0; i < count; ++i) {
    put_head(out, records[i], kHeadWide);
    size_t n = 0;
    while (n < 255 && records[i].Text[n]) ++n;
    for (size_t k = 0; k < n; ++k) put_u16(out, records[i].Text[k]);
    put_u16(out, 0);
  }
  return out;
}

// Parsing is all or nothing: a count that runs past the data, a head cut short or a missing
// terminator makes the whole result empty.
std::vector<StoredWord> parse_tag(const uint8_t* data, size_t size, bool wide) {
  std::vector<StoredWord> out;
  if (!data || size < 2 || size > kMaxTextTagBytes) return out;
  size_t count = size_t(data[0]) | (size_t(data[1]) << 8);
  size_t pos = 2;
  size_t head = wide ? kHeadWide : kHeadAnsi;
  // The reservation is bounded by what the data could hold. For example, a count of 65535 with 100
  // bytes of data reserves 4 words, not 65535.
  out.reserve(std::min(count, size / (head + 1)));
  for (size_t i = 0; i < count; ++i) {
    if (size - pos < head) return {};
    StoredWord w;
    // Only 20 bytes of the head are kept. A wide head still advances pos by its full 24 bytes.
    std::memcpy(&w.head, data + pos, kReadHead);
    pos += head;
    if (wide) {
      std::u16string t;
      for (;;) {
        if (size - pos < 2) return {};
        char16_t c = char16_t(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        if (!c) break;
        t.push_back(c);
      }
      w.text = std::move(t);
    } else {
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + pos, 0, size - pos));
      if (!end) return {};
      std::string bytes(reinterpret_cast<const char*>(data + pos), size_t(end - (data + pos)));
      pos = size_t(end - data) + 1;
      // ANSI bytes are decoded in the code page derived from the record's LangId.
      w.text = stored_text(bytes, w.head.LangId);
    }
    out.push_back(std::move(w));
  }
  return out;
}

TOCRPackWord to_ansi_record(const StoredWord& w) {
  TOCRPackWord r{};
  std::memcpy(&r, &w.head, kReadHead);
  // Text is converted back into the record's code page, and the ANSI code page is used when that
  // gives nothing for a non-empty text.
  std::string bytes = platform::from_u16(w.text, record_codepage(w.head.LangId));
  if (bytes.empty() && !w.text.empty()) bytes = platform::u16_to_ansi(w.text);
  platform::strcpy_n(r.Text, 253, bytes);  // at most 252 bytes of text
  return r;
}

TOCRPackWordW to_wide_record(const StoredWord& w) {
  TOCRPackWordW r{};
  std::memcpy(&r, &w.head, kReadHead);
  platform::wstrcpy_n(r.Text, 256, w.text);
  return r;
}

std::u16string record_text(const TOCRPackWord& r) {
  // The length is bounded by the array, so a Text without a terminator stops at the end of the
  // array.
  std::string bytes(r.Text, strnlen(r.Text, sizeof r.Text));
  return stored_text(bytes, r.LangId);
}

std::u16string record_text(const TOCRPackWordW& r) {
  size_t n = 0;
  while (n < 256 && r.Text[n]) ++n;
  return std::u16string(r.Text, n);
}

}  // namespace faxkit::textlayer
