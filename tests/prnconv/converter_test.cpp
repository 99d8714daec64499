// The converter as the print queue runs it: a job written by the driver
// core and the plug-in goes in, a fax TIFF (or PDF) with its text layer
// comes out, named after the document, and the signing application is
// started on it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "faxkit/textlayer/text_record.h"
#include "platform/codepage.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "printer/job_fixtures.h"
#include "support/fax_page.h"

// Passed to posix_spawn so the converter inherits the registry and folder variables each test
// sets.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kFaxWidthPt = 622.08;  // 1728 dots at 200 dpi
// A4 height in points: 842 pt at 200 dpi is 2338.9, the 2339 rows checked below.
constexpr double kPageHeightPt = 842;

// Starts the converter without waiting, for jobs that must run at the same time; gives the child's
// pid, or -1 when the spawn fails.
pid_t start_converter(std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>(PENDRIX_PRNCONV)};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, PENDRIX_PRNCONV, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Runs the converter and waits for it. The exit status is read as a signed byte, so exit(-1) comes
// back as -1 rather than 255; 1000 means the spawn failed and 1001 that the child did not exit
// normally.
int run_converter(std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>(PENDRIX_PRNCONV)};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, PENDRIX_PRNCONV, nullptr, nullptr, argv.data(), environ) != 0) return 1000;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? int(int8_t(WEXITSTATUS(status))) : 1001;
}

// Sets pixels x0..x1-1 by y0..y1-1 in a 1-bit raster, most significant bit first; the block must
// lie inside the raster.
void set_pixel_block(printer::Raster& r, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) r.bytes[size_t(y) * size_t(r.stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
}

// A page with the given runs and a 1-bit picture at the raster size of default job options, all
// zero bytes except one block.
printer::Page drawn_page(double w, double h, std::vector<printer::GlyphRun> runs, int bx0, int by0, int bx1, int by1) {
  printer::Page p = jobtest::page(std::move(runs), w, h);
  printer::RasterSize size = printer::raster_size({}, w, h);
  p.raster.width = size.width;
  p.raster.height = size.height;
  p.raster.stride = (size.width + 7) / 8;
  p.raster.bytes.assign(size_t(p.raster.stride) * size_t(size.height), 0);
  set_pixel_block(p.raster, bx0, by0, bx1, by1);
  return p;
}

// A two-page job: a portrait fax page with Cyrillic and Latin text and a
// black box, and a landscape page with one word and a box.
std::string two_page_job() {
  // Both pictures use default options; the second page is given wider than tall, and the test
  // below finds it turned to a portrait raster.
  return jobtest::write_job(
      {drawn_page(kFaxWidthPt, kPageHeightPt,
                  {jobtest::run(u"Счёт-фактура № 17", 36, 60, 14, 8), jobtest::run(u"Invoice total 1250.00", 36, 100, 10, 5)},
                  100, 200, 300, 260),
       drawn_page(kPageHeightPt, kFaxWidthPt, {jobtest::run(u"Landscape", 100, 50, 12, 7)}, 500, 100, 600, 150)});
}

struct Faxkit {
  void* h = dlopen(PENDRIX_FAXKIT_LIB, RTLD_NOW | RTLD_LOCAL);
  ~Faxkit() { dlclose(h); }
  // Words of a page as the signing application reads them.
  std::vector<TOCRPackWordW> words(const std::string& path, int page) {
    // The result is one block: a TOCRData header directly followed by nPageWords word records,
    // copied out here before the block is freed with LocalFree.
    auto get = reinterpret_cast<uint64_t (*)(const WCHAR*, int, TOCRData**)>(dlsym(h, "GetOcrDataW"));
    TOCRData* d = nullptr;
    get(platform::utf8_to_u16(path).c_str(), page, &d);
    std::vector<TOCRPackWordW> out;
    // A null block, when no words were read, gives an empty list.
    if (!d) return out;
    auto* w = reinterpret_cast<TOCRPackWordW*>(d + 1);
    out.assign(w, w + d->nPageWords);
    LocalFree(d);
    return out;
  }
};

// Word text is UTF-16; it is compared as UTF-8.
std::string text(const TOCRPackWordW& w) { return platform::u16_to_utf8(w.Text); }

class Converter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a root under HOME named after the test, emptied first so files left by an
    // earlier run cannot affect it.
    root = fs::path(std::getenv("HOME")) / ("prnconv-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    for (const char* d : {"data", "send", "jobs"}) fs::create_directories(root / d);
    // A registry of this test's own: tests run side by side.
    setenv("PENDRIX_REGISTRY_USER", (root / "registry-user.ini").c_str(), 1);
    setenv("PENDRIX_REGISTRY_MACHINE", (root / "registry-machine.ini").c_str(), 1);
    // Both folder strings end in a slash because file names are appended to them directly.
    data = (root / "data").string() + "/";
    send = (root / "send").string() + "/";
    launched = (root / "launched.txt").string();
    // The program launched after a conversion is this script, which writes its arguments one per
    // line to launched; writing a part file and renaming it makes launched appear only when
    // complete.
    const std::string recorder = (root / "recorder.sh").string();
    // Each launch writes its own part file: launches of jobs converted side
    // by side run at the same time.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << launched << ".$$.part && mv " << launched
                            << ".$$.part " << launched << "\n";
    // owner_all makes the script executable.
    fs::permissions(recorder, fs::perms::owner_all);
    const std::u16string key = u"SOFTWARE\\Zelmar\\Pendrix";
    using platform::reg::Root;
    // Path is the program folder, and ExeName is given relative to it, so the converter finds the
    // script through Path.
    platform::reg::set_string(Root::CurrentUser, key, u"Path", platform::utf8_to_u16(PENDRIX_BIN_DIR));
    platform::reg::set_string(Root::CurrentUser, key, u"DataPath", platform::utf8_to_u16(data));
    platform::reg::set_string(Root::CurrentUser, key, u"ExeName",
                              platform::utf8_to_u16(fs::relative(recorder, PENDRIX_BIN_DIR).string()));
    ini = data + "pendrix.ini";
    platform::ini::write_string(ini, u"Send", u"SendPath", platform::utf8_to_u16(send));
    // Value 17 names documents after the title, as the cases of the concurrent-jobs test label it.
    platform::ini::write_int(ini, u"Send", u"PrintFileNameFormat", 17);
  }
  // Launched programs run detached and may still be writing when a test
  // ends: removal is retried until they are done.
  void TearDown() override {
    // Up to 100 tries 50 ms apart, about five seconds, before the test is failed.
    std::error_code ec;
    for (int i = 0; i < 100; ++i) {
      fs::remove_all(root, ec);
      if (!ec) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "cannot remove " << root << ": " << ec.message();
  }

  // Writes the bytes as a job file in the jobs folder and gives its path; a name can be passed so
  // several jobs can exist at once.
  std::string job_file(const std::string& bytes, const char* name = "job.spl") {
    std::string p = (root / "jobs" / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Sorted so comparisons do not depend on directory order.
  std::vector<std::string> sent() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(send)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Waits up to about five seconds for the launch record, returns its contents (empty when nothing
  // was launched) and removes it, so the next launch is seen on its own.
  std::string wait_launched() {
    for (int i = 0; i < 100 && !fs::exists(launched); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream f(launched);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fs::remove(launched);
    return all;
  }

  fs::path root;
  std::string data, send, launched, ini;
};

TEST_F(Converter, PrintedDocumentBecomesAFaxTiffWithItsWordsAndStartsPendrix) {
  std::string job = job_file(two_page_job());
  // The arguments are the job file, the title, the user, the printer and a final mode argument; 0
  // means the document was written and launched.
  ASSERT_EQ(run_converter({job, "Счёт 17", "anna", "Pendrix", "-"}), 0);
  // The document is named after the title, with the TIFF extension.
  EXPECT_EQ(sent(), std::vector<std::string>{"Счёт 17.tif"});
  const std::string out = send + "Счёт 17.tif";
  // The launched program gets 2 and the document's path, one per line.
  EXPECT_EQ(wait_launched(), "2\n" + out + "\n");
  EXPECT_FALSE(fs::exists(job)) << "the job file is deleted after the launch";

  TIFF* tif = TIFFOpen(out.c_str(), "r");
  ASSERT_TRUE(tif);
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 2);
  uint32_t w = 0, h = 0;
  uint16_t compression = 0;
  float xres = 0, yres = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
  EXPECT_EQ(w, 1728u);
  EXPECT_EQ(h, 2339u);  // 842 pt at 200 dpi
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX3);
  EXPECT_EQ(xres, 200);
  EXPECT_EQ(yres, 200);
  std::vector<uint8_t> pixels;
  // Reads strip 0 of the current page, so the checks assume each page is a single strip.
  auto decode = [&] {
    pixels.assign(size_t(TIFFStripSize(tif)), 0);
    ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, pixels.data(), tmsize_t(pixels.size())), tmsize_t(pixels.size()));
  };
  // Rows are 1728 / 8 = 216 bytes, and a set bit counts as black.
  auto black = [&](uint32_t x, uint32_t y) { return (pixels[y * 216 + x / 8] & (0x80 >> (x % 8))) != 0; };
  decode();
  // Page 1: the box at 100..299 x 200..259.
  EXPECT_TRUE(black(100, 200));
  EXPECT_TRUE(black(299, 259));
  // One pixel outside each edge stays white, so the box is neither shifted nor grown.
  EXPECT_FALSE(black(99, 230));
  EXPECT_FALSE(black(150, 260));
  EXPECT_FALSE(black(300, 199));
  // Page 2 is landscape: the box at x 500..599, y 100..149 of the turned page
  // is at rows 500..599, columns 1728-150 .. 1728-101 of the portrait raster.
  ASSERT_TRUE(TIFFSetDirectory(tif, 1));
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  decode();
  EXPECT_EQ(w, 1728u);
  EXPECT_TRUE(black(1728 - 150, 500));
  EXPECT_TRUE(black(1728 - 101, 599));
  EXPECT_FALSE(black(1728 - 151, 550));
  EXPECT_FALSE(black(1728 - 100, 550));
  // A pixel below the box's last row stays white.
  EXPECT_FALSE(black(1600, 600));
  TIFFClose(tif);

  Faxkit fk;
  // Pages are counted from 1.
  auto p1 = fk.words(out, 1);
  std::vector<std::string> texts;
  for (auto& wd : p1) texts.push_back(text(wd));
  // Words are split at spaces within each run and kept in order, so the number sign is a word of
  // its own.
  EXPECT_EQ(texts, (std::vector<std::string>{"Счёт-фактура", "№", "17", "Invoice", "total", "1250.00"}));
  ASSERT_EQ(p1.size(), 6u);
  EXPECT_EQ(p1[0].LangId, 1251);
  EXPECT_EQ(p1[0].FontSize, 14);
  EXPECT_EQ(p1[0].Left, 100);  // 36 pt at 200 dpi
  EXPECT_EQ(p1[3].LangId, 1252);
  EXPECT_EQ(p1[3].FontSize, 10);
  EXPECT_EQ(p1[3].Left, 100);
  // 278 is 100 pt at 200 dpi (277.8 rounded) and 6 is 0.2 x 10 pt = 2 pt, 5.6 dots; the tolerance
  // of 2 covers the rounding.
  EXPECT_NEAR(p1[3].Bottom, 278 + 6, 2);  // baseline 100 pt, 0.2 em below
  auto p2 = fk.words(out, 2);
  ASSERT_EQ(p2.size(), 1u);
  EXPECT_EQ(text(p2[0]), "Landscape");
  // The word of the turned page is recorded with an angle of 270.
  EXPECT_EQ(p2[0].Angle, 270);
  // Turned to the portrait raster: left = 1728 - bottom of the word.
  EXPECT_NEAR(p2[0].Left, 1728 - (139 + 7), 2);
  EXPECT_EQ(p2[0].Top, 278);  // 100 pt across the landscape page

  // GetDescriptionW reads back the title given to the converter; 0 means success.
  auto getDesc = reinterpret_cast<int (*)(const WCHAR*, WCHAR*)>(dlsym(fk.h, "GetDescriptionW"));
  WCHAR desc[80] = {};
  EXPECT_EQ(getDesc(platform::utf8_to_u16(out).c_str(), desc), 0);
  EXPECT_EQ(platform::u16_to_utf8(desc), "Счёт 17");
}

// At the fax resolutions every page becomes fax lines of 1728 dots at 204
// dots per inch across: the page is centred on the line (Letter loses a few
// dots each side, wider pages are scaled down), and the printed words sit on
// the printed picture.
TEST_F(Converter, FaxResolutionsGiveFaxLinesWithTheWordsOnThePicture) {
  struct Case {
    const char* name;
    int r;
    double w, h;  // page as shown, points
  } cases[] = {
      {"A4 fine", 196, 595, 842},      {"A4 standard", 98, 595, 842}, {"Letter fine", 196, 612, 792},
      {"A3 fine", 196, 842, 1191},     {"A4 landscape", 196, 842, 595},
  };
  Faxkit fk;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer::JobOptions opt;
    opt.resolution = c.r;
    // A black block at 72..144 pt across and 100..130 pt down, and a word of
    // 30 pt whose box is that block.
    printer::Page p = jobtest::page({jobtest::run(u"Блок12", 72, 124, 30, 12)}, c.w, c.h);
    // dpiAcross and dpiDown of this raster size place the block, so it lands where the word's box
    // is.
    printer::RasterSize size = printer::raster_size(opt, c.w, c.h);
    ASSERT_GT(size.width, 0);
    p.raster = {size.width, size.height, (size.width + 7) / 8, printer::RasterFormat::Bilevel, {}};
    p.raster.bytes.assign(size_t(p.raster.stride) * size_t(size.height), 0);
    // The block 72..144 pt across and 100..130 pt down, converted to dots and rounded.
    set_pixel_block(p.raster, int(std::lround(72 * size.dpiAcross / 72)), int(std::lround(100 * size.dpiDown / 72)),
                    int(std::lround(144 * size.dpiAcross / 72)), int(std::lround(130 * size.dpiDown / 72)));
    ASSERT_EQ(run_converter({job_file(jobtest::write_job({p}, opt)), c.name, "anna", "Pendrix", "-"}), 0);
    wait_launched();
    const std::string out = send + c.name + ".tif";

    const testing_support::FaxPage fax(out);
    ASSERT_TRUE(fax.ok);
    // A page wider than tall is turned, so its shorter side runs along the fax line.
    const bool landscape = c.w > c.h;
    const double across = landscape ? c.h : c.w, down = landscape ? c.w : c.h;
    const double dots = across * 204 / 72;
    // Only a line over 1% longer than 1728 dots is scaled: A3's 842 pt is 2385.7 dots, scale
    // 0.724; Letter's 612 pt is 1734 dots, below 1745.3, so it keeps scale 1 and is cut.
    const double scale = dots > 1728 * 1.01 ? 1728 / dots : 1.0;
    EXPECT_EQ(fax.width, 1728u);
    EXPECT_EQ(fax.xres, 204);
    EXPECT_EQ(fax.yres, c.r);
    // A4 fine: 842 pt x 196 / 72 = 2292.1, so 2292 rows.
    EXPECT_EQ(fax.height, uint32_t(std::lround(down * c.r * scale / 72)));
    const auto [left, top, right, bottom] = fax.ink();
    // A4: (1728 - 1686) / 2 = 21 dots of margin each side; Letter gives (1728 - 1734) / 2 = -3,
    // the dots cut at each side.
    const int margin = (1728 - int(std::lround(across * 204 * scale / 72))) / 2;
    if (!landscape) {
      EXPECT_EQ(left, margin + int(std::lround(72 * 204 * scale / 72)));
      EXPECT_EQ(top, int(std::lround(100 * c.r * scale / 72)));
    } else {  // turned clockwise: what was 72 pt across is 72 pt down
      // Turned clockwise: the block's top comes from its 72 pt across, and its right edge from its
      // 100 pt down measured from the right.
      EXPECT_EQ(top, int(std::lround(72 * c.r * scale / 72)));
      EXPECT_EQ(right, 1728 - margin - int(std::lround(100 * 204 * scale / 72)));
    }
    auto words = fk.words(out, 1);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(text(words[0]), "Блок12");
    // The font size scales with the page and is truncated: A3 gives 30 x 0.724 = 21.7, so 21.
    EXPECT_EQ(words[0].FontSize, int(30 * scale));
    // The word's box must match the ink of the block within 2 dots.
    EXPECT_NEAR(words[0].Left, left, 2);
    EXPECT_NEAR(words[0].Right, right, 2);
    EXPECT_NEAR(words[0].Top, top, 2);
    EXPECT_NEAR(words[0].Bottom, bottom, 2);
  }
}

TEST_F(Converter, SameTitleIsNumberedAndColonTitlesAreNotLaunched) {
  // The same one-page job is reused for every run.
  const std::string bytes = jobtest::write_job({jobtest::page({jobtest::run(u"x", 10, 10)})});
  ASSERT_EQ(run_converter({job_file(bytes), "Act", "anna", "Pendrix printer", "-"}), 0);
  wait_launched();
  ASSERT_EQ(run_converter({job_file(bytes), "Act", "anna", "Pendrix", "-"}), 0);
  // A second job of the same title gets " (2)" before the extension rather than replacing Act.tif.
  EXPECT_EQ(wait_launched(), "2\n" + send + "Act (2).tif\n");
  ASSERT_EQ(run_converter({job_file(bytes), "Act", "anna", "Pendrix", "-"}), 0);
  EXPECT_EQ(sent(), (std::vector<std::string>{"Act (2).tif", "Act (3).tif", "Act.tif"}));
  wait_launched();

  std::string kept = job_file(bytes);
  // A title starting with "::" loses the colons in the file name and replaces that document
  // instead of numbering it; nothing is launched and the job file is kept, so the same file can be
  // converted twice.
  ASSERT_EQ(run_converter({kept, "::Quiet", "anna", "Pendrix", "-"}), 0);
  ASSERT_EQ(run_converter({kept, "::Quiet", "anna", "Pendrix", "-"}), 0);
  EXPECT_TRUE(fs::exists(send + "Quiet.tif"));
  EXPECT_FALSE(fs::exists(send + "Quiet (2).tif")) << "the file is replaced";
  EXPECT_TRUE(fs::exists(kept)) << "nothing is started, the job stays";
  // Gives a launch, had one been started, time to write its record.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(launched));
}

// Jobs of one title that arrive together each get a document of their own:
// the name is looked up and taken as a new file, and a name taken meanwhile
// by another job is looked up again.
TEST_F(Converter, JobsOfOneTitleArrivingTogetherEachGetADocument) {
  const std::string bytes = jobtest::write_job({jobtest::page({jobtest::run(u"x", 10, 10)})});
  struct Case {
    const char* what;
    int bits;
  } cases[] = {{"named after the title", 17}, {"named after the time", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The send folder is emptied for each case so names from the previous case do not count.
    fs::remove_all(send);
    fs::create_directories(send);
    platform::ini::write_int(ini, u"Send", u"PrintFileNameFormat", c.bits);
    platform::ini::write_string(ini, u"Send", u"SendPath", platform::utf8_to_u16(send));
    constexpr int kJobs = 8;
    std::vector<pid_t> pids;
    // Eight converters run at once, each on its own job file.
    for (int i = 0; i < kJobs; ++i)
      pids.push_back(start_converter({job_file(bytes, ("job" + std::to_string(i) + ".spl").c_str()), "::Act", "anna",
                                      "Pendrix", "-"}));
    // "::" titles replace one fixed document; plain titles are numbered.
    for (pid_t pid : pids) {
      int st = 0;
      // A pid above 0 means the spawn succeeded.
      ASSERT_GT(pid, 0);
      waitpid(pid, &st, 0);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    // All eight "::" jobs end in one document.
    EXPECT_EQ(sent(), std::vector<std::string>{"Act.tif"});
    fs::remove_all(send);
    fs::create_directories(send);
    pids.clear();
    for (int i = 0; i < kJobs; ++i)
      pids.push_back(start_converter({job_file(bytes, ("job" + std::to_string(i) + ".spl").c_str()), "Act", "anna",
                                      "Pendrix", "-"}));
    for (pid_t pid : pids) {
      int st = 0;
      waitpid(pid, &st, 0);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    std::vector<std::string> names = sent();
    EXPECT_EQ(names.size(), size_t(kJobs)) << ::testing::PrintToString(names);
    // Each document holds over 100 bytes, so every name taken ended up with content.
    for (const auto& n : names) EXPECT_GT(fs::file_size(send + n), 100u) << n;
    // Only names after the title can be predicted; names after the time are only counted.
    if (c.bits == 17) {
      std::set<std::string> expected = {"Act.tif"};
      for (int i = 2; i <= kJobs; ++i) expected.insert("Act (" + std::to_string(i) + ").tif");
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    }
  }
}

// A document's name never replaces an existing document, whatever kind
// either is; only a "::" title replaces its fixed document, and then the
// name itself is replaced: a link planted there is not followed.
TEST_F(Converter, ExistingDocumentsAndLinksAreNeverWrittenThrough) {
  // Convert2PDF 1 makes the converter write PDF documents.
  platform::ini::write_int(ini, u"Send", u"Convert2PDF", 1);
  const std::string bytes = jobtest::write_job({jobtest::page({jobtest::run(u"x", 10, 10)})});
  ASSERT_EQ(run_converter({job_file(bytes), "Act", "anna", "Pendrix", "-"}), 0);
  wait_launched();
  // An unchanged inode afterwards shows that Act.pdf was not replaced by a new file of that name.
  struct stat first {};
  ASSERT_EQ(::stat((send + "Act.pdf").c_str(), &first), 0);
  ASSERT_EQ(run_converter({job_file(bytes), "Act", "anna", "Pendrix", "-"}), 0);
  EXPECT_EQ(wait_launched(), "2\n" + send + "Act (2).pdf\n");
  EXPECT_EQ(sent(), (std::vector<std::string>{"Act (2).pdf", "Act.pdf"}));
  struct stat still {};
  ASSERT_EQ(::stat((send + "Act.pdf").c_str(), &still), 0);
  EXPECT_EQ(still.st_ino, first.st_ino) << "the first document was replaced";

  // Back to TIFF: the title "::invoice.pdf" gives the fixed document invoice.pdf.tif.
  platform::ini::write_int(ini, u"Send", u"Convert2PDF", 0);
  const std::string victim = (root / "victim.txt").string();
  std::ofstream(victim) << "precious";
  // A link is planted at the fixed document's name, pointing at a file outside the send folder.
  fs::create_symlink(victim, send + "invoice.pdf.tif");
  ASSERT_EQ(run_converter({job_file(bytes), "::invoice.pdf", "anna", "Pendrix", "-"}), 0);
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The linked file keeps its content, and the name becomes a document of its own.
  EXPECT_EQ(content, "precious");
  EXPECT_FALSE(fs::is_symlink(send + "invoice.pdf.tif"));
  EXPECT_GT(fs::file_size(send + "invoice.pdf.tif"), 100u);
}

// One page limit for the whole printer: a job of more pages is refused as
// a whole, never cut to the first 1024.
TEST_F(Converter, JobsOfMoreThan1024PagesAreRefusedAsAWhole) {
  for (int pages : {1024, 1025}) {
    SCOPED_TRACE(pages);
    // Tiny 36 pt pages keep the job small; only the last page carries a word, to show that the
    // last page's text arrives.
    std::vector<printer::Page> list(size_t(pages), jobtest::page({}, 36, 36));
    list.back() = jobtest::page({jobtest::run(u"last", 2, 20, 8, 4)}, 36, 36);
    const std::string job = job_file(jobtest::write_job(list));
    fs::remove_all(send);
    fs::create_directories(send);
    const int code = run_converter({job, "Long", "anna", "Pendrix", "-"});
    if (pages == 1024) {
      ASSERT_EQ(code, 0);
      wait_launched();
      TIFF* tif = TIFFOpen((send + "Long.tif").c_str(), "r");
      ASSERT_TRUE(tif);
      EXPECT_EQ(TIFFNumberOfDirectories(tif), 1024);
      TIFFClose(tif);
      Faxkit fk;
      // The words of page 1024, the last page, are found.
      ASSERT_EQ(fk.words(send + "Long.tif", 1024).size(), 1u) << "the words of the last page";
    } else {
      // The 1025-page job exits with -1 and leaves nothing in the send folder.
      EXPECT_EQ(code, -1);
      EXPECT_TRUE(sent().empty());
    }
  }
}

// A job whose end command never came keeps the pages that arrived: they
// are converted and opened, and the exit code says the job was incomplete.
TEST_F(Converter, AJobCutShortKeepsThePagesThatArrived) {
  const std::string good = jobtest::write_job({jobtest::page({jobtest::run(u"x", 10, 10)}), jobtest::page()});
  // A two-page job cut 20 bytes before its text block, so neither the text block nor the end
  // command arrives.
  const std::string job = job_file(good.substr(0, good.find("\x1b*TEXT*") - 20));
  // Exit code 3: the document is still written and launched, with both pages.
  EXPECT_EQ(run_converter({job, "Cut", "anna", "Pendrix", "-"}), 3);
  EXPECT_EQ(wait_launched(), "2\n" + send + "Cut.tif\n");
  TIFF* tif = TIFFOpen((send + "Cut.tif").c_str(), "r");
  ASSERT_TRUE(tif);
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 2);
  TIFFClose(tif);
}

// A user who has never started Pendrix has nothing in the registry: the
// converter finds the folders as Pendrix does (the program folder's
// "main.ini" turns per-user data folders on), makes the user's data folder
// and writes there, never relative to where it was started.
TEST_F(Converter, FirstPrintOfAUserWhoNeverStartedPendrix) {
  // Without both registry files, nothing points the converter at its folders.
  fs::remove(root / "registry-user.ini");
  fs::remove(root / "registry-machine.ini");
  // The user's data folder is to be made under this XDG_DATA_HOME.
  const fs::path xdg = root / "xdg-data";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  // The started program has no display to open on.
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
  const fs::path cwd = root / "cwd";
  fs::create_directories(cwd);
  std::error_code ec;
  const fs::path old = fs::current_path();
  // The converter inherits this empty folder as its working folder, so a file written relative to
  // it would show up there.
  fs::current_path(cwd);
  const int code = run_converter({job_file(jobtest::write_job({jobtest::page({jobtest::run(u"x", 10, 10)})})), "Doc",
                                  "anna", "Pendrix", "-"});
  fs::current_path(old);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(code, 0);
  const fs::path folder = xdg / "Zelmar" / "Pendrix";
  ASSERT_TRUE(fs::is_directory(folder));
  size_t documents = 0;
  // Exactly one .tif document is counted in the data folder.
  for (const auto& e : fs::directory_iterator(folder)) documents += e.path().extension() == ".tif";
  EXPECT_EQ(documents, 1u);
  EXPECT_TRUE(fs::is_empty(cwd));
}

// With a leading backslash argument the document is written beside the job under the job file's
// name, the job is kept and the send folder stays empty.
TEST_F(Converter, NoLaunchModeWritesBesideTheJob) {
  std::string job = job_file(jobtest::write_job({jobtest::page({jobtest::run(u"x", 10, 10)})}), "job.00042.spl");
  ASSERT_EQ(run_converter({"\\", job, "Doc", "anna", "Pendrix", "&"}), 0);
  EXPECT_TRUE(fs::exists(root / "jobs" / "job.00042.tif"));
  EXPECT_TRUE(fs::exists(job));
  EXPECT_TRUE(sent().empty());
}

TEST_F(Converter, PdfResultCarriesTheWords) {
  platform::ini::write_int(ini, u"Send", u"Convert2PDF", 1);
  ASSERT_EQ(run_converter({job_file(two_page_job()), "Act", "anna", "Pendrix", "-"}), 0);
  EXPECT_EQ(sent(), std::vector<std::string>{"Act.pdf"});
  const std::string pdf = send + "Act.pdf";
  EXPECT_EQ(wait_launched(), "2\n" + pdf + "\n");
  // qpdf --check exits 0 only for a well-formed PDF.
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null").c_str()), 0);
  std::string bbox = (root / "bbox.html").string();
  // pdftotext -bbox writes each word of the text layer as an HTML element, so a word shows up
  // between a closing and an opening bracket.
  ASSERT_EQ(std::system(("pdftotext -bbox '" + pdf + "' '" + bbox + "'").c_str()), 0);
  std::ifstream f(bbox);
  std::string html((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (const char* word : {">Invoice<", ">1250.00<", ">Счёт-фактура<", ">Landscape<"})
    EXPECT_NE(html.find(word), std::string::npos) << word;

  // A document without words still becomes a PDF.
  fs::remove(pdf);
  // A document without words still becomes a PDF.
  ASSERT_EQ(run_converter({job_file(jobtest::write_job({jobtest::page()})), "Blank", "anna", "Pendrix", "-"}), 0);
  EXPECT_EQ(sent(), std::vector<std::string>{"Blank.pdf"});
  wait_launched();
}

TEST_F(Converter, GreyAndColourPagesKeepTheirPicture) {
  // An A4 page (1653 pixels across at 200 dpi): left third black, middle
  // third mid-grey (or red), right third white.
  auto job = [&](printer::RasterFormat format, int compression) {
    printer::JobOptions opt;
    opt.format = format;
    opt.colourCompression = compression;
    printer::Page p = jobtest::page({jobtest::run(u"Colour", 10, 20)});
    printer::RasterSize size = printer::raster_size(opt, p.widthPt, p.heightPt);
    // Bytes per pixel: 3 for RGB, 1 for grey.
    const int k = format == printer::RasterFormat::Rgb ? 3 : 1;
    // The stride is width times bytes per pixel, with no padding.
    p.raster = {size.width, size.height, size.width * k, format, {}};
    p.raster.bytes.assign(size_t(size.width * k) * size_t(size.height), 255);
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < 2 * size.width / 3; ++x) {
        uint8_t* px = &p.raster.bytes[size_t(y) * size_t(size.width * k) + size_t(x * k)];
        // The left third becomes 0 in every channel; in colour the middle third keeps red at 255
        // and clears green and blue.
        if (x < size.width / 3) std::fill(px, px + k, 0);
        else if (k == 1) px[0] = 128;
        else px[1] = px[2] = 0;  // red
      }
    return jobtest::write_job({p}, opt);
  };
  struct Case {
    const char* name;
    printer::RasterFormat format;
    int colour;
    uint16_t compression;
  } cases[] = {
      {"grey", printer::RasterFormat::Grey, 0, COMPRESSION_CCITTFAX3},
      {"colour PackBits", printer::RasterFormat::Rgb, 1, COMPRESSION_PACKBITS},
      {"colour LZW", printer::RasterFormat::Rgb, 0, COMPRESSION_LZW},
      {"colour JPEG", printer::RasterFormat::Rgb, 4, COMPRESSION_JPEG},
  };
  Faxkit fk;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run_converter({job_file(job(c.format, c.colour)), c.name, "anna", "Pendrix", "-"}), 0);
    wait_launched();
    const std::string out = send + c.name + ".tif";
    TIFF* tif = TIFFOpen(out.c_str(), "r");
    ASSERT_TRUE(tif);
    uint32_t w = 0, h = 0;
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    // 595 pt at 200 dpi is 1652.8, so 1653 columns.
    EXPECT_EQ(w, 1653u);
    EXPECT_EQ(h, 2339u);
    EXPECT_EQ(compression, c.compression);
    std::vector<uint32_t> rgba(size_t(w) * h);
    // Read oriented top-left, so row y of rgba is row y of the page.
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(tif);
    auto average = [&](uint32_t x0, uint32_t x1) {  // mean red and green over rows 1000..1099
      double r = 0, g = 0;
      for (uint32_t y = 1000; y < 1100; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
          r += TIFFGetR(rgba[y * w + x]);
          g += TIFFGetG(rgba[y * w + x]);
        }
      double n = 100.0 * (x1 - x0);
      return std::pair<double, double>{r / n, g / n};
    };
    // Columns sampled well inside each third of 1653 / 3 = 551: 100..499, 700..999 and 1200..1599.
    auto black = average(100, 500), middle = average(700, 1000), white = average(1200, 1600);
    EXPECT_LT(black.first, 10);
    EXPECT_GT(white.first, 245);
    EXPECT_GT(white.second, 245);
    if (c.format == printer::RasterFormat::Grey) {
      EXPECT_NEAR(middle.first, 128, 20) << "dithered to half black";
    } else {
      // Red stays red: high red and low green.
      EXPECT_GT(middle.first, 230);
      EXPECT_LT(middle.second, 25);
    }
    // The text layer is kept whatever the picture format.
    ASSERT_EQ(fk.words(out, 1).size(), 1u);
  }
}

TEST_F(Converter, DamagedJobsEndWithoutOutputAndKeepTheJob) {
  const std::string good = jobtest::write_job({jobtest::page({jobtest::run(u"x", 10, 10)}), jobtest::page()});
  std::string absurd = std::string("TelvoraBegin\n") + "\x1b*t2400R\x1b*c1B\x1b*s65535X\x1b*s65535Y\x1b*b2M" +
                       std::string("\x1b*b2W\x00\x00\f\x1b" "ETelvoraEnd", 13);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"foreign start", "NotTelvora" + good.substr(12)},
      {"too short", good.substr(0, 30)},
      {"absurd page size", absurd},
      {"no pages", "TelvoraBegin\n" + std::string(40, ' ') + "\x1b" "ETelvoraEnd"},
  };
  for (const Case& c : cases) {
    std::string job = job_file(c.bytes);
    // Each damaged job exits with -1, writes nothing and keeps its job file.
    EXPECT_EQ(run_converter({job, "Bad", "anna", "Pendrix", "-"}), -1) << c.name;
    EXPECT_TRUE(sent().empty()) << c.name;
    EXPECT_TRUE(fs::exists(job)) << c.name;
  }
  // A missing job file also exits with -1, and nothing is launched in any of these cases.
  EXPECT_EQ(run_converter({(root / "missing.spl").string(), "Bad", "anna", "Pendrix", "-"}), -1);
  EXPECT_FALSE(fs::exists(launched));
}

TEST_F(Converter, RelaunchAsksTheSessionLauncherWithTheModeTurned) {
  // Path now points at a program folder whose session launcher writes the user and the command
  // line to the file named by PENDRIX_TEST_SESSION_LOG.
  platform::reg::set_string(platform::reg::Root::CurrentUser, u"SOFTWARE\\Zelmar\\Pendrix", u"Path",
                            platform::utf8_to_u16(PENDRIX_FAKE_SESSION_DIR));
  const std::string log = (root / "session.txt").string();
  setenv("PENDRIX_TEST_SESSION_LOG", log.c_str(), 1);
  std::string job = job_file("whatever");
  // With the "&" mode the converter asks the session launcher to run it again and exits with 1.
  EXPECT_EQ(run_converter({job, "Doc 1", "anna", "Pendrix", "&"}), 1);
  std::ifstream f(log);
  std::string user, cmd;
  std::getline(f, user);
  std::getline(f, cmd);
  EXPECT_EQ(user, "anna");
  // The relaunched command turns the mode into "-" and quotes the title because it holds a space.
  EXPECT_EQ(cmd, std::string(PENDRIX_PRNCONV) + " " + job + " \"Doc 1\" anna Pendrix -");
  EXPECT_EQ(run_converter({job, "Doc 1", "", "Pendrix", "&"}), -1) << "no user, no relaunch";
  EXPECT_EQ(run_converter({job, "Doc 1", "anna", "Pendrix", "-"}), -1) << "this library cannot convert";
  unsetenv("PENDRIX_TEST_SESSION_LOG");
}

}  // namespace
