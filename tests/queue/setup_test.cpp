// The printer set-up program against a CUPS scheduler of the test's own, and
// its way to administrator rights when it runs as a normal user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ui/StartUp.h"
#include "private_cupsd.h"
#include "support/testing.h"

namespace {

using queue_testing::PrivateCupsd;
using queue_testing::run;

const std::string kBin = PENDRIX_BIN_DIR;

// The environment of a set-up run without a desktop: it reports on its
// standard output only.
std::vector<std::string> console(std::vector<std::string> env) {
  std::erase_if(env, [](const std::string& e) {
    return e.rfind("DISPLAY=", 0) == 0 || e.rfind("WAYLAND_DISPLAY=", 0) == 0 || e.rfind("QT_QPA_PLATFORM=", 0) == 0;
  });
  return env;
}

// Whether every folder above the path lets others through.
bool reachable_by_others(std::filesystem::path p) {
  for (p = p.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
  }
  return true;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Stat {
  uid_t uid;
  mode_t mode;
};
Stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_uid, mode_t(st.st_mode & 07777)};
}

TEST(QueueSetUp, InstallsTheQueueThatThePrinterCheckSees) {
  if (auto why = PrivateCupsd::unavailable(); !why.empty()) GTEST_SKIP() << why;
  PrivateCupsd cupsd;
  ASSERT_TRUE(cupsd.running()) << cupsd.errorLog();
  testing_support::ScopedEnv server("CUPS_SERVER", cupsd.server());
  EXPECT_FALSE(VirtualPrinterInstalled());

  // An older set-up left a link in CUPS's folder: it is replaced, and what it
  // pointed at keeps its owner and mode.
  auto nobody = platform::lookup_user("nobody");
  ASSERT_TRUE(nobody);
  testing_support::ScratchDir elsewhere;
  const std::string victim = elsewhere.file("victim");
  std::ofstream(victim) << "not a backend";
  ASSERT_EQ(::chown(victim.c_str(), nobody->uid, nobody->gid), 0);
  ::chmod(victim.c_str(), 0644);
  const std::string installed = cupsd.serverBin() + "/backend/pendrix";
  std::filesystem::create_symlink(victim, installed);
  const Stat programBefore = stat_of(kBin + "pendrix-backend");

  // Twice: a second run replaces what the first one made (the second one
  // finds the very same program in place).
  for (int round = 0; round < 2; ++round) {
    auto r = run({kBin + "TLElevation", "tlprtstp.dll", "PrinterReInstall"}, console(cupsd.env()));
    EXPECT_EQ(r.code, 0) << r.output << cupsd.errorLog();
    EXPECT_NE(r.output.find("Принтер Pendrix установлен."), std::string::npos) << r.output;
  }
  auto lpstat = run({"lpstat", "-v", "Pendrix"}, cupsd.env());
  EXPECT_EQ(lpstat.code, 0);
  EXPECT_NE(lpstat.output.find("pendrix:/"), std::string::npos) << lpstat.output;

  // A copy, root's alone, of the program folder's backend, which itself is
  // left as it was.
  struct stat st;
  ASSERT_EQ(::lstat(installed.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "CUPS's folder gets a copy, never a link";
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "CUPS runs the backend as root only when it is root's alone";
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(read_all(installed), read_all(kBin + "pendrix-backend"));
  const Stat programAfter = stat_of(kBin + "pendrix-backend");
  EXPECT_EQ(programAfter.mode, programBefore.mode);
  const Stat v = stat_of(victim);
  EXPECT_EQ(v.uid, nobody->uid);
  EXPECT_EQ(v.mode, 0644u);
  EXPECT_EQ(read_all(victim), "not a backend");

  EXPECT_TRUE(VirtualPrinterInstalled());
}

// A program folder that anyone but root could change is refused before
// anything is copied or any queue is made: each case spoils one thing of a
// copy of the program folder that is accepted as it comes.
TEST(QueueSetUp, RefusesFoldersAndFilesOthersCouldChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "the set-up installs as root";
  if (!reachable_by_others(kBin + "TLElevation")) GTEST_SKIP() << "the build folder is closed to other users";
  auto nobody = platform::lookup_user("nobody");
  ASSERT_TRUE(nobody);
  namespace fs = std::filesystem;
  // Beside the build's programs, below folders only root can change (the
  // temporary folder is everybody's).
  std::string base = (fs::path(kBin).parent_path().parent_path() / "setup-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  struct Remove {
    std::string p;
    ~Remove() { fs::remove_all(p); }
  } removeBase{base};
  ::chmod(base.c_str(), 0755);
  const std::string folder = base + "/program/";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  for (const char* f : {"TLElevation", "pendrix-backend", "Pendrix.ppd", "libpendrix_platform.so", "libfaxkit32.so",
                        "libprnplug.so", "prnconv32", "pendrix-printjob"})
    fs::copy_file(kBin + f, folder + f);
  testing_support::ScratchDir serverBin;
  fs::create_directory(serverBin.file("backend"));
  const std::string installed = serverBin.file("backend/pendrix");
  const std::string victim = serverBin.file("victim");
  std::ofstream(victim) << "someone else's";
  ASSERT_EQ(::chown(victim.c_str(), nobody->uid, nobody->gid), 0);
  ::chmod(victim.c_str(), 0644);

  auto chown_nobody = [&](const std::string& p) { return ::chown(p.c_str(), nobody->uid, nobody->gid); };
  auto chown_root = [](const std::string& p) { return ::chown(p.c_str(), 0, 0); };
  struct Case {
    const char* name;
    std::function<void()> spoil, mend;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"as it comes", [] {}, [] {}, ""},
      {"program folder writable by its group", [&] { ::chmod(folder.c_str(), 0775); },
       [&] { ::chmod(folder.c_str(), 0755); }, "Папка " + base + "/program: запись разрешена"},
      {"folder above writable by others", [&] { ::chmod(base.c_str(), 0757); }, [&] { ::chmod(base.c_str(), 0755); },
       "Папка " + base + ": запись разрешена"},
      {"program folder of another user", [&] { chown_nobody(folder); }, [&] { chown_root(folder); },
       "Папка " + base + "/program: владелец не root"},
      {"library the backend loads writable by others",
       [&] { ::chmod((folder + "libpendrix_platform.so").c_str(), 0666); },
       [&] { ::chmod((folder + "libpendrix_platform.so").c_str(), 0755); }, "libpendrix_platform.so: запись разрешена"},
      {"converter of another user", [&] { chown_nobody(folder + "prnconv32"); },
       [&] { chown_root(folder + "prnconv32"); }, "prnconv32: владелец не root"},
      {"backend swapped for a link",
       [&] {
         fs::rename(folder + "pendrix-backend", base + "/kept");
         fs::create_symlink(victim, folder + "pendrix-backend");
       },
       [&] {
         fs::remove(folder + "pendrix-backend");
         fs::rename(base + "/kept", folder + "pendrix-backend");
       },
       "pendrix-backend — ссылка"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(installed);
    c.spoil();
    // Nobody listens on port 9: a run that gets past the checks copies the
    // backend and then fails at lpadmin.
    auto r = run({folder + "TLElevation"}, {"PATH=/usr/sbin:/usr/bin:/bin", "CUPS_SERVER=127.0.0.1:9",
                                             "CUPS_SERVERBIN=" + serverBin.path()});
    c.mend();
    EXPECT_EQ(r.code, 1) << r.output;
    if (c.refusal.empty()) {
      EXPECT_NE(r.output.find("lpadmin"), std::string::npos) << r.output;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(installed)));
    } else {
      EXPECT_NE(r.output.find(c.refusal), std::string::npos) << r.output;
      EXPECT_FALSE(fs::exists(fs::symlink_status(installed))) << "refused, yet the backend was installed";
    }
    const Stat v = stat_of(victim);
    EXPECT_EQ(v.uid, nobody->uid);
    EXPECT_EQ(v.mode, 0644u);
  }
}

TEST(QueueSetUp, ExplainsItselfAndRefusesOtherArguments) {
  auto help = run({kBin + "TLElevation", "--help"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(help.code, 0);
  for (const char* says : {"Использование:", "Usage:", "/usr/lib/cups/backend/pendrix", "pkexec", "lpadmin"})
    EXPECT_NE(help.output.find(says), std::string::npos) << says << "\n" << help.output;
  auto bad = run({kBin + "TLElevation", "install"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(bad.code, 2);
}

TEST(QueueSetUp, ReportsAMissingScheduler) {
  if (::geteuid() != 0) GTEST_SKIP() << "installs as root";
  testing_support::ScratchDir serverBin;
  std::filesystem::create_directory(serverBin.file("backend"));
  // Nobody listens on port 9 of 127.0.0.1: lpadmin fails and the user is told.
  auto r = run({kBin + "TLElevation", "tlprtstp.dll", "PrinterReInstall"},
               {"PATH=/usr/sbin:/usr/bin:/bin", "CUPS_SERVER=127.0.0.1:9", "CUPS_SERVERBIN=" + serverBin.path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("Не удалось установить принтер Pendrix."), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("lpadmin"), std::string::npos) << r.output;
}

// A normal user's run asks pkexec for the rights, for this very program with
// the same arguments, and passes on what the privileged run reported.
TEST(QueueSetUp, AsksForAdministratorRightsThroughPkexec) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (!reachable_by_others(kBin + "TLElevation")) GTEST_SKIP() << "the build folder is closed to other users";
  auto nobody = platform::lookup_user("nobody");
  ASSERT_TRUE(nobody);
  testing_support::ScratchDir dir;
  ::chmod(dir.path().c_str(), 0777);
  struct Case {
    int pkexecExit;
    int exit;
    const char* says;
  } cases[] = {{0, 0, "Принтер Pendrix установлен."}, {126, 1, "Права администратора не получены."}};
  for (const auto& c : cases) {
    std::string record = dir.file("pkexec-args");
    std::filesystem::remove(record);
    {
      std::ofstream fake(dir.file("pkexec"));
      fake << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n"
           << "echo 'Принтер Pendrix установлен.'\nexit " << c.pkexecExit << "\n";
    }
    ::chmod(dir.file("pkexec").c_str(), 0755);
    auto r = run({kBin + "TLElevation", "tlprtstp.dll", "PrinterReInstall"},
                 {"PATH=" + dir.path() + ":/usr/bin:/bin", "HOME=/tmp"}, *nobody);
    EXPECT_EQ(r.code, c.exit) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    std::ifstream in(record);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, kBin + "TLElevation\ntlprtstp.dll\nPrinterReInstall\n");
  }
}

}  // namespace
