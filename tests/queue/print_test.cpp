// Printing for real: a scheduler of the test's own with the queue that the
// set-up program installs, a throwaway user with a desktop session on a
// virtual display, and `lp` (or LibreOffice without a window) run as that
// user. The printed document must become a fax TIFF with the printed words
// in its text layer, opened by Pendrix on that user's display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zip.h>

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>
#include <fstream>
#include <thread>

#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/session.h"
#include "pdf_maker.h"
#include "private_cupsd.h"
#include "throwaway_user.h"
#include "support/testing.h"
#include "textlayer/ocr_read.h"

namespace {

namespace fs = std::filesystem;
using queue_testing::PrivateCupsd;
using queue_testing::run;
using queue_testing::ThrowawayUser;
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

// A text document of LibreOffice Writer (OpenDocument, zipped) with a
// heading and a paragraph in Russian.
bool write_text_document(const std::string& path) {
  static const char kContent[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
      "<office:automatic-styles><style:style style:name=\"P1\" style:family=\"paragraph\">"
      "<style:text-properties fo:font-size=\"20pt\" fo:font-family=\"DejaVu Sans\"/></style:style>"
      "<style:style style:name=\"P2\" style:family=\"paragraph\">"
      "<style:text-properties fo:font-size=\"12pt\" fo:font-family=\"DejaVu Sans\"/></style:style>"
      "</office:automatic-styles><office:body><office:text>"
      "<text:p text:style-name=\"P1\">Договор поставки № 5</text:p>"
      "<text:p text:style-name=\"P2\">Покупатель: ООО «Ромашка», сумма 1234,50 рублей.</text:p>"
      "</office:text></office:body></office:document-content>\n";
  static const char kManifest[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>\n";
  static const char kMime[] = "application/vnd.oasis.opendocument.text";
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  bool ok = true;
  // The type comes first and stored, as the format asks.
  for (auto [name, text, stored] : {std::tuple{"mimetype", kMime, true}, std::tuple{"content.xml", kContent, false},
                                    std::tuple{"META-INF/manifest.xml", kManifest, false}}) {
    zip_source_t* src = zip_source_buffer(z, text, std::strlen(text), 0);
    zip_int64_t at = src ? zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) : -1;
    if (at < 0) {
      if (src) zip_source_free(src);
      ok = false;
      break;
    }
    if (stored) zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_STORE, 0);
  }
  if (!ok) {
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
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

// A display number held by one test alone: tests running side by side never
// start their virtual displays on the same number (the hold is a lock on a
// file of its own, dropped when the test or its process ends).
class DisplayClaim {
 public:
  DisplayClaim() = default;
  DisplayClaim(const DisplayClaim&) = delete;
  DisplayClaim& operator=(const DisplayClaim&) = delete;
  ~DisplayClaim() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The first display number from `from` on that no X server uses and no
  // other test holds; -1 when there is none.
  int Take(int from) {
    for (int n = from; n < from + 200; ++n) {
      const std::string number = std::to_string(n);
      if (fs::exists("/tmp/.X11-unix/X" + number) || fs::exists("/tmp/.X" + number + "-lock")) continue;
      const int fd = ::open(("/tmp/.pendrix-test-display-" + number).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return n;
      }
      ::close(fd);
    }
    return -1;
  }

 private:
  int fd_ = -1;
};

// The printer's desk: a scheduler with the queue the set-up program
// installs, a throwaway user with a session on a virtual display, and
// Pendrix run once by that user (it records its folders for the converter).
class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = PrivateCupsd::unavailable(); !why.empty()) GTEST_SKIP() << why;
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    user_ = std::make_unique<ThrowawayUser>();
    ASSERT_TRUE(user_->id()) << "useradd failed: " << user_->error();
    const platform::Identity& who = *user_->id();

    cupsd_ = std::make_unique<PrivateCupsd>();
    ASSERT_TRUE(cupsd_->running()) << cupsd_->errorLog();
    auto setup = run({kBin + "TLElevation", "tlprtstp.dll", "PrinterReInstall"},
                     {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "CUPS_SERVER=" + cupsd_->server(),
                      "CUPS_SERVERBIN=" + cupsd_->serverBin()});
    ASSERT_EQ(setup.code, 0) << setup.output;

    // The user's desktop: a virtual display and a session process holding
    // the session's environment.
    display_ = displayClaim_.Take(90);
    ASSERT_GE(display_, 0) << "no free display number";
    fs::create_directories("/tmp/.X11-unix");
    ::chmod("/tmp/.X11-unix", 01777);
    ::chmod(scratch_.path().c_str(), 0755);
    runtime_ = scratch_.file("runtime");
    fs::create_directory(runtime_);
    ::chown(runtime_.c_str(), who.uid, who.gid);
    ::chmod(runtime_.c_str(), 0700);
    dsp_ = ":" + std::to_string(display_);
    sessionEnv_ = {"DISPLAY=" + dsp_, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_ + "/bus",
                   "XDG_RUNTIME_DIR=" + runtime_, "HOME=" + who.home, "USER=" + who.user, "LOGNAME=" + who.user,
                   "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=ru_RU.UTF-8", "CUPS_SERVER=" + cupsd_->server()};
    if (xOnly_) {
      // An X session without a session bus: the display and its authority.
      const std::string authority = who.home + "/.Xauthority";
      std::ofstream(authority).close();
      ::chown(authority.c_str(), who.uid, who.gid);
      std::erase_if(sessionEnv_, [](const std::string& e) {
        return e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 || e.rfind("XDG_RUNTIME_DIR=", 0) == 0;
      });
      sessionEnv_.push_back("XAUTHORITY=" + authority);
    }
    xvfb_.pid = start_as(who, {"Xvfb", dsp_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                         {"PATH=/usr/bin:/bin", "HOME=" + who.home});
    ASSERT_TRUE(wait_until([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(display_)); },
                           std::chrono::seconds(20)));
    shell_.pid = start_as(who, {"/bin/sleep", "900"}, sessionEnv_);
    ASSERT_GT(shell_.pid, 0);

    if (!firstStart_) return;
    Child first;
    std::vector<std::string> env = sessionEnv_;
    env.push_back("PENDRIX_SKIP_PRINTER_CHECK=1");
    first.pid = start_as(who, {kBin + "pendrix"}, env);
    const std::string registry = who.home + "/.config/pendrix/registry.ini";
    ASSERT_TRUE(wait_until([&] { return fs::exists(registry); }, std::chrono::seconds(60)));
    run({kBin + "pendrix", "--close-all"}, env, who, 30);
    wait_until([&] { return ::waitpid(first.pid, nullptr, WNOHANG) == first.pid; }, std::chrono::seconds(20));
  }

  const platform::Identity& who() const { return *user_->id(); }

  // The fax TIFF that Pendrix of the user shows after a print, checked to
  // be the user's and on the user's display; empty (with a failure) when
  // Pendrix does not come up.
  std::string printed_document() {
    std::optional<platform::ProcessInfo> pendrix;
    if (!wait_until([&] { return (pendrix = pendrix_of(who().uid)).has_value(); }, std::chrono::seconds(180))) {
      ADD_FAILURE() << "Pendrix did not open the printed document\n" << cupsd_->errorLog();
      return {};
    }
    const std::string cmd = cmdline_of(pendrix->pid);
    auto env = platform::process_environment(pendrix->pid);
    EXPECT_TRUE(env && env->count("DISPLAY") && env->at("DISPLAY") == dsp_);
    EXPECT_EQ(pendrix->session, platform::kXDisplaySessionBase + DWORD(display_));
    size_t at = cmd.find(who().home);
    if (at == std::string::npos) {
      ADD_FAILURE() << cmd;
      return {};
    }
    std::string tif = cmd.substr(at);
    while (!tif.empty() && tif.back() == ' ') tif.pop_back();
    struct stat st;
    EXPECT_EQ(::stat(tif.c_str(), &st), 0) << tif;
    EXPECT_EQ(st.st_uid, who().uid);
    return tif;
  }

  // What the user sees, kept in the build folder for a look by eye.
  void keep_screenshot(const std::string& name) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    auto grab = run({kBin + "x11_screenshot", runtime_ + "/screen.png"}, sessionEnv_, who(), 30);
    if (grab.code == 0)
      fs::copy_file(runtime_ + "/screen.png", std::string(PENDRIX_BIN_DIR) + "../" + name,
                    fs::copy_options::overwrite_existing);
    EXPECT_EQ(grab.code, 0) << grab.output;
  }

  // Jobs of the queue that ended, with their messages, as the scheduler
  // shows them.
  std::string ended_jobs() { return run({"lpstat", "-l", "-W", "completed", "-o", "Pendrix"}, sessionEnv_, who()).output; }

  // No job file is left in the user's folders.
  void expect_no_job_files() {
    for (const std::string& folder : {runtime_ + "/pendrix", who().home + "/.cache/pendrix"})
      EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << folder;
  }

  bool firstStart_ = true;  // Pendrix runs once before the test (it records its folders)
  bool xOnly_ = false;      // the session has a display and its authority, no session bus
  testing_support::ScratchDir scratch_;
  std::unique_ptr<ThrowawayUser> user_;
  std::unique_ptr<PrivateCupsd> cupsd_;
  DisplayClaim displayClaim_;  // held until the virtual display has ended
  int display_ = 0;
  std::string dsp_, runtime_;
  std::vector<std::string> sessionEnv_;
  Child xvfb_, shell_;  // ended before the user goes
};

TEST_F(Printing, ADocumentPrintedWithLpOpensInPendrixOnThePrintersDesktop) {
  const std::string document = scratch_.file("Счёт 17.pdf");
  write_document(document);
  auto lp = run({"lp", "-d", "Pendrix", "-t", "Счёт 17", document}, sessionEnv_, who());
  ASSERT_EQ(lp.code, 0) << lp.output;

  const std::string tif = printed_document();
  ASSERT_FALSE(tif.empty());
  TIFF* t = TIFFOpen(tif.c_str(), "r");
  ASSERT_TRUE(t);
  EXPECT_EQ(TIFFNumberOfDirectories(t), 3);
  TIFFClose(t);
  fs::copy_file(tif, std::string(PENDRIX_BIN_DIR) + "../print-test-document.tif", fs::copy_options::overwrite_existing);
  for (int page = 1; page <= 3; ++page) {
    std::string words = words_of(tif, page);
    EXPECT_NE(words.find("Счёт-фактура"), std::string::npos) << page << ": " << words;
    EXPECT_NE(words.find("Ромашка,"), std::string::npos) << page << ": " << words;
    EXPECT_NE(words.find(std::to_string(page)), std::string::npos) << page << ": " << words;
  }
  expect_no_job_files();
  // The window has the limits of the user's session, not those of the
  // job's renderer.
  auto pendrix = pendrix_of(who().uid);
  ASSERT_TRUE(pendrix);
  auto limits = [](pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(limits(pid_t(pendrix->pid)), limits(shell_.pid));
  keep_screenshot("print-test-screen.png");
}

TEST_F(Printing, ATextDocumentPrintedFromLibreOfficeOpensInPendrixWithItsWords) {
  if (!fs::exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice is not installed (package libreoffice-writer-nogui)";
  const std::string document = scratch_.file("Договор 5.odt");
  ASSERT_TRUE(write_text_document(document));
  ::chmod(document.c_str(), 0644);
  // LibreOffice reads its arguments in the locale's character set: one
  // that every system has, and that holds the file's Russian name.
  std::vector<std::string> env = sessionEnv_;
  env.push_back("LC_ALL=C.UTF-8");
  auto print = run({"soffice", "--headless", "--norestore", "--nolockcheck", "--pt", "Pendrix", document}, env, who(), 240);
  ASSERT_EQ(print.code, 0) << print.output;

  const std::string tif = printed_document();
  ASSERT_FALSE(tif.empty());
  fs::copy_file(tif, std::string(PENDRIX_BIN_DIR) + "../print-test-libreoffice.tif",
                fs::copy_options::overwrite_existing);
  const std::string words = words_of(tif, 1);
  for (const char* word : {"Договор", "поставки", "Покупатель:", "Ромашка»,", "1234,50", "рублей."})
    EXPECT_NE(words.find(word), std::string::npos) << word << " in: " << words;
  keep_screenshot("print-test-libreoffice-screen.png");
}

// A plain-text file goes through CUPS's text filter, whose font has no map to
// its characters: the fax TIFF gets no text layer of garbage, and signing it
// reads the page and chooses the template by its key words.
TEST_F(Printing, APlainTextPrintChoosesItsTemplateByKeyWords) {
  const std::string document = scratch_.file("notes.txt");
  std::ofstream(document) << "Счет на оплату № 12\n\nПоставщик: ООО Ромашка\nПокупатель: ООО Лютик\n";
  ::chmod(document.c_str(), 0644);
  auto lp = run({"lp", "-d", "Pendrix", "-t", "Заметки", document}, sessionEnv_, who());
  ASSERT_EQ(lp.code, 0) << lp.output;
  const std::string tif = printed_document();
  ASSERT_FALSE(tif.empty());
  // No garbage words (the window may already have read the page and added
  // what it read).
  const std::string words = words_of(tif, 1);
  EXPECT_TRUE(std::none_of(words.begin(), words.end(), [](char c) { return c == '?' || (c > 0 && c < 0x20); }))
      << words;

  // The batch signer chooses templates as the window does; it signs a copy
  // in a folder of its own.
  const std::string home = scratch_.file("signer");
  fs::create_directories(home);
  const std::string copy = home + "/Заметки.tif";
  fs::copy_file(tif, copy);
  auto sign = run({kBin + "pendrix-sign", "--format", "tif", "-o", home + "/out", copy},
                  {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                   "XDG_CONFIG_HOME=" + home + "/config", "PENDRIX_REGISTRY_USER=" + home + "/user.ini",
                   "PENDRIX_REGISTRY_MACHINE=" + home + "/machine.ini", "PENDRIX_COMMON_APPDATA=" + home + "/common"},
                  std::nullopt, 300);
  EXPECT_EQ(sign.code, 0) << sign.output;
  EXPECT_NE(sign.output.find("(шаблон «Счет.tpl»)"), std::string::npos) << sign.output;
}

}  // namespace

namespace {

class PrintingForANewUser : public Printing {
 protected:
  PrintingForANewUser() { firstStart_ = false; }
};

// The first print of a user who never started Pendrix: nothing of Pendrix is
// in the user's registry or data folder yet, and the document still opens.
TEST_F(PrintingForANewUser, TheFirstPrintOpensInPendrix) {
  ASSERT_FALSE(fs::exists(who().home + "/.config/pendrix/registry.ini"));
  const std::string document = scratch_.file("first.pdf");
  write_document(document);
  ::chmod(document.c_str(), 0644);
  auto lp = run({"lp", "-d", "Pendrix", "-t", "Первый", document}, sessionEnv_, who());
  ASSERT_EQ(lp.code, 0) << lp.output;
  const std::string tif = printed_document();
  ASSERT_FALSE(tif.empty());
  EXPECT_NE(words_of(tif, 1).find("Счёт-фактура"), std::string::npos);
  expect_no_job_files();
}

class PrintingInAnXSessionWithoutBus : public Printing {
 protected:
  PrintingInAnXSessionWithoutBus() {
    firstStart_ = false;
    xOnly_ = true;
  }
};

// A desktop is found from its display and X authority alone: the document
// opens there, and the job file (in the home's cache, without a runtime
// folder) is gone afterwards.
TEST_F(PrintingInAnXSessionWithoutBus, ThePrintOpensInPendrix) {
  const std::string document = scratch_.file("x.pdf");
  write_document(document);
  ::chmod(document.c_str(), 0644);
  auto lp = run({"lp", "-d", "Pendrix", "-t", "Без шины", document}, sessionEnv_, who());
  ASSERT_EQ(lp.code, 0) << lp.output;
  const std::string tif = printed_document();
  ASSERT_FALSE(tif.empty());
  expect_no_job_files();
}

// A job the printer cannot take ends as failed with the reason as its
// message, never as "completed", and leaves no file behind.
TEST_F(PrintingForANewUser, AJobOfTooManyPagesFailsWithTheLimitInItsMessage) {
  // The user's session bus, watched for the desktop notification.
  const std::string bus = runtime_ + "/bus", watched = runtime_ + "/notifications.txt";
  Child daemon, monitor;
  daemon.pid = start_as(who(), {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus}, sessionEnv_);
  ASSERT_TRUE(wait_until([&] { return fs::exists(bus); }, std::chrono::seconds(20)));
  monitor.pid = start_as(who(),
                         {"/bin/sh", "-c",
                          "exec dbus-monitor --address unix:path=" + bus +
                              " \"interface='org.freedesktop.Notifications'\" > " + watched},
                         sessionEnv_);
  ASSERT_TRUE(wait_until([&] { return fs::exists(watched) && fs::file_size(watched) > 0; }, std::chrono::seconds(20)));

  const std::string document = scratch_.file("long.pdf");
  std::ofstream(document, std::ios::binary) << queue_testing::make_pdf(1500, 595, 842);
  ::chmod(document.c_str(), 0644);
  auto lp = run({"lp", "-d", "Pendrix", "-t", "Длинный", document}, sessionEnv_, who());
  ASSERT_EQ(lp.code, 0) << lp.output;
  std::string jobs;
  ASSERT_TRUE(wait_until([&] { return (jobs = ended_jobs()).find("Pendrix-") != std::string::npos; },
                         std::chrono::seconds(120)))
      << cupsd_->errorLog();
  EXPECT_NE(jobs.find("1500"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("1024"), std::string::npos) << jobs;
  EXPECT_FALSE(pendrix_of(who().uid)) << "nothing is opened";
  // The user is told on the desktop too, with the same reason.
  std::string told;
  EXPECT_TRUE(wait_until(
      [&] {
        std::ifstream in(watched);
        told.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return told.find("member=Notify") != std::string::npos && told.find("1024") != std::string::npos;
      },
      std::chrono::seconds(20)))
      << told;
  EXPECT_NE(told.find("Pendrix: документ «Длинный» не получен"), std::string::npos) << told;
  expect_no_job_files();
}

// A renderer killed in the middle of a job (its limits, or the machine's
// memory) leaves no job file: the process that made the file removes it.
TEST_F(PrintingForANewUser, ARendererKilledMidJobLeavesNoJobFile) {
  const std::string document = scratch_.file("heavy.pdf");
  std::ofstream(document, std::ios::binary) << queue_testing::make_pdf(1000, 595, 842, "Page");
  ::chmod(document.c_str(), 0644);
  auto lp = run({"lp", "-d", "Pendrix", "-t", "Тяжёлый", document}, sessionEnv_, who());
  ASSERT_EQ(lp.code, 0) << lp.output;
  std::optional<DWORD> renderer;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const auto& p : platform::take_snapshot().processes)
          if (p.uid == who().uid && cmdline_of(p.pid).find("--render") != std::string::npos) renderer = p.pid;
        return renderer.has_value() && fs::exists(runtime_ + "/pendrix") && !fs::is_empty(runtime_ + "/pendrix");
      },
      std::chrono::seconds(120)))
      << cupsd_->errorLog();
  ::kill(pid_t(*renderer), SIGKILL);
  std::string jobs;
  ASSERT_TRUE(wait_until([&] { return (jobs = ended_jobs()).find("Pendrix-") != std::string::npos; },
                         std::chrono::seconds(60)));
  EXPECT_NE(jobs.find("сигналом 9"), std::string::npos) << jobs;
  expect_no_job_files();
}

}  // namespace
