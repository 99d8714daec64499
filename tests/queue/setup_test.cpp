// The printer set-up program against a CUPS scheduler of the test's own, and
// its way to administrator rights when it runs as a normal user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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

TEST(QueueSetUp, InstallsTheQueueThatThePrinterCheckSees) {
  if (auto why = PrivateCupsd::unavailable(); !why.empty()) GTEST_SKIP() << why;
  PrivateCupsd cupsd;
  ASSERT_TRUE(cupsd.running()) << cupsd.errorLog();
  testing_support::ScopedEnv server("CUPS_SERVER", cupsd.server());
  EXPECT_FALSE(VirtualPrinterInstalled());

  // Twice: a second run replaces what the first one made.
  for (int round = 0; round < 2; ++round) {
    auto r = run({kBin + "TLElevation", "tlprtstp.dll", "PrinterReInstall"}, console(cupsd.env()));
    EXPECT_EQ(r.code, 0) << r.output << cupsd.errorLog();
    EXPECT_NE(r.output.find("Принтер Pendrix установлен."), std::string::npos) << r.output;
  }
  auto lpstat = run({"lpstat", "-v", "Pendrix"}, cupsd.env());
  EXPECT_EQ(lpstat.code, 0);
  EXPECT_NE(lpstat.output.find("pendrix:/"), std::string::npos) << lpstat.output;

  const std::string link = cupsd.serverBin() + "/backend/pendrix";
  EXPECT_EQ(std::filesystem::read_symlink(link), kBin + "pendrix-backend");
  struct stat st;
  ASSERT_EQ(::stat(link.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "CUPS runs the backend as root only when it is root's alone";
  EXPECT_EQ(st.st_uid, 0u);

  EXPECT_TRUE(VirtualPrinterInstalled());
}

TEST(QueueSetUp, RefusesOtherArgumentsAndReportsAMissingScheduler) {
  auto bad = run({kBin + "TLElevation", "install"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(bad.code, 2);
  if (::geteuid() != 0) GTEST_SKIP() << "the rest installs as root";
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
