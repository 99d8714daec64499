// Drawing the fax header line.
#include "assembly/header_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assembly/header_font.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/ini.h"

namespace faxkit::assembly {
namespace {

// Weighted sum of the three channels, scaled by 1000 and so at most 255000; it is only compared
// with other sums, so it is never divided.
int brightness(const RGBQUAD& c) { return c.rgbRed * 299 + c.rgbGreen * 587 + c.rgbBlue * 114; }

// Palette indices of white and black in an indexed bitmap.
void extremes(const platform::BitmapView& v, int& white, int& black) {
  // Both indices start at entry 0, and a later entry replaces them only when it is strictly
  // brighter or darker, so on ties the lowest index wins.
  white = black = 0;
  if (!v.palette || v.paletteSize <= 0) {
    // Without a palette the highest index is white (1 for a 1-bit page, 255 for an 8-bit page),
    // and black stays 0.
    white = (1 << v.bitsPerPixel) - 1;
    return;
  }
  for (int i = 1; i < v.paletteSize; ++i) {
    if (brightness(v.palette[i]) > brightness(v.palette[white])) white = i;
    if (brightness(v.palette[i]) < brightness(v.palette[black])) black = i;
  }
}

// On a 1-bit row the leftmost pixel is the high bit: x = 10 touches byte 1 with mask 0x80 >> 2 =
// 0x20.
void set_pixel(const platform::BitmapView& v, int x, int y, int index) {
  uint8_t* row = v.row_from_top(y);
  switch (v.bitsPerPixel) {
    case 1:
      if (index) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      else row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
      break;
    case 8:
      row[x] = uint8_t(index);
      break;
    // Only 24-bit pages reach this case, because draw_header_line refuses other depths; a nonzero
    // index means white, which matches white = 1 and black = 0 for those pages.
    default: {
      uint8_t value = index ? 0xFF : 0x00;
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = value;
      break;
    }
  }
}

}  // namespace

// Binary search over the table sorted by code; the fallback takes whatever entry the search finds
// for '?', so the table must hold '?'.
const HeaderGlyph& header_glyph(char16_t c) {
  auto less = [](const HeaderGlyph& g, char16_t code) { return g.code < code; };
  const HeaderGlyph* end = kHeaderGlyphs + kHeaderGlyphCount;
  const HeaderGlyph* g = std::lower_bound(kHeaderGlyphs, end, c, less);
  if (g != end && g->code == c) return *g;
  return *std::lower_bound(kHeaderGlyphs, end, u'?', less);
}

std::u16string header_time(const std::tm& t) {
  char buf[32];
  // Each field is reduced modulo its printed width, so the text is always 16 characters and fits
  // the buffer.
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", t.tm_mday % 100, (t.tm_mon + 1) % 100,
                (t.tm_year + 1900) % 10000, t.tm_hour % 100, t.tm_min % 100);
  return platform::utf8_to_u16(buf);
}

void read_header_sender(const std::string& settingsFile, HeaderFields& fields) {
  fields.senderName = platform::ini::read_string(settingsFile, u"Header", u"SenderName");
  fields.senderNumber = platform::ini::read_string(settingsFile, u"Header", u"SenderNumber");
}

HeaderLayout header_layout(int width, int height, SIZE dimension) {
  HeaderLayout l;
  // The low 24 bits of the dimension hold tenths of a dot per inch, and the high bits are masked
  // off. For example, 2040 and 1960 give 204 and 196, so sx = lround(2.04) = 2 and sy = 2.
  int xdpi = int(uint32_t(dimension.cx) & 0x00FFFFFF) / 10;
  int ydpi = int(uint32_t(dimension.cy) & 0x00FFFFFF) / 10;  // rows per inch of the bitmap
  if (xdpi <= 0) xdpi = 204;
  if (ydpi <= 0) ydpi = 196;
  l.sx = std::max(1, int(std::lround(xdpi / 100.0)));
  l.sy = std::max(1, int(std::lround(ydpi / 100.0)));
  // At sy = 2 the band is (13 + 3) * 2 = 32 rows, and the text runs from row 4 to row 29. That
  // leaves 2 font rows blank above the text and 1 below, and the band is capped at the page
  // height.
  l.top = 2 * l.sy;
  l.band = std::min(height, (kGlyphHeight + 3) * l.sy);
  l.left = kGlyphWidth * l.sx;
  // One cell of margin is kept on each side. A page 1728 wide with sx = 2 has left = 16 and (1728
  // - 32) / 16 = 106 columns.
  l.columns = std::max(0, (width - 2 * l.left) / (kGlyphWidth * l.sx));
  return l;
}

std::u16string header_line_text(const HeaderFields& f, int columns) {
  std::u16string left;
  for (const std::u16string* part : {&f.when, &f.senderName, &f.senderNumber, &f.title}) {
    if (part->empty()) continue;
    if (!left.empty()) left += u"  ";
    left += *part;
  }
  std::u16string right = u"стр. " + platform::utf8_to_u16(std::to_string(f.page)) + u"/" +
                         platform::utf8_to_u16(std::to_string(f.pages));
  // Each non-empty field is joined by two blanks. If even the page part does not fit, only its
  // first columns are kept.
  if (columns <= 0) return {};
  if (int(right.size()) >= columns) return right.substr(0, size_t(columns));
  size_t room = size_t(columns) - right.size();
  // At least two blanks between the parts.
  if (left.size() + 2 > room) left.resize(room >= 2 ? room - 2 : 0);
  return left + std::u16string(room - left.size(), u' ') + right;
}

// A page pixel maps to a character cell and then to a font pixel by dividing by the scale. With sx
// = 2, x = 37 falls in column 37 / 16 = 2 with gx = (37 % 16) / 2 = 2, which reads bit 5 of the
// glyph row.
bool header_text_pixel(const std::u16string& text, int sx, int sy, int x, int y) {
  if (x < 0 || y < 0 || sx <= 0 || sy <= 0) return false;
  int column = x / (kGlyphWidth * sx);
  int gy = y / sy;
  if (size_t(column) >= text.size() || gy >= kGlyphHeight) return false;
  int gx = (x % (kGlyphWidth * sx)) / sx;
  return (header_glyph(text[size_t(column)]).rows[gy] >> (7 - gx)) & 1;
}

bool draw_header_line(HBITMAP page, const HeaderFields& fields) {
  platform::BitmapView v;
  if (!platform::bitmap_view(page, v) || v.width <= 0 || v.height <= 0) return false;
  if (v.bitsPerPixel != 1 && v.bitsPerPixel != 8 && v.bitsPerPixel != 24) return false;
  // For 24-bit pages these are the values that set_pixel reads as white (nonzero) and black
  // (zero).
  int white = 1, black = 0;
  if (v.bitsPerPixel != 24) extremes(v, white, black);
  HeaderLayout l = header_layout(v.width, v.height, v.dimension);
  std::u16string text = header_line_text(fields, l.columns);
  // Every pixel of the band, margins included, is rewritten either black or white, so anything
  // under it is erased; rows from band down are left as they were.
  for (int y = 0; y < l.band; ++y)
    for (int x = 0; x < v.width; ++x) {
      bool ink = header_text_pixel(text, l.sx, l.sy, x - l.left, y - l.top);
      set_pixel(v, x, y, ink ? black : white);
    }
  return true;
}

}  // namespace faxkit::assembly
