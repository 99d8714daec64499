// Code page conversion through tables built once from glibc iconv.
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Cached ANSI code page. 0 means not yet resolved, so the environment is read on the first CP_ACP
// request after start, or after set_ansi_codepage(0).
std::atomic<UINT> g_ansi{0};

// Only CP_ACP is resolved. Any other value, including an unsupported one, passes through unchanged
// for the table and iconv lookups to accept or refuse.
UINT resolve(UINT cp) {
  if (cp != CP_ACP) return cp;
  UINT a = g_ansi.load();
  if (a) return a;
  const char* env = std::getenv("PENDRIX_ANSI_CODEPAGE");
  UINT v = env ? UINT(std::strtoul(env, nullptr, 10)) : 0;
  // Only 65001 and 1250-1254 are accepted from the environment. A missing variable, any other
  // number, or text that is not a number (strtoul gives 0) falls back to 1251, and the result is
  // cached.
  if (!(v == 65001 || (v >= 1250 && v <= 1254))) v = 1251;
  g_ansi.store(v);
  return v;
}

// One single-byte code page: byte -> UTF-16 (0xFFFF: undefined) and back.
struct Table {
  // Indexed by byte value; a slot holds the single UTF-16 unit the byte decodes to, or 0xFFFF.
  std::array<char16_t, 256> to16{};
  // Reverse of to16 for defined bytes only; when two bytes decode to the same unit, emplace keeps
  // the lower byte.
  std::unordered_map<char16_t, uint8_t> from16;
};

// Builds a code page's table on first use and caches it under the mutex. Later calls return the
// cached node, whose address stays valid because unordered_map never moves its elements. Only
// 1250-1254 get tables, and a miss is not cached, so every other code page goes to iconv or UTF-8.
const Table* table_for(UINT cp) {
  static std::mutex m;
  static std::unordered_map<UINT, Table> tables;
  std::lock_guard<std::mutex> lock(m);
  auto it = tables.find(cp);
  if (it != tables.end()) return &it->second;
  if (cp < 1250 || cp > 1254) return nullptr;
  std::string name = "CP" + std::to_string(cp);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == (iconv_t)-1) return nullptr;
  Table t;
  for (int b = 0; b < 256; ++b) {
    char in = char(b);
    char out[8];
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    // Resets the conversion state so that each byte is decoded on its own.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A byte counts as defined only when iconv turns it into exactly one UTF-16 unit, that is when
    // exactly 2 of the 8 output bytes were used. A failure or any other output size marks it
    // undefined.
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || ol != sizeof out - 2) {
      t.to16[b] = 0xFFFF;
      continue;
    }
    // The output is UTF-16LE, so out[0] is the low byte: the bytes 0x34 and 0x12 give the unit
    // 0x1234.
    char16_t u = char16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
    t.to16[b] = u;
    t.from16.emplace(u, uint8_t(b));
  }
  iconv_close(cd);
  return &tables.emplace(cp, std::move(t)).first->second;
}

// The iconv name of a Windows code page that has no table above; empty when
// there is none. Single-byte, DBCS and ISO code pages all reach glibc iconv.
std::string iconv_name(UINT cp) {
  switch (cp) {
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 20932: case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 1361: return "JOHAB";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    default: break;
  }
  // ISO pages are numbered 28590 + n, so 28595 gives ISO-8859-5.
  if (cp >= 28591 && cp <= 28599) return "ISO-8859-" + std::to_string(cp - 28590);
  // Remaining numbers in this range take the CP prefix, so 866 becomes CP866. Whether iconv knows
  // the name is found out only when iconv_open runs.
  if (cp >= 37 && cp <= 1258) return "CP" + std::to_string(cp);
  return {};
}

// Converts with iconv; a sequence iconv cannot convert gives `bad` (or is
// dropped when bad is empty) and conversion goes on after `step` bytes.
// False when iconv does not know one of the two names.
bool iconv_convert(const std::string& from, const std::string& to, std::string_view in, size_t step,
                   std::string_view bad, std::string& out, size_t& replaced) {
  // iconv_open takes the target name first.
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == (iconv_t)-1) return false;
  // iconv takes a mutable char pointer, so the input is copied.
  std::string src(in);
  char* ip = src.data();
  size_t il = src.size();
  char buf[1024];
  while (il > 0) {
    char* op = buf;
    size_t ol = sizeof buf;
    size_t rc = iconv(cd, &ip, &il, &op, &ol);
    // Whatever iconv wrote before stopping is kept. On E2BIG the loop simply runs again with an
    // empty buffer.
    out.append(buf, size_t(op - buf));
    if (rc == size_t(-1) && errno != E2BIG) {
      if (errno == EINVAL) break;  // an incomplete sequence at the end
      // EILSEQ: the sequence at ip cannot be converted. It is replaced once, `step` bytes are
      // skipped (2 for one UTF-16 unit, 1 for one byte), and the state is reset before going on,
      // so one bad multi-byte sequence can cost more than one replacement.
      out.append(bad);
      ++replaced;
      size_t skip = std::min(step, il);
      ip += skip;
      il -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* op = buf;
  size_t ol = sizeof buf;
  // Flushes the shift state with a null input, so stateful encodings such as ISO-2022-JP end with
  // their closing sequence.
  iconv(cd, nullptr, nullptr, &op, &ol);
  out.append(buf, size_t(op - buf));
  iconv_close(cd);
  return true;
}

// UTF-8 decoding; invalid sequences become U+FFFD. Returns false if any was invalid.
bool utf8_decode(std::string_view s, std::u16string& out) {
  // Decodes one sequence per pass. The lead byte gives the payload bits and the count of
  // continuation bytes; a byte that cannot lead (a stray continuation or 0xF8-0xFF) becomes one
  // U+FFFD, and decoding resumes at the next byte.
  bool ok = true;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = uint8_t(s[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { out.push_back(0xFFFD); ok = false; ++i; continue; }
    // A lead byte whose continuation bytes would run past the end yields a single U+FFFD and ends
    // decoding, dropping the truncated tail.
    if (i + extra >= s.size() + (extra ? 0 : 1) && extra) {
      out.push_back(0xFFFD); ok = false; break;
    }
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      uint8_t cc = uint8_t(s[i + k]);
      if ((cc & 0xC0) != 0x80) { bad = true; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms by the smallest value each length may carry: C0 80 decodes to 0,
    // below 0x80, and becomes U+FFFD. Bad continuations, values above U+10FFFF and surrogate code
    // points also give U+FFFD, and only their lead byte is skipped, so the bytes after it are
    // decoded again.
    static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (bad || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD); ok = false; ++i; continue;
    }
    i += extra + 1;
    // Supplementary characters become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD800|0x3D = 0xD83D and 0xDC00|0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 | (cp >> 10)));
      out.push_back(char16_t(0xDC00 | (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return ok;
}

// A high surrogate followed by a low one is combined into one code point before encoding. An
// unpaired surrogate of either kind is written as U+FFFD (EF BF BD), so this encoder never fails.
std::string utf8_encode(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // Writes 1 to 4 bytes depending on the range: U+00E9 gives C3 A9, and U+20AC gives E2 82 AC.
    if (cp < 0x80) out.push_back(char(cp));
    else if (cp < 0x800) { out.push_back(char(0xC0 | (cp >> 6))); out.push_back(char(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12))); out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18))); out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F))); out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

UINT GetACP() { return resolve(CP_ACP); }

// Flags are ignored. With srcLen -1 the terminating zero is converted too and counted in the
// result; with an explicit length no terminator is added to dst.
int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLen, WCHAR* dst, int dstLen) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0) return 0;
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : size_t(srcLen);
  std::u16string w = platform::to_u16(std::string_view(src, n), codePage);
  // Non-empty input that converts to nothing, for example in a code page with neither a table nor
  // an iconv name, reports 0.
  if (w.empty() && n) return 0;  // unsupported code page
  if (dstLen == 0) return int(w.size());
  // Nothing is written when the buffer is too small, and the caller sees 0, the same as a failure.
  if (int(w.size()) > dstLen) return 0;
  std::memcpy(dst, w.data(), w.size() * sizeof(WCHAR));
  return int(w.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault) {
  // Cleared first, so it stays FALSE on every failure path.
  if (usedDefault) *usedDefault = FALSE;
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0) return 0;
  size_t n = srcLen == -1 ? platform::wstrlen(src) + 1 : size_t(srcLen);
  std::u16string_view in(src, n);
  UINT cp = resolve(codePage);
  std::string out;
  // UTF-8 ignores defaultChar and never sets usedDefault; unpaired surrogates become U+FFFD
  // instead.
  if (cp == CP_UTF8) {
    out = utf8_encode(in);
  } else {
    const Table* t = table_for(cp);
    char def = defaultChar ? *defaultChar : '?';
    if (t) {
      // Each UTF-16 unit is mapped on its own, so a surrogate pair has no byte and gives two
      // default characters.
      for (char16_t c : in) {
        auto it = t->from16.find(c);
        if (it != t->from16.end()) {
          out.push_back(char(it->second));
        } else {
          out.push_back(def);
          if (usedDefault) *usedDefault = TRUE;
        }
      }
    } else {
      std::string name = iconv_name(cp);
      // The units' bytes are handed to iconv as UTF-16LE with step 2, so each failure skips one
      // unit and writes the single default byte.
      std::string units(reinterpret_cast<const char*>(in.data()), in.size() * 2);
      size_t replaced = 0;
      // Returns 0 when the code page has no iconv name or iconv does not know it.
      if (name.empty() || !iconv_convert("UTF-16LE", name, units, 2, std::string_view(&def, 1), out, replaced))
        return 0;
      if (usedDefault && replaced) *usedDefault = TRUE;
    }
  }
  if (dstLen == 0) return int(out.size());
  if (int(out.size()) > dstLen) return 0;
  std::memcpy(dst, out.data(), out.size());
  return int(out.size());
}

namespace platform {

// Stores the value unchecked. Storing 0 makes the next CP_ACP request read the environment again.
void set_ansi_codepage(UINT codePage) { g_ansi.store(codePage); }

std::u16string to_u16(std::string_view bytes, UINT codePage) {
  UINT cp = resolve(codePage);
  std::u16string out;
  if (cp == CP_UTF8) {
    // The validity flag from utf8_decode is dropped here; the U+FFFD replacements stay in the
    // text.
    utf8_decode(bytes, out);
    return out;
  }
  const Table* t = table_for(cp);
  if (!t) {
    // Other code pages through iconv; a byte it cannot convert becomes U+FFFD.
    std::string name = iconv_name(cp);
    std::string units;
    size_t replaced = 0;
    // The replacement is passed as its two UTF-16LE bytes, and step 1 skips one input byte per
    // failure. The output bytes are then paired low byte first.
    if (name.empty() || !iconv_convert(name, "UTF-16LE", bytes, 1, std::string_view("\xFD\xFF", 2), units, replaced))
      return out;
    for (size_t i = 0; i + 1 < units.size(); i += 2)
      out.push_back(char16_t(uint8_t(units[i]) | (uint8_t(units[i + 1]) << 8)));
    return out;
  }
  out.reserve(bytes.size());
  for (char c : bytes) {
    char16_t u = t->to16[uint8_t(c)];
    out.push_back(u == 0xFFFF ? char16_t(uint8_t(c)) : u);  // undefined bytes map to their own value
  }
  return out;
}

std::string from_u16(std::u16string_view text, UINT codePage) {
  if (text.empty()) return {};
  // Allows 4 bytes per unit plus 4, then cuts the buffer to the length written. Any failure gives
  // an empty string, the same as empty input.
  std::string out(text.size() * 4 + 4, '\0');
  int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), int(out.size()),
                              nullptr, nullptr);
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

bool valid_in_codepage(std::string_view bytes, UINT codePage) {
  UINT cp = resolve(codePage);
  if (cp == CP_UTF8) {
    std::u16string tmp;
    return utf8_decode(bytes, tmp);
  }
  const Table* t = table_for(cp);
  // Code pages without a table, those reached only through iconv, always count as invalid,
  // whatever the bytes.
  if (!t) return false;
  for (char c : bytes)
    if (t->to16[uint8_t(c)] == 0xFFFF) return false;
  return true;
}

size_t wstrlen(const WCHAR* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

size_t wstrcpy_n(WCHAR* dst, size_t capacity, std::u16string_view src) {
  if (!dst || capacity == 0) return 0;
  // One unit is kept for the terminator: capacity 4 and "hello" store "hel" and a zero, and return
  // 3.
  size_t n = std::min(src.size(), capacity - 1);
  std::memcpy(dst, src.data(), n * sizeof(WCHAR));
  dst[n] = 0;
  return n;
}

size_t strcpy_n(char* dst, size_t capacity, std::string_view src) {
  if (!dst || capacity == 0) return 0;
  size_t n = std::min(src.size(), capacity - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
  return n;
}

// Maps fixed ranges only: a-z to A-Z, U+0430-U+044F to U+0410-U+042F, U+0450-U+045F to
// U+0400-U+040F, and U+00E0-U+00FE to U+00C0-U+00DE except the division sign U+00F7. Every other
// unit, U+00FF included, is returned as it is.
char16_t to_upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return char16_t(c - 32);
  if (c >= 0x0430 && c <= 0x044F) return char16_t(c - 0x20);  // а..я
  if (c >= 0x0450 && c <= 0x045F) return char16_t(c - 0x50);  // ѐ..џ (ё included)
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return char16_t(c - 0x20);
  return c;
}

std::u16string to_upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = to_upper(c);
  return out;
}

// Compares unit by unit after to_upper, so texts of different lengths never match, and only the
// letters to_upper maps are folded.
bool iequals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_upper(a[i]) != to_upper(b[i])) return false;
  return true;
}

std::u16string decode_text(std::string_view bytes, TextEncoding& encoding) {
  const auto byte = [&](size_t i) { return uint8_t(bytes[i]); };
  std::u16string text;
  // The checks run in this order, so a UTF-16 mark wins over everything else, and pure ASCII or
  // empty input is reported as Utf8. The fallback uses code page 1251 itself, not the ANSI code
  // page.
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    encoding = TextEncoding::Utf16Bom;
    // A trailing odd byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(char16_t(byte(i) | (byte(i + 1) << 8)));
  } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    encoding = TextEncoding::Utf8Bom;
    // Bytes after the UTF-8 mark are decoded even when invalid, with U+FFFD for bad sequences.
    text = utf8_to_u16(bytes.substr(3));
  } else if (valid_in_codepage(bytes, CP_UTF8)) {
    encoding = TextEncoding::Utf8;
    text = utf8_to_u16(bytes);
  } else {
    encoding = TextEncoding::Ansi;
    text = to_u16(bytes, 1251);
  }
  return text;
}

std::string encode_text(std::u16string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Bom: {
      std::string out = "\xFF\xFE";
      for (char16_t c : text) {
        // Each unit is written low byte first.
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
      }
      return out;
    }
    case TextEncoding::Utf8Bom: return "\xEF\xBB\xBF" + u16_to_utf8(text);
    case TextEncoding::Ansi: {
      std::string ansi = from_u16(text, 1251);
      // Round-trips through 1251. Any character the code page replaced makes the texts differ, and
      // the text is then written as UTF-8 without a mark, so a later read reports Utf8.
      if (to_u16(ansi, 1251) == text) return ansi;
      break;
    }
    case TextEncoding::Utf8: break;
  }
  return u16_to_utf8(text);
}

}  // namespace platform
