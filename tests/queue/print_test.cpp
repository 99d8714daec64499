// Printing for real: a scheduler of the test's own with the queue that the
// set-up program installs, a throwaway user with a desktop session on a
// virtual display, and `lp` run as that user. The printed document must
// become a fax TIFF with the printed words in its text layer, opened by
// Pendrix on that user's display.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/session.h"
#include "private_cupsd.h"
#include "support/testing.h"
#include "textlayer/ocr_read.h"

namespace {

namespace fs = std::filesystem;
using queue_testing::PrivateCupsd;
using queue_testing::run;
const std::string kBin = PENDRIX_BIN_DIR;

template <typename F>
bool wait_until(F done, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return done();
}

// A user made for the test and removed with everything of theirs.
class ThrowawayUser {
 public:
  ThrowawayUser() {
    name_ = "pdxprint" + std::to_string(::getpid() % 100000);
    auto r = run({"useradd", "-m", "-s", "/bin/sh", name_}, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    if (r.code == 0) id_ = platform::lookup_user(name_);
    error_ = r.output;
  }
  ~ThrowawayUser() {
    if (!id_) return;
    // Everything the user still runs (the session's programs) ends first.
    for (const auto& p : platform::take_snapshot().processes)
      if (p.uid == id_->uid) ::kill(pid_t(p.pid), SIGKILL);
    run({"userdel", "-r", "-f", name_}, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  }
  const std::optional<platform::Identity>& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  std::string name_, error_;
  std::optional<platform::Identity> id_;
};

// A child process of the test, killed at the end.
struct Child {
  pid_t pid = 0;
  ~Child() { stop(); }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
  }
};

pid_t start_as(const platform::Identity& who, std::vector<std::string> argv, std::vector<std::string> env) {
  platform::LaunchRequest r;
  r.argv = std::move(argv);
  r.env = std::move(env);
  r.identity = who;
  r.detach = false;
  return platform::launch(r).pid;
}

// Three A4 pages of Russian and Latin words in two sizes, written by Qt's
// PDF writer (as a desktop program prints).
void write_document(const std::string& path) {
  QPdfWriter pdf(QString::fromStdString(path));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(300);
  QPainter g(&pdf);
  for (int page = 1; page <= 3; ++page) {
    if (page > 1) pdf.newPage();
    g.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    g.drawText(200, 300, QStringLiteral("Счёт-фактура %1").arg(page));
    g.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    g.drawText(200, 500, QStringLiteral("Поставщик ООО Ромашка, Invoice total 1234.50"));
  }
}

std::string words_of(const std::string& tif, int page) {
  std::string all;
  for (const auto& w : faxkit::textlayer::read_tiff_page_words(tif, page, true))
    all += platform::u16_to_utf8(w.text) + " ";
  return all;
}

std::string cmdline_of(DWORD pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

// Pendrix of the user showing a printed document.
std::optional<platform::ProcessInfo> pendrix_of(uid_t uid) {
  for (const auto& p : platform::take_snapshot().processes)
    if (p.uid == uid && p.name == "pendrix" && cmdline_of(p.pid).find(".tif") != std::string::npos) return p;
  return std::nullopt;
}

TEST(Printing, ADocumentPrintedWithLpOpensInPendrixOnThePrintersDesktop) {
  if (auto why = PrivateCupsd::unavailable(); !why.empty()) GTEST_SKIP() << why;
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ThrowawayUser user;
  ASSERT_TRUE(user.id()) << "useradd failed: " << user.error();
  const platform::Identity& who = *user.id();

  PrivateCupsd cupsd;
  ASSERT_TRUE(cupsd.running()) << cupsd.errorLog();
  auto setup = run({kBin + "TLElevation", "tlprtstp.dll", "PrinterReInstall"},
                   {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "CUPS_SERVER=" + cupsd.server(),
                    "CUPS_SERVERBIN=" + cupsd.serverBin()});
  ASSERT_EQ(setup.code, 0) << setup.output;

  // The user's desktop: a virtual display and a session process holding the
  // session's environment.
  int display = 90;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display)) || fs::exists("/tmp/.X" + std::to_string(display) + "-lock"))
    ++display;
  fs::create_directories("/tmp/.X11-unix");
  ::chmod("/tmp/.X11-unix", 01777);
  testing_support::ScratchDir scratch;
  ::chmod(scratch.path().c_str(), 0755);
  const std::string runtime = scratch.file("runtime");
  fs::create_directory(runtime);
  ::chown(runtime.c_str(), who.uid, who.gid);
  ::chmod(runtime.c_str(), 0700);
  const std::string dsp = ":" + std::to_string(display);
  const std::vector<std::string> sessionEnv = {
      "DISPLAY=" + dsp, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus", "XDG_RUNTIME_DIR=" + runtime,
      "HOME=" + who.home, "USER=" + who.user, "LOGNAME=" + who.user, "PATH=/usr/local/bin:/usr/bin:/bin",
      "LANG=ru_RU.UTF-8", "CUPS_SERVER=" + cupsd.server()};
  Child xvfb, shell;
  xvfb.pid = start_as(who, {"Xvfb", dsp, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                      {"PATH=/usr/bin:/bin", "HOME=" + who.home});
  ASSERT_TRUE(wait_until([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); },
                         std::chrono::seconds(20)));
  shell.pid = start_as(who, {"/bin/sleep", "600"}, sessionEnv);
  ASSERT_GT(shell.pid, 0);

  // The user has run Pendrix once: it records its folders for the converter.
  {
    Child first;
    std::vector<std::string> env = sessionEnv;
    env.push_back("PENDRIX_SKIP_PRINTER_CHECK=1");
    first.pid = start_as(who, {kBin + "pendrix"}, env);
    const std::string registry = who.home + "/.config/pendrix/registry.ini";
    ASSERT_TRUE(wait_until([&] { return fs::exists(registry); }, std::chrono::seconds(60)));
    run({kBin + "pendrix", "--close-all"}, env, who, 30);
    wait_until([&] { return ::waitpid(first.pid, nullptr, WNOHANG) == first.pid; }, std::chrono::seconds(20));
  }

  const std::string document = scratch.file("Счёт 17.pdf");
  write_document(document);
  auto lp = run({"lp", "-d", "Pendrix", "-t", "Счёт 17", document}, sessionEnv, who);
  ASSERT_EQ(lp.code, 0) << lp.output;

  // Pendrix comes up on the user's display with the converted document.
  std::optional<platform::ProcessInfo> pendrix;
  ASSERT_TRUE(wait_until([&] { return (pendrix = pendrix_of(who.uid)).has_value(); }, std::chrono::seconds(120)))
      << cupsd.errorLog();
  const std::string cmd = cmdline_of(pendrix->pid);
  auto env = platform::process_environment(pendrix->pid);
  ASSERT_TRUE(env);
  EXPECT_EQ(env->at("DISPLAY"), dsp);
  EXPECT_EQ(pendrix->session, platform::kXDisplaySessionBase + DWORD(display));

  size_t at = cmd.find(who.home);
  ASSERT_NE(at, std::string::npos) << cmd;
  std::string tif = cmd.substr(at);
  while (!tif.empty() && tif.back() == ' ') tif.pop_back();
  ASSERT_TRUE(fs::exists(tif)) << tif;
  struct stat st;
  ASSERT_EQ(::stat(tif.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, who.uid);

  TIFF* t = TIFFOpen(tif.c_str(), "r");
  ASSERT_TRUE(t);
  EXPECT_EQ(TIFFNumberOfDirectories(t), 3);
  TIFFClose(t);
  const std::string kept = std::string(PENDRIX_BIN_DIR) + "../print-test-document.tif";
  fs::copy_file(tif, kept, fs::copy_options::overwrite_existing);
  for (int page = 1; page <= 3; ++page) {
    std::string words = words_of(tif, page);
    EXPECT_NE(words.find("Счёт-фактура"), std::string::npos) << page << ": " << words;
    EXPECT_NE(words.find("Ромашка,"), std::string::npos) << page << ": " << words;
    EXPECT_NE(words.find(std::to_string(page)), std::string::npos) << page << ": " << words;
  }
  // No job file is left in the user's folder.
  EXPECT_TRUE(!fs::exists(runtime + "/pendrix") || fs::is_empty(runtime + "/pendrix"));

  // What the user sees, for a look by eye.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string shot = std::string(PENDRIX_BIN_DIR) + "../print-test-screen.png";
  auto grab = run({kBin + "x11_screenshot", runtime + "/screen.png"}, sessionEnv, who, 30);
  if (grab.code == 0) fs::copy_file(runtime + "/screen.png", shot, fs::copy_options::overwrite_existing);
  EXPECT_EQ(grab.code, 0) << grab.output;
}

}  // namespace
