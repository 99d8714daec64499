// INI files: parsing into lines, lookups, and locked rewrites.
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/codepage.h"
#include "platform/fileio.h"

namespace platform::ini {
namespace {

// A file as its lines without terminators, plus the encoding and line ending to write it back
// with; a default Document (UTF-8, "\n", no lines) is what a missing file becomes.
struct Document {
  TextEncoding encoding = TextEncoding::Utf8;
  std::u16string eol = u"\n";
  std::vector<std::u16string> lines;
};

std::u16string_view trim(std::u16string_view s) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

Document decode(const std::string& bytes) {
  Document d;
  const std::u16string text = decode_text(bytes, d.encoding);
  // One CRLF anywhere makes every line end in CRLF on the next write.
  if (text.find(u"\r\n") != std::u16string::npos) d.eol = u"\r\n";
  size_t start = 0;
  // Text ending in a newline yields no empty last line: "a\r\nb\r\n" becomes "a" and "b".
  while (start < text.size()) {
    size_t nl = text.find(u'\n', start);
    size_t end = nl == std::u16string::npos ? text.size() : nl;
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    d.lines.push_back(std::move(line));
    start = end + 1;
  }
  return d;
}

std::string encode(const Document& d) {
  std::u16string text;
  for (const auto& l : d.lines) {
    text += l;
    // Every line, the last included, gets a terminator, so rewritten files always end in a line
    // break.
    text += d.eol;
  }
  return encode_text(text, d.encoding);
}

bool load(const std::string& file, Document& d) {
  std::string bytes;
  // Only a failed read returns false; d is then left as the caller made it.
  if (!read_file(file, bytes)) return false;
  d = decode(bytes);
  return true;
}

// "[name]" -> name; nothing for other lines.
std::optional<std::u16string_view> section_name(std::u16string_view line) {
  auto t = trim(line);
  // Only the first ']' counts and text after it is ignored: "[ Main ] ;x" gives "Main", while
  // "[ab" is no header.
  if (t.size() < 2 || t.front() != u'[') return std::nullopt;
  size_t close = t.find(u']');
  if (close == std::u16string_view::npos) return std::nullopt;
  return trim(t.substr(1, close - 1));
}

// "key=value" -> (key, value); nothing for comments and other lines.
std::optional<std::pair<std::u16string_view, std::u16string_view>> key_value(std::u16string_view line) {
  auto t = trim(line);
  // Comment lines (';') and header lines are never pairs, and the key ends at the first '=', so
  // "a=b=c" has value "b=c".
  if (t.empty() || t.front() == u';' || t.front() == u'[') return std::nullopt;
  size_t eq = t.find(u'=');
  if (eq == std::u16string_view::npos) return std::nullopt;
  auto v = trim(t.substr(eq + 1));
  // Quotes are removed only when both ends have one: "\"x y\"" gives x y, and a lone quote stays.
  if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') v = v.substr(1, v.size() - 2);
  return std::make_pair(trim(t.substr(0, eq)), v);
}

// Line range [first, end) of the first section with that name: first is the
// header line. Returns false when there is none.
bool find_section(const Document& d, std::u16string_view section, size_t& header, size_t& end) {
  for (size_t i = 0; i < d.lines.size(); ++i) {
    auto n = section_name(d.lines[i]);
    // Only the first section with the name counts; later sections of the same name are never read
    // or changed.
    if (!n || !iequals(*n, section)) continue;
    header = i;
    end = i + 1;
    while (end < d.lines.size() && !section_name(d.lines[end])) ++end;
    return true;
  }
  return false;
}

std::optional<size_t> find_key(const Document& d, size_t header, size_t end, std::u16string_view key) {
  for (size_t i = header + 1; i < end; ++i) {
    auto kv = key_value(d.lines[i]);
    if (kv && iequals(kv->first, key)) return i;
  }
  return std::nullopt;
}

// Serialises rewrites of files in one folder across threads and processes.
class FolderLock {
 public:
  explicit FolderLock(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Blocks until the lock is free; when the folder cannot be opened the rewrite goes ahead
    // unlocked.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

template <typename Change>
bool modify(const std::string& file, Change change) {
  // The lock spans the read, the change and the rename, so a concurrent writer's change made
  // before it is re-read instead of overwritten.
  FolderLock lock(file);
  Document d;
  bool existed = load(file, d);
  // A change that returns false writes nothing and still counts as success.
  if (!change(d, existed)) return true;  // nothing to change
  return write_file_atomic(file, encode(d));
}

}  // namespace

std::optional<std::u16string> read(const std::string& file, std::u16string_view section,
                                   std::u16string_view key) {
  Document d;
  if (!load(file, d)) return std::nullopt;
  size_t h, e;
  if (!find_section(d, section, h, e)) return std::nullopt;
  auto k = find_key(d, h, e, key);
  if (!k) return std::nullopt;
  // find_key matched this line, so key_value cannot come back empty here.
  return std::u16string(key_value(d.lines[*k])->second);
}

std::u16string read_string(const std::string& file, std::u16string_view section,
                           std::u16string_view key, std::u16string_view def) {
  auto v = read(file, section, key);
  return v ? *v : std::u16string(def);
}

int read_int(const std::string& file, std::u16string_view section, std::u16string_view key, int def) {
  auto v = read(file, section, key);
  if (!v) return def;
  std::string s = u16_to_utf8(*v);
  const char* p = s.c_str();
  bool neg = false;
  // The value is already trimmed, so only a sign directly at the start counts.
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  long long n = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    n = std::strtoll(p + 2, nullptr, 16);
  } else {
    while (*p >= '0' && *p <= '9' && n < (1LL << 33)) n = n * 10 + (*p++ - '0');
  }
  // The result wraps to 32 bits: "4294967295" gives -1 and "-5" gives -5.
  return int(uint32_t(neg ? -n : n));
}

bool read_bool(const std::string& file, std::u16string_view section, std::u16string_view key, bool def) {
  // Any nonzero number is true; words such as "yes" read as 0 and so as false.
  return read_int(file, section, key, def ? 1 : 0) != 0;
}

bool write_string(const std::string& file, std::u16string_view section, std::u16string_view key,
                  std::u16string_view value) {
  return modify(file, [&](Document& d, bool) {
    // The value is written without quotes, so blanks at its ends are lost on the next read; the
    // caller's spelling of key replaces the old one.
    std::u16string line = std::u16string(key) + u"=" + std::u16string(value);
    size_t h, e;
    if (!find_section(d, section, h, e)) {
      // A missing section is appended at the end of the file with the key as its only line.
      d.lines.push_back(u"[" + std::u16string(section) + u"]");
      d.lines.push_back(line);
      return true;
    }
    if (auto k = find_key(d, h, e, key)) {
      d.lines[*k] = line;
      return true;
    }
    size_t at = e;
    while (at > h + 1 && trim(d.lines[at - 1]).empty()) --at;  // before trailing blank lines
    d.lines.insert(d.lines.begin() + at, line);
    return true;
  });
}

bool write_int(const std::string& file, std::u16string_view section, std::u16string_view key, int value) {
  return write_string(file, section, key, utf8_to_u16(std::to_string(value)));
}

bool delete_key(const std::string& file, std::u16string_view section, std::u16string_view key) {
  return modify(file, [&](Document& d, bool existed) {
    size_t h, e;
    if (!existed || !find_section(d, section, h, e)) return false;
    auto k = find_key(d, h, e, key);
    if (!k) return false;
    // Only the first matching key goes; duplicates of it later in the section remain.
    d.lines.erase(d.lines.begin() + *k);
    return true;
  });
}

bool delete_section(const std::string& file, std::u16string_view section) {
  return modify(file, [&](Document& d, bool existed) {
    size_t h, e;
    if (!existed || !find_section(d, section, h, e)) return false;
    // Removes the header, its keys and any comments or blank lines up to the next header.
    d.lines.erase(d.lines.begin() + h, d.lines.begin() + e);
    return true;
  });
}

std::vector<std::u16string> sections(const std::string& file) {
  std::vector<std::u16string> out;
  Document d;
  if (!load(file, d)) return out;
  for (const auto& l : d.lines) {
    auto n = section_name(l);
    if (!n) continue;
    bool seen = false;
    // Names repeated in another case are dropped, keeping the first spelling.
    for (const auto& o : out) seen = seen || iequals(o, *n);
    if (!seen) out.emplace_back(*n);
  }
  return out;
}

std::vector<std::pair<std::u16string, std::u16string>> entries(const std::string& file,
                                                               std::u16string_view section) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  Document d;
  size_t h, e;
  if (!load(file, d) || !find_section(d, section, h, e)) return out;
  for (size_t i = h + 1; i < e; ++i) {
    auto kv = key_value(d.lines[i]);
    if (!kv) continue;
    bool seen = false;
    // As in read, the first value of a repeated key wins.
    for (const auto& o : out) seen = seen || iequals(o.first, kv->first);
    if (!seen) out.emplace_back(std::u16string(kv->first), std::u16string(kv->second));
  }
  return out;
}

std::vector<std::u16string> keys(const std::string& file, std::u16string_view section) {
  std::vector<std::u16string> out;
  for (auto& kv : entries(file, section)) out.push_back(std::move(kv.first));
  return out;
}

}  // namespace platform::ini

namespace {

// A null file name becomes an empty path, whose read fails, so reads give defaults or empty lists.
std::string path_of(const WCHAR* file) { return platform::u16_to_utf8(file ? file : u""); }

// Writes a list of names, each zero-terminated, with a final zero.
DWORD copy_list(const std::vector<std::u16string>& names, WCHAR* out, DWORD size) {
  if (!out || size == 0) return 0;
  // A buffer of one unit can hold only the zero, which is what it gets.
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  DWORD pos = 0;
  for (const auto& n : names) {
    // One unit is always kept back for the final zero of the list.
    if (pos + n.size() + 1 > size - 1) {
      // Truncated: the last name is cut, and the result is size - 2.
      size_t room = size - 1 - pos;
      if (room > 1) {
        std::memcpy(out + pos, n.data(), (room - 1) * sizeof(WCHAR));
        out[pos + room - 1] = 0;
      }
      out[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(out + pos, n.data(), n.size() * sizeof(WCHAR));
    pos += DWORD(n.size());
    out[pos++] = 0;
  }
  out[pos] = 0;
  return pos;
}

}  // namespace

DWORD GetPrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out,
                               DWORD size, const WCHAR* file) {
  std::string path = path_of(file);
  // A null section lists section names whatever key is.
  if (!section) return copy_list(platform::ini::sections(path), out, size);
  if (!key) return copy_list(platform::ini::keys(path, section), out, size);
  if (!out || size == 0) return 0;
  // The default is used whenever the file, section or key is missing; a null default gives an
  // empty value.
  std::u16string v = platform::ini::read(path, section, key).value_or(def ? std::u16string(def) : u"");
  return DWORD(platform::wstrcpy_n(out, size, v));
}

UINT GetPrivateProfileIntW(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file) {
  // A null section or key gives def unchanged.
  if (!section || !key) return UINT(def);
  return UINT(platform::ini::read_int(path_of(file), section, key, def));
}

BOOL WritePrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* value,
                                const WCHAR* file) {
  if (!section) return FALSE;
  std::string path = path_of(file);
  // key is checked before value, so a null key deletes the whole section even when a value is
  // given.
  if (!key) return platform::ini::delete_section(path, section) ? TRUE : FALSE;
  if (!value) return platform::ini::delete_key(path, section, key) ? TRUE : FALSE;
  return platform::ini::write_string(path, section, key, value) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionNamesW(WCHAR* out, DWORD size, const WCHAR* file) {
  return copy_list(platform::ini::sections(path_of(file)), out, size);
}

namespace {
// Null becomes empty, so the callers below test the original pointers to keep null meaning list or
// delete.
std::u16string a2w(const char* s) { return s ? platform::ansi_to_u16(s) : std::u16string(); }
}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* out,
                               DWORD size, const char* file) {
  if (!out || size == 0) return 0;
  std::u16string s = a2w(section), k = a2w(key), dv = a2w(def), f = a2w(file);
  // One unit more than size, so the wide call's answer always fits.
  std::vector<WCHAR> w(size + 1);
  DWORD n = GetPrivateProfileStringW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                                     dv.c_str(), w.data(), size, f.c_str());
  // Lists contain zeros: convert the whole used range.
  std::string a = platform::u16_to_ansi(std::u16string_view(w.data(), n + ((!section || !key) ? 1 : 0)));
  size_t m = std::min<size_t>(a.size(), size - 1);
  std::memcpy(out, a.data(), m);
  out[m] = 0;
  return DWORD((!section || !key) && m ? m - 1 : m);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT def, const char* file) {
  std::u16string s = a2w(section), k = a2w(key), f = a2w(file);
  return GetPrivateProfileIntW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, def, f.c_str());
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file) {
  std::u16string s = a2w(section), k = a2w(key), v = a2w(value), f = a2w(file);
  // Passing null for a null value keeps the delete meaning; an empty string would write an empty
  // value.
  return WritePrivateProfileStringW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                                    value ? v.c_str() : nullptr, f.c_str());
}
