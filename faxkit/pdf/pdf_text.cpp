// Literal strings, fonts and page text streams of our PDF files.
#include "pdf/pdf_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"

namespace faxkit::pdf {

// Indexed by character code minus 32, so entry 0 is the space and entry 223 is code 255;
// widths_array writes these values into the Widths arrays of both fonts, and text_stream sums them
// to size each record's text.
const uint16_t kCharWidths[224] = {
    320, 390, 501, 735,  647, 957,  701, 289, 398, 400, 485, 675,  383,  452, 383, 447,
    652, 659, 649, 650,  649, 649,  651, 649, 650, 651, 383, 383,  648,  675, 648, 584,
    837, 673, 727, 731,  761, 662,  597, 789, 738, 319, 588, 725,  580,  952, 765, 795,
    693, 794, 718, 673,  615, 742,  631, 949, 705, 645, 639, 426,  447,  429, 460, 497,
    349, 607, 640, 595,  641, 624,  387, 645, 615, 278, 277, 578,  278,  917, 615, 632,
    640, 643, 424, 558,  386, 615,  521, 799, 556, 558, 514, 503,  469,  505, 664, 233,
    919, 557, 383, 462,  560, 1100, 568, 568, 568, 1300, 1100, 281, 1123, 682, 906, 749,
    640, 383, 383, 560,  560, 675,  675, 901, 200, 941, 909, 281,  892,  548, 633, 626,
    233, 644, 558, 588,  829, 557,  469, 620, 661, 809, 768, 470,  675,  452, 809, 319,
    300, 675, 319, 278,  462, 616,  513, 250, 623, 620, 608, 470,  277,  673, 558, 278,
    673, 717, 727, 557,  795, 662,  986, 731, 763, 763, 682, 778,  952,  738, 795, 748,
    693, 731, 615, 644,  900, 705,  789, 695, 990, 999, 774, 900,  703,  775, 998, 719,
    607, 630, 585, 462,  675, 624,  780, 569, 647, 647, 548, 632,  807,  613, 632, 625,
    640, 595, 515, 558,  800, 556,  648, 569, 912, 940, 641, 800,  557,  620, 867, 587,
};

namespace {

// Writes a backslash and exactly three octal digits, the form parse_literal reads back: 10 becomes
// \012 and 233 becomes \351.
void octal(std::string& out, uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\%.3o", unsigned(b));
  out += buf;
}

// Adobe glyph name of a Cyrillic character of code page 1251, or null.
const char* cyrillic_glyph(char16_t c) {
  // One slot per code U+0400..U+045F, filled once by the static initializer below; a slot it never
  // sets (U+0400, U+040D, U+0450, U+045D) stays empty, so those characters get null.
  static char names[0x60][16];
  static const bool filled = [] {
    // n % 100000 keeps the number to five digits, so "afii", the digits and the terminator fit the
    // 16-byte slot; U+0412, for example, gets 10017 + 2, "afii10019".
    auto set = [](char16_t ch, int n) { std::snprintf(names[ch - 0x400], sizeof names[0], "afii%d", n % 100000); };
    for (char16_t ch = 0x410; ch <= 0x42F; ++ch) set(ch, 10017 + (ch - 0x410));
    for (char16_t ch = 0x430; ch <= 0x44F; ++ch) set(ch, 10065 + (ch - 0x430));
    set(0x401, 10023);
    set(0x451, 10071);
    const char16_t upper[] = {0x402, 0x403, 0x404, 0x405, 0x406, 0x407, 0x408, 0x409, 0x40A, 0x40B, 0x40C, 0x40E};
    for (int i = 0; i < 12; ++i) set(upper[i], 10051 + i);
    set(0x40F, 10145);
    const char16_t lower[] = {0x452, 0x453, 0x454, 0x455, 0x456, 0x457, 0x458, 0x459, 0x45A, 0x45B, 0x45C, 0x45E};
    for (int i = 0; i < 12; ++i) set(lower[i], 10099 + i);
    set(0x45F, 10193);
    return true;
  }();
  (void)filled;
  // These two characters lie above the table's range, so they are answered before the range check.
  if (c == 0x490) return "afii10050";
  if (c == 0x491) return "afii10098";
  if (c < 0x400 || c >= 0x460 || !names[c - 0x400][0]) return nullptr;
  return names[c - 0x400];
}

std::string widths_array() {
  std::string s;
  // A carriage return goes before every sixteenth value, the first included, and single spaces
  // separate the rest; no space follows the last value, so the caller's closing bracket comes
  // right after it.
  for (int i = 0; i < 224; ++i) {
    if (i % 16 == 0) s += '\r';
    s += std::to_string(kCharWidths[i]);
    if (i != 223) s += ' ';
  }
  return s;
}

// NUL counts as white space, as in PDF syntax, so zero bytes between tokens are skipped.
bool is_space(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }
bool is_delim(char c) { return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '/' || c == '%'; }

}  // namespace

std::string ansi_literal(std::string_view bytes) {
  std::string out = "(";
  for (char ch : bytes) {
    auto b = uint8_t(ch);
    if (b == '(' || b == ')' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 32 || b >= 127) {
      octal(out, b);
    } else {
      out += ch;
    }
  }
  return out + ")";
}

std::string wide_literal(std::u16string_view text) {
  std::string out = "(";
  auto put = [&out](uint8_t b) {
    if (b == '(' || b == ')' || b == '\\') {
      out += '\\';
      out += char(b);
    } else if (b == '\r' || b == '\n') {
      octal(out, b);
    } else {
      out += char(b);
    }
  };
  put(0xFE);
  put(0xFF);
  for (char16_t c : text) {
    // The substitutions stop whole characters from breaking the literal, but either byte of a code
    // unit can still be 0x28, 0x29 or 0x5C (U+0428 gives 04 28), and put escapes that byte.
    if ((c >= 1 && c <= 31) || c == 127) c = u' ';
    else if (c == u'(') c = u'{';
    else if (c == u')') c = u'}';
    else if (c == u'\\') c = u'|';
    put(uint8_t(c >> 8));
    put(uint8_t(c & 0xFF));
  }
  return out + ")";
}

bool parse_literal(const char* p, const char* end, std::string& out, const char** after) {
  out.clear();
  if (p >= end || *p != '(') return false;
  ++p;
  // depth counts unescaped parentheses; balanced inner pairs stay in the value and only the ")"
  // that brings depth to 0 ends the literal.
  int depth = 1;
  while (p < end) {
    char c = *p++;
    if (c == '\\') {
      if (p >= end) return false;
      char e = *p++;
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        // A backslash before CR, CRLF or LF continues the line and adds nothing to the value.
        case '\r':
          if (p < end && *p == '\n') ++p;
          break;
        case '\n': break;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            // At most three octal digits are read and the value is cut to one byte, so \777 gives
            // 0xFF.
            for (int i = 0; i < 2 && p < end && *p >= '0' && *p <= '7'; ++i) v = v * 8 + (*p++ - '0');
            out += char(v & 0xFF);
          } else {
            // An unknown escape keeps its character alone: \( gives "(".
            out += e;
          }
      }
    } else if (c == '(') {
      ++depth;
      out += c;
    } else if (c == ')') {
      if (--depth == 0) {
        if (after) *after = p;
        return true;
      }
      out += c;
    } else if (c == '\r') {
      // An end of line inside a literal is a line feed.
      if (p < end && *p == '\n') ++p;
      out += '\n';
    } else {
      out += c;
    }
  }
  // An unclosed literal or a trailing backslash fails; out then holds the bytes decoded so far and
  // after is not set.
  return false;
}

std::u16string literal_text(const std::string& bytes) {
  if (bytes.size() >= 2) {
    auto b0 = uint8_t(bytes[0]), b1 = uint8_t(bytes[1]);
    bool be = b0 == 0xFE && b1 == 0xFF, le = b0 == 0xFF && b1 == 0xFE;
    if (be || le) {
      std::u16string t;
      // The i + 1 bound drops an odd trailing byte; FE FF 04 1F decodes to U+041F.
      for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        auto hi = uint8_t(bytes[be ? i : i + 1]), lo = uint8_t(bytes[be ? i + 1 : i]);
        t += char16_t(hi << 8 | lo);
      }
      return t;
    }
  }
  // Without a byte order mark the bytes are read in the system's ANSI code page.
  return platform::ansi_to_u16(bytes);
}

std::string font_f1_object() {
  return "<</Type/Font/Subtype/Type1/Name/F1/BaseFont/Arial/Encoding/WinAnsiEncoding\r"
         "/FirstChar 32 /LastChar 255 /Widths[" +
         widths_array() + "]>>\r";
}

std::string font_f2_object(int toUnicodeObject) {
  std::string s =
      "<</Type/Font/Subtype/Type1/Name/F2/BaseFont/Arial\r"
      "/Encoding<</Type/Encoding/BaseEncoding/WinAnsiEncoding/Differences[\r";
  int pairs = 0;
  // Only codes 128-255 are listed; a code with no glyph name found is left out and keeps the glyph
  // of the WinAnsi base encoding.
  for (int code = 128; code < 256; ++code) {
    char byte = char(code);
    std::u16string u = platform::to_u16(std::string_view(&byte, 1), 1251);
    const char* name = nullptr;
    if (code == 136) name = "euro";
    else if (code == 185) name = "afii61352";
    else if (u.size() == 1) name = cyrillic_glyph(u[0]);
    if (!name) continue;
    // Pairs are separated by a space, with a carriage return before every sixth pair after the
    // first.
    if (pairs) s += pairs % 6 == 0 ? '\r' : ' ';
    s += std::to_string(code) + "/" + name;
    ++pairs;
  }
  s += "]>>\r/FirstChar 32 /LastChar 255 /Widths[" + widths_array() + "]\r";
  s += "/ToUnicode " + std::to_string(toUnicodeObject) + " 0 R>>\r";
  return s;
}

// Percent scaling that stretches text of advance to boxLength: box 500 and advance 300 give 166;
// box 50 and advance 400 give 12, raised to 20. The caller ensures advance is not 0.
int horizontal_scaling(int boxLength, int64_t advance) {
  int64_t s = int64_t(boxLength) * 100 / advance;
  s = std::clamp<int64_t>(s, 20, 500);
  // Clearing the low bit rounds the value down to even, so 167 becomes 166.
  return int(s & ~int64_t(1));
}

std::string text_stream(const TextPage& page, int mode, bool withF2) {
  std::string out;
  out.reserve(page.count * 96);
  char buf[128];
  int lastSize = -1, lastFont = 0, scale = 100;
  for (size_t i = 0; i < page.count; ++i) {
    const TOCRPackWord& r = page.records[i];
    std::string_view text(r.Text, strnlen(r.Text, sizeof r.Text));
    bool high = std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) > 127; });
    int font = withF2 && cyrillic_record(r) ? 2 : 1;
    out += "BT\r";
    // Tf persists across BT/ET, so it is written only when the size changes, or when the text has
    // bytes above 127 and needs the other font; text made only of codes below 128 keeps whichever
    // font is current.
    if (r.FontSize != lastSize || (high && font != lastFont)) {
      std::snprintf(buf, sizeof buf, "/F%d %d Tf ", font, int(r.FontSize));
      out += buf;
      lastSize = r.FontSize;
      lastFont = font;
    }
    bool rotated = r.Angle == 270;
    double res = rotated ? page.yres : page.xres;
    int64_t sum = 0;
    for (char c : text)
      if (uint8_t(c) > 32) sum += kCharWidths[uint8_t(c) - 32];
    // Sum of widths times resolution times size, then divided in integer steps: sum 1000, res 300
    // and size 10 give 3000000 / 354 = 8474, then / 200 = 42. Spaces and control bytes add
    // nothing.
    int64_t advance = sum * int64_t(res) * int64_t(r.FontSize) / 354 / 200;
    int boxLength = rotated ? r.Bottom - r.Top : r.Right - r.Left;
    bool placed = rotated ? r.Top > 0 : r.Bottom > 0;
    // Without a positive box, a placed record and a nonzero advance, Tz is not written and the
    // previous scale carries on.
    if (boxLength > 0 && placed && advance != 0) {
      int s = horizontal_scaling(boxLength, advance);
      if (s != scale) {
        scale = s;
        std::snprintf(buf, sizeof buf, "%d Tz ", scale);
        out += buf;
      }
    }
    // The rendering mode and stroke colour persist in the graphics state, so they are set only in
    // the first text object.
    if (i == 0) {
      // PDF has rendering modes 0-7; 0 and the values above 7 that the four
      // flag bits can hold mean the invisible mode 3.
      std::snprintf(buf, sizeof buf, "%d Tr 0.0 1.0 1.0 RG\r", mode >= 1 && mode <= 7 ? mode : 3);
      out += buf;
    }
    if (rotated) {
      out += "0 -1 1 0 1 0 Tm ";
      std::snprintf(buf, sizeof buf, "%.0f %.0f Td\r(", -(page.rows - r.Top) * 72.0 / page.yres,
                    r.Left * 72.0 / page.xres);
    } else {
      // Pixels become points at 72 per inch, with y counted from the bottom: Left 150 at 300 dpi
      // gives 36, and Bottom 300 of 3300 rows at 300 dpi gives 720.
      std::snprintf(buf, sizeof buf, "%.0f %.0f Td\r(", r.Left * 72.0 / page.xres,
                    (page.rows - r.Bottom) * 72.0 / page.yres);
    }
    out += buf;
    // Unlike ansi_literal, bytes above 127 are written raw; only control bytes and 127 are
    // octal-escaped.
    for (char c : text) {
      auto b = uint8_t(c);
      if (b == '(' || b == ')' || b == '\\') {
        out += '\\';
        out += c;
      } else if (b < 32 || b == 127) {
        octal(out, b);
      } else {
        out += c;
      }
    }
    out += ") Tj\rET\r";
  }
  return out;
}

std::vector<TOCRPackWord> parse_text_stream(std::string_view body) {
  std::vector<TOCRPackWord> records;
  const char* p = body.data();
  const char* end = p + body.size();
  double nums[6] = {};
  int numCount = 0;
  int fontSize = 10, scale = 100, langId = 1252;
  bool inText = false;
  TOCRPackWord cur{};
  // Keeps the last six numbers, dropping the oldest when a seventh arrives; operators read their
  // operands from the end.
  auto push = [&](double v) {
    if (numCount == 6) {
      std::memmove(nums, nums + 1, sizeof(double) * 5);
      numCount = 5;
    }
    nums[numCount++] = v;
  };
  // Values that are not finite become 0; the rest are clamped to the int16_t range before
  // truncation.
  auto clamp16 = [](double v) { return int16_t(std::clamp(std::isfinite(v) ? v : 0.0, -32768.0, 32767.0)); };
  // Stops at 4096 records even when more text remains.
  while (p < end && records.size() < 4096) {
    char c = *p;
    if (is_space(c)) {
      ++p;
      continue;
    }
    if (c == '%') {  // comment up to the end of the line
      while (p < end && *p != '\r' && *p != '\n') ++p;
      continue;
    }
    if (c == '(') {
      std::string text;
      const char* after = nullptr;
      // An unclosed literal ends parsing, and the records found so far are returned.
      if (!parse_literal(p, end, text, &after)) break;
      p = after;
      if (inText) {
        // Text is copied only inside BT...ET and is cut to 252 bytes plus a terminator.
        size_t n = std::min<size_t>(text.size(), 252);
        std::memcpy(cur.Text, text.data(), n);
        cur.Text[n] = 0;
      }
      numCount = 0;
      continue;
    }
    if (c == '/') {
      const char* s = ++p;
      while (p < end && !is_space(*p) && !is_delim(*p)) ++p;
      std::string_view name(s, size_t(p - s));
      // Only /F1 and /F2 change the language; the name also clears the operands, so in "/F2 10 Tf"
      // Tf reads 10.
      if (name == "F2") langId = 1251;
      else if (name == "F1") langId = 1252;
      numCount = 0;
      continue;
    }
    // A number is a sign, dot or digit followed by dots and digits, parsed by strtod.
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
      const char* s = p++;
      while (p < end && (*p == '.' || (*p >= '0' && *p <= '9'))) ++p;
      std::string num(s, size_t(p - s));
      push(std::strtod(num.c_str(), nullptr));
      continue;
    }
    if (is_delim(c)) {  // arrays and dictionaries carry nothing we keep
      ++p;
      numCount = 0;
      continue;
    }
    const char* s = p;
    while (p < end && !is_space(*p) && !is_delim(*p)) ++p;
    std::string_view op(s, size_t(p - s));
    // Each BT starts a new record, while the font, size and scale persist from earlier text
    // objects as they do in PDF.
    if (op == "BT") {
      inText = true;
      cur = TOCRPackWord{};
      cur.Top = -1;
      cur.Right = -1;
    } else if (op == "Tf" && numCount >= 1) {
      fontSize = int(std::clamp(nums[numCount - 1], 0.0, 65535.0));
    } else if (op == "Tz" && numCount >= 1) {
      scale = int(std::clamp(nums[numCount - 1], 0.0, 65535.0));
    } else if (op == "Td" && numCount >= 2 && inText) {
      // Left and Bottom receive the Td numbers as written, in points and not converted back to
      // pixels.
      cur.Left = clamp16(nums[numCount - 2]);
      cur.Bottom = clamp16(nums[numCount - 1]);
    } else if (op == "ET" && inText) {
      cur.LangId = uint16_t(langId);
      cur.FontSize = uint16_t(fontSize);
      cur.LineId = uint16_t(scale);
      records.push_back(cur);
      inText = false;
    }
    // Any operator, known or not, uses up the pending operands.
    numCount = 0;
  }
  return records;
}

}  // namespace faxkit::pdf
