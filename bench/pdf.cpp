// PDF writing speed: a 100-page Group 4 and a 100-page Group 3 fax TIFF
// (printed-text pages, 1728 x 2200 at 204 x 196, Group 3 stored least
// significant bit first as fax programs store it) converted by our writer,
// by tiff2pdf and by img2pdf in the same run, and, for scale, the time to
// copy the file's bytes. Our writer decodes every page strictly before it
// copies the coded data (the check is part of the figure). Each figure is
// the best of several runs.
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pdf/pdf_writer.h"
#include "platform/fileio.h"

namespace {

constexpr int kPages = 100;
constexpr int kWidth = 1728;
constexpr int kRows = 2200;
constexpr int kRuns = 5;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rows of a page of printed text: lines of letter-like strokes.
std::vector<std::vector<uint8_t>> text_page(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> page(kRows, std::vector<uint8_t>(kWidth / 8, 0));
  const int lineHeight = kRows / 55;
  for (int top = 120; top + lineHeight < kRows - 100; top += lineHeight * 2) {
    std::vector<std::pair<int, int>> strokes;
    int x = 100;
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
        if ((rng() & 7) == 0) continue;
        for (int i = 0; i < sw; ++i) page[size_t(y)][size_t((sx + i) >> 3)] |= uint8_t(0x80 >> ((sx + i) & 7));
      }
  }
  return page;
}

bool write_document(const std::string& path, uint16_t compression, uint16_t fill) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  for (int p = 0; p < kPages; ++p) {
    auto rows = text_page(unsigned(p % 7));
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kRows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, fill);
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRows);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(kPages));
    for (int y = 0; y < kRows; ++y) TIFFWriteScanline(t, rows[size_t(y)].data(), uint32_t(y), 0);
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return true;
}

// Best wall time of kRuns runs of f; negative when f fails.
double best(const std::function<bool()>& f) {
  double b = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    double t0 = now();
    if (!f()) return -1;
    b = std::min(b, now() - t0);
  }
  return b;
}

bool tool(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

void row(const char* what, double ms, double ours) {
  if (ms < 0)
    std::printf("  %-28s failed\n", what);
  else
    std::printf("  %-28s %9.1f ms   ours/this %.3f   (%.2f ms a page)\n", what, ms * 1000, ours / ms,
                ms * 1000 / kPages);
}

}  // namespace

int main() {
  TIFFSetWarningHandler(nullptr);
  char tmpl[] = "/tmp/bench-pdf-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = std::string(tmpl) + "/";
  struct Kind {
    const char* name;
    uint16_t compression, fill;
  } kinds[] = {{"Group 4", COMPRESSION_CCITTFAX4, FILLORDER_MSB2LSB},
               {"Group 3 1-D, LSB first", COMPRESSION_CCITTFAX3, FILLORDER_LSB2MSB}};
  int failures = 0;
  for (const Kind& k : kinds) {
    std::string tiff = dir + "doc.tif", pdf = dir + "ours.pdf";
    if (!write_document(tiff, k.compression, k.fill)) return 1;
    std::string bytes;
    platform::read_file(tiff, bytes);
    std::printf("%s, %d pages, %.1f MB\n", k.name, kPages, bytes.size() / 1e6);
    double ours = best([&] {
      faxkit::pdf::ConvertOptions o;
      return faxkit::pdf::convert_tiff_to_pdf(pdf, tiff, o) == 0;
    });
    double copy = best([&] {
      std::string b;
      return platform::read_file(tiff, b) && platform::write_file_atomic(dir + "copy.tif", b);
    });
    double t2p = best([&] { return tool("tiff2pdf -o " + dir + "t2p.pdf " + tiff); });
    double i2p = best([&] { return tool("img2pdf -o " + dir + "i2p.pdf " + tiff); });
    row("ours (Tiff2PdfExW writer)", ours, ours);
    row("copy of the file's bytes", copy, ours);
    row("tiff2pdf", t2p, ours);
    row("img2pdf", i2p, ours);
    if (ours < 0) ++failures;
  }
  std::string cleanup = "rm -rf " + dir;
  (void)std::system(cleanup.c_str());
  return failures ? 1 : 0;
}
