// The library's conventions exports, called through dlopen/dlsym as callers do,
// and the load-time folder rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "conventions/module_state.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "support/testing.h"

namespace {

using testing_support::Faxkit;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;
using platform::reg::Root;
// Registry key that every set_string call below writes to; the folder functions under test are
// expected to read Path, DataPath and ClientDataPath from it.
const std::u16string kKey = u"SOFTWARE\\Zelmar\\Telvora";

// Points the user and machine registry roots at ini files named inside this fixture's own scratch
// folder, so values set by one test are not read back by another.
class FolderRules : public ::testing::Test {
 protected:
  // Declared before user and machine because members initialise in declaration order, and their
  // initialisers call dir.file.
  ScratchDir dir;
  ScopedEnv user{"PENDRIX_REGISTRY_USER", dir.file("user.ini")};
  ScopedEnv machine{"PENDRIX_REGISTRY_MACHINE", dir.file("machine.ini")};
};

// Path "/opt/fax" has no trailing separator, so one is appended; with no DataPath value the data
// folder copies the install folder.
TEST_F(FolderRules, SlashAddedAndEmptyDataFolderTakesInstallFolder) {
  platform::reg::set_string(Root::LocalMachine, kKey, u"Path", u"/opt/fax");
  std::u16string install, data;
  faxkit::read_zelmar_folders(false, install, data);
  EXPECT_EQ(install, u"/opt/fax/");
  EXPECT_EQ(data, u"/opt/fax/");

  // Once DataPath exists it replaces the install folder for data, and it gets its own separator
  // appended as well.
  platform::reg::set_string(Root::LocalMachine, kKey, u"DataPath", u"/var/fax");
  faxkit::read_zelmar_folders(false, install, data);
  EXPECT_EQ(data, u"/var/fax/");
}

// With no key at all, each folder is an empty value plus the appended separator, which leaves "/".
TEST_F(FolderRules, MissingKeyGivesLoneSeparators) {
  std::u16string install, data;
  faxkit::read_zelmar_folders(false, install, data);
  EXPECT_EQ(install, u"/");
  EXPECT_EQ(data, u"/");
}

// Checks which source each folder comes from, depending on the host folder's main.ini and on the
// module name passed in.
TEST_F(FolderRules, HostFolderRule) {
  platform::reg::set_string(Root::LocalMachine, kKey, u"Path", u"/opt/fax/");
  platform::reg::set_string(Root::LocalMachine, kKey, u"DataPath", u"/var/fax/");
  std::string host = dir.path() + "host/";
  platform::make_dirs(host);
  std::u16string install, data;

  // No main.ini: both folders from the machine-wide key.
  faxkit::resolve_host_folders(host, "pendrix", install, data);
  EXPECT_EQ(install, u"/opt/fax/");
  EXPECT_EQ(data, u"/var/fax/");

  // UserApp on: host folder installs, data from the per-user key when it is long enough.
  platform::ini::write_int(host + "main.ini", u"Path", u"UserApp", 1);
  // "/home/u/fax" is 11 characters, over the 2-character limit, so the per-user value wins and
  // gets a separator appended.
  platform::reg::set_string(Root::CurrentUser, kKey, u"ClientDataPath", u"/home/u/fax");
  faxkit::resolve_host_folders(host, "pendrix", install, data);
  EXPECT_EQ(install, platform::utf8_to_u16(host));
  EXPECT_EQ(data, u"/home/u/fax/");

  // A per-user value of 2 characters or fewer falls back to the machine-wide one.
  platform::reg::set_string(Root::CurrentUser, kKey, u"ClientDataPath", u"/x");
  // "/x" has only 2 characters, so data falls back to the machine-wide DataPath even though
  // UserApp is still 1.
  faxkit::resolve_host_folders(host, "pendrix", install, data);
  EXPECT_EQ(data, u"/var/fax/");

  // The fax program's engine keeps the registry folders.
  faxkit::resolve_host_folders(host, "tldrv32", install, data);
  // UserApp is still set in main.ini here, yet the module name "tldrv32" keeps the registry
  // install folder.
  EXPECT_EQ(install, u"/opt/fax/");
}

// Each grey table must be linear in its index: grey[0][255] is 255 times 9799, grey[2][2] is twice
// 3737, and grey[1][1] is 19236 itself. The CMap string is built from the stored size, so it need
// not end in a zero byte.
TEST(ModuleState, GreyTablesAndCMap) {
  const auto& s = faxkit::module_state();
  EXPECT_EQ(s.grey[0][255], 255u * 9799);
  EXPECT_EQ(s.grey[1][1], 19236u);
  EXPECT_EQ(s.grey[2][2], 2u * 3737);
  std::string cmap(s.toUnicodeCMap, s.toUnicodeCMapSize);
  EXPECT_NE(cmap.find("54 beginbfrange"), std::string::npos);
  EXPECT_NE(cmap.find("<98> <98> <00B4>"), std::string::npos);
  EXPECT_NE(cmap.find("<C0> <FF> <0410>"), std::string::npos);
}

TEST(Exports, UtilityExportsThroughDlsym) {
  ScratchDir dir;
  // Set before Faxkit loads the library, so the library's registry reads go to this scratch file.
  ScopedEnv machine("PENDRIX_REGISTRY_MACHINE", dir.file("machine.ini"));
  // The Cyrillic folder tests both the wide result and its conversion to the ANSI code page.
  platform::reg::set_string(Root::LocalMachine, kKey, u"Path", u"/opt/Факс");
  Faxkit fk;
  ASSERT_TRUE(fk.loaded());
  auto getPathsW = fk.get<int (*)(WCHAR*, WCHAR*)>("GetZelmarPathsW");
  auto getPaths = fk.get<int (*)(char*, char*)>("GetZelmarPaths");
  auto getVer = fk.get<int (*)()>("GetVer");
  auto getVerEx = fk.get<int (*)()>("GetVerEx");
  auto info = fk.get<const char* (*)()>("GetFaxkitInfo");
  auto wow = fk.get<int (*)()>("IsWow64");
  auto titleW = fk.get<int (*)(const WCHAR*, WCHAR*)>("MyGetFileTitleW");
  auto title = fk.get<int (*)(const char*, char*)>("MyGetFileTitle");
  auto mapping = fk.get<HANDLE (*)(const char*, void**)>("TLOpenFileMapping");
  ASSERT_TRUE(getPathsW && getPaths && getVer && getVerEx && info && wow && titleW && title && mapping);

  WCHAR install[260], data[260];
  EXPECT_EQ(getPathsW(install, data), 0);
  EXPECT_EQ(std::u16string(install), u"/opt/Факс/");
  EXPECT_EQ(std::u16string(data), u"/opt/Факс/");
  // Null buffers are accepted and still answer 0.
  EXPECT_EQ(getPathsW(nullptr, nullptr), 0);
  char ainstall[260];
  // The ANSI variant converts the install folder to code page 1251 and also accepts a null data
  // buffer.
  EXPECT_EQ(getPaths(ainstall, nullptr), 0);
  EXPECT_EQ(std::string(ainstall), "/opt/\xD4\xE0\xEA\xF1/");  // code page 1251

  EXPECT_EQ(getVer(), 3);
  EXPECT_EQ(getVerEx(), 11);
  EXPECT_STREQ(info(), "Voice, Color FAXKIT32 16.09.2018.");
  EXPECT_EQ(wow(), 0);

  struct TitleCase {
    std::u16string path, title;
  };
  // Forward slashes and backslashes both split the path, a bare name comes back whole, and an
  // empty path gives an empty title.
  for (const auto& c : {TitleCase{u"/a/b.tif", u"b.tif"}, TitleCase{u"C:\\a\\b.tif", u"b.tif"},
                        TitleCase{u"b.tif", u"b.tif"}, TitleCase{u"", u""}}) {
    // The buffer starts with 'x', so a call that wrote nothing would not pass for an empty title.
    WCHAR out[260] = {u'x'};
    titleW(c.path.c_str(), out);
    EXPECT_EQ(std::u16string(out), c.title);
  }
  WCHAR out[260] = {u'x'};
  // A null path still writes a terminating zero into the output buffer.
  titleW(nullptr, out);
  EXPECT_EQ(out[0], 0);
  char aout[260];
  title("/a/счет.tif", aout);
  EXPECT_STREQ(aout, "счет.tif");

  // The view pointer starts at the non-null value 1, so the test can see the failing call reset it
  // to null.
  void* view = reinterpret_cast<void*>(1);
  EXPECT_EQ(mapping("Global\\PendrixNoSuchSection", &view), nullptr);
  EXPECT_EQ(view, nullptr);
  // A null name together with a null view pointer must return null and not dereference either one.
  EXPECT_EQ(mapping(nullptr, nullptr), nullptr);

  // Every open section is released by its closing call: no descriptor or
  // mapping stays behind, and a handle closes once.
  auto close = fk.get<int (*)(HANDLE)>("TLCloseFileMapping");
  ASSERT_NE(close, nullptr);
  // The process id keeps concurrent test runs apart, and O_EXCL makes shm_open fail if an object
  // with that name already exists.
  const std::string name = "PendrixSection" + std::to_string(::getpid());
  int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // Sizing the object to 4096 bytes gives the view something to map. The descriptor is closed
  // because the export opens the section by name.
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  ::close(fd);
  // Counts the entries in /proc/self/fd. The iterator's own descriptor is open during both counts,
  // so the before and after numbers stay comparable.
  auto open_descriptors = [] {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += e.exists() ? 1 : 0;
    return n;
  };
  const size_t before = open_descriptors();
  // Fifty rounds make a leak of even one descriptor per open show up as a difference in the count.
  for (int i = 0; i < 50; ++i) {
    void* v = nullptr;
    HANDLE h = mapping(name.c_str(), &v);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    static_cast<char*>(v)[0] = char(i);
    // A null view pointer opens a handle without mapping a view, and that handle still needs its
    // own close.
    HANDLE plain = mapping(name.c_str(), nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(close(h), 1);
    EXPECT_EQ(close(plain), 1);
    // Closing the same handle a second time answers 0 instead of releasing anything again.
    EXPECT_EQ(close(h), 0);
  }
  EXPECT_EQ(open_descriptors(), before);
  std::string maps;
  // A mapped shared-memory object appears in /proc/self/maps under its name, so finding the name
  // means a view was never unmapped.
  platform::read_file("/proc/self/maps", maps);
  EXPECT_EQ(maps.find(name), std::string::npos) << "a view stayed mapped";
  ::shm_unlink(("/" + name).c_str());
}

}  // namespace
