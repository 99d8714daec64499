// UTF-16 strings and the Windows code pages 1250-1254 (plus UTF-8).
//
// CP_ACP is the process's ANSI code page: 1251 unless the environment variable
// PENDRIX_ANSI_CODEPAGE names another, or set_ansi_codepage was called.
// Conversions follow the system functions the library was designed against:
// with an output size of 0 they return the length needed; otherwise they
// write at most that many units and return 0 when the output is too small.
// A source length of -1 means "up to and including the terminating zero".
// Characters a code page lacks become '?' (or the given default character).
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

#define CP_ACP 0
#define CP_UTF8 65001

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, WCHAR* dst,
                        int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault);
UINT GetACP();

namespace platform {

void set_ansi_codepage(UINT codePage);

// Whole-string conversions; codePage 0 is the ANSI code page.
std::u16string to_u16(std::string_view bytes, UINT codePage);
std::string from_u16(std::u16string_view text, UINT codePage);
inline std::u16string utf8_to_u16(std::string_view s) { return to_u16(s, CP_UTF8); }
inline std::string u16_to_utf8(std::u16string_view s) { return from_u16(s, CP_UTF8); }
inline std::u16string ansi_to_u16(std::string_view s) { return to_u16(s, CP_ACP); }
inline std::string u16_to_ansi(std::u16string_view s) { return from_u16(s, CP_ACP); }

// Whether every byte converts in the code page (UTF-8: whether it is valid).
bool valid_in_codepage(std::string_view bytes, UINT codePage);

// The ways our text files (settings, key words, labels) are stored. Reading
// keeps the way, so that a rewrite stores the file as it found it.
enum class TextEncoding { Utf8, Utf8Bom, Utf16Bom, Ansi };
// Decodes a text file: UTF-16 little-endian or UTF-8 after their byte-order
// marks, UTF-8 when the bytes are valid UTF-8, otherwise code page 1251.
std::u16string decode_text(std::string_view bytes, TextEncoding& encoding);
// Encodes text in the given way. Text that code page 1251 cannot hold is
// written as UTF-8 rather than lose characters.
std::string encode_text(std::u16string_view text, TextEncoding encoding);

// Length of a zero-terminated UTF-16 string; 0 for null.
size_t wstrlen(const WCHAR* s);
// Copies a string into a fixed buffer of `capacity` units, always terminated
// (truncated when too long). Returns the units written without the zero.
size_t wstrcpy_n(WCHAR* dst, size_t capacity, std::u16string_view src);
size_t strcpy_n(char* dst, size_t capacity, std::string_view src);

// Upper and lower case of UTF-16 text for Latin and Cyrillic letters (what
// case-insensitive comparisons of names and keys need).
char16_t to_upper(char16_t c);
std::u16string to_upper(std::u16string_view s);
bool iequals(std::u16string_view a, std::u16string_view b);

}  // namespace platform
