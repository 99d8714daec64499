// Registry keys stored in one INI file per root.
#include "platform/registry.h"

#include <cstdlib>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/ini.h"

namespace platform::reg {
namespace {

// The unnamed (default) value is stored under "@".
std::u16string value_key(std::u16string_view name) {
  return name.empty() ? std::u16string(u"@") : std::u16string(name);
}

// Values are single lines in the file; line breaks are kept as \n escapes.
std::u16string escape(std::u16string_view s) {
  std::u16string out;
  // Backslashes are doubled so that unescape can tell a stored backslash from the start of an
  // escape. For example, a backslash followed by n is stored as three characters, not as a line
  // break.
  for (char16_t c : s) {
    if (c == u'\\') out += u"\\\\";
    else if (c == u'\n') out += u"\\n";
    else if (c == u'\r') out += u"\\r";
    else out.push_back(c);
  }
  return out;
}

std::u16string unescape(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Any other character after a backslash stands for itself. A lone backslash at the end is kept
    // as is.
    if (s[i] == u'\\' && i + 1 < s.size()) {
      char16_t n = s[++i];
      out.push_back(n == u'n' ? u'\n' : n == u'r' ? u'\r' : n);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Creates the parent directory of the file. A bare file name needs none.
bool prepare(const std::string& file) {
  size_t slash = file.find_last_of('/');
  return slash == std::string::npos || make_dirs(file.substr(0, slash));
}

}  // namespace

std::string root_file(Root root) {
  if (root == Root::CurrentUser) {
    // An override variable set to an empty string counts as unset.
    if (const char* e = std::getenv("PENDRIX_REGISTRY_USER"); e && *e) return e;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
    else base = "/tmp";
    return with_slash(base) + "pendrix/registry.ini";
  }
  if (const char* e = std::getenv("PENDRIX_REGISTRY_MACHINE"); e && *e) return e;
  return "/etc/xdg/pendrix/registry.ini";
}

std::optional<std::u16string> get_string(Root root, std::u16string_view key, std::u16string_view name) {
  auto v = ini::read(root_file(root), key, value_key(name));
  if (!v) return std::nullopt;
  std::u16string_view s = *v;
  // A dword value read as a string gives its number text. A value with neither tag is unescaped as
  // text.
  if (s.substr(0, 3) == u"sz:") return unescape(s.substr(3));
  if (s.substr(0, 6) == u"dword:") return std::u16string(s.substr(6));
  return unescape(s);
}

std::optional<DWORD> get_dword(Root root, std::u16string_view key, std::u16string_view name) {
  auto v = ini::read(root_file(root), key, value_key(name));
  if (!v || v->substr(0, 6) != u"dword:") return std::nullopt;
  std::string s = u16_to_utf8(std::u16string_view(*v).substr(6));
  char* end = nullptr;
  // Base 0, so "dword:0x10" gives 16 and "dword:010" gives 8. Text that does not start with a
  // number gives nullopt.
  unsigned long n = std::strtoul(s.c_str(), &end, 0);
  if (end == s.c_str()) return std::nullopt;
  return DWORD(n);
}

bool set_string(Root root, std::u16string_view key, std::u16string_view name, std::u16string_view value) {
  std::string f = root_file(root);
  return prepare(f) && ini::write_string(f, key, value_key(name), u"sz:" + escape(value));
}

bool set_dword(Root root, std::u16string_view key, std::u16string_view name, DWORD value) {
  std::string f = root_file(root);
  // Numbers are always written in decimal.
  return prepare(f) && ini::write_string(f, key, value_key(name), u"dword:" + utf8_to_u16(std::to_string(value)));
}

bool delete_value(Root root, std::u16string_view key, std::u16string_view name) {
  return ini::delete_key(root_file(root), key, value_key(name));
}

bool key_exists(Root root, std::u16string_view key) {
  // Section names are compared without case, so key paths match as registry keys do.
  for (const auto& s : ini::sections(root_file(root)))
    if (iequals(s, key)) return true;
  return false;
}

}  // namespace platform::reg
