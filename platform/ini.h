// INI profile files read and written value by value.
//
// Sections and keys are compared without regard to case (Latin and Cyrillic);
// names and values are trimmed of blanks, and a value enclosed in double
// quotes loses them. Files are read as UTF-16LE with a byte order mark, UTF-8
// with or without one, or the ANSI code page (1251) when the bytes are not
// valid UTF-8, and written back in the encoding and line endings they were
// found in; new files are UTF-8. A write re-reads the file under a lock held
// on its folder, changes one line and renames a temporary file into place, so
// a failed write leaves the old file whole and two processes writing
// different keys of one file keep both values. Paths are UTF-8 file paths.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

namespace platform::ini {

// The value of section/key, or nothing when the file, section or key is missing.
std::optional<std::u16string> read(const std::string& file, std::u16string_view section,
                                   std::u16string_view key);
std::u16string read_string(const std::string& file, std::u16string_view section,
                           std::u16string_view key, std::u16string_view def = u"");
// Leading optional sign and decimal digits ("0x" for hexadecimal); a value
// without digits is 0, a missing value is def.
int read_int(const std::string& file, std::u16string_view section, std::u16string_view key, int def);
bool read_bool(const std::string& file, std::u16string_view section, std::u16string_view key, bool def);

bool write_string(const std::string& file, std::u16string_view section, std::u16string_view key,
                  std::u16string_view value);
bool write_int(const std::string& file, std::u16string_view section, std::u16string_view key, int value);
bool delete_key(const std::string& file, std::u16string_view section, std::u16string_view key);
bool delete_section(const std::string& file, std::u16string_view section);

// Names in file order (first occurrence of each).
std::vector<std::u16string> sections(const std::string& file);
std::vector<std::u16string> keys(const std::string& file, std::u16string_view section);
// key/value pairs of a section in file order.
std::vector<std::pair<std::u16string, std::u16string>> entries(const std::string& file,
                                                               std::u16string_view section);

}  // namespace platform::ini

// The profile functions under their system names. file is UTF-16.
// GetPrivateProfileStringW: with section null lists the section names, with key
// null the key names (each zero-terminated, a second zero at the end); copies at
// most size-1 units and returns the units copied.
DWORD GetPrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out,
                               DWORD size, const WCHAR* file);
UINT GetPrivateProfileIntW(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file);
// value null deletes the key, key null deletes the section.
BOOL WritePrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* value,
                                const WCHAR* file);
DWORD GetPrivateProfileSectionNamesW(WCHAR* out, DWORD size, const WCHAR* file);
// ANSI forms: strings in the ANSI code page.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* out,
                               DWORD size, const char* file);
UINT GetPrivateProfileIntA(const char* section, const char* key, INT def, const char* file);
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file);
