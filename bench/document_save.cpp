// Saving a signed document: a 100-page fax (1728 x 2200 at 204 x 196, Group
// 4, printed-text pages with a text layer of 40 words a page) saved as PDF
// with its text layer,
// - with stamps on its last page only, beside qpdf stamping one page of the
//   same document already converted to PDF (qpdf --overlay) and a byte copy
//   of the file;
// - with a black signature on every page (the pages stay black and white),
//   beside decoding and encoding its pages with libtiff alone; and, for
//   information, with a colour signature on every page (every page becomes a
//   colour page).
// Each save runs in a child process of its own, which also reports its peak
// memory (max RSS). Each figure is the best of several runs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/BitmapImage.h"
#include "document/FaxDocument.h"
#include "document/StampRecord.h"
#include "faxkit/include/faxkit32.h"
#include "platform/fileio.h"
#include "store/faxkit32_common.h"

namespace {

constexpr int kPages = 100;
constexpr int kWidth = 1728;
constexpr int kRows = 2200;
// Each timed figure, here and in the child, is the minimum of this many repetitions, so a single
// slow run caused by other load on the machine does not count.
constexpr int kRuns = 3;
constexpr int kWordsPerPage = 40;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rows of a page of printed text: lines of letter-like strokes.
std::vector<std::vector<uint8_t>> text_page(unsigned seed) {
  // lineHeight is 2200 / 55 = 40 rows. Text lines start at row 120 and step 80 rows while top + 40
  // < 2100, so the tops run 120, 200, … 2040, which gives 25 lines a page.
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> page(kRows, std::vector<uint8_t>(kWidth / 8, 0));
  const int lineHeight = kRows / 55;
  for (int top = 120; top + lineHeight < kRows - 100; top += lineHeight * 2) {
    std::vector<std::pair<int, int>> strokes;
    int x = 100;
    // Words are 30 to 179 pixels of strokes, each stroke 2 to 5 pixels wide with gaps of 3 to 10.
    // Words are separated by 18 to 37 pixels. The last stroke can pass 1608 by at most 5 pixels,
    // which stays inside the 1728-pixel row.
    while (x < kWidth - 120) {
      int word = 30 + int(rng() % 150);
      for (int end = std::min(kWidth - 120, x + word); x < end;) {
        int w = 2 + int(rng() % 4);
        strokes.push_back({x, w});
        x += w + 3 + int(rng() % 8);
      }
      x += 18 + int(rng() % 20);
    }
    for (int y = top; y < top + lineHeight; ++y)
      for (auto [sx, sw] : strokes) {
        // About one stroke row in eight is skipped, which gives the strokes ragged edges. Set bits
        // are black because the page is written with PHOTOMETRIC_MINISWHITE.
        if ((rng() & 7) == 0) continue;
        for (int i = 0; i < sw; ++i) page[size_t(y)][size_t((sx + i) >> 3)] |= uint8_t(0x80 >> ((sx + i) & 7));
      }
  }
  return page;
}

bool write_fax(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  for (int p = 0; p < kPages; ++p) {
    // The seed is the page number modulo 7, so only seven distinct page pictures repeat through
    // the document. They are rebuilt for every page.
    auto rows = text_page(unsigned(p % 7));
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kRows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRows);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // The page number is zero-based, and the second value is the total page count.
    TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(kPages));
    for (int y = 0; y < kRows; ++y) TIFFWriteScanline(t, rows[size_t(y)].data(), uint32_t(y), 0);
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return true;
}

// The fax with its text layer (AddOcrData2TifW).
bool add_words(const std::string& plain, const std::string& out) {
  // The same 40 words go on every page. They sit in a grid of 5 columns 300 pixels apart and 8
  // rows 80 apart, so boxes span left 100 to 1550 and top 120 to 716. Each word's text is "Слово"
  // plus the digit i % 10, copied with its terminating zero as 16-bit units.
  std::vector<TOCRPackWordW> words(kWordsPerPage);
  for (int i = 0; i < kWordsPerPage; ++i) {
    TOCRPackWordW& w = words[size_t(i)];
    w = TOCRPackWordW{};
    w.LangId = 1251;
    w.Left = int16_t(100 + (i % 5) * 300), w.Right = int16_t(w.Left + 250);
    w.Top = int16_t(120 + (i / 5) * 80), w.Bottom = int16_t(w.Top + 36);
    w.FontSize = 12;
    const std::u16string text = u"Слово" + std::u16string(1, char16_t(u'0' + i % 10));
    std::memcpy(w.Text, text.c_str(), (text.size() + 1) * 2);
  }
  std::vector<int32_t> counts(kPages, kWordsPerPage);
  // Every page's entry points at the one shared words buffer. AddOcrData2TifW returning 0 is taken
  // as success.
  std::vector<const TOCRPackWordW*> arrays(kPages, words.data());
  const std::u16string o = QString::fromStdString(out).toStdU16String(),
                       s = QString::fromStdString(plain).toStdU16String();
  return Faxkit().AddOcrData2TifW(o.c_str(), s.c_str(), counts.data(), arrays.data(), u"", 0) == 0;
}

// A 300 dpi signature of 1.5 x 0.6 inch, in colour or one bit deep.
std::unique_ptr<TStampRecord> signature(int page, QPoint centre600, bool colour = true) {
  // 450 x 180 pixels at the 300 dpi set below is 1.5 x 0.6 inch. Blue diagonal stripes fill rows
  // 40–139 and columns 20–429, where (x/7 + y/5) % 3 == 0. The black variant is the same picture
  // converted to a one-bit image before becoming a 1-bit bitmap.
  auto s = std::make_unique<TStampRecord>();
  QImage img(450, 180, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 40; y < 140; ++y)
    for (int x = 20; x < 430; ++x)
      if ((x / 7 + y / 5) % 3 == 0) img.setPixel(x, y, qRgb(20, 30, 160));
  s->SetPicture(colour ? BitmapFromImage(img, 24) : BitmapFromImage(img.convertToFormat(QImage::Format_Mono), 1));
  s->SetDimension(300);
  s->SetEmpty(false);
  s->SetPage(page);
  s->SetStampCenter600(centre600);
  return s;
}

// Child mode: saves the document kRuns times, prints the best time.
int save_child(const std::string& doc, const std::string& out, const std::string& mode) {
  TFaxDocument d;
  d.Open(QString::fromStdString(doc));
  std::vector<std::unique_ptr<TStampRecord>> stamps;
  // Modes starting with "last" get two stamps on page kPages, at two centres, and they are colour
  // only for exactly "last", so "last-black" gives one-bit stamps. Any other mode gets one stamp
  // with page 0, colour only for "every-colour".
  if (mode.rfind("last", 0) != 0) {
    stamps.push_back(signature(0, QPoint(3000, 4000), mode == "every-colour"));
  } else {
    stamps.push_back(signature(kPages, QPoint(1500, 4000), mode == "last"));
    stamps.push_back(signature(kPages, QPoint(4000, 4000), mode == "last"));
  }
  // list holds raw pointers owned by stamps. It must not outlive that vector.
  QList<TStampRecord*> list;
  for (auto& s : stamps) list << s.get();
  double b = 1e30;
  // The document is opened once and saved kRuns times to the same output path, each save replacing
  // the last.
  for (int i = 0; i < kRuns; ++i) {
    double t0 = now();
    if (!d.SaveToFile(QString::fromStdString(out), fifStandart, list, ar0)) return 1;
    b = std::min(b, now() - t0);
  }
  // This single line on stdout is the whole result the parent reads through its pipe.
  std::printf("%.6f\n", b);
  return 0;
}

struct ChildResult {
  // Seconds of -1 means the child failed or printed nothing, and row() then prints "failed".
  double seconds = -1;
  long maxRssKb = 0;
};

// The program re-executes itself with --save, so each save runs in a fresh process whose peak
// memory is its own. The child's stdout is redirected into the pipe.
ChildResult run_child(const std::string& self, const std::string& doc, const std::string& out,
                      const std::string& mode) {
  ChildResult r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    execl(self.c_str(), self.c_str(), "--save", doc.c_str(), out.c_str(), mode.c_str(), nullptr);
    _exit(127);
  }
  // The parent closes its write end, so the read ends at the child's exit rather than hanging. One
  // read of up to 63 bytes is enough for the child's one short line.
  close(pipefd[1]);
  char buf[64] = {};
  ssize_t n = read(pipefd[0], buf, sizeof buf - 1);
  close(pipefd[0]);
  int status = 0;
  struct rusage ru {};
  // wait4 reaps the child and returns its resource usage. On Linux, ru_maxrss is in kilobytes,
  // which is why it is divided by 1024 later to give MB.
  wait4(pid, &status, 0, &ru);
  if (n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) r.seconds = std::atof(buf);
  r.maxRssKb = ru.ru_maxrss;
  return r;
}

// Returns -1 as soon as any run fails; otherwise it returns the fastest of kRuns wall times, in
// seconds.
double best(const std::function<bool()>& f) {
  double b = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    double t0 = now();
    if (!f()) return -1;
    b = std::min(b, now() - t0);
  }
  return b;
}

// A negative figure, such as one coming from a failed run, always reads as "missed".
void goal(const char* what, double figure, double limit) {
  std::printf("  goal: %-42s %6.2f (at most %.2f): %s\n", what, figure, limit,
              figure >= 0 && figure <= limit ? "met" : "missed");
}

// Runs cmd through the shell with all output discarded. It is true only when the command exits
// with status 0.
bool tool(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Decodes every page with libtiff and encodes it again (Group 4).
bool libtiff_recode(const std::string& in, const std::string& out) {
  TIFF* a = TIFFOpen(in.c_str(), "r");
  TIFF* b = TIFFOpen(out.c_str(), "w");
  if (!a || !b) return false;
  // The 216-byte row buffer fits pages kWidth pixels wide, like every page write_fax makes.
  std::vector<uint8_t> row(kWidth / 8);
  // do/while copies the current directory before advancing, so the first page is included. Each
  // output page is a single Group 4 strip.
  do {
    uint32_t w = 0, h = 0;
    TIFFGetField(a, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(a, TIFFTAG_IMAGELENGTH, &h);
    TIFFSetField(b, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(b, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(b, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(b, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(b, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(b, TIFFTAG_ROWSPERSTRIP, h);
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(a, row.data(), y, 0) < 0) return false;
      TIFFWriteScanline(b, row.data(), y, 0);
    }
    TIFFWriteDirectory(b);
  } while (TIFFReadDirectory(a));
  TIFFClose(a);
  TIFFClose(b);
  return true;
}

// s is in seconds and is printed in milliseconds. An ours/this ratio above 1 means our save is
// slower.
void row(const char* what, double s, double ours) {
  if (s < 0)
    std::printf("  %-44s failed\n", what);
  else
    std::printf("  %-44s %9.1f ms   ours/this %.2f\n", what, s * 1000, ours / s);
}

}  // namespace

int main(int argc, char** argv) {
  static char platformArg[] = "-platform", offscreen[] = "offscreen";
  char* qtArgs[] = {argv[0], platformArg, offscreen, nullptr};
  int qtArgc = 3;
  // The offscreen platform lets QGuiApplication and image code run without a display.
  QGuiApplication app(qtArgc, qtArgs);
  TIFFSetWarningHandler(nullptr);
  BindFaxkit();
  if (!FaxkitLoaded()) {
    std::fprintf(stderr, "faxkit32: %s\n", FaxkitError().toUtf8().constData());
    return 1;
  }
  // Child mode is checked before any temporary folder is made, so a child only opens, saves and
  // prints.
  if (argc == 5 && std::strcmp(argv[1], "--save") == 0)
    return save_child(argv[2], argv[3], argv[4]);

  char tmpl[] = "/tmp/bench-save-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = std::string(tmpl) + "/", plain = dir + "plain.tif", doc = dir + "doc.tif";
  // The plain fax is written first. add_words then reads it and writes doc.tif with the text
  // layer, and every later step uses doc.tif.
  if (!write_fax(plain) || !add_words(plain, doc)) return 1;
  std::string bytes;
  platform::read_file(doc, bytes);
  std::printf("%d pages of %d x %d, Group 4 with a text layer, %.1f MB\n", kPages, kWidth, kRows, bytes.size() / 1e6);
  const std::string self = "/proc/self/exe";
  char exe[4096] = {};
  // readlink does not terminate its result, which is why the buffer is zeroed and one byte is left
  // over. The resolved path is the one re-executed for each child.
  if (readlink(self.c_str(), exe, sizeof exe - 1) <= 0) return 1;

  // The peer's input: the same document as PDF, and a one-page stamp PDF.
  const std::string docPdf = dir + "doc.pdf", stampPdf = dir + "stamp.pdf";
  {
    const std::u16string p = QString::fromStdString(docPdf).toStdU16String(),
                         t = QString::fromStdString(doc).toStdU16String();
    if (Faxkit().Tiff2PdfExW(p.c_str(), t.c_str(), nullptr, nullptr, nullptr, 0x800) != 0) return 1;
    // The overlay is a blank white page of the signature's size, turned into a one-page PDF by
    // img2pdf.
    QImage sig(450, 180, QImage::Format_RGB32);
    sig.fill(Qt::white);
    sig.save(QString::fromStdString(dir + "stamp.png"));
    if (!tool("img2pdf -o " + stampPdf + " " + dir + "stamp.png")) return 1;
  }

  int failures = 0;
  std::printf("Colour stamps on the last page, saved as PDF with text layer\n");
  ChildResult last = run_child(exe, doc, dir + "last.pdf", "last");
  // --to=kPages makes qpdf overlay the stamp onto page 100 only. This matches ours, which stamps
  // only the last page.
  double overlay =
      best([&] { return tool("qpdf " + docPdf + " --overlay " + stampPdf + " --to=" + std::to_string(kPages) +
                             " -- " + dir + "overlay.pdf"); });
  double copy = best([&] {
    std::string b;
    return platform::read_file(doc, b) && platform::write_file_atomic(dir + "copy.tif", b);
  });
  row("ours (SaveToFile)", last.seconds, last.seconds);
  row("qpdf --overlay on one page of the PDF", overlay, last.seconds);
  row("byte copy of the file", copy, last.seconds);
  std::printf("  peak memory (max RSS) of ours: %.1f MB\n", last.maxRssKb / 1024.0);
  goal("ours / qpdf --overlay", last.seconds / overlay, 1.5);
  goal("peak memory, MB", last.maxRssKb / 1024.0, 60);
  // Only our own saves add to failures. The peer figures and the goals are reported but never
  // change the exit status.
  if (last.seconds < 0) ++failures;
  // The colour stamps turn the last page into a colour page (burning and
  // coding 1728 x 2200 colour pixels); black stamps keep it a fax page.
  ChildResult lastBlack = run_child(exe, doc, dir + "last-black.pdf", "last-black");
  std::printf("Black stamps on the last page (the page stays black and white)\n");
  row("ours (SaveToFile)", lastBlack.seconds, lastBlack.seconds);
  row("qpdf --overlay on one page of the PDF", overlay, lastBlack.seconds);
  row("byte copy of the file", copy, lastBlack.seconds);
  std::printf("  peak memory (max RSS) of ours: %.1f MB\n", lastBlack.maxRssKb / 1024.0);
  if (lastBlack.seconds < 0) ++failures;

  std::printf("A black signature on every page, saved as PDF with text layer\n");
  ChildResult every = run_child(exe, doc, dir + "every.pdf", "every");
  // The libtiff figure is measured once and used as the reference for both "every" runs.
  double recode = best([&] { return libtiff_recode(doc, dir + "recode.tif"); });
  row("ours (SaveToFile)", every.seconds, every.seconds);
  row("libtiff: decode and encode every page", recode, every.seconds);
  std::printf("  peak memory (max RSS) of ours: %.1f MB\n", every.maxRssKb / 1024.0);
  if (every.seconds < 0) ++failures;
  // The colour run is printed and checked against its goals but does not add to failures.
  ChildResult colour = run_child(exe, doc, dir + "every-colour.pdf", "every-colour");
  std::printf("A colour signature on every page (every page becomes a colour page)\n");
  row("ours (SaveToFile)", colour.seconds, colour.seconds);
  row("libtiff: decode and encode every page", recode, colour.seconds);
  std::printf("  peak memory (max RSS) of ours: %.1f MB\n", colour.maxRssKb / 1024.0);
  // The goal is that a colour save of every page takes at most twice as long as libtiff decoding
  // and re-encoding every page.
  goal("ours / libtiff decode and encode", colour.seconds / recode, 2);
  goal("peak memory, MB", colour.maxRssKb / 1024.0, 60);

  // With BENCH_KEEP set, the command is the no-op "true", which leaves the folder and its files in
  // place.
  const std::string cleanup = std::getenv("BENCH_KEEP") ? "true" : "rm -rf " + dir;
  (void)std::system(cleanup.c_str());
  // Exits with 1 if any of the three counted saves failed.
  return failures ? 1 : 0;
}
