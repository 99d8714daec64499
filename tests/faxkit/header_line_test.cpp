// The fax header line: pages loaded with it and header copies of documents.
// The line is checked by rendering the expected text with the header font
// and finding it again, pixel for pixel, in the pages libtiff decodes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "faxkit/include/faxkit32.h"
#include "assembly/header_copy.h"
#include "assembly/header_font.h"
#include "assembly/header_line.h"
#include "pdf_fixtures.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "support/pixels.h"
#include "support/testing.h"

namespace {

using namespace faxkit::assembly;
using pdf_test::PageSpec;
using pdf_test::Picture;
using testing_support::Faxkit;
using testing_support::ScratchDir;

const std::string kBom = "\xEF\xBB\xBF";

std::u16string now_text() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return header_time(local);
}

// Names in a folder, sorted: temporary files left behind show up here.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Pixels of the band that differ from the line `text` drawn with font pixels
// of sx x sy starting at (left, top); grey pages are thresholded.
size_t band_differences(const Picture& page, int band, const std::u16string& text, int sx, int sy, int left,
                        int top) {
  size_t n = 0;
  for (int y = 0; y < band; ++y)
    for (int x = 0; x < page.width; ++x) {
      bool want = header_text_pixel(text, sx, sy, x - left, y - top);
      bool got = page.at(x, y) < 128;
      n += want != got;
    }
  return n;
}

// Three pages written by libtiff: a fine Group 4 page, a colour JPEG page and
// a standard Group 3 two-dimensional page; title and subject in page 1.
std::vector<PageSpec> three_pages() {
  PageSpec fine;
  fine.height = 300;
  fine.asciiTags = {{269, kBom + platform::u16_to_utf8(u"Счет № 5")}, {270, "Invoice 5"}};
  PageSpec colour;
  colour.width = 400;
  colour.height = 300;
  colour.compression = COMPRESSION_JPEG;
  colour.bits = 8;
  colour.spp = 3;
  colour.photometric = PHOTOMETRIC_YCBCR;
  colour.xres = colour.yres = 200;
  PageSpec standard;
  standard.height = 150;
  standard.compression = COMPRESSION_CCITTFAX3;
  standard.t4 = 1;
  standard.yres = 98;
  return {fine, colour, standard};
}

TEST(HeaderLine, TextKeepsThePageMarkerAtTheEndAndCutsTheRest) {
  HeaderFields f;
  f.when = u"12.12.2026 19:40";
  f.senderName = u"ООО Ромашка";
  f.senderNumber = u"+7 495 123-45-67";
  f.title = u"Счет № 5";
  f.page = 2;
  f.pages = 12;
  std::u16string full = u"12.12.2026 19:40  ООО Ромашка  +7 495 123-45-67  Счет № 5";
  struct Case {
    int columns;
    std::u16string want;
  } cases[] = {
      {80, full + std::u16string(80 - full.size() - 9, u' ') + u"стр. 2/12"},
      {30, u"12.12.2026 19:40  О  стр. 2/12"},
      {11, u"  стр. 2/12"},
      {5, u"стр. "},
      {0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(header_line_text(f, c.columns), c.want);
  }
  // Characters the font lacks are drawn as '?'.
  EXPECT_EQ(&header_glyph(u'€'), &header_glyph(u'?'));
  EXPECT_NE(&header_glyph(u'Ж'), &header_glyph(u'?'));
}

TEST(HeaderLine, HeaderCopyOfThreePagesCarriesALegibleLineAndKeepsEverythingElse) {
  ScratchDir dir;
  std::string src = dir.file("Счет.tif"), out = dir.file("с заголовком.tif"), ini = dir.file("telvora.ini");
  auto specs = three_pages();
  ASSERT_TRUE(pdf_test::write_tiff(src, specs));
  ASSERT_TRUE(platform::write_file_atomic(ini, platform::u16_to_utf8(u"[Header]\nSenderName=ООО Ромашка\n"
                                                               u"SenderNumber=+7 495 123-45-67\n")));
  std::string before;
  ASSERT_TRUE(platform::read_file(src, before));

  std::u16string early = now_text();
  uint32_t r = add_header_copy(platform::utf8_to_u16(src), platform::utf8_to_u16(out), ini);
  std::u16string late = now_text();
  ASSERT_EQ(r, 3u << 16);
  std::string after;
  ASSERT_TRUE(platform::read_file(src, after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"telvora.ini", "Счет.tif", "с заголовком.tif"}));

  // Description kept, each page under its own coding, size and resolution.
  TIFF* t = TIFFOpen(out.c_str(), "r");
  ASSERT_NE(t, nullptr);
  char* name = nullptr;
  char* subject = nullptr;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_DOCUMENTNAME, &name));
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &subject));
  EXPECT_EQ(std::string(name), kBom + platform::u16_to_utf8(u"Счет № 5"));
  EXPECT_EQ(std::string(subject), "Invoice 5");
  struct Want {
    uint16_t compression;
    uint32_t t4;
    float yres;
  } want[] = {{COMPRESSION_CCITTFAX4, 0, 196}, {COMPRESSION_JPEG, 0, 200}, {COMPRESSION_CCITTFAX3, 1, 98}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(TIFFSetDirectory(t, tdir_t(i)));
    uint16_t compression = 0;
    uint32_t t4 = 0, width = 0, rows = 0;
    float yres = 0;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &t4);
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
    EXPECT_EQ(compression, want[i].compression);
    EXPECT_EQ(t4, want[i].t4);
    EXPECT_EQ(width, specs[size_t(i)].width);
    EXPECT_EQ(rows, specs[size_t(i)].height);
    EXPECT_FLOAT_EQ(yres, want[i].yres);
  }
  TIFFClose(t);

  // The line: font pixels 2 x 2 on the fine and colour pages, 2 x 1 on the
  // standard page (its rows were doubled to draw and halved to store).
  HeaderFields f;
  f.senderName = u"ООО Ромашка";
  f.senderNumber = u"+7 495 123-45-67";
  f.title = u"Счет № 5";
  f.pages = 3;
  struct Line {
    int sy, band;
    int tolerance;  // JPEG edges
  } lines[] = {{2, 32, 0}, {2, 32, 40}, {1, 16, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Picture page;
    ASSERT_TRUE(pdf_test::decode_tiff(out, i, 1, page));
    f.page = i + 1;
    int columns = (page.width - 32) / 16;
    size_t best = SIZE_MAX;
    for (const auto& when : {early, late}) {
      f.when = when;
      best = std::min(best, band_differences(page, lines[i].band, header_line_text(f, columns), 2, lines[i].sy,
                                             16, 2 * lines[i].sy));
    }
    EXPECT_LE(best, size_t(lines[i].tolerance));
    // Below the line the page is the source page: exactly on bilevel pages,
    // close on average to the decoded source on the JPEG page.
    Picture source;
    ASSERT_TRUE(pdf_test::decode_tiff(src, i, 1, source));
    long changed = 0;
    for (int y = lines[i].band; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        uint32_t ux = uint32_t(x), uy = uint32_t(y);
        changed += i == 1 ? std::abs(page.at(x, y) - source.at(x, y))
                          : (page.at(x, y) < 128) != pdf_test::pattern_black(ux, uy);
      }
    if (i == 1)
      EXPECT_LE(changed / (page.width * (page.height - lines[i].band)), 8);

    else
      EXPECT_EQ(changed, 0);
  }
}

TEST(HeaderLine, ExportsLoadPagesWithTheLineAndLeaveNothingBehindOnFailure) {
  Faxkit fk;
  ASSERT_TRUE(fk.loaded());
  using LoadFn = LONGLONG (*)(const WCHAR*, HBITMAP*, int, DWORD);
  using LoadAFn = HBitmapFaxPageLoadWithHeader_fn*;
  using CopyFn = AddHeader2FaxW_fn*;
  using CopyAFn = AddHeader2Fax_fn*;
  auto load = fk.get<LoadFn>("HBitmapFaxPageLoadW");
  auto withHeader = fk.get<LoadFn>("HBitmapFaxPageLoadWithHeaderW");
  auto withHeaderA = fk.get<LoadAFn>("HBitmapFaxPageLoadWithHeader");
  auto copy = fk.get<CopyFn>("AddHeader2FaxW");
  auto copyA = fk.get<CopyAFn>("AddHeader2Fax");
  ASSERT_TRUE(load && withHeader && withHeaderA && copy && copyA);

  ScratchDir dir;
  std::string src = dir.file("doc.tif");
  ASSERT_TRUE(pdf_test::write_tiff(src, three_pages()));
  std::u16string src16 = platform::utf8_to_u16(src);

  // Page 3 (standard): the same page as the plain loader gives, rows doubled,
  // with a white band of 32 rows holding black text.
  HBITMAP plain = nullptr, headed = nullptr, headedA = nullptr;
  LONGLONG rp = load(src16.c_str(), &plain, 3, 0);
  LONGLONG rh = withHeader(src16.c_str(), &headed, 3, 0);
  EXPECT_EQ(rh, rp);
  EXPECT_EQ(withHeaderA(src.c_str(), &headedA, 3, 0), rp);
  ASSERT_TRUE(plain && headed && headedA);
  platform::BitmapView v;
  ASSERT_TRUE(platform::bitmap_view(headed, v));
  EXPECT_EQ(v.height, 300);
  int black = 0;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      int h = testing_support::pixel_value(headed, x, y);
      EXPECT_EQ(h, testing_support::pixel_value(headedA, x, y));
      if (y >= 32) {
        ASSERT_EQ(h, testing_support::pixel_value(plain, x, y)) << x << "," << y;
      } else if (y < 4 || y >= 30) {
        ASSERT_EQ(h, 1) << x << "," << y;  // white above and below the text
      }
      black += y < 32 && h == 0;
    }
  EXPECT_GT(black, 500);
  for (HBITMAP b : {plain, headed, headedA}) DeleteObject(b);

  // Decoding into the caller's bitmap is refused; a missing page fails.
  HBITMAP none = nullptr;
  EXPECT_EQ(withHeader(src16.c_str(), &none, 1, 0x20000) & 0xFFFFFFFF, 0xFFF7FFFF);
  EXPECT_EQ(withHeader(src16.c_str(), &none, 4, 0) & 0xFFFFFFFF, 0xFFF6FFFF);
  EXPECT_EQ(none, nullptr);

  // The ANSI copy succeeds; unwritable targets leave nothing behind and
  // keep the source.
  EXPECT_EQ(copyA(src.c_str(), dir.file("copy.tif").c_str()), 3u << 16);
  std::string before;
  ASSERT_TRUE(platform::read_file(src, before));
  ASSERT_EQ(::mkdir(dir.file("folder.tif").c_str(), 0755), 0);
  for (const std::string& target : {dir.file("missing/out.tif"), dir.file("folder.tif")}) {
    SCOPED_TRACE(target);
    uint32_t r = copy(src16.c_str(), platform::utf8_to_u16(target).c_str());
    EXPECT_NE(r & 0x8000, 0u);
  }
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"copy.tif", "doc.tif", "folder.tif"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder.tif")));
  std::string after;
  ASSERT_TRUE(platform::read_file(src, after));
  EXPECT_EQ(after, before);
}

}  // namespace
