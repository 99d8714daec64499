// The assembler: bitmap pages under every compression, appends, descriptions,
// and the output left as it was when anything fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "assembly/doc_info.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "support/testing.h"

namespace {

using testing_support::Faxkit;
using testing_support::ScratchDir;
using GlueFn = GlueFaxsExExW_fn*;

// A page with a known pattern: 1-bit pixels black where f(x, y) is true.
HBITMAP make_page(int w, int h, int bits, int dpiX, int dpiY, bool doubled = false) {
  // Diagonal bands from x/7 and y/5 plus the main diagonal give every compression runs, edges and
  // single pixels.
  HBITMAP bm = platform::create_bitmap(w, h, bits);
  platform::BitmapView v;
  platform::bitmap_view(bm, v);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = v.row_from_top(y);
    for (int x = 0; x < w; ++x) {
      bool black = ((x / 7 + y / 5) % 3 == 0) || (x == y);
      if (bits == 1) {
        // Only white bits are set, so black pixels keep the row's initial bits.
        if (!black) row[x / 8] |= uint8_t(0x80 >> (x % 8));  // index 1 is white
      } else if (bits == 8) {
        row[x] = uint8_t(black ? 0 : (x * 3 + y) & 0xFF);
      } else {
        // 24-bit bytes are in blue, green, red order; bitmap_pixel reads the third byte as red.
        row[3 * x] = uint8_t(x);
        row[3 * x + 1] = uint8_t(y);
        row[3 * x + 2] = uint8_t(x * 255 / w);  // smooth: colour JPEG subsamples chroma
      }
    }
  }
  // The dimension carries resolution in tenths of a dot per inch, with kRowsDoubled ORed into the
  // vertical value: 204 by 196 becomes 2040 by 1960.
  SetBitmapDimensionEx(bm, dpiX * 10, (dpiY * 10) | (doubled ? kRowsDoubled : 0), nullptr);
  return bm;
}

// Pixel (x, y) of the bitmap as grey 0..255 (1-bit: 0 black, 255 white).
int bitmap_pixel(HBITMAP bm, int x, int y) {
  platform::BitmapView v;
  platform::bitmap_view(bm, v);
  const uint8_t* row = v.row_from_top(y);
  // 1-bit pixels are read most significant bit first, matching make_page.
  if (v.bitsPerPixel == 1) return (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
  if (v.bitsPerPixel == 8) return row[x];
  return row[3 * x + 2];  // red
}

struct TiffPage {
  uint32_t width = 0, rows = 0;
  uint16_t compression = 0, bits = 0, spp = 0, photometric = 0, fill = 0, pageIndex = 0, pageCount = 0;
  float xres = 0, yres = 0;
  std::string description;
  std::vector<std::vector<uint8_t>> pixels;  // rows as decoded by libtiff (RGBA red channel)
};

std::vector<TiffPage> read_tiff(const std::string& path, std::string* errors = nullptr) {
  // Static so that the capture-less lambda, which must convert to a libtiff handler pointer, can
  // reach the caller's string. A null errors argument drops the messages.
  static std::string* sink = nullptr;
  sink = errors;
  // Errors and warnings of libtiff are collected: a clean file gives none.
  TIFFErrorHandler collect = [](const char* m, const char* f, va_list ap) {
    char buf[512];
    vsnprintf(buf, sizeof buf, f, ap);
    if (sink) *sink += std::string(m ? m : "") + ": " + buf + "\n";
  };
  // Both handlers are restored at the end, so later libtiff use is unaffected.
  TIFFErrorHandler old = TIFFSetErrorHandler(collect);
  TIFFErrorHandler oldW = TIFFSetWarningHandler(collect);
  std::vector<TiffPage> pages;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t) {
    // Reads every directory of the file into one TiffPage each, until TIFFReadDirectory finds no
    // next directory.
    do {
      TiffPage p;
      TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
      TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.rows);
      TIFFGetField(t, TIFFTAG_COMPRESSION, &p.compression);
      // The defaulted reads supply libtiff's defaults for tags a writer may omit.
      TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
      TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.spp);
      TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric);
      TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &p.fill);
      TIFFGetField(t, TIFFTAG_XRESOLUTION, &p.xres);
      TIFFGetField(t, TIFFTAG_YRESOLUTION, &p.yres);
      TIFFGetField(t, TIFFTAG_PAGENUMBER, &p.pageIndex, &p.pageCount);
      char* d = nullptr;
      if (TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &d) && d) p.description = d;
      std::vector<uint32_t> rgba(size_t(p.width) * p.rows);
      // Decoding to RGBA with a top-left origin makes the rows match the bitmap's top-down rows.
      // On failure pixels stays empty, which the tests' row-count checks catch.
      if (TIFFReadRGBAImageOriented(t, p.width, p.rows, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        for (uint32_t y = 0; y < p.rows; ++y) {
          std::vector<uint8_t> row(p.width);
          // Only red is kept: it equals the grey value for bilevel and grey pages, and it is the
          // channel bitmap_pixel returns for 24-bit ones.
          for (uint32_t x = 0; x < p.width; ++x) row[x] = uint8_t(TIFFGetR(rgba[size_t(y) * p.width + x]));
          p.pixels.push_back(std::move(row));
        }
      }
      pages.push_back(std::move(p));
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
  }
  TIFFSetErrorHandler(old);
  TIFFSetWarningHandler(oldW);
  return pages;
}

class Assembly : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fk.loaded());
    glue = fk.get<GlueFn>("GlueFaxsExExW");
    ASSERT_NE(glue, nullptr);
  }
  // Passes a null-terminated list holding one bitmap and sets 0x4, under which each call appends
  // to an existing output. On success the result's high 16 bits give the output's page count;
  // failures have 0x8000 set.
  uint32_t append(const std::string& out, HBITMAP bm, uint32_t flags, const void* info = nullptr) {
    const void* inputs[] = {bm, nullptr};
    std::u16string o = platform::utf8_to_u16(out);
    return glue(o.c_str(), inputs, info, nullptr, nullptr, nullptr, 0, flags | 0x4, nullptr);
  }
  Faxkit fk;
  GlueFn glue = nullptr;
  ScratchDir dir;
};

TEST_F(Assembly, RowDoubledPageIsWrittenAtHalfHeightAsStandardFax) {
  // 2200 rows at 196 dpi, marked as doubled.
  HBITMAP bm = make_page(1728, 2200, 1, 204, 196, true);
  std::string out = dir.file("std.tif");
  EXPECT_EQ(append(out, bm, 0x3000), 1u << 16);
  std::string errors;
  auto pages = read_tiff(out, &errors);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(pages.size(), 1u);
  // Every second row is dropped, so output row y matches bitmap row 2y and the vertical resolution
  // halves to 98.
  EXPECT_EQ(pages[0].rows, 1100u);
  EXPECT_EQ(pages[0].compression, COMPRESSION_CCITTFAX3);
  EXPECT_EQ(pages[0].fill, FILLORDER_LSB2MSB);
  EXPECT_FLOAT_EQ(pages[0].xres, 204);
  EXPECT_FLOAT_EQ(pages[0].yres, 98);
  ASSERT_EQ(pages[0].pixels.size(), 1100u);
  for (int y : {0, 1, 500, 1099})
    for (int x : {0, 3, 700, 1727}) EXPECT_EQ(pages[0].pixels[size_t(y)][size_t(x)], bitmap_pixel(bm, x, 2 * y));
  DeleteObject(bm);
}

struct CompressionCase {
  int bits;
  uint32_t flags;
  uint16_t compression;
  bool lossless;
};

TEST_F(Assembly, BitmapPagesUnderEveryCompressionReadBackWithLibtiff) {
  // For 1-bit pages the flags choose the compression in steps of 0x1000; for 8- and 24-bit pages
  // the steps are 0x10000. JPEG quality goes in from bit 20 as quality divided by 5, so 90 becomes
  // 18 << 20.
  const CompressionCase cases[] = {
      {1, 0x0000, COMPRESSION_CCITTFAX3, true},  {1, 0x1000, COMPRESSION_PACKBITS, true},
      {1, 0x2000, COMPRESSION_LZW, true},        {1, 0x4000, COMPRESSION_CCITTFAX3, true},
      {1, 0x7000, COMPRESSION_ADOBE_DEFLATE, true}, {1, 0x8000, COMPRESSION_CCITTFAX4, true},
      {8, 0x00000, COMPRESSION_LZW, true},       {8, 0x10000, COMPRESSION_PACKBITS, true},
      {8, 0x70000, COMPRESSION_ADOBE_DEFLATE, true}, {8, 0x60000 | (90 / 5) << 20, COMPRESSION_JPEG, false},
      {24, 0x00000, COMPRESSION_LZW, true},      {24, 0x60000 | (95 / 5) << 20, COMPRESSION_JPEG, false},
      {24, 0x50000, COMPRESSION_JPEG, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, flags 0x" << std::hex << c.flags);
    // 301 is not a multiple of 8, so 1-bit rows end in a partial byte.
    HBITMAP bm = make_page(301, 77, c.bits, 200, 200);
    // Each case writes its own file, so no case appends to another case's output.
    std::string out = dir.file("c" + std::to_string(c.bits) + "_" + std::to_string(c.flags) + ".tif");
    ASSERT_EQ(append(out, bm, c.flags), 1u << 16);
    std::string errors;
    auto pages = read_tiff(out, &errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].compression, c.compression);
    EXPECT_EQ(pages[0].spp, c.bits == 24 ? 3 : 1);
    ASSERT_EQ(pages[0].pixels.size(), 77u);
    long worst = 0, sum = 0;
    for (int y = 0; y < 77; ++y)
      for (int x = 0; x < 301; ++x) {
        // For 24-bit pages only red is compared.
        long d = std::abs(pages[0].pixels[size_t(y)][size_t(x)] - bitmap_pixel(bm, x, y));
        worst = std::max(worst, d);
        sum += d;
      }
    // Lossless cases must match every pixel; JPEG cases only need a mean difference of at most 12.
    if (c.lossless)
      EXPECT_EQ(worst, 0);
    else
      EXPECT_LE(sum / (77 * 301), 12);  // JPEG: close on average
    DeleteObject(bm);
  }
}

TEST_F(Assembly, OneCallPerPageAndAppendingUpdatesEveryPageCount) {
  std::string out = dir.file("doc.tif");
  // Fields in order: a leading 1, subject, creator, an empty field, author and title, as
  // DescriptionsReadBackInBothForms reads them back.
  faxkit::TDocInfoW info{1, u"Счет № 5", u"Pendrix", nullptr, u"Иванов", u"Счет"};
  std::vector<HBITMAP> bms;
  for (int i = 0; i < 3; ++i) {
    bms.push_back(make_page(1728, 300 + i, 1, 204, 196));
    // Each call appends one page and reports the new total.
    EXPECT_EQ(append(out, bms.back(), 0x3000, &info), uint32_t(i + 1) << 16);
  }
  auto pages = read_tiff(out);
  ASSERT_EQ(pages.size(), 3u);
  for (uint16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i].pageIndex, i);
    // Appending rewrites the count of every earlier page, not just the new one.
    EXPECT_EQ(pages[i].pageCount, 3);
    EXPECT_EQ(pages[i].rows, 300u + i);
    // A non-ASCII subject is stored as UTF-8 after the byte order mark EF BB BF.
    EXPECT_EQ(pages[i].description, "\xEF\xBB\xBF" + platform::u16_to_utf8(u"Счет № 5"));
  }
  // An ASCII description is stored without the mark.
  bms.push_back(make_page(1728, 400, 1, 204, 196));
  // A plain string passed in place of the record also serves as the description. Flag 0x8000 gives
  // this page CCITT Group 4.
  EXPECT_EQ(append(out, bms.back(), 0x8000, u"Invoice 5"), 4u << 16);
  pages = read_tiff(out);
  ASSERT_EQ(pages.size(), 4u);
  for (const auto& p : pages) EXPECT_EQ(p.pageCount, 4);
  EXPECT_EQ(pages[3].description, "Invoice 5");
  EXPECT_EQ(pages[3].compression, COMPRESSION_CCITTFAX4);
  for (auto b : bms) DeleteObject(b);
}

TEST_F(Assembly, FailuresLeaveTheOutputAsItWas) {
  std::string out = dir.file("keep.tif");
  HBITMAP small = make_page(1728, 100, 1, 204, 196);
  ASSERT_EQ(append(out, small, 0), 1u << 16);
  std::string before;
  ASSERT_TRUE(platform::read_file(out, before));

  // The disk fills up in the middle of the append: a child process whose
  // file size limit stops the write.
  HBITMAP big = make_page(1728, 2000, 8, 204, 196);
  // The child writes under a file size limit 3000 bytes above the old size, so the append fails
  // partway. SIGXFSZ is ignored so that the write returns an error instead of killing the process.
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{rlim_t(before.size() + 3000), rlim_t(before.size() + 3000)};
    setrlimit(RLIMIT_FSIZE, &lim);
    uint32_t r = append(out, big, 0);
    // The exit status tells the parent whether the append reported failure.
    _exit((r & 0x8000) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the append must report the failure";
  std::string after;
  ASSERT_TRUE(platform::read_file(out, after));
  EXPECT_TRUE(after == before) << "old file must be byte-identical";

  // A bitmap of an unsupported depth fails and a new output is not left behind.
  HBITMAP four = platform::create_bitmap(16, 16, 4);
  std::string fresh = dir.file("new.tif");
  // For a 4-bit depth the assembler must return this code and create no file.
  EXPECT_EQ(append(fresh, four, 0), 0xFFC6FFC6u);
  EXPECT_FALSE(platform::file_exists(fresh));

  // A damaged existing output is refused and left alone.
  std::string junk = dir.file("junk.tif");
  platform::write_file_atomic(junk, std::string(500, 'x'));
  // 500 bytes of 'x' are not a usable output, so the append must fail and leave the bytes as they
  // were.
  EXPECT_EQ(append(junk, small, 0), 0xFFF7FFF7u);
  std::string j;
  platform::read_file(junk, j);
  EXPECT_EQ(j, std::string(500, 'x'));

  // Nothing to write: an empty list is a failure and leaves no new file and
  // an existing one as it was.
  const void* none[] = {nullptr};
  std::u16string freshW = platform::utf8_to_u16(fresh), outW = platform::utf8_to_u16(out);
  // Covered both with the append flag and without it.
  for (uint32_t flags : {0x4u, 0u}) {
    EXPECT_TRUE(glue(freshW.c_str(), none, nullptr, nullptr, nullptr, nullptr, 0, flags, nullptr) & 0x8000);
    EXPECT_FALSE(platform::file_exists(fresh));
    EXPECT_TRUE(glue(outW.c_str(), none, nullptr, nullptr, nullptr, nullptr, 0, flags, nullptr) & 0x8000);
    ASSERT_TRUE(platform::read_file(out, after));
    EXPECT_TRUE(after == before);
  }

  // An output that cannot be created.
  EXPECT_EQ(append(dir.file("no/such/folder/x.tif"), small, 0), 0xFFF3FFF3u);
  for (auto b : {small, big, four}) DeleteObject(b);
}

}  // namespace

namespace {

using GetDescFn = GetDescriptionW_fn*;
using SetDescFn = SetDescriptionW_fn*;

TEST_F(Assembly, DescriptionsReadBackInBothForms) {
  auto get = fk.get<GetDescFn>("GetDescriptionW");
  auto set = fk.get<SetDescFn>("SetDescriptionW");
  ASSERT_TRUE(get && set);
  std::string out = dir.file("d.tif");
  HBITMAP bm = make_page(1728, 50, 1, 204, 196);
  faxkit::TDocInfoW info{1, u"Счет-фактура № 12", u"Бухгалтерия 1.0", nullptr, u"Петров", u"Документ"};
  ASSERT_EQ(append(out, bm, 0, &info), 1u << 16);
  std::u16string o = platform::utf8_to_u16(out);

  WCHAR subject[80] = {}, author[80] = {}, creator[80] = {}, title[80] = {};
  faxkit::TDocInfoW read{1, subject, creator, nullptr, author, title};
  // A TDocInfoW argument receives every field, and 0 means success.
  EXPECT_EQ(get(o.c_str(), &read), 0);
  EXPECT_EQ(std::u16string(subject), u"Счет-фактура № 12");
  EXPECT_EQ(std::u16string(author), u"Петров");
  EXPECT_EQ(std::u16string(creator), u"Бухгалтерия 1.0");
  EXPECT_EQ(std::u16string(title), u"Документ");
  WCHAR single[80] = {};
  // A plain WCHAR buffer receives only the subject.
  EXPECT_EQ(get(o.c_str(), single), 0);
  EXPECT_EQ(std::u16string(single), u"Счет-фактура № 12");
  // A single string shorter than the record's first field is read as the
  // string it is (the sanitizer run catches a read past it).
  std::string shortOut = dir.file("short.tif");
  ASSERT_EQ(append(shortOut, bm, 0, u"Я"), 1u << 16);
  // The second page has an empty description, yet the result read back is still "Я".
  ASSERT_EQ(append(shortOut, bm, 0, u""), 2u << 16);
  single[0] = 0;
  EXPECT_EQ(get(platform::utf8_to_u16(shortOut).c_str(), single), 0);
  EXPECT_EQ(std::u16string(single), u"Я");
  // A missing file gives -1.
  EXPECT_EQ(get(u"/no/such/file.tif", single), -1);

  // Page-block files keep their title in the head.
  std::string tlx(768, '\0');
  tlx.replace(20, 9, "Old title");
  std::string tlxPath = dir.file("fax.tlx");
  platform::write_file_atomic(tlxPath, tlx);
  std::u16string t = platform::utf8_to_u16(tlxPath);
  EXPECT_EQ(set(t.c_str(), u"Накладная 7"), 0);
  EXPECT_EQ(get(t.c_str(), single), 0);
  EXPECT_EQ(std::u16string(single), u"Накладная 7");
  std::string after;
  platform::read_file(tlxPath, after);
  EXPECT_EQ(after.size(), 768u);
  // Setting keeps the size and leaves every byte from 100 on untouched.
  EXPECT_EQ(after.substr(100), tlx.substr(100));

  // Other kinds are left alone.
  std::string bmp = dir.file("x.bmp");
  platform::write_file_atomic(bmp, "BM");
  std::u16string b = platform::utf8_to_u16(bmp);
  // For a kind it does not handle, set still returns 0.
  EXPECT_EQ(set(b.c_str(), u"x"), 0);
  DeleteObject(bm);
}


// Coding kind 5 writes JPEG of CIELab samples (photometric 8) with a white
// point; the colours survive libtiff's reading, our page loader and the PDF
// writer (within JPEG's loss), and white stays white.
TEST_F(Assembly, ColourPageKeepsItsColoursThroughCielabJpeg) {
  struct Block {
    uint8_t r, g, b;
  };
  const Block blocks[] = {{255, 255, 255}, {200, 30, 40}, {40, 150, 60}, {25, 50, 190}, {128, 128, 128}, {20, 20, 20}};
  // Six 48-pixel squares side by side, 288 by 48 pixels in all.
  const int side = 48, width = side * 6, height = side;
  HBITMAP bm = platform::create_bitmap(width, height, 24);
  platform::BitmapView v;
  ASSERT_TRUE(platform::bitmap_view(bm, v));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = v.row_from_top(y) + 3 * x;
      const Block& b = blocks[x / side];
      // Bytes are in blue, green, red order.
      px[0] = b.b;
      px[1] = b.g;
      px[2] = b.r;
    }
  // 200 dpi each way, the resolution gs renders at, so the rendered page should have the bitmap's
  // size in pixels.
  SetBitmapDimensionEx(bm, 2000, 2000, nullptr);
  std::string out = dir.file("lab.tif");
  // Coding kind 5 at quality 90.
  ASSERT_EQ(append(out, bm, 0x50000 | (90 / 5) << 20), 1u << 16);
  DeleteObject(bm);

  TIFF* t = TIFFOpen(out.c_str(), "r");
  ASSERT_TRUE(t);
  uint16_t photometric = 0, compression = 0;
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  EXPECT_EQ(photometric, PHOTOMETRIC_CIELAB);
  EXPECT_EQ(compression, COMPRESSION_JPEG);
  std::vector<uint32_t> rgba(size_t(width) * height);
  ASSERT_TRUE(TIFFReadRGBAImageOriented(t, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0));
  TIFFClose(t);

  auto loader = fk.get<HBitmapTiffPageLoadW_fn*>("HBitmapTiffPageLoadW");
  ASSERT_NE(loader, nullptr);
  HBITMAP loaded = nullptr;
  std::u16string path = platform::utf8_to_u16(out);
  // The loader's low 32 bits give the page's row count.
  ASSERT_EQ(loader(path.c_str(), &loaded, 1, 0) & 0xFFFFFFFF, uint64_t(height));
  platform::BitmapView lv;
  ASSERT_TRUE(platform::bitmap_view(loaded, lv));

  std::string pdf = dir.file("lab.pdf");
  auto writer = fk.get<Tiff2PdfExW_fn*>("Tiff2PdfExW");
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer(platform::utf8_to_u16(pdf).c_str(), path.c_str(), nullptr, nullptr, nullptr, 0), 0);
  std::string ppm = dir.file("lab.ppm");
  ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r200 -sOutputFile='" + ppm + "' '" + pdf +
                         "' >/dev/null 2>&1")
                            .c_str()),
            0);
  std::string rendered;
  ASSERT_TRUE(platform::read_file(ppm, rendered));
  ASSERT_GE(rendered.size(), size_t(width) * height * 3);
  // Taking the header as everything before the last width*height*3 bytes holds only when the
  // render has exactly the bitmap's size.
  const size_t header = rendered.size() - size_t(width) * height * 3;  // the pixels end the file

  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Samples come from block centres, away from JPEG's artefacts at colour borders.
    const int x = i * side + side / 2, y = side / 2;
    const int want[3] = {blocks[i].r, blocks[i].g, blocks[i].b};
    uint32_t p = rgba[size_t(y) * width + x];
    const int libtiff[3] = {int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))};
    const uint8_t* l = lv.row_from_top(y) + 3 * x;
    // The loaded bitmap is also in blue, green, red order.
    const int ours[3] = {l[2], l[1], l[0]};
    const uint8_t* g = reinterpret_cast<const uint8_t*>(rendered.data()) + header + (size_t(y) * width + x) * 3;
    for (int c = 0; c < 3; ++c) {
      // Integer a* and b* and JPEG's loss move dark channels most.
      EXPECT_NEAR(libtiff[c], want[c], 12) << "libtiff, channel " << c;
      // Each later stage is measured against libtiff's decoding: the page loader must match it
      // exactly and the PDF render within 2.
      EXPECT_EQ(ours[c], libtiff[c]) << "page loader, channel " << c;
      EXPECT_NEAR(g[c], libtiff[c], 2) << "PDF, channel " << c;
    }
  }
  DeleteObject(loaded);
}

}  // namespace
