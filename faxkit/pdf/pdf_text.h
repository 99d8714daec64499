// Text pieces of the PDF files the library writes and reads: literal
// strings, the fonts of the invisible text layer and the text stream of a
// page (written from text records and parsed back into them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textlayer/text_record.h"

namespace faxkit::pdf {

// Width of each character 32..255 of both fonts, in thousandths of the size.
extern const uint16_t kCharWidths[224];

// A single-byte value as a PDF literal string: "(" ... ")" with ( ) and
// backslash escaped by a backslash and bytes below 32, 127 and above 127 as \ooo.
std::string ansi_literal(std::string_view bytes);

// A UTF-16 value as a PDF literal string: "(", the byte order mark FE FF and
// the big-endian code units, ")". Characters 1-31 and 127 become a space and
// ( ) \ become { } |; bytes of code units that would end or break the
// literal (0x28, 0x29, 0x5C, CR, LF) are escaped.
std::string wide_literal(std::u16string_view text);

// Decodes a literal string starting at its "(" (escapes, nesting); the bytes
// of the value, or nothing when the literal is not closed before `end`.
bool parse_literal(const char* p, const char* end, std::string& out, const char** after = nullptr);

// A literal's bytes as text: a UTF-16 value (FE FF big-endian or FF FE
// little-endian mark) or ANSI bytes in the system's ANSI code page.
std::u16string literal_text(const std::string& bytes);

// Font objects (without the "N 0 obj" frame).
std::string font_f1_object();
std::string font_f2_object(int toUnicodeObject);

// One page's records as the body of its text stream. rows: page image rows;
// mode: text rendering mode (0 means 3, invisible); withF2: font F2 exists.
struct TextPage {
  const TOCRPackWord* records = nullptr;
  size_t count = 0;
  int rows = 0;
  double xres = 300, yres = 300;
};
std::string text_stream(const TextPage& page, int mode, bool withF2);

// Horizontal scaling (percent) that makes text of `advance` fill `boxLength`:
// limited to 20..500 and rounded down to an even number.
int horizontal_scaling(int boxLength, int64_t advance);

// The records of a text stream body (at most 4096): LangId 1251 for /F2,
// 1252 for /F1; FontSize from Tf; LineId the horizontal scale of Tz; Left and
// Bottom the Td numbers; Top and Right -1; the text unescaped (252 bytes).
std::vector<TOCRPackWord> parse_text_stream(std::string_view body);

// Whether the record selects the Cyrillic font (LangId 1251 or 25).
inline bool cyrillic_record(const TOCRPackWord& r) { return r.LangId == 1251 || r.LangId == 25; }

}  // namespace faxkit::pdf
