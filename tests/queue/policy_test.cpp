// Who may print as whom: the queue the set-up program installs takes jobs
// only from clients the scheduler has identified, so a local user cannot
// print under another user's name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "private_cupsd.h"
#include "support/testing.h"
#include "throwaway_user.h"

namespace {

using queue_testing::PrivateCupsd;
using queue_testing::run;
using queue_testing::ThrowawayUser;

const std::string kBin = PENDRIX_BIN_DIR;
const std::string kPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

TEST(QueuePolicy, ALocalUserCannotPrintUnderAnotherUsersName) {
  if (auto why = PrivateCupsd::unavailable(); !why.empty()) GTEST_SKIP() << why;
  PrivateCupsd cupsd;
  ASSERT_TRUE(cupsd.running()) << cupsd.errorLog();
  const std::vector<std::string> env = {kPath, "CUPS_SERVER=" + cupsd.server(), "CUPS_SERVERBIN=" + cupsd.serverBin()};
  auto setup = run({kBin + "TLElevation", "tlprtstp.dll", "PrinterReInstall"}, env);
  ASSERT_EQ(setup.code, 0) << setup.output;
  // Jobs stay in the queue: what is looked at is who the scheduler says
  // they belong to.
  ASSERT_EQ(run({"cupsdisable", "Pendrix"}, env).code, 0);

  ThrowawayUser alice("alice"), mallory("mallory");
  ASSERT_TRUE(alice.id()) << alice.error();
  ASSERT_TRUE(mallory.id()) << mallory.error();
  testing_support::ScratchDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string doc = dir.file("forged.txt");
  std::ofstream(doc) << "От бухгалтерии\n";
  ::chmod(doc.c_str(), 0644);

  // `as` is the identity `lp` runs under; `accepted` is whether `lp` must exit with 0.
  struct Case {
    const char* what;
    const ThrowawayUser& as;
    std::vector<std::string> lp;
    bool accepted;
  } cases[] = {
      {"mallory claims alice's name", mallory, {"lp", "-U", alice.name(), "-d", "Pendrix", "-t", "forged", doc}, false},
      {"mallory claims it over TCP", mallory,
       {"lp", "-h", "127.0.0.1:" + std::to_string(cupsd.port()), "-U", alice.name(), "-d", "Pendrix", "-t", "forged",
        doc},
       false},
      {"alice prints", alice, {"lp", "-d", "Pendrix", "-t", "own", doc}, true},
      {"mallory prints as himself", mallory, {"lp", "-d", "Pendrix", "-t", "own", doc}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs as its own user with that user's home, pointed at the private scheduler. The
    // first case names alice only through `-U`; the second also goes over TCP to the scheduler's
    // port.
    auto r = run(c.lp, {kPath, "CUPS_SERVER=" + cupsd.server(), "HOME=" + c.as.id()->home}, *c.as.id());
    EXPECT_EQ(r.code == 0, c.accepted) << r.output;
    if (!c.accepted) {
      // A refused case must fail on the scheduler's authorisation, not for some other reason such
      // as a missing file.
      EXPECT_NE(r.output.find("Unauthorized"), std::string::npos) << r.output;
    }
  }
  auto jobs = run({"lpstat", "-W", "not-completed", "-o", "Pendrix"}, env);
  EXPECT_NE(jobs.output.find(alice.name()), std::string::npos) << jobs.output;
  EXPECT_NE(jobs.output.find(mallory.name()), std::string::npos) << jobs.output;
  // `lpstat` prints one line per queued job. So exactly 2 lines, with both names present, means
  // each honest case queued one job and neither forged case queued any.
  size_t lines = 0;
  for (char ch : jobs.output) lines += ch == '\n';
  EXPECT_EQ(lines, 2u) << "only the two honest jobs are queued:\n" << jobs.output;
  // Empties the queue; its result is not checked.
  run({"cancel", "-a", "Pendrix"}, env);
}

}  // namespace
