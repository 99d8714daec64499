// Command-line splitting, display numbers and starting programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "platform/session.h"
#include "support/testing.h"

using platform::LaunchStage;

TEST(CommandLine, SplitsAsProgramsOfTheWindowsDesignDo) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"\"C:/Program Files/x.exe\" \"two words\" end", {"C:/Program Files/x.exe", "two words", "end"}},
      {"a\"b c\"d", {"ab cd"}},
      {"a\\\\b \\\"q\\\" \"x\\\\\" y", {"a\\\\b", "\"q\"", "x\\", "y"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\" x", {"", "x"}},
      {"   ", {}},
      {"pendrix 2 \"/tmp/Счёт 1.tif\"", {"pendrix", "2", "/tmp/Счёт 1.tif"}},
  };
  // Backslashes are literal unless they come before a quote. Two backslashes before a quote give
  // one, and the quote still opens or closes a group; in "x\\" this gives x\. A quote after a
  // backslash is literal, and "" inside quotes adds one quote character.
  for (const auto& c : cases) EXPECT_EQ(platform::split_command_line(c.line), c.args) << c.line;
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged) {
  std::vector<std::string> args = {"/opt/Pendrix/prnconv32", "Счёт №17 \"ООО Ромашка\"", "a\\b\\", "trailing\\\\",
                                   "", "tab\there", "x\\\"y", "plain"};
  std::string line;
  for (const auto& a : args) line += platform::quote_argument(a) + " ";
  // Each argument quoted, joined with spaces and split again must come back the same, including an
  // empty argument, trailing backslashes and embedded quotes.
  EXPECT_EQ(platform::split_command_line(line), args) << line;
}

TEST(Sessions, DisplayNamesGiveSessionNumbers) {
  // An X display ":N", with or without a host or screen suffix, gives 0x10000 + N; ":12.0" gives
  // 0x1000C. A Wayland name ending in "wayland-N" gives 0x20000 + N.
  EXPECT_EQ(platform::display_session_id(":5", false), 0x10005u);
  EXPECT_EQ(platform::display_session_id(":12.0", false), 0x1000Cu);
  EXPECT_EQ(platform::display_session_id("localhost:3.1", false), 0x10003u);
  EXPECT_EQ(platform::display_session_id("wayland-1", true), 0x20001u);
  EXPECT_EQ(platform::display_session_id("/run/user/1000/wayland-0", true), 0x20000u);
  // An empty name, a colon alone, a non-digit, a missing colon and a six-digit number are all
  // refused.
  for (const char* bad : {"", ":", ":x", "5", ":123456"}) EXPECT_FALSE(platform::display_session_id(bad, false)) << bad;
  EXPECT_FALSE(platform::display_session_id("weston", true));
}

TEST(Launch, ReportsTheStageThatFailed) {
  testing_support::ScratchDir dir;
  std::ofstream(dir.file("not-executable")) << "#!/bin/sh\n";
  struct Case {
    std::string program;
    int error;
  } cases[] = {{dir.file("missing"), ENOENT}, {"pendrix-no-such-program", ENOENT}, {dir.file("not-executable"), EACCES}};
  for (const auto& c : cases) {
    for (bool detach : {true, false}) {
      platform::LaunchRequest r;
      r.argv = {c.program};
      r.detach = detach;
      // Each failure is reported with pid 0, the Exec stage and its errno, whether or not the
      // process is detached. A name without a slash that is not found gives ENOENT, and a file
      // without the execute bit gives EACCES.
      platform::LaunchResult res = platform::launch(r);
      EXPECT_EQ(res.pid, 0) << c.program;
      EXPECT_EQ(res.stage, LaunchStage::Exec) << c.program;
      EXPECT_EQ(res.error, c.error) << c.program;
    }
  }
}

TEST(Launch, GivesTheProgramItsArgumentsEnvironmentAndMask) {
  testing_support::ScratchDir dir;
  platform::LaunchRequest r;
  // Under sh -c, "$0" is the output file and "$1" is "two words". The script writes the umask
  // first, then the variable and the argument.
  r.argv = {"sh", "-c", "umask > \"$0\"; printf '%s|%s\\n' \"$PENDRIX_PROBE\" \"$1\" >> \"$0\"", dir.file("out"),
            "two words"};
  // The given list becomes the whole environment, so PATH has to be included there.
  r.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "PENDRIX_PROBE=Привет"};
  r.umask = 027;
  // Without detaching, the pid is a direct child, so waitpid below can collect it.
  r.detach = false;
  platform::LaunchResult res = platform::launch(r);
  ASSERT_EQ(res.stage, LaunchStage::None);
  int st = 0;
  ASSERT_EQ(::waitpid(res.pid, &st, 0), res.pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  std::ifstream in(dir.file("out"));
  std::stringstream text;
  text << in.rdbuf();
  // A mask of 027 is printed by umask as 0027.
  EXPECT_EQ(text.str(), "0027\nПривет|two words\n");
}

// Root only: the program runs with the account's ids and groups, and its own
// process is not the caller's child.
TEST(Launch, TakesTheUsersGroupsAndIds) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing users needs root";
  // "nobody" is expected to be uid and gid 65534.
  auto nobody = platform::lookup_user("nobody");
  ASSERT_TRUE(nobody);
  platform::LaunchRequest r;
  r.argv = {"/bin/sleep", "5"};
  r.identity = *nobody;
  platform::LaunchResult res = platform::launch(r);
  ASSERT_EQ(res.stage, LaunchStage::None);
  ASSERT_GT(res.pid, 0);
  // The ids, groups and parent are read from /proc while the sleep is still running. It is killed
  // before the checks so that a failed check does not leave it behind.
  std::ifstream status("/proc/" + std::to_string(res.pid) + "/status");
  std::string line, uid, gid, groups, ppid;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) == 0) uid = line;
    if (line.rfind("Gid:", 0) == 0) gid = line;
    if (line.rfind("Groups:", 0) == 0) groups = line;
    if (line.rfind("PPid:", 0) == 0) ppid = line;
  }
  ::kill(res.pid, SIGKILL);
  EXPECT_EQ(uid, "Uid:\t65534\t65534\t65534\t65534");
  EXPECT_EQ(gid, "Gid:\t65534\t65534\t65534\t65534");
  // The process must carry only the account's own group, not the groups of the root caller.
  EXPECT_EQ(groups, "Groups:\t65534 ");
  EXPECT_NE(ppid, "PPid:\t" + std::to_string(::getpid()));
  EXPECT_FALSE(platform::lookup_user("pendrix-no-such-user"));
}
