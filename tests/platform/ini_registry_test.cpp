// INI files in every encoding we meet, concurrent writers, and the registry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "support/testing.h"

namespace {

using testing_support::ScratchDir;
namespace ini = platform::ini;

// Writes a byte order mark, then each UTF-16 unit low byte first. Surrogate pairs are written as
// their two units unchanged.
std::string utf16le_bom(const std::u16string& s) {
  std::string out = "\xFF\xFE";
  for (char16_t c : s) {
    out.push_back(char(c & 0xFF));
    out.push_back(char(c >> 8));
  }
  return out;
}

// The value has two spaces before it and one after, plus quotes, and the text includes a comment
// line and CRLF line ends. The reads below expect the spaces trimmed, the quotes kept and the
// comment skipped.
const std::u16string kText = u"[Компании]\r\nИмя =  ООО \"Ромашка\" \r\n; note\r\n[Settings]\r\nZoom=75\r\n";

struct EncodingCase {
  const char* name;
  std::string bytes;
  // Checking this prefix shows that a rewrite keeps the file's encoding: the byte order mark is
  // still there, or for files without one, the first bytes are unchanged.
  std::string prefix;  // bytes the rewritten file must still start with
};

TEST(Ini, ReadsAndRewritesEachEncodingWithCyrillic) {
  const EncodingCase cases[] = {
      {"utf16", utf16le_bom(kText), "\xFF\xFE"},
      {"utf8bom", "\xEF\xBB\xBF" + platform::u16_to_utf8(kText), "\xEF\xBB\xBF"},
      {"utf8", platform::u16_to_utf8(kText), "[\xD0\x9A"},
      {"cp1251", platform::from_u16(kText, 1251), "[\xCA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string f = dir.file("companies.cfg");
    ASSERT_TRUE(platform::write_file_atomic(f, c.bytes));
    // The section and key are given in a different letter case from the file, so lookups must fold
    // Cyrillic case.
    EXPECT_EQ(ini::read_string(f, u"компании", u"имя"), u"ООО \"Ромашка\"");
    EXPECT_EQ(ini::read_int(f, u"SETTINGS", u"zoom", 0), 75);
    EXPECT_EQ(ini::read_int(f, u"Settings", u"missing", 42), 42);

    ASSERT_TRUE(ini::write_string(f, u"Компании", u"Директор", u"Иванов И.И."));
    ASSERT_TRUE(ini::write_string(f, u"Новая", u"Ключ", u"Значение"));
    std::string bytes;
    ASSERT_TRUE(platform::read_file(f, bytes));
    EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
    // In the UTF-16 file CR LF is stored as the four bytes 0D 00 0A 00, so that is the pattern
    // looked for.
    EXPECT_NE(bytes.find(c.name == std::string("utf16") ? std::string("\r\0\n\0", 4) : "\r\n"),
              std::string::npos);  // line ends kept
    EXPECT_EQ(ini::read_string(f, u"компании", u"директор"), u"Иванов И.И.");
    EXPECT_EQ(ini::read_string(f, u"компании", u"Имя"), u"ООО \"Ромашка\"");
    EXPECT_EQ(ini::read_string(f, u"новая", u"ключ"), u"Значение");
    // A key added to an existing section comes after that section's existing keys.
    EXPECT_EQ(ini::keys(f, u"Компании"), (std::vector<std::u16string>{u"Имя", u"Директор"}));
  }
}

TEST(Ini, AValueCodePage1251CannotHoldSurvivesInAnAnsiFile) {
  ScratchDir dir;
  std::string f = dir.file("companies.cfg");
  ASSERT_TRUE(platform::write_file_atomic(f, platform::from_u16(kText, 1251)));
  // The value holds characters that code page 1251 has no bytes for, yet it must read back
  // exactly, and the existing value must stay readable.
  ASSERT_TRUE(ini::write_string(f, u"Компании", u"Филиал", u"北京 Łódź"));
  EXPECT_EQ(ini::read_string(f, u"компании", u"филиал"), u"北京 Łódź");
  EXPECT_EQ(ini::read_string(f, u"компании", u"имя"), u"ООО \"Ромашка\"");
}

TEST(Ini, ListsDeletesAndKeepsFileOrder) {
  ScratchDir dir;
  std::string f = dir.file("pendrix.ini");
  ini::write_string(f, u"B", u"x", u"1");
  ini::write_string(f, u"A", u"y", u"2");
  ini::write_string(f, u"B", u"z", u"3");
  // Sections are listed in the order they first appear in the file, not sorted, so B comes before
  // A.
  EXPECT_EQ(ini::sections(f), (std::vector<std::u16string>{u"B", u"A"}));
  EXPECT_EQ(ini::keys(f, u"b"), (std::vector<std::u16string>{u"x", u"z"}));
  // Deleting is case-insensitive for both key and section names.
  EXPECT_TRUE(ini::delete_key(f, u"B", u"X"));
  EXPECT_EQ(ini::keys(f, u"B"), (std::vector<std::u16string>{u"z"}));
  EXPECT_TRUE(ini::delete_section(f, u"b"));
  EXPECT_EQ(ini::sections(f), (std::vector<std::u16string>{u"A"}));
  // A file that does not exist gives no value rather than an error.
  EXPECT_FALSE(ini::read(dir.file("absent.ini"), u"A", u"y"));
}

TEST(Ini, SystemFormsListNamesWithDoubleZero) {
  ScratchDir dir;
  std::u16string f = platform::utf8_to_u16(dir.file("t.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S1", u"k", u"v", f.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S2", u"k", u"v", f.c_str()));
  WCHAR buf[32];
  // The names come back as "S1\0S2\0\0". The count returned is 6, which leaves out the final zero.
  DWORD n = GetPrivateProfileSectionNamesW(buf, 32, f.c_str());
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::u16string(buf, 7), std::u16string(u"S1\0S2\0\0", 7));
  n = GetPrivateProfileStringW(u"S1", u"k", u"d", buf, 32, f.c_str());
  EXPECT_EQ(std::u16string(buf), u"v");
  // A buffer of 4 holds the first 3 characters of the default plus a zero, so 3 is returned.
  n = GetPrivateProfileStringW(u"S1", u"nokey", u"default", buf, 4, f.c_str());
  EXPECT_EQ(n, 3u);  // truncated to the buffer
  // The signed default -7 comes back through the unsigned return type.
  EXPECT_EQ(GetPrivateProfileIntW(u"S1", u"nokey", -7, f.c_str()), UINT(-7));
  // A null value deletes the key; below, a null key deletes the whole section, leaving "S1\0\0"
  // with a count of 3.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S1", u"k", nullptr, f.c_str()));
  EXPECT_EQ(GetPrivateProfileIntW(u"S1", u"k", 5, f.c_str()), 5u);
  ASSERT_TRUE(WritePrivateProfileStringW(u"S2", nullptr, nullptr, f.c_str()));
  n = GetPrivateProfileSectionNamesW(buf, 32, f.c_str());
  EXPECT_EQ(n, 3u);
}

TEST(Ini, ConcurrentWritersKeepEveryValue) {
  ScratchDir dir;
  std::string f = dir.file("shared.ini");
  ini::write_string(f, u"Common", u"seed", u"1");
  constexpr int kWriters = 3, kKeys = 40;
  pid_t pids[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    // Each child writes its own 40 keys. _exit ends the child without running atexit handlers or
    // flushing stdio buffers inherited from the parent.
    pids[w] = fork();
    if (pids[w] == 0) {
      for (int k = 0; k < kKeys; ++k)
        ini::write_int(f, u"Common", platform::utf8_to_u16("w" + std::to_string(w) + "k" + std::to_string(k)), k);
      _exit(0);
    }
  }
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_EQ(status, 0);
  }
  // 3 writers x 40 keys, plus the seed key, gives 121. Any fewer means one writer's save overwrote
  // another's.
  EXPECT_EQ(ini::keys(f, u"Common").size(), size_t(kWriters * kKeys + 1));
  EXPECT_EQ(ini::read_int(f, u"Common", u"w2k39", -1), 39);
}

TEST(Registry, StringsAndNumbersUnderBothRoots) {
  ScratchDir dir;
  // The user and machine roots are redirected to files in the scratch directory. The user file
  // sits in a subdirectory that does not exist yet, and the set below must still succeed.
  testing_support::ScopedEnv u("PENDRIX_REGISTRY_USER", dir.file("sub/user.ini"));
  testing_support::ScopedEnv m("PENDRIX_REGISTRY_MACHINE", dir.file("machine.ini"));
  using platform::reg::Root;
  const std::u16string key = u"SOFTWARE\\Zelmar\\Pendrix";
  EXPECT_FALSE(platform::reg::get_string(Root::CurrentUser, key, u"Path"));
  ASSERT_TRUE(platform::reg::set_string(Root::CurrentUser, key, u"Path", u"/opt/Пендрикс/"));
  ASSERT_TRUE(platform::reg::set_dword(Root::LocalMachine, key, u"Version", 7));
  ASSERT_TRUE(platform::reg::set_string(Root::LocalMachine, key, u"", u"a\\b\nc"));
  // Key paths and value names are matched without regard to case.
  EXPECT_EQ(platform::reg::get_string(Root::CurrentUser, u"software\\zelmar\\pendrix", u"path"), u"/opt/Пендрикс/");
  EXPECT_EQ(platform::reg::get_dword(Root::LocalMachine, key, u"Version"), 7u);
  // An empty value name is a value of its own, and backslash and newline in a value round-trip
  // unchanged.
  EXPECT_EQ(platform::reg::get_string(Root::LocalMachine, key, u""), u"a\\b\nc");
  // The two roots are separate: a value set under CurrentUser is not seen under LocalMachine.
  EXPECT_FALSE(platform::reg::get_string(Root::LocalMachine, key, u"Path"));
  EXPECT_TRUE(platform::reg::key_exists(Root::CurrentUser, key));
  EXPECT_TRUE(platform::reg::delete_value(Root::CurrentUser, key, u"Path"));
  EXPECT_FALSE(platform::reg::get_string(Root::CurrentUser, key, u"Path"));
}

}  // namespace
