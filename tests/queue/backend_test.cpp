// The CUPS backend on its own: its command line, the owner checks, the
// owner's job folder, and hostile jobs that must end in an error status
// without leaving a file.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "cups_status.h"
#include "pdf_maker.h"
#include "platform/process.h"
#include "pdf_job.h"
#include "platform/codepage.h"
#include "owner_session.h"
#include "print_job.h"
#include "textlayer/ocr_read.h"
#include "private_cupsd.h"
#include "support/fax_page.h"
#include "support/testing.h"

namespace {

namespace fs = std::filesystem;
using queue_testing::run;
const std::string kBackend = std::string(PENDRIX_BIN_DIR) + "pendrix-backend";

TEST(Backend, FollowsTheBackendCommandLine) {
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  auto list = run({kBackend}, env);
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.output.rfind("direct pendrix:/ \"Pendrix\"", 0), 0u) << list.output;

  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  } cases[] = {
      {{"12", "anna"}, backend::kFailed, "Usage:"},
      {{"12x", "anna", "t", "1", ""}, backend::kCancel, "ERROR: неверный номер задания"},
      {{"12", "", "t", "1", ""}, backend::kCancel, "ERROR: у задания нет владельца"},
      {{"12", "pdx-no-such-user", "t", "1", ""}, backend::kCancel, "ERROR: владелец задания не найден"},
      {{"12", "root", "t", "1", "", "/pdx/no-such-file"}, backend::kCancel, "ERROR: не удалось открыть файл задания"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kBackend};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run(argv, env);
    EXPECT_EQ(r.code, c.exit) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  if (::geteuid() == 0) {
    // Root and the system's own accounts are nobody a document is printed
    // for, whatever their processes hold.
    for (const char* owner : {"root", "daemon", "lp"}) {
      auto r = run({kBackend, "12", owner, "t", "1", "", "/dev/null"}, env);
      EXPECT_EQ(r.code, backend::kCancel) << owner;
      EXPECT_NE(r.output.find("ERROR: задания от имени root и системных учётных записей не принимаются"),
                std::string::npos)
          << owner << ": " << r.output;
    }
  }
}

TEST(Backend, FirstUserIdComesFromTheLoginSettings) {
  testing_support::ScratchDir dir;
  struct Case {
    const char* text;
    uid_t first;
  } cases[] = {
      {"UID_MIN\t\t\t 1000\nUID_MAX 60000\n", 1000},
      {"# UID_MIN 10\nUID_MIN 2000\n", 2000},
      {"UID_MIN x\n", 1000},
      {"", 1000},
  };
  for (const auto& c : cases) {
    std::ofstream(dir.file("login.defs")) << c.text;
    EXPECT_EQ(backend::first_user_id(dir.file("login.defs")), c.first) << c.text;
  }
  EXPECT_EQ(backend::first_user_id(dir.file("missing")), 1000u);
}

TEST(Backend, FaxStandardOnlyWhenTheJobAsksForIt) {
  struct Case {
    const char* options;
    int resolution;
  } cases[] = {
      {"", 196},
      {"Resolution=204x98dpi", 98},
      {"media=A4 Resolution=204x98dpi job-uuid=urn:uuid:1", 98},
      {"Resolution=204x196dpi", 196},
      {"noResolution=204x98dpi", 196},
  };
  for (const auto& c : cases) EXPECT_EQ(backend::resolution_of_options(c.options), c.resolution) << c.options;
}

TEST(Backend, StatusLinesCannotBeForgedByTheMessage) {
  testing_support::ScratchDir dir;
  int saved = ::dup(2);
  int fd = ::open(dir.file("err").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ::dup2(fd, 2);
  backend::error("title\nSTATE: +media-empty\r\x1b[2J");
  ::dup2(saved, 2);
  ::close(fd);
  ::close(saved);
  std::ifstream in(dir.file("err"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "ERROR: title STATE: +media-empty  [2J\n");
}

TEST(Backend, JobFolderIsTheOwnersAlone) {
  testing_support::ScratchDir dir;
  const std::string runtime = dir.file("runtime"), home = dir.file("home");
  fs::create_directory(runtime);
  fs::create_directory(home);
  ::chmod(runtime.c_str(), 0700);
  EXPECT_EQ(backend::owner_job_folder(runtime, home), runtime + "/pendrix");
  struct stat st;
  ASSERT_EQ(::stat((runtime + "/pendrix").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A runtime folder others can read is not used; the home cache is.
  ::chmod(runtime.c_str(), 0755);
  EXPECT_EQ(backend::owner_job_folder(runtime, home), home + "/.cache/pendrix");
  EXPECT_EQ(backend::owner_job_folder("", home), home + "/.cache/pendrix");
  EXPECT_EQ(backend::owner_job_folder("relative", home), home + "/.cache/pendrix");

  // A "pendrix" that is a link somewhere else, or open to others, is refused.
  fs::remove_all(home + "/.cache/pendrix");
  fs::create_directory(dir.file("elsewhere"));
  fs::create_directory_symlink(dir.file("elsewhere"), home + "/.cache/pendrix");
  EXPECT_EQ(backend::owner_job_folder("", home), "");
  fs::remove(home + "/.cache/pendrix");
  fs::create_directory(home + "/.cache/pendrix");
  ::chmod((home + "/.cache/pendrix").c_str(), 0755);
  EXPECT_EQ(backend::owner_job_folder("", home), "");
}

// Job files of deliveries that were killed are swept by the next job; the
// files of jobs still running, and anything else, stay.
TEST(Backend, StaleJobFilesAreSwept) {
  testing_support::ScratchDir dir;
  for (const char* name : {"job-1-old", "job-2-new", "notes-old"}) std::ofstream(dir.file(name)) << "x";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
  fs::last_write_time(dir.file("job-1-old"), old);
  fs::last_write_time(dir.file("notes-old"), old);
  backend::sweep_job_folder(dir.path(), 2 * 3600);
  EXPECT_FALSE(fs::exists(dir.file("job-1-old")));
  EXPECT_TRUE(fs::exists(dir.file("job-2-new")));
  EXPECT_TRUE(fs::exists(dir.file("notes-old")));
}

// Jobs that are not a document the queue can print end with "cancel",
// quickly, and leave nothing in the job folder.
TEST(Backend, HostileJobsEndInAnErrorAndWriteNothing) {
  testing_support::ScratchDir dir;
  const std::string folder = dir.file("jobs");
  fs::create_directory(folder);
  std::string truncated = queue_testing::make_pdf(3, 595, 842, "Invoice");
  truncated.resize(truncated.size() / 2);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a PDF", std::string(5000, 'x')},
      {"truncated", truncated},
      {"3000 pages", queue_testing::make_pdf(3000, 595, 842)},
      {"page of 1400 inches", queue_testing::make_pdf(1, 100000, 100000)},
      {"page without area", queue_testing::make_pdf(1, 0, 842)},
      // Pages are drawn ahead of the one being written: the job still ends
      // at the first page it cannot print.
      {"page of 1400 inches after good ones",
       queue_testing::make_pdf_of_sizes({{595, 842}, {595, 842}, {595, 842}, {100000, 100000}, {595, 842}}, "Invoice")},
  };
  for (const auto& c : cases) {
    std::ofstream(dir.file("job.pdf"), std::ios::binary) << c.bytes;
    backend::JobRequest job;
    job.jobId = "5";
    job.user = "nobody";
    job.title = "t";
    job.inputFd = ::open(dir.file("job.pdf").c_str(), O_RDONLY);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(backend::deliver_as_owner(job, folder, PENDRIX_BIN_DIR), backend::kCancel) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.what;
    ::close(job.inputFd);
    EXPECT_TRUE(fs::is_empty(folder)) << c.what;
  }
}

}  // namespace

namespace {

// A PDF rendered by the backend into a job file and converted by prnconv32
// (in its no-launch mode, next to the job file): the job's result, the fax
// TIFF (empty when none was written) and what the converter printed.
struct Converted {
  backend::PdfJobResult job;
  std::string tif, output;
};

Converted render_and_convert(const testing_support::ScratchDir& dir, const std::string& pdf, const std::string& title) {
  Converted c;
  std::vector<char> bytes(pdf.begin(), pdf.end());
  const std::string job = dir.file("job.prn");
  std::FILE* out = std::fopen(job.c_str(), "wb");
  if (!out) {
    c.job.error = "the job file cannot be written";
    return c;
  }
  c.job = backend::write_pdf_job(bytes, out, platform::utf8_to_u16(title));
  std::fclose(out);
  if (!c.job.ok) return c;
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                   "PENDRIX_REGISTRY_USER=" + dir.file("reg-user.ini"),
                                   "PENDRIX_REGISTRY_MACHINE=" + dir.file("reg-machine.ini")};
  // The converter of a sanitizer build needs the same sanitizer options as the tests.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  c.output = run({std::string(PENDRIX_BIN_DIR) + "prnconv32", "\\", job, title, "user", "Pendrix", "-"}, env).output;
  if (fs::exists(dir.file("job.tif"))) c.tif = dir.file("job.tif");
  return c;
}

// A job rendered by the backend and converted by prnconv32 (in its no-launch
// mode, next to the job file) keeps every page and the printed words.
TEST(Backend, RenderedJobConvertsWithItsWords) {
  testing_support::ScratchDir dir;
  const std::string pdf = queue_testing::make_pdf(2, 612, 792, "Invoice Delivery");
  const Converted c = render_and_convert(dir, pdf, "Invoice");
  ASSERT_TRUE(c.job.ok) << c.job.error;
  EXPECT_EQ(c.job.pages, 2);
  const std::string& tif = c.tif;
  ASSERT_FALSE(tif.empty()) << c.output;
  for (int page = 1; page <= 2; ++page) {
    std::string words;
    for (const auto& w : faxkit::textlayer::read_tiff_page_words(tif, page, true))
      words += platform::u16_to_utf8(w.text) + " ";
    EXPECT_EQ(words, "Invoice Delivery " + std::to_string(page) + " ") << page;
  }

  // A fax page of 1728 dots at 204 x 196 dots per inch; the Letter page is
  // centred on it, and each word's box holds the ink of its glyphs.
  const testing_support::FaxPage fax(tif);
  ASSERT_TRUE(fax.ok);
  EXPECT_EQ(fax.width, 1728u);
  EXPECT_EQ(fax.height, 2156u);  // 11 inches at 196
  EXPECT_EQ(fax.xres, 204);
  EXPECT_EQ(fax.yres, 196);
  for (const auto& word : faxkit::textlayer::read_tiff_page_words(tif, 1, true)) {
    const auto& b = word.head;
    // Ink within 6 dots of the box across (less than the space between two
    // words) and 20 rows above and below.
    const auto [left, top, right, bottom] = fax.ink(b.Left - 6, b.Top - 20, b.Right + 6, b.Bottom + 20);
    SCOPED_TRACE(platform::u16_to_utf8(word.text));
    // The box spans the glyphs' advances: a narrow glyph such as "1" leaves
    // white inside it, up to a third of the 14-point em (13 dots).
    EXPECT_NEAR(b.Left, left, 5);
    EXPECT_GE(b.Right, right - 3);
    EXPECT_LE(b.Right, right + 13);
    EXPECT_LE(b.Top, top + 2);
    EXPECT_GE(b.Bottom, bottom - 2);
  }
  EXPECT_NEAR(faxkit::textlayer::read_tiff_page_words(tif, 1, true).at(0).head.Left, 204 - 3, 3)
      << "72 pt from the left edge of a page centred on the fax line";
}

// Pages are drawn onto white paper: ink laid on at a fifth of its opacity is
// a light grey, which the fax page shows as paper (not as solid ink), opaque
// ink is solid black, and paper nothing was drawn on stays white.
TEST(Backend, FaintInkPrintsAsItsShadeOnWhitePaper) {
  testing_support::ScratchDir dir;
  const std::string content = "0 g 72 600 200 100 re f\n/Faint gs 320 600 200 100 re f\n";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /ExtGState << /Faint 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /ExtGState /ca 0.2 >>"};
  const std::string pdf = queue_testing::pdf_of_objects(objects);

  const Converted c = render_and_convert(dir, pdf, "Shades");
  ASSERT_TRUE(c.job.ok) << c.job.error;
  const testing_support::FaxPage fax(c.tif);
  ASSERT_TRUE(fax.ok) << c.output;

  // Share of black dots inside a rectangle given in points (the Letter page
  // lies 3 dots left of the fax line's start), 10 dots in from its edges.
  auto ink = [&](double x0, double y0, double x1, double y1) {
    const int left = int(x0 * 204 / 72) - 3 + 10, right = int(x1 * 204 / 72) - 3 - 10;
    const int top = int((792 - y1) * 196 / 72) + 10, bottom = int((792 - y0) * 196 / 72) - 10;
    size_t black = 0, all = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x, ++all) black += fax.black(x, y) ? 1 : 0;
    return double(black) / double(all);
  };
  EXPECT_GT(ink(72, 600, 272, 700), 0.97) << "opaque ink";
  EXPECT_EQ(ink(320, 600, 520, 700), 0.0) << "ink at a fifth of its opacity";
  EXPECT_EQ(ink(72, 300, 520, 560), 0.0) << "paper";
}

}  // namespace

namespace {

// CUPS's text filter embeds its font without the map from glyphs to
// characters: the words such a page yields are glyph numbers, and the page
// is left without a text layer rather than given garbage for one.
TEST(Backend, UnreadableWordsOfPlainTextPrintsAreNoTextLayer) {
  struct Case {
    const char* what;
    std::u16string text;
    bool readable;
  } cases[] = {
      {"Russian and Latin", u"Договор поставки № 5 Invoice 1234.50 ёЁ", true},
      {"glyph numbers of CUPS's text filter", u"\u0353\u037D\u0372\u037D\u0371\u037D\u037F\u0003\u037E\u037D\u0380\u0381\u036F\u0371\u0379\u0003",
       false},
      {"control bytes", u",QYRLFH\u0003WRWDO\u0003\u0014\u0015", false},
      {"one stray control byte among words", u"Договор поставки номер пять\u0003 от пятого мая", true},
  };
  for (const auto& c : cases) {
    printer::GlyphRun run;
    run.text = c.text;
    EXPECT_EQ(backend::words_readable({run}), c.readable) << c.what;
  }

  const std::string filter = "/usr/lib/cups/filter/texttopdf";
  if (!fs::exists(filter)) GTEST_SKIP() << "CUPS's text filter is not installed (package cups-filters)";
  testing_support::ScratchDir dir;
  std::ofstream(dir.file("notes.txt")) << "Договор поставки № 5\nПокупатель ООО Ромашка\nInvoice total 1234.50\n";
  // The filter's PDF goes to a file of its own; its log lines go elsewhere.
  auto filtered = run({"/bin/sh", "-c", "exec \"$0\" 1 user notes 1 '' \"$1\" > \"$2\"", filter, dir.file("notes.txt"),
                       dir.file("notes.pdf")},
                      {"PATH=/usr/bin:/bin", "CHARSET=utf-8"});
  ASSERT_EQ(filtered.code, 0) << filtered.output;
  std::ifstream in(dir.file("notes.pdf"), std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Converted c = render_and_convert(dir, pdf, "notes");
  ASSERT_TRUE(c.job.ok) << c.job.error;
  ASSERT_FALSE(c.tif.empty()) << c.output;
  EXPECT_TRUE(faxkit::textlayer::read_tiff_page_words(c.tif, 1, true).empty());
  const testing_support::FaxPage fax(c.tif);
  ASSERT_TRUE(fax.ok);
  EXPECT_GT(fax.ink().right, 0) << "the words are printed on the page";
}

}  // namespace

namespace {

// As root the backend looks for the owner's desktop among the owner's
// processes alone: another account's process is never opened, even where it
// holds a better session (its environment here is a pipe nobody writes to,
// which would hang a reader). An X session without a session bus is a
// session too.
TEST(Backend, OwnersSessionIsFoundAmongTheirOwnProcessesOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the process folders their owners";
  testing_support::ScratchDir proc;
  const uid_t owner = 54321, other = 54322;
  auto process = [&](int pid, uid_t uid, const std::vector<std::string>& env) {
    const std::string dir = proc.file(std::to_string(pid));
    fs::create_directory(dir);
    if (uid == other) {
      ASSERT_EQ(::mkfifo((dir + "/environ").c_str(), 0600), 0);
    } else {
      std::ofstream out(dir + "/environ", std::ios::binary);
      for (const auto& e : env) out << e << '\0';
    }
    ASSERT_EQ(::chown(dir.c_str(), uid, uid), 0);
  };
  const std::vector<std::string> full = {"DISPLAY=host:4", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus",
                                         "XDG_RUNTIME_DIR=/run/user/1"};
  process(100, other, {});
  process(200, owner, {"DISPLAY=host:2", "XAUTHORITY=/home/o/.Xauthority"});
  process(300, owner, {"PATH=/bin", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus"});
  process(400, owner, full);
  process(500, owner, {"DISPLAY=host:5"});  // no authority, no bus: not a session to open a window in

  auto found = backend::find_owner_session(owner, proc.path());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, 400);
  EXPECT_EQ(found->env.at("DISPLAY"), "host:4");
  fs::remove_all(proc.file("400"));
  found = backend::find_owner_session(owner, proc.path());
  ASSERT_TRUE(found) << "an X session without a session bus";
  EXPECT_EQ(found->pid, 200);
  EXPECT_EQ(found->env.at("XAUTHORITY"), "/home/o/.Xauthority");
  EXPECT_FALSE(backend::find_owner_session(54323, proc.path()));
}

}  // namespace
