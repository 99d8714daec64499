// Page reading speed: our page loaders against libtiff on the same pages.
//
// 1. Every page of 100-page Group 3 (1-D, 2-D) and Group 4 documents at
//    204x196 and 204x98, loaded with HBitmapFaxPageLoadW (decode into a DIB
//    with its dimension tag), against `tiffcp -c none` decoding the same file.
// 2. Our Modified Huffman decoder on .tlx data (cod1 lines) against libtiff's
//    Group 3 decoder on the same lines in a TIFF strip.
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "coder/cod1.h"
#include "coder/mh_decoder.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "reading/page_block_loader.h"
#include "reading/reading_exports.h"

namespace {

constexpr int kPages = 100;
// Fax row width in pixels, so each packed row is 1728 / 8 = 216 bytes.
constexpr int kWidth = 1728;

// Seconds on the steady clock, used only as differences between two readings.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A page of printed text: lines of letter-like strokes between margins.
std::vector<std::vector<uint8_t>> text_page(int rows, unsigned seed) {
  // Seeding with the page number makes every page repeatable from run to run, while pages still
  // differ from each other.
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> page(static_cast<size_t>(rows), std::vector<uint8_t>(kWidth / 8, 0));
  // The line height scales with the page: 2200 rows give 40-row text lines, 1100 rows give 20.
  // Lines start after a top margin of 120 rows (60 at 1100) and step by twice the height, which
  // leaves a blank band of one line height between text lines.
  const int lineHeight = rows / 55;
  for (int top = 120 * rows / 2200; top + lineHeight < rows - 100 * rows / 2200; top += lineHeight * 2) {
    // Letters: columns of strokes, the same for every row of the line with
    // some variation so that rows differ.
    std::vector<std::pair<int, int>> strokes;
    int x = 100;
    // Words fill the span from x = 100 to kWidth - 120 = 1608. Each word is 30 to 179 pixels wide
    // and made of strokes 2 to 5 pixels wide with gaps of 3 to 10, and 18 to 37 pixels separate
    // words.
    while (x < kWidth - 120) {
      int word = 30 + static_cast<int>(rng() % 150);
      for (int end = std::min(kWidth - 120, x + word); x < end;) {
        int w = 2 + static_cast<int>(rng() % 4);
        strokes.push_back({x, w});
        x += w + 3 + static_cast<int>(rng() % 8);
      }
      x += 18 + static_cast<int>(rng() % 20);
    }
    for (int y = top; y < top + lineHeight; ++y)
      for (auto [sx, sw] : strokes) {
        // Dropping about one stroke in eight on each row keeps consecutive rows from being
        // identical, so 2-D coding cannot code them as plain copies.
        if ((rng() & 7) == 0) continue;
        // Pixels are packed most significant bit first; a set bit is black because the page is
        // written as min-is-white.
        for (int i = 0; i < sw; ++i) page[y][(sx + i) >> 3] |= static_cast<uint8_t>(0x80 >> ((sx + i) & 7));
      }
  }
  return page;
}

// Each page becomes its own directory holding one strip of the whole page, numbered n of the
// total. libtiff encodes the rows with the given compression and Group 3 options.
void write_document(const std::string& path, const std::vector<std::vector<std::vector<uint8_t>>>& pages,
                    uint16_t compression, uint32_t t4, float yres) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  for (size_t n = 0; n < pages.size(); ++n) {
    const auto& page = pages[n];
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.size()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, t4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The fill order applies to the coded bytes in the file; rows passed to TIFFWriteScanline stay
    // MSB-first in memory.
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, yres);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.size()));
    TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(n), static_cast<uint16_t>(pages.size()));
    for (size_t y = 0; y < page.size(); ++y)
      TIFFWriteScanline(t, const_cast<uint8_t*>(page[y].data()), static_cast<uint32_t>(y), 0);
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

// Seconds for `tiffcp -c none` on the file (best of runs).
double tiffcp_seconds(const std::string& in, const std::string& out, int runs) {
  // The paths are single-quoted for the shell, and stderr is discarded.
  std::string cmd = "tiffcp -c none '" + in + "' '" + out + "' 2>/dev/null";
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    double t0 = now();
    // Any failing run makes the whole figure -1 rather than a time.
    if (std::system(cmd.c_str()) != 0) return -1;
    best = std::min(best, now() - t0);
  }
  std::remove(out.c_str());
  return best;
}

double our_load_seconds(const std::string& path, int pages, int runs, int expectRows) {
  std::u16string w = platform::utf8_to_u16(path);
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    double t0 = now();
    for (int p = 1; p <= pages; ++p) {
      HBITMAP bmp = nullptr;
      LONGLONG r = HBitmapFaxPageLoadW(w.c_str(), &bmp, p, 0);
      // Only the low 32 bits of the result are checked against the expected row count. Any
      // mismatch prints the full 64-bit result and stops the benchmark.
      if (static_cast<int>(r & 0xFFFFFFFF) != expectRows) {
        std::fprintf(stderr, "page %d of %s: result %llx\n", p, path.c_str(), static_cast<unsigned long long>(r));
        std::exit(1);
      }
      // The bitmap is freed inside the timed loop, so its cost counts against our loader.
      DeleteObject(bmp);
    }
    best = std::min(best, now() - t0);
  }
  return best;
}

void report(const char* name, double ours, double reference, int pages) {
  std::printf("%-34s ours %8.1f pages/s   libtiff %8.1f pages/s   time ratio ours/libtiff %.2f\n", name,
              pages / ours, pages / reference, ours / reference);
}

}  // namespace

int main() {
  // Use shared memory when it is writable so that disk speed does not enter the timings; the pid
  // in the name keeps concurrent runs apart.
  const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
  const std::string base = dir + "pendrix-bench-" + std::to_string(getpid()) + "-";
  std::printf("Reading benchmark: %d-page documents, best of 3 runs\n", kPages);

  struct Resolution {
    const char* name;
    float yres;
    int rows;
  } resolutions[] = {{"204x196", 196, 2200}, {"204x98", 98, 1100}};
  struct Coding {
    const char* name;
    uint16_t compression;
    uint32_t t4;
  } codings[] = {{"G3 1-D", COMPRESSION_CCITTFAX3, 0},
                 {"G3 2-D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
                 {"G4", COMPRESSION_CCITTFAX4, 0}};
  for (const Resolution& res : resolutions) {
    std::vector<std::vector<std::vector<uint8_t>>> pages;
    for (int p = 0; p < kPages; ++p) pages.push_back(text_page(res.rows, static_cast<unsigned>(p + 1)));
    for (const Coding& c : codings) {
      std::string path = base + "doc.tif";
      write_document(path, pages, c.compression, c.t4, res.yres);
      // At 98 dpi the loader must report twice the stored rows, so 1100 stored rows are expected
      // back as 2200.
      const int rows = res.yres < 150 ? 2 * res.rows : res.rows;
      // Alternating runs, so that both see the same load on a shared machine.
      double ours = 1e9, ref = 1e9;
      // Each call makes a single run, and the best of the three alternations is kept for each
      // side.
      for (int run = 0; run < 3; ++run) {
        ours = std::min(ours, our_load_seconds(path, kPages, 1, rows));
        ref = std::min(ref, tiffcp_seconds(path, base + "out.tif", 1));
      }
      std::string name = std::string("HBitmapFaxPageLoadW ") + c.name + " " + res.name;
      report(name.c_str(), ours, ref, kPages);
      std::remove(path.c_str());
    }

    // The same pages as cod1 lines: our decoder on .tlx data against
    // libtiff's Group 3 decoder on the identical coded strips.
    std::vector<std::vector<uint8_t>> coded;
    uint8_t buf[faxkit::coder::kCod1MaxOutputBytes];
    for (const auto& page : pages) {
      // Each page's data opens with whatever code_line writes for an empty row; code_line returns
      // the end of what it wrote into buf.
      std::vector<uint8_t> data(buf, faxkit::coder::code_line(nullptr, 0, buf, 0));
      for (const auto& row : page) {
        uint8_t* e = faxkit::coder::code_line(row.data(), kWidth / 8, buf, 0);
        data.insert(data.end(), buf, e);
      }
      coded.push_back(std::move(data));
    }
    std::string g3 = base + "raw.tif";
    {
      // The coded bytes go in as a raw strip without re-encoding, so libtiff decodes exactly the
      // bytes our decoder is given. Group 3 options of 0 declare 1-D coding.
      TIFF* t = TIFFOpen(g3.c_str(), "w");
      for (size_t n = 0; n < coded.size(); ++n) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(res.rows));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(res.rows));
        TIFFWriteRawStrip(t, 0, coded[n].data(), static_cast<tmsize_t>(coded[n].size()));
        TIFFWriteDirectory(t);
      }
      TIFFClose(t);
    }
    // In memory, decoder against decoder.
    double oursDecode = 1e9, refDecode = 1e9;
    std::vector<uint8_t> row(kWidth / 8);
    for (int run = 0; run < 3; ++run) {
      double t0 = now();
      for (const auto& data : coded) {
        faxkit::coder::MemorySource src(data.data(), data.size());
        faxkit::coder::MhDecoder d(src, false);
        while (d.next_row() != faxkit::coder::MhDecoder::kEndOfPage) d.render(row.data(), true);
      }
      oursDecode = std::min(oursDecode, now() - t0);
      t0 = now();
      TIFF* t = TIFFOpen(g3.c_str(), "r");
      // The do-while reads every directory in turn, res.rows scanlines from each.
      do {
        for (int y = 0; y < res.rows; ++y) TIFFReadScanline(t, row.data(), static_cast<uint32_t>(y), 0);
      } while (TIFFReadDirectory(t));
      TIFFClose(t);
      refDecode = std::min(refDecode, now() - t0);
    }
    std::string name = std::string("MH decoder on cod1 lines ") + res.name;
    report(name.c_str(), oursDecode, refDecode, kPages);

    // The whole page-block path: .tlx file to rows in a memory block.
    std::string tlx = base + "doc.tlx";
    {
      // A 768-byte zeroed header: byte 100 holds 'W', byte 101 the page count, byte 102 is 1 at
      // 196 dpi and 0 at 98.
      std::vector<uint8_t> file(768, 0);
      file[100] = 'W';
      file[101] = static_cast<uint8_t>(kPages);
      file[102] = res.yres > 150 ? 1 : 0;
      auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
      };
      for (int n = 0; n < kPages; ++n) {
        // Little-endian 32-bit offsets from byte 104 up: entry n is page n's start and entry n + 1
        // its end, so 101 entries are written. For example, page 0 starts at 768 because nothing
        // precedes it but the header.
        put32(104 + 4 * n, static_cast<uint32_t>(file.size()));
        // Each page's row count is stored as 16 bits little-endian from byte 544 up; the last
        // page's ends at byte 743, inside the header.
        file[542 + 2 * (n + 1)] = static_cast<uint8_t>(res.rows);
        file[543 + 2 * (n + 1)] = static_cast<uint8_t>(res.rows >> 8);
        file.insert(file.end(), coded[n].begin(), coded[n].end());
        put32(104 + 4 * (n + 1), static_cast<uint32_t>(file.size()));
      }
      std::ofstream(tlx, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
    }
    double oursBlock = 1e9, refFile = 1e9;
    for (int run = 0; run < 3; ++run) {
      double t0 = now();
      for (int p = 1; p <= kPages; ++p) {
        HGLOBAL block = nullptr;
        // The result is not checked; the block is freed each page inside the timed loop.
        faxkit::reading::blind_page_load(tlx, &block, p, 1, 0, 0x2000);
        GlobalFree(block);
      }
      oursBlock = std::min(oursBlock, now() - t0);
      // The reference is tiffcp decoding and writing out the whole raw.tif, that is, the same
      // coded pages.
      refFile = std::min(refFile, tiffcp_seconds(g3, base + "out.tif", 1));
    }
    name = std::string("BlindFaxPageLoadW .tlx ") + res.name;
    report(name.c_str(), oursBlock, refFile, kPages);
    // raw.tif must be kept until here because the page-block comparison times tiffcp on it.
    std::remove(g3.c_str());
    std::remove(tlx.c_str());
  }
  return 0;
}
