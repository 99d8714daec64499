// The bitmap font of the fax header line: fixed cells of 8 x 13 pixels for
// printable ASCII, Cyrillic and a few signs, shipped with the library so the
// line looks the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace faxkit::assembly {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 13;

struct HeaderGlyph {
  char16_t code;
  uint8_t rows[kGlyphHeight];  // top row first, leftmost pixel in the high bit
};

// Sorted by code (header_font_glyphs.cpp, generated).
extern const HeaderGlyph kHeaderGlyphs[];
extern const size_t kHeaderGlyphCount;

// The glyph of a character; '?' for one the font lacks.
const HeaderGlyph& header_glyph(char16_t c);

}  // namespace faxkit::assembly
