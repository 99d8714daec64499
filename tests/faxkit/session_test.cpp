// Session exports through the built library: a desktop session of the user
// "nobody" is made from a stand-in shell process that holds a display of its
// own, and every search mode and start function is checked against it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "faxkit/include/faxkit32.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/session.h"
#include "platform/system.h"
#include "session/session_search.h"
#include "support/testing.h"

namespace {

using FindW = FindWTSIdW_fn*;
using FindA = FindWTSId_fn*;
using ExecW2 = ExecInUserSessionW2_fn*;
using ExecSession = ExecInSession_fn*;
using TestExec = TestProcessExecW_fn*;
using RunLimited = CreateProcessAndWaitStoppedItW_fn*;

// Converts UTF-8 test text into the library's 16-bit strings, which are passed wherever a WCHAR
// argument is expected.
std::u16string u(const std::string& s) { return platform::utf8_to_u16(s); }

// Reads the whole file, so a file that has no content yet reads as an empty string and the polling
// below simply tries again.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits (at most 5 s) until the file holds the given number of lines.
std::string wait_for_lines(const std::string& path, size_t lines) {
  // The wait is 100 tries of 50 ms each, 5 s in all. After the last try the file is read once more
  // and returned even if it is short, so the caller's comparison fails showing what was written.
  for (int i = 0; i < 100; ++i) {
    std::string t = slurp(path);
    // Counts newline characters and accepts "at least", so a file with extra lines also ends the
    // wait.
    if (size_t(std::count(t.begin(), t.end(), '\n')) >= lines) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return slurp(path);
}

// A stand-in desktop shell of "nobody" on an unused X display number: a copy
// of sleep under a name of its own, holding a session's environment.
class NobodyDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without root the test is skipped rather than failed, because the shell must be started as
    // another user.
    if (::geteuid() != 0) GTEST_SKIP() << "a session of another user needs root";
    ASSERT_TRUE(fk_.loaded());
    // "nobody" has one stand-in desktop at a time, whichever test process
    // makes it: the searches by user name take the user's first session.
    lock_ = ::open("/tmp/pendrix-test-nobody-desktop.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    // O_CLOEXEC keeps this descriptor, and with it the lock, out of the shell launched below, so
    // closing it in TearDown releases the lock.
    ASSERT_GE(lock_, 0);
    // Blocks until any other test process holding the lock closes its descriptor in TearDown.
    ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
    ::chmod(dir_.path().c_str(), 0755);
    // The scratch folder is opened to everyone and "out" is made writable by all, so programs
    // started as nobody can reach the folder and write their probe files there.
    std::filesystem::create_directory(dir_.file("out"));
    ::chmod(dir_.file("out").c_str(), 0777);
    // The process id in the name keeps each test process's shell distinct, so a search by program
    // name finds only this one.
    program_ = "pdx-shell-" + std::to_string(::getpid());
    std::filesystem::copy_file("/bin/sleep", dir_.file(program_));
    ::chmod(dir_.file(program_).c_str(), 0755);

    auto snap = platform::take_snapshot();
    // The search starts at 1000 plus the pid modulo 8000, so between 1000 and 8999, and steps past
    // any display whose session already exists. For example, pid 12345 starts at 5345 and moves to
    // 5346 if :5345 is taken.
    for (display_ = 1000 + ::getpid() % 8000; snap.session(platform::kXDisplaySessionBase + DWORD(display_)); ++display_) {
    }
    station_ = ":" + std::to_string(display_);
    // The shell is expected to land in the session whose id is the base plus the display number.
    // This is checked after launch.
    sessionId_ = platform::kXDisplaySessionBase + DWORD(display_);

    platform::LaunchRequest r;
    r.argv = {dir_.file(program_), "60"};
    // DISPLAY gives the shell its station. PENDRIX_SESSION_MARK and the umask of 027 are read back
    // later by the program started in the session.
    r.env = std::vector<std::string>{"DISPLAY=" + station_, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_.file("bus"),
                                     "XDG_RUNTIME_DIR=" + dir_.path(), "PATH=/usr/bin:/bin",
                                     "PENDRIX_SESSION_MARK=desktop"};
    r.identity = platform::lookup_user("nobody");
    r.umask = 027;
    // A stage of None is what a successful launch reports.
    auto res = platform::launch(r);
    ASSERT_EQ(res.stage, platform::LaunchStage::None);
    // shell_ is set before the checks below, so TearDown kills the shell even when one of them
    // fails or skips.
    shell_ = res.pid;
    const auto now = platform::take_snapshot();
    auto mine = now.process(DWORD(shell_));
    ASSERT_TRUE(mine);
    // If the shell's session differs from the expected one, the searches would not find it in its
    // own session, so the test skips.
    if (mine->session != sessionId_)
      GTEST_SKIP() << "this test runs inside a logind session, which the stand-in shell joins";
  }
  void TearDown() override {
    // A shell_ of 0 means nothing was launched, and a lock_ of -1 means the lock file never
    // opened.
    if (shell_ > 0) ::kill(shell_, SIGKILL);
    if (lock_ >= 0) ::close(lock_);
  }

  testing_support::Faxkit fk_;
  testing_support::ScratchDir dir_;
  std::string program_, station_;
  int display_ = 0;
  DWORD sessionId_ = 0;
  pid_t shell_ = 0;
  int lock_ = -1;
};

TEST_F(NobodyDesktop, FindWTSIdAnswersEveryMode) {
  auto find = fk_.get<FindW>("FindWTSIdW");
  ASSERT_TRUE(find);
  const std::u16string prog = u(program_), station = u(station_);
  const int pid = int(shell_), id = int(sessionId_);
  DWORD shellPid = DWORD(shell_);
  // Each case gives the subject, mode and text passed in, then the expected return value and the
  // buffer contents afterwards. Mode 4 passes a pid by address as the subject, and mode 8 passes
  // the session id as the pointer value itself.
  struct Case {
    const char* what;
    const WCHAR* subject;
    int mode;
    const WCHAR* text;
    int result;
    std::u16string output;  // u"-" when the buffer must stay untouched
  } cases[] = {
      {"program by station", prog.c_str(), 0, station.c_str(), pid, u"nobody"},
      {"program by station, mode 6", prog.c_str(), 6, station.c_str(), pid, u"nobody"},
      {"program missing from station", u"pdx-no-such", 0, station.c_str(), 0, u"-"},
      {"station", nullptr, 1, station.c_str(), id, u"nobody"},
      {"unknown station", nullptr, 1, u"pdx-no-station", -1, u"-"},
      {"program by user", prog.c_str(), 2, u"NOBODY", pid, u"nobody"},
      {"shell by user", u"explorer.exe", 2, u"nobody", pid, u"nobody"},
      {"user without the program", u"pdx-no-such", 2, u"nobody", 0, station},
      {"user", nullptr, 3, u"nobody", id, station},
      {"unknown user", nullptr, 3, u"pdx-no-user", -1, u"-"},
      {"process", reinterpret_cast<const WCHAR*>(&shellPid), 4, nullptr, id, u"nobody"},
      {"active station prefix", prog.c_str(), 5, u":", pid, u"nobody"},
      {"prefix of no station", prog.c_str(), 5, u"pdx", 0, u"-"},
      {"state", nullptr, 8, reinterpret_cast<const WCHAR*>(uintptr_t(id)), 0, u"-"},
      {"state of no session", nullptr, 8, reinterpret_cast<const WCHAR*>(uintptr_t(0x1FFFF)), -1, u"-"},
  };
  for (const auto& c : cases) {
    // The buffer is prefilled with "-", so a call that never writes it compares equal to u"-".
    WCHAR out[256] = u"-";
    EXPECT_EQ(find(c.subject, c.mode, c.text, out), c.result) << c.what;
    EXPECT_EQ(std::u16string(out), c.output) << c.what;
  }

  // The ANSI twin answers alike.
  auto findA = fk_.get<FindA>("FindWTSId");
  ASSERT_TRUE(findA);
  char outA[256] = "";
  // Searching by program and user in mode 2 through the char variant returns the same pid and user
  // name.
  EXPECT_EQ(findA(program_.c_str(), 2, "nobody", outA), pid);
  EXPECT_STREQ(outA, "nobody");
}

TEST_F(NobodyDesktop, ModeSevenListsEverySessionInANewBlock) {
  auto find = fk_.get<FindW>("FindWTSIdW");
  faxkit::WtsSessionEntry* list = nullptr;
  // Mode 7 with no output pointer returns 0.
  EXPECT_EQ(find(nullptr, 7, nullptr, nullptr), 0);  // no output pointer
  // In mode 7 the output argument is the address of a pointer, which receives a block that the
  // caller frees with LocalFree.
  int n = find(nullptr, 7, nullptr, reinterpret_cast<WCHAR*>(&list));
  // There are at least two entries: session 0 and the shell's session.
  ASSERT_GE(n, 2);
  ASSERT_TRUE(list);
  // The block holds exactly n entries of 72 bytes each.
  EXPECT_EQ(LocalSize(list), size_t(n) * 72);
  EXPECT_EQ(list[0].SessionId, 0u);
  EXPECT_STREQ(list[0].WinStationName, "Services");
  bool found = false;
  for (int i = 0; i < n; ++i)
    if (list[i].SessionId == sessionId_) {
      found = true;
      EXPECT_STREQ(list[i].WinStationName, station_.c_str());
      EXPECT_EQ(list[i].State, 0u);
    }
  EXPECT_TRUE(found);
  // LocalFree returns nullptr when the block is freed.
  EXPECT_EQ(LocalFree(list), nullptr);
}

// The program runs as the session's user with the shell's environment and
// file-creation mask; the error value tells the outcome.
TEST_F(NobodyDesktop, ExecInUserSessionW2StartsAsTheUserInTheSession) {
  auto exec = fk_.get<ExecW2>("ExecInUserSessionW2");
  ASSERT_TRUE(exec);
  std::string out = dir_.file("out/probe");
  // The shell redirects its output to $0, which is the path given after the -c string. It prints
  // the uid, gid, DISPLAY with the mark, and the umask, four lines in all.
  std::u16string cmd = u("/bin/sh -c \"exec > \\\"$0\\\"; id -u; id -g; echo $DISPLAY $PENDRIX_SESSION_MARK; umask\" \"" +
                         out + "\"");
  // err is preset so the test can see whether the call wrote it.
  DWORD err = 4242;
  DWORD pid = exec(cmd.c_str(), u"nobody", 1, &err);
  EXPECT_NE(pid, 0u);
  EXPECT_EQ(err, 0u);
  // Both ids must be 65534, DISPLAY must be the shell's station with mark "desktop", and umask 027
  // prints as 0027.
  EXPECT_EQ(wait_for_lines(out, 4), "65534\n65534\n" + station_ + " desktop\n0027\n");

  // A user without a desktop session: 0, the error value untouched.
  for (const char16_t* user : {u"daemon", u"pdx-no-user", u""}) {
    err = 4242;
    EXPECT_EQ(exec(u"/bin/true", user, 1, &err), 0u);
    EXPECT_EQ(err, 4242u);
  }
  // A program that cannot be started: 0 and the system error.
  EXPECT_EQ(exec(u"/pdx/no-such-program", u"nobody", 1, &err), 0u);
  EXPECT_EQ(err, DWORD(ENOENT));
}

TEST_F(NobodyDesktop, ExecInSessionFindsTheStationOrSaysWhy) {
  auto exec = fk_.get<ExecSession>("ExecInSession");
  ASSERT_TRUE(exec);
  std::string out = dir_.file("out/station");
  std::string cmd = "/bin/sh -c \"id -un > \\\"$0\\\"\" \"" + out + "\"";
  EXPECT_NE(exec(cmd.c_str(), station_.c_str(), 1), 0u);
  EXPECT_EQ(wait_for_lines(out, 1), "nobody\n");
  // Clearing the last error first makes sure the 900000 checked next comes from this call.
  platform::set_last_error(0);
  EXPECT_EQ(exec(cmd.c_str(), "pdx-no-station", 1), 0u);
  EXPECT_EQ(platform::last_error(), 900000u);
  EXPECT_EQ(exec("/pdx/no-such-program", station_.c_str(), 1), 0u);
  EXPECT_EQ(platform::last_error(), DWORD(ENOENT));
}

TEST(Sessions, TheCallerIsFoundInItsOwnSessionButNeverMatchesItself) {
  testing_support::Faxkit fk;
  auto find = fk.get<FindW>("FindWTSIdW");
  auto test = fk.get<TestExec>("TestProcessExecW");
  ASSERT_TRUE(find && test);
  DWORD self = DWORD(::getpid());
  WCHAR out[256] = u"";
  // Mode 4 with the caller's own pid returns its session and writes the effective user's name into
  // out.
  int mySession = find(reinterpret_cast<const WCHAR*>(&self), 4, nullptr, out);
  ASSERT_GE(mySession, 0);
  EXPECT_EQ(platform::u16_to_utf8(out), platform::user_name(::geteuid()));

  // me is this test program's file name, the program the searches below look for.
  std::u16string me = u(std::filesystem::path(platform::program_path()).filename().string());
  EXPECT_NE(test(0, me.c_str()), 0u);
  // Searching with 1 must not return the caller's own pid.
  EXPECT_NE(test(1, me.c_str()), self);
  auto snap = platform::take_snapshot();
  const auto* station = snap.session(DWORD(mySession));
  ASSERT_TRUE(station);
  // Searching for this program by its own station must not return the caller's own pid either.
  int found = find(me.c_str(), 0, u(station->station).c_str(), out);
  EXPECT_NE(found, int(self));
}

TEST(Sessions, ChildrenRunWithATimeLimitAndAStopFlag) {
  testing_support::Faxkit fk;
  auto run = fk.get<RunLimited>("CreateProcessAndWaitStoppedItW");
  ASSERT_TRUE(run);
  DWORD code = 99;
  // A timeout of 5000 ms lets the child finish: the call returns 0 and stores the exit code 7.
  EXPECT_EQ(run(u"/bin/sh -c \"exit 7\"", 1, 5000, &code, nullptr), 0);
  EXPECT_EQ(code, 7u);

  auto start = std::chrono::steady_clock::now();
  // A timeout of 0 gives -1 at once, well before the 10 s sleep would end.
  EXPECT_EQ(run(u"/bin/sleep 10", 1, 0, &code, nullptr), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  int stop = 0;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After 200 ms the stop flag is set to 2 with a release store, and the call then returns -9999
    // within 3 s.
    __atomic_store_n(&stop, 2, __ATOMIC_RELEASE);
  });
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(u"/bin/sleep 10", 1, 60000, &code, &stop), -9999);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // A program that cannot be started returns ENOENT itself.
  EXPECT_EQ(run(u"/pdx/no-such-program", 1, 1000, &code, nullptr), ENOENT);
  // No child of ours is left behind, running or as a zombie.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
