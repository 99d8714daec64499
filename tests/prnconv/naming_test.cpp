// Output names: the title cleaning bits, the time tag, and the "(N)"
// numbering against files that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "prnconv/output_name.h"

namespace {

// Fixed time shared by every naming test, so the date text and the time tag are predictable;
// tm_mon counts from zero and all fields not set stay zero.
std::tm when() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;  // December
  t.tm_mday = 12;
  t.tm_hour = 19;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

// The same title appears under several masks, so the expected results show what each mask keeps or
// strips. The last case shows that forbidden characters become underscores, a double quote becomes
// an apostrophe and a control byte becomes a space.
TEST(OutputName, TitleCleaning) {
  struct Case {
    const char* title;
    int bits;
    const char* substrs;
    const char* expected;
  } cases[] = {
      {"Word - Invoice 17.docx", 0x70, "", "Invoice 17"},
      {"Word - Invoice 17.docx", 0x30, "", "Invoice 17.docx"},
      {"Word - Invoice 17.docx", 0x10, "", "Word - Invoice 17.docx"},
      {"C:\\docs\\act.pdf", 0x70, "", "act"},
      {"say \"hello\" now", 0x30, "", "hello"},
      {"Report", 0x30, "", "Report"},
      {"Copy of Copy of Act", 0x10, "Copy of :xx", "Act"},
      {"a*b?c<d>e|f\"g\x01h", 0x10, "", "a_b_c_d_e_f'g h"},
  };
  for (const Case& c : cases) EXPECT_EQ(prnconv::clean_title(c.title, c.bits, c.substrs), c.expected) << c.title;
}

TEST(OutputName, TimeTagAndDate) {
  std::tm t = when();
  // Builds the expected tag by folding day, month counted from one, year, hour, minute and second
  // in mixed radix, with a fixed offset added at the minute step. The arithmetic is uint32_t, so
  // the final multiply wraps modulo 2^32.
  uint32_t v = 12 + 31u * (12 + 12u * 2026);
  v = 19 + 24u * v;
  v = 5 + 60u * v + 0xC71E00u;
  EXPECT_EQ(prnconv::time_tag(t), 7 + 60u * v);
  EXPECT_EQ(prnconv::format_date("dd-MM-yyyy", t), "12-12-2026");
  EXPECT_EQ(prnconv::format_date("d/M/yy", t), "12-12-26");
}

TEST(OutputName, NumberingAgainstExistingFiles) {
  namespace fs = std::filesystem;
  // The folder is wiped first so files left by an earlier run cannot shift the numbering.
  fs::path dir = fs::path(std::getenv("HOME")) / "naming";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string folder = dir.string() + "/";
  prnconv::NamingSettings s;
  s.bits = 17;
  auto name = [&](const char* title) { return prnconv::output_name(folder, title, s, when()); };
  EXPECT_EQ(name("Invoice").name, "Invoice");
  std::ofstream(folder + "Invoice.tif");
  EXPECT_EQ(name("Invoice").name, "Invoice (2)");
  std::ofstream(folder + "Invoice (2).tif");
  EXPECT_EQ(name("Invoice").name, "Invoice (3)");
  // Numbering looks past the highest number taken under any extension, so an existing "(7).pdf"
  // gives "(8)" even though (3) to (6) are free.
  std::ofstream(folder + "Invoice (7).pdf");
  EXPECT_EQ(name("Invoice").name, "Invoice (8)");

  prnconv::OutputName quiet = name("::Invoice");
  EXPECT_EQ(quiet.name, "Invoice") << "a \"::\" title is never numbered";
  EXPECT_FALSE(quiet.numbered);
  EXPECT_FALSE(quiet.launch);

  // The masks add a braced date, then the hex time tag in parentheses; with a zero mask the tag
  // alone is the name.
  s.bits = 0x13;
  EXPECT_EQ(name("Act").name, "Act {12-12-2026}");
  s.bits = 0x12;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%X", prnconv::time_tag(when()));
  EXPECT_EQ(name("Act").name, std::string("Act {12-12-2026} (") + tag + ")");
  s.bits = 0;
  EXPECT_EQ(name("Act").name, tag);
  fs::remove_all(dir);
}

TEST(OutputName, NoLaunchModeWritesBesideTheJob) {
  // The extension is replaced only after a dot in the file name; a dot in a directory name leaves
  // the tag appended.
  EXPECT_EQ(prnconv::beside_job("/var/spool/job.00017.spl"), "/var/spool/job.00017.tif");
  EXPECT_EQ(prnconv::beside_job("/var/sp.ool/job"), "/var/sp.ool/job.tif");
}

}  // namespace

namespace {

// A name is taken by creating it as a new file: never over an existing
// file, never through a link (a dangling one would create its target).
TEST(OutputName, ReservingANameCreatesNewFilesOnly) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(std::getenv("HOME")) / "prnconv-reserve";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string base = (dir / "Act").string();
  std::vector<std::string> made;
  // Starts at -1 so the test proves a success writes 0.
  int error = -1;
  ASSERT_TRUE(prnconv::reserve_name(base, {".tif", ".pdf"}, made, error));
  EXPECT_EQ(made, (std::vector<std::string>{base + ".tif", base + ".pdf"}));
  EXPECT_EQ(error, 0);

  // Taken: nothing is made, and the half that could be made is undone.
  fs::create_symlink(dir / "target", dir / "Linked.pdf");
  struct Case {
    const char* name;
    std::vector<std::string> extensions;
  } cases[] = {{"Act", {".tif"}}, {"Other", {".tif", ".pdf"}}, {"Linked", {".tif", ".pdf"}}};
  std::ofstream((dir / "Other.pdf").string()) << "kept";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> none;
    EXPECT_FALSE(prnconv::reserve_name((dir / c.name).string(), c.extensions, none, error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_TRUE(none.empty());
  }
  // The .tif halves made before the .pdf clash are removed, and the four bytes of "kept" survive
  // untouched.
  EXPECT_FALSE(fs::exists(dir / "Other.tif"));
  EXPECT_FALSE(fs::exists(dir / "Linked.tif"));
  EXPECT_FALSE(fs::exists(dir / "target")) << "the link was followed";
  EXPECT_EQ(fs::file_size(dir / "Other.pdf"), 4u);
  fs::remove_all(dir);
}

}  // namespace
