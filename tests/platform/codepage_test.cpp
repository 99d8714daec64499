// Code page conversion with the system functions' buffer rules.
#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {

// The bytes must convert to the given UTF-16 text under code page 1251 and back to the same bytes.
// UTF-8 conversion in both directions must agree with the same text.
TEST(CodePage, Cyrillic1251RoundTrip) {
  std::string ansi = "\xD1\xF7\xE5\xF2 \xB9 5";  // "Счет № 5"
  std::u16string w = platform::to_u16(ansi, 1251);
  EXPECT_EQ(w, u"Счет № 5");
  EXPECT_EQ(platform::from_u16(w, 1251), ansi);
  EXPECT_EQ(platform::u16_to_utf8(w), "Счет № 5");
  EXPECT_EQ(platform::utf8_to_u16("Счет № 5"), w);
}

TEST(CodePage, OtherCodePagesAndMissingCharacters) {
  // The same byte 0xC4 gives different letters under code pages 1252 and 1253.
  EXPECT_EQ(platform::to_u16("\xC4", 1252), u"Ä");
  EXPECT_EQ(platform::to_u16("\xC4", 1253), u"Δ");
  BOOL used = FALSE;
  char out[8] = {};
  const WCHAR text[] = u"Ж€";
  // The Cyrillic letter has no 1252 byte, so it becomes '?' and sets the used flag. The euro sign
  // does exist in 1252, so 2 bytes are written.
  int n = WideCharToMultiByte(1252, 0, text, 2, out, sizeof out, nullptr, &used);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(out[0], '?');
  EXPECT_TRUE(used);
}

TEST(CodePage, BufferRules) {
  const char* src = "abc";
  // A length of -1 counts the terminating zero: 3 letters plus 1 gives 4.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0), 4);  // with the zero
  WCHAR small[2];
  // The output would need 4 units, but the buffer holds only 2, so nothing counts as written and 0
  // is returned.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, small, 2), 0);  // too small: nothing
  WCHAR big[8];
  // With an explicit length of 3, no terminator is added or counted.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, 3, big, 8), 3);
  EXPECT_EQ(GetACP(), 1251u);
  WCHAR fixed[4];
  // A capacity of 4 keeps 3 characters and the terminating zero, and the count returned is the
  // characters copied.
  EXPECT_EQ(platform::wstrcpy_n(fixed, 4, u"abcdef"), 3u);
  EXPECT_EQ(std::u16string(fixed), u"abc");
}

TEST(CodePage, InvalidUtf8IsDetectedAndReplaced) {
  EXPECT_FALSE(platform::valid_in_codepage("\xD1\xF7", CP_UTF8));
  EXPECT_TRUE(platform::valid_in_codepage("Счет", CP_UTF8));
  // Each bad UTF-8 byte or cut-off sequence becomes one U+FFFD. A cut three-byte sequence gives a
  // single replacement, not one per byte.
  EXPECT_EQ(platform::utf8_to_u16("a\xFF"), u"a\uFFFD");
  EXPECT_EQ(platform::utf8_to_u16("\xE2\x82"), u"\uFFFD");  // cut sequence
}

TEST(CodePage, CaseFoldingCoversCyrillic) {
  // Case folding covers the Cyrillic range, including the letter outside the main alphabet block.
  // Strings of different lengths never compare equal.
  EXPECT_TRUE(platform::iequals(u"счет-фактура", u"СЧЕТ-ФАКТУРА"));
  EXPECT_TRUE(platform::iequals(u"ёлка", u"ЁЛКА"));
  EXPECT_FALSE(platform::iequals(u"счет", u"счета"));
}

}  // namespace
