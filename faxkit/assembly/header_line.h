// The fax header line: one line of text drawn black on white over the top of
// a page, as fax machines print it: date and time, the sender's name and
// number, the document title, and the page number with the page count at the
// right edge.
#pragma once

#include <ctime>
#include <string>

#include "platform/wintypes.h"

namespace faxkit::assembly {

struct HeaderFields {
  std::u16string when;          // "12.12.2026 19:40"
  std::u16string senderName;
  std::u16string senderNumber;
  std::u16string title;
  int page = 1;
  int pages = 1;
};

// "dd.mm.yyyy hh:mm" of a local time.
std::u16string header_time(const std::tm& local);

// The sender from the fax program's settings file: keys "SenderName" and
// "SenderNumber" of section "Header"; empty when missing.
void read_header_sender(const std::string& settingsFile, HeaderFields& fields);

// Size of the header font on a page: each font pixel becomes sx x sy page
// pixels, so the line has about the same printed size at every resolution
// (a fine fax page and a standard page loaded with doubled rows both get
// 2 x 2, and every font row survives when the rows are halved again).
struct HeaderLayout {
  int sx = 2, sy = 2;
  int band = 0;     // rows made white at the top of the page
  int left = 0;     // x of the first character
  int top = 0;      // y of the top of the characters
  int columns = 0;  // characters that fit on the line
};
HeaderLayout header_layout(int width, int height, SIZE dimension);

// The characters of the line for a given number of columns: the left part
// (date, sender, number, title; cut when too long) and "стр. n/N" ending at
// the last column.
std::u16string header_line_text(const HeaderFields& fields, int columns);

// Whether pixel (x, y) of the text, counted from the top-left corner of its
// first character, is black.
bool header_text_pixel(const std::u16string& text, int sx, int sy, int x, int y);

// Draws the line over the top of a 1, 8 or 24-bit page bitmap: the band is
// made white and the text drawn black; rows below the band are untouched.
// False when the bitmap cannot be drawn on.
bool draw_header_line(HBITMAP page, const HeaderFields& fields);

}  // namespace faxkit::assembly
