// The PDF writer: every kind of TIFF page shown by Ghostscript and poppler
// exactly as libtiff decodes it, fax data kept byte for byte, document
// information and the invisible text layer, and failures that leave no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <tuple>

#include "faxkit/include/faxkit32.h"
#include "assembly/doc_info.h"
#include "pdf/pdf_reader.h"
#include "pdf/pdf_text.h"
#include "pdf/pdf_writer.h"
#include "pdf_fixtures.h"
#include "platform/codepage.h"
#include "support/fax_page.h"
#include "support/testing.h"
#include "textlayer/text_record.h"
#include "textlayer/text_tags.h"

namespace {

using namespace pdf_test;
using testing_support::Faxkit;
using testing_support::ScratchDir;
using Tiff2PdfExWFn = Tiff2PdfExW_fn*;
using Tiff2PdfFn = Tiff2Pdf_fn*;

std::u16string w(const std::string& utf8) { return platform::utf8_to_u16(utf8); }

struct Writer {
  Faxkit fk;
  Tiff2PdfExWFn exw = fk.get<Tiff2PdfExWFn>("Tiff2PdfExW");
  Tiff2PdfFn ansi = fk.get<Tiff2PdfFn>("Tiff2Pdf");

  int convert(const std::string& pdf, const std::string& tiff, const void* info = nullptr,
              const int32_t* counts = nullptr, const TOCRPackWordW* const* records = nullptr, uint32_t flags = 0) {
    return exw(w(pdf).c_str(), w(tiff).c_str(), info, counts, records, flags);
  }
};

std::string file_text(const std::string& path) {
  std::string s;
  platform::read_file(path, s);
  return s;
}

// Image object number of a page without text: Page, content, its length, image.
int image_object(int page) { return 4 + (page - 1) * 5 + 3; }

struct Case {
  const char* name;
  PageSpec spec;
  const char* filter;  // expected in the image dictionary
  bool copied;         // strip data in the PDF unchanged (bit-reversed for fill order 2)
  int tolerance;       // grey levels a renderer may differ by (JPEG)
};

PageSpec spec(uint16_t compression, uint16_t bits, uint16_t spp, uint16_t photometric, uint16_t fill = 1,
              uint32_t t4 = 0) {
  PageSpec s;
  s.compression = compression;
  s.bits = bits;
  s.spp = spp;
  s.photometric = photometric;
  s.fill = fill;
  s.t4 = t4;
  if (bits > 1) {
    s.width = 301;
    s.height = 203;
    s.xres = s.yres = 150;
  }
  return s;
}

TEST(PdfWriter, EveryPageKindRendersAsLibtiffDecodesIt) {
  PageSpec std98 = spec(COMPRESSION_CCITTFAX3, 1, 1, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB, 0);
  std98.yres = 98;
  PageSpec multiStrip = spec(COMPRESSION_CCITTFAX3, 1, 1, PHOTOMETRIC_MINISWHITE, 1, 0);
  multiStrip.rowsPerStrip = 64;
  PageSpec multiStrip2d = spec(COMPRESSION_CCITTFAX3, 1, 1, PHOTOMETRIC_MINISWHITE, 2, GROUP3OPT_2DENCODING);
  multiStrip2d.rowsPerStrip = 70;
  PageSpec lzwGrey = spec(COMPRESSION_LZW, 8, 1, PHOTOMETRIC_MINISBLACK);
  lzwGrey.predictor = 2;
  PageSpec deflateRgb = spec(COMPRESSION_ADOBE_DEFLATE, 8, 3, PHOTOMETRIC_RGB);
  deflateRgb.predictor = 2;
  const Case cases[] = {
      {"g3-1d", spec(COMPRESSION_CCITTFAX3, 1, 1, 0, 1, 0), "/K 0 /Columns 1728 /Rows 300 >>", true, 0},
      {"g3-1d-lsb-98dpi", std98, "/K 0 /Columns 1728 /Rows 300 >>", true, 0},
      {"g3-1d-lsb-eol-aligned", spec(COMPRESSION_CCITTFAX3, 1, 1, 0, 2, GROUP3OPT_FILLBITS),
       "/K 0 /EndOfLine true /EncodedByteAlign true /Columns 1728", true, 0},
      {"g3-2d", spec(COMPRESSION_CCITTFAX3, 1, 1, 0, 1, GROUP3OPT_2DENCODING), "/K 1 /Columns", true, 0},
      {"g3-2d-lsb-eol-aligned",
       spec(COMPRESSION_CCITTFAX3, 1, 1, 0, 2, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS),
       "/K 1 /EndOfLine true /EncodedByteAlign true", true, 0},
      {"g4", spec(COMPRESSION_CCITTFAX4, 1, 1, 0), "/K -1 /Columns 1728 /Rows 300 >>", true, 0},
      {"g4-lsb", spec(COMPRESSION_CCITTFAX4, 1, 1, 0, 2), "/K -1", true, 0},
      {"g4-min-is-black", spec(COMPRESSION_CCITTFAX4, 1, 1, PHOTOMETRIC_MINISBLACK), "/BlackIs1 true", true, 0},
      // Group 3 strips are copied one after another as one stream.
      {"g3-multi-strip", multiStrip, "/Filter /CCITTFaxDecode\r/DecodeParms << /K 0 /Columns 1728 /Rows 300 >>",
       true, 0},
      {"g3-2d-multi-strip-lsb", multiStrip2d, "/K 1 /Columns 1728 /Rows 300 >>", true, 0},
      {"packbits-1bit", spec(COMPRESSION_PACKBITS, 1, 1, 0), "/Filter /FlateDecode", false, 0},
      {"raw-grey", spec(COMPRESSION_NONE, 8, 1, PHOTOMETRIC_MINISBLACK), "/Filter /FlateDecode", false, 0},
      {"raw-grey-min-is-white", spec(COMPRESSION_NONE, 8, 1, PHOTOMETRIC_MINISWHITE), "/Decode [ 1 0 ]", false, 0},
      {"lzw-grey-predictor", lzwGrey, "/LZWDecode\r/DecodeParms << /Predictor 2 /Columns 301 /Colors 1", true, 0},
      {"deflate-rgb-predictor", deflateRgb, "/FlateDecode\r/DecodeParms << /Predictor 2", true, 0},
      {"lzw-palette", spec(COMPRESSION_LZW, 8, 1, PHOTOMETRIC_PALETTE), "[ /Indexed /DeviceRGB 255", true, 0},
      {"jpeg-grey", spec(COMPRESSION_JPEG, 8, 1, PHOTOMETRIC_MINISBLACK), "/DCTDecode", false, 6},
      {"jpeg-ycbcr", spec(COMPRESSION_JPEG, 8, 3, PHOTOMETRIC_YCBCR), "/DCTDecode", false, 12},
      {"jpeg-rgb", spec(COMPRESSION_JPEG, 8, 3, PHOTOMETRIC_RGB), "/DeviceRGB\r/Filter /FlateDecode", false, 0},
  };
  Writer wr;
  ASSERT_TRUE(wr.exw);
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tiff = dir.file(std::string(c.name) + ".tif"), pdf = dir.file(std::string(c.name) + ".pdf");
    ASSERT_TRUE(write_tiff(tiff, {c.spec}));
    ASSERT_EQ(wr.convert(pdf, tiff), 0);
    EXPECT_EQ(qpdf_problems(pdf), "");
    std::string text = file_text(pdf);
    EXPECT_NE(text.find(c.filter), std::string::npos) << text.substr(0, 1200);

    bool bilevel = c.spec.bits == 1, colour = c.spec.spp == 3 || c.spec.photometric == PHOTOMETRIC_PALETTE;
    Picture want, gs, pp;
    ASSERT_TRUE(decode_tiff(tiff, 0, colour ? 3 : 1, want));
    ASSERT_TRUE(render_gs(pdf, 1, c.spec.xres, c.spec.yres, bilevel ? "pbmraw" : colour ? "ppmraw" : "pgmraw",
                          dir.path(), gs));
    // Ghostscript maps grey levels through its colour management (+-2).
    EXPECT_EQ(differing(want, gs, bilevel ? 0 : c.tolerance + 2), 0u) << "Ghostscript";
    ASSERT_TRUE(render_poppler(pdf, 1, c.spec.xres, c.spec.yres, colour ? "color" : "gray", dir.path(), pp));
    // poppler places a page on whole pixels and blends grey and colour
    // pictures by a fraction of a pixel; bilevel pages still match exactly.
    size_t off = differing_near(want, without_margin(pp, want), bilevel ? 0 : c.tolerance + 8, bilevel);
    if (bilevel) EXPECT_EQ(off, 0u) << "poppler";
    else EXPECT_LT(off, want.px.size() / want.channels * 2 / 5) << "poppler";

    if (c.copied) {
      std::string strip = raw_strip(tiff, 0);
      if (c.spec.fill == FILLORDER_LSB2MSB) strip = reverse_bits(strip);
      int image = image_object(1) + (c.spec.photometric == PHOTOMETRIC_PALETTE ? 1 : 0);
      EXPECT_TRUE(raw_stream(pdf, image, dir.path()) == strip) << "stream is not the strip";
    }
  }
}

// The JPEG data of a TIFF page as one stream: its JPEG tables (without
// their end) in front of the strip (without its start), as readers of PDF
// want it.
std::string jpeg_stream_of(const std::string& tiff) {
  std::string strip = raw_strip(tiff, 0), tables;
  TIFF* t = TIFFOpen(tiff.c_str(), "r");
  uint32_t n = 0;
  void* data = nullptr;
  if (t && TIFFGetField(t, TIFFTAG_JPEGTABLES, &n, &data) == 1 && n > 4)
    tables.assign(static_cast<const char*>(data), n - 2);
  if (t) TIFFClose(t);
  return tables.empty() ? strip : tables + strip.substr(2);
}

// A copy of a JPEG page whose strip is one whole JPEG stream (tables
// inside) carrying `icc` in APP2 "ICC_PROFILE" markers of at most `chunk`
// bytes each, behind the start of the stream.
bool with_icc_markers(const std::string& from, const std::string& to, const std::string& icc, size_t chunk) {
  const std::string stream = jpeg_stream_of(from);
  if (stream.size() < 4) return false;
  std::string markers;
  const size_t count = (icc.size() + chunk - 1) / chunk;
  for (size_t i = 0; i < count; ++i) {
    const std::string part = icc.substr(i * chunk, chunk);
    const size_t len = 2 + 12 + 2 + part.size();
    markers += std::string("\xFF\xE2") + char(len >> 8) + char(len & 0xFF) + std::string("ICC_PROFILE\0", 12) +
               char(i + 1) + char(count) + part;
  }
  const std::string joined = stream.substr(0, 2) + markers + stream.substr(2);
  TIFF* in = TIFFOpen(from.c_str(), "r");
  TIFF* out = TIFFOpen(to.c_str(), "w");
  bool ok = in && out;
  if (ok) {
    uint32_t width = 0, height = 0;
    uint16_t spp = 1, photometric = 0, h = 2, v = 2;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(in, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
    if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, h, v);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, 150.0f);
    TIFFSetField(out, TIFFTAG_YRESOLUTION, 150.0f);
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    ok = TIFFWriteRawStrip(out, 0, const_cast<char*>(joined.data()), tmsize_t(joined.size())) ==
             tmsize_t(joined.size()) &&
         TIFFWriteDirectory(out) == 1;
  }
  if (in) TIFFClose(in);
  if (out) TIFFClose(out);
  return ok;
}

// JPEG pages keep their DCT data byte for byte, and an ICC profile of the
// page (its TIFF tag, or APP2 markers inside the JPEG data) travels with it
// as the page's ICCBased colour space when it describes the page's samples;
// Ghostscript and poppler show the page as libtiff decodes it, and our reader
// still describes it.
TEST(PdfWriter, JpegPagesKeepTheirDctDataAndTheirIccProfile) {
  std::string srgb, sgray;
  ASSERT_TRUE(platform::read_file("/usr/share/color/icc/ghostscript/srgb.icc", srgb));
  ASSERT_TRUE(platform::read_file("/usr/share/color/icc/ghostscript/default_gray.icc", sgray));
  std::string broken = srgb;
  broken[36] = 'x';  // no 'acsp' mark
  struct IccCase {
    const char* name;
    uint16_t spp, photometric;
    std::string tag;      // the page's ICC profile tag
    size_t markerChunk;   // > 0: the profile in APP2 markers of that size instead
    std::string profile;  // expected in the PDF; empty: a device colour space
  };
  const IccCase cases[] = {
      {"ycbcr-srgb-tag", 3, PHOTOMETRIC_YCBCR, srgb, 0, srgb},
      {"grey-gray-tag", 1, PHOTOMETRIC_MINISBLACK, sgray, 0, sgray},
      {"ycbcr-srgb-markers", 3, PHOTOMETRIC_YCBCR, "", 1000, srgb},
      {"grey-rgb-profile", 1, PHOTOMETRIC_MINISBLACK, srgb, 0, ""},
      {"ycbcr-broken-profile", 3, PHOTOMETRIC_YCBCR, broken, 0, ""},
      {"ycbcr-none", 3, PHOTOMETRIC_YCBCR, "", 0, ""},
  };
  Writer wr;
  ScratchDir dir;
  for (const IccCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tiff = dir.file(std::string(c.name) + ".tif"), pdf = dir.file(std::string(c.name) + ".pdf");
    PageSpec s = spec(COMPRESSION_JPEG, 8, c.spp, c.photometric);
    s.icc = c.tag;
    if (c.markerChunk) {
      const std::string plain = dir.file("plain.tif");
      ASSERT_TRUE(write_tiff(plain, {s}));
      ASSERT_TRUE(with_icc_markers(plain, tiff, srgb, c.markerChunk));
    } else {
      ASSERT_TRUE(write_tiff(tiff, {s}));
    }
    ASSERT_EQ(wr.convert(pdf, tiff), 0);
    EXPECT_EQ(qpdf_problems(pdf), "");
    const std::string text = file_text(pdf);
    // Page, content, its length, [profile], image.
    const int image = image_object(1) + (c.profile.empty() ? 0 : 1);
    EXPECT_EQ(raw_stream(pdf, image, dir.path()), jpeg_stream_of(tiff)) << "the DCT data is not the page's";
    if (c.profile.empty()) {
      EXPECT_EQ(text.find("/ICCBased"), std::string::npos);
      EXPECT_EQ(text.compare(0, 8, "%PDF-1.2"), 0);
    } else {
      EXPECT_NE(text.find("/ColorSpace [ /ICCBased 7 0 R ]"), std::string::npos) << text.substr(0, 1200);
      EXPECT_EQ(text.compare(0, 8, "%PDF-1.3"), 0);
      std::string profile;
      run("qpdf --show-object=7 --filtered-stream-data " + quote(pdf) + " > " + quote(dir.file("icc.bin")));
      platform::read_file(dir.file("icc.bin"), profile);
      EXPECT_TRUE(profile == c.profile) << "the profile is not the page's";
    }
    // Shown on an sRGB screen: the profiles above are sRGB's and the grey one
    // Ghostscript takes for device grey, so the pixels stay as decoded (JPEG's
    // rounding apart).
    const bool colour = c.spp == 3;
    Picture want, gs, pp;
    ASSERT_TRUE(decode_tiff(tiff, 0, 3, want));
    ASSERT_TRUE(render_gs(pdf, 1, s.xres, s.yres, "ppmraw", dir.path(), gs));
    EXPECT_EQ(differing(want, gs, 14), 0u) << "Ghostscript";
    ASSERT_TRUE(render_poppler(pdf, 1, s.xres, s.yres, "color", dir.path(), pp));
    EXPECT_LT(differing_near(want, without_margin(pp, want), 20, false), want.px.size() / want.channels * 2 / 5)
        << "poppler";
    FaxPageInfo info{};
    ASSERT_EQ(faxkit::pdf::pdf_page_facts(pdf, info, 1) >> 48, 1) << "page count of the summary";
    EXPECT_EQ(info.bits, colour ? 24 : 8);
    EXPECT_EQ(info.compression, COMPRESSION_JPEG);
  }
}

TEST(PdfWriter, StandardFaxPageLayout) {
  ScratchDir dir;
  PageSpec s = spec(COMPRESSION_CCITTFAX3, 1, 1, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB, 0);
  s.height = 1100;
  s.yres = 98;
  ASSERT_TRUE(write_tiff(dir.file("a.tif"), {s}));
  Writer wr;
  ASSERT_EQ(wr.convert(dir.file("a.pdf"), dir.file("a.tif")), 0);
  std::string t = file_text(dir.file("a.pdf"));
  EXPECT_EQ(t.substr(0, 16), std::string("%PDF-1.2\r%\342\343\317\323\r\n"));
  EXPECT_NE(t.find("1 0 obj\r<< \r/Type /Catalog \r/Pages 3 0 R \r>>\rendobj\r"), std::string::npos);
  EXPECT_NE(t.find("/CreationDate (D:20240506070809)\r/ModDate (D:20240506070809)"), std::string::npos);
  EXPECT_NE(t.find("/Creator (Telvora)"), std::string::npos);
  EXPECT_NE(t.find("/Type /Pages \r/Kids [ 4 0 R ] \r/Count 1 \r>> \r"), std::string::npos);
  EXPECT_NE(t.find("/MediaBox [0.0000 0.0000 609.8824 808.1633] \r/Contents 5 0 R \r"), std::string::npos);
  EXPECT_NE(t.find("/ProcSet [ /ImageB ]\r"), std::string::npos);
  EXPECT_EQ(t.find("/Font"), std::string::npos);
  EXPECT_NE(t.find("q  609.8822 0.0000 0.0000 808.1631 0.0001 0.0001 cm /Im1 Do Q\r"), std::string::npos);
  EXPECT_NE(t.find("/Name /Im1\r/Width 1728\r/Height 1100\r/BitsPerComponent 1\r/ColorSpace /DeviceGray\r"
                   "/Filter /CCITTFaxDecode\r/DecodeParms << /K 0 /Columns 1728 /Rows 1100 >>\r/Length 8 0 R"),
            std::string::npos);
  EXPECT_NE(t.find("trailer\r<<\r/Size 9\r/Root 1 0 R \r/Info 2 0 R \r>>\rstartxref\r"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 7), "\r%%EOF\r");

  // No resolution: 300 dpi.
  s.resolution = false;
  ASSERT_TRUE(write_tiff(dir.file("b.tif"), {s}));
  ASSERT_EQ(wr.convert(dir.file("b.pdf"), dir.file("b.tif")), 0);
  EXPECT_NE(file_text(dir.file("b.pdf")).find("/MediaBox [0.0000 0.0000 414.7200 264.0000]"), std::string::npos);
}

TEST(PdfWriter, PagesFollowPageNumbersAndSkipOtherImages) {
  ScratchDir dir;
  std::vector<PageSpec> pages(3, spec(COMPRESSION_CCITTFAX4, 1, 1, 0));
  pages[0].width = 1000, pages[0].pageNumber = 2;
  pages[1].width = 1200, pages[1].pageNumber = 0;
  pages[2].width = 1400, pages[2].pageNumber = 1;
  ASSERT_TRUE(write_tiff(dir.file("p.tif"), pages));
  {  // a reduced-resolution image appended to the file is no page
    TIFF* t = TIFFOpen(dir.file("p.tif").c_str(), "a");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::vector<uint8_t> row(16, 128);
    for (uint32_t y = 0; y < 16; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
  }
  Writer wr;
  ASSERT_EQ(wr.convert(dir.file("p.pdf"), dir.file("p.tif")), 0);
  EXPECT_EQ(qpdf_problems(dir.file("p.pdf")), "");
  std::string info;
  ASSERT_TRUE(run("pdfinfo -f 1 -l 5 " + quote(dir.file("p.pdf")), &info));
  std::vector<std::string> widths;
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find(" size:");
    if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
    size_t b = line.find_first_not_of(' ', at + 6);
    widths.push_back(line.substr(b, line.find(' ', b) - b));
  }
  // 1200, 1400 and 1000 pixels at 204 dpi.
  EXPECT_EQ(widths, (std::vector<std::string>{"423.529", "494.118", "352.941"}));
  EXPECT_NE(file_text(dir.file("p.pdf")).find("/Count 3 "), std::string::npos);
}

std::map<std::string, std::string> pdf_info(const std::string& pdf) {
  std::string out;
  run("pdfinfo -enc UTF-8 " + quote(pdf), &out);
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = line.find_first_not_of(' ', colon + 1);
    m[line.substr(0, colon)] = v == std::string::npos ? "" : line.substr(v);
  }
  return m;
}

TEST(PdfWriter, DocumentInformationReadsBackInEveryForm) {
  ScratchDir dir;
  PageSpec s = spec(COMPRESSION_CCITTFAX4, 1, 1, 0);
  s.asciiTags = {{TIFFTAG_SOFTWARE, "FaxMaker 2"}, {TIFFTAG_IMAGEDESCRIPTION, "from the tag"}};
  ASSERT_TRUE(write_tiff(dir.file("a.tif"), {s}));
  Writer wr;

  // Wide record: Cyrillic with code units holding 0x28, 0x29 and 0x5C bytes
  // (Ш U+0428, Щ U+0429, ќ U+045C) and ASCII characters a literal must escape.
  std::u16string subject = w("Счёт Ш Щ ќ (1) a\\b");
  std::u16string title = w("Договор №5");
  std::u16string producer = w("Pendrix");
  faxkit::TDocInfoW rec{1, subject.c_str(), nullptr, producer.c_str(), nullptr, title.c_str()};
  ASSERT_EQ(wr.convert(dir.file("w.pdf"), dir.file("a.tif"), &rec), 0);
  EXPECT_EQ(qpdf_problems(dir.file("w.pdf")), "");
  auto m = pdf_info(dir.file("w.pdf"));
  EXPECT_EQ(m["Subject"], "Счёт Ш Щ ќ {1} a|b");
  EXPECT_EQ(m["Title"], "Договор №5");
  EXPECT_EQ(m["Producer"], "Pendrix");
  EXPECT_EQ(m["Creator"], "FaxMaker 2");  // missing value: the TIFF's Software tag

  // A single string is the Subject.
  std::u16string single = w("Накладная");
  ASSERT_EQ(wr.convert(dir.file("s.pdf"), dir.file("a.tif"), single.c_str()), 0);
  m = pdf_info(dir.file("s.pdf"));
  EXPECT_EQ(m["Subject"], "Накладная");
  EXPECT_EQ(m["Title"], "");

  // ANSI record: Cyrillic in code page 1251 and Latin with control bytes.
  std::string ansiSubject = platform::from_u16(w("Акт сверки"), 1251);
  faxkit::TDocInfoA arec{1, ansiSubject.c_str(), "Scan\tTool (x)", nullptr, "J\\D", nullptr};
  ASSERT_EQ(wr.ansi(dir.file("a.pdf").c_str(), dir.file("a.tif").c_str(), &arec, nullptr, nullptr), 0);
  EXPECT_EQ(qpdf_problems(dir.file("a.pdf")), "");
  m = pdf_info(dir.file("a.pdf"));
  EXPECT_EQ(m["Subject"], "Акт сверки");
  EXPECT_EQ(m["Creator"], "Scan\tTool (x)");
  EXPECT_EQ(m["Author"], "J\\D");

  // Without information: the ImageDescription becomes the Subject.
  ASSERT_EQ(wr.convert(dir.file("n.pdf"), dir.file("a.tif")), 0);
  EXPECT_EQ(pdf_info(dir.file("n.pdf"))["Subject"], "from the tag");
}

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;
};

std::vector<Word> words_of(const std::string& pdf, int page) {
  std::string html;
  run("pdftotext -enc UTF-8 -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + quote(pdf) +
          " -",
      &html);
  std::vector<Word> out;
  auto number = [&html](size_t from, const char* key) {
    size_t at = html.find(key, from);
    return at == std::string::npos ? 0.0 : std::stod(html.substr(at + std::strlen(key)));
  };
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    size_t open = html.find('>', at), close = html.find("</word>", at);
    if (open == std::string::npos || close == std::string::npos) break;
    out.push_back({html.substr(open + 1, close - open - 1), number(at, "xMin=\""), number(at, "yMin=\""),
                   number(at, "xMax=\""), number(at, "yMax=\"")});
  }
  return out;
}

TOCRPackWordW wide_word(uint16_t lang, int l, int t, int r, int b, int size, const std::string& text) {
  TOCRPackWordW x{};
  x.LangId = lang;
  x.Left = int16_t(l), x.Top = int16_t(t), x.Right = int16_t(r), x.Bottom = int16_t(b);
  x.FontSize = uint16_t(size);
  std::u16string u = w(text);
  std::copy(u.begin(), u.end(), reinterpret_cast<char16_t*>(x.Text));
  return x;
}

// Each word found by poppler lies inside its record's box (in points).
void expect_words_in_boxes(const std::string& pdf, int page, const std::vector<TOCRPackWordW>& recs, double dpiX,
                           double dpiY) {
  std::vector<Word> found = words_of(pdf, page);
  for (const TOCRPackWordW& r : recs) {
    std::string text = platform::u16_to_utf8(reinterpret_cast<const char16_t*>(r.Text));
    SCOPED_TRACE(text);
    auto it = std::find_if(found.begin(), found.end(), [&](const Word& f) { return f.text == text; });
    ASSERT_NE(it, found.end());
    double cx = (it->xMin + it->xMax) / 2, cy = (it->yMin + it->yMax) / 2;
    EXPECT_GT(cx, r.Left * 72 / dpiX);
    EXPECT_LT(cx, r.Right * 72 / dpiX);
    EXPECT_GT(cy, r.Top * 72 / dpiY - 3);
    EXPECT_LT(cy, r.Bottom * 72 / dpiY + 3);
    // The scaling stretches the word over most of its box.
    EXPECT_GT(it->xMax - it->xMin, 0.6 * (r.Right - r.Left) * 72 / dpiX);
  }
}

TEST(PdfWriter, TextLayerWordsLieInsideTheirBoxes) {
  ScratchDir dir;
  std::vector<PageSpec> pages(2, spec(COMPRESSION_CCITTFAX4, 1, 1, 0));
  for (auto& p : pages) p.height = 2200;
  ASSERT_TRUE(write_tiff(dir.file("t.tif"), pages));
  std::vector<TOCRPackWordW> page1 = {wide_word(1252, 100, 200, 420, 250, 12, "Invoice"),
                                      wide_word(1251, 500, 200, 800, 250, 12, "Счёт-фактура"),
                                      wide_word(25, 900, 200, 1100, 250, 10, "№15"),
                                      wide_word(9, 100, 400, 600, 460, 14, "(total)\\")};
  std::vector<TOCRPackWordW> page2 = {wide_word(1251, 300, 1000, 700, 1060, 16, "Подпись")};
  int32_t counts[2] = {int32_t(page1.size()), int32_t(page2.size())};
  const TOCRPackWordW* recs[2] = {page1.data(), page2.data()};
  Writer wr;
  ASSERT_EQ(wr.convert(dir.file("t.pdf"), dir.file("t.tif"), nullptr, counts, recs, 0), 0);
  EXPECT_EQ(qpdf_problems(dir.file("t.pdf")), "");
  expect_words_in_boxes(dir.file("t.pdf"), 1, page1, 204, 196);
  expect_words_in_boxes(dir.file("t.pdf"), 2, page2, 204, 196);
  // The text is invisible: the page renders exactly as the picture.
  Picture want, gs;
  ASSERT_TRUE(decode_tiff(dir.file("t.tif"), 0, 1, want));
  ASSERT_TRUE(render_gs(dir.file("t.pdf"), 1, 204, 196, "pbmraw", dir.path(), gs));
  EXPECT_EQ(differing(want, gs), 0u);
  std::string t = file_text(dir.file("t.pdf"));
  EXPECT_NE(t.find("/Contents [9 0 R 8 0 R] \r/Resources << /Font << /F1 4 0 R /F2 5 0 R >>"), std::string::npos)
      << "the text stream follows the page";
  EXPECT_NE(t.find("/ProcSet [ /Text /ImageB ]"), std::string::npos);
  EXPECT_NE(t.find("/ToUnicode 6 0 R>>"), std::string::npos);

  // Flag 0x800: the TIFF's own text layer; 0x80: uncompressed, mode 0 is 3.
  std::vector<TOCRPackWord> ansi1;
  for (const auto& r : page1) ansi1.push_back(faxkit::pdf::narrow_record(r));
  int32_t c1[2] = {int32_t(ansi1.size()), 0};
  const TOCRPackWord* a1[2] = {ansi1.data(), nullptr};
  pages[0].textTag = faxkit::textlayer::pack_ansi(ansi1.data(), ansi1.size());
  ASSERT_TRUE(write_tiff(dir.file("own.tif"), pages));
  ASSERT_EQ(wr.convert(dir.file("own.pdf"), dir.file("own.tif"), nullptr, nullptr, nullptr, 0x800 | 0x80), 0);
  EXPECT_EQ(qpdf_problems(dir.file("own.pdf")), "");
  expect_words_in_boxes(dir.file("own.pdf"), 1, page1, 204, 196);
  EXPECT_TRUE(words_of(dir.file("own.pdf"), 2).empty());
  EXPECT_NE(file_text(dir.file("own.pdf")).find("BT\r/F1 12 Tf "), std::string::npos);
  EXPECT_NE(file_text(dir.file("own.pdf")).find("3 Tr 0.0 1.0 1.0 RG\r"), std::string::npos);

  // The text layer's export: the same writer with its argument order.
  using AddOcrData2PdfFn = AddOcrData2Pdf_fn*;
  auto addPdf = wr.fk.get<AddOcrData2PdfFn>("AddOcrData2Pdf");
  ASSERT_TRUE(addPdf);
  ASSERT_EQ(addPdf(dir.file("o2.pdf").c_str(), dir.file("own.tif").c_str(), nullptr, nullptr, "Title", 0x800), 0);
  expect_words_in_boxes(dir.file("o2.pdf"), 1, page1, 204, 196);

  // The ANSI form takes 276-byte records.
  ASSERT_EQ(wr.ansi(dir.file("a.pdf").c_str(), dir.file("t.tif").c_str(), nullptr, c1, a1), 0);
  expect_words_in_boxes(dir.file("a.pdf"), 1, page1, 204, 196);
}

TEST(PdfText, ScalingLimitsAndKeptValues) {
  using faxkit::pdf::horizontal_scaling;
  EXPECT_EQ(horizontal_scaling(1000, 1), 500);
  EXPECT_EQ(horizontal_scaling(1000, 10000), 20);
  EXPECT_EQ(horizontal_scaling(1000, 303), 330);  // 330.03 rounded down to even
  EXPECT_EQ(horizontal_scaling(1000, 301), 332);  // 332.2 -> 332

  TOCRPackWord r[3] = {};
  r[0] = {1252, 0, 10, 10, 500, 40, 0, 12, 0, 0, "Wide"};
  r[1] = {1252, 0, 600, 10, 600, 40, 0, 12, 0, 0, "Empty"};  // no box: the scaling stays
  r[2] = {1251, 0, 10, 100, 300, 140, 270, 10, 0, 0, "(a)"};
  faxkit::pdf::TextPage page{r, 3, 2000, 200, 200};
  std::string s = faxkit::pdf::text_stream(page, 0, true);
  EXPECT_GT(s.find("Tz", s.find("(Wide)")), s.find("(Empty)")) << s;
  EXPECT_NE(s.find("0 -1 1 0 1 0 Tm -684 4 Td\r(\\(a\\)) Tj\rET\r"), std::string::npos) << s;

  auto back = faxkit::pdf::parse_text_stream(s);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_STREQ(back[0].Text, "Wide");
  EXPECT_EQ(back[0].Left, 4);     // 10 px at 200 dpi
  EXPECT_EQ(back[0].Bottom, 706);  // (2000 - 40) * 72 / 200
  EXPECT_EQ(back[0].Top, -1);
  EXPECT_EQ(back[1].LineId, back[0].LineId);
  EXPECT_EQ(back[0].LangId, 1252);
  EXPECT_EQ(back[2].LangId, 1251);
  EXPECT_EQ(back[2].FontSize, 10);
  EXPECT_STREQ(back[2].Text, "(a)");

  // The rendering mode from the flags: 1-7 as given; 0 and the values 8-15
  // the four flag bits can also hold give the invisible mode 3.
  for (int mode : {0, 1, 7, 8, 15}) {
    std::string t = faxkit::pdf::text_stream(page, mode, true);
    int want = mode >= 1 && mode <= 7 ? mode : 3;
    EXPECT_NE(t.find("BT\r/F1 12 Tf "), std::string::npos);
    EXPECT_NE(t.find(" " + std::to_string(want) + " Tr 0.0 1.0 1.0 RG\r"), std::string::npos) << mode << t;
  }
}

TEST(PdfWriter, FailuresLeaveNoPdfBehind) {
  ScratchDir dir;
  Writer wr;
  EXPECT_EQ(wr.convert(dir.file("x.pdf"), dir.file("missing.tif")), -2);
  EXPECT_FALSE(platform::file_exists(dir.file("x.pdf")));

  // A truncated Group 4 file: the strip cannot be read.
  ASSERT_TRUE(platform::write_file_atomic(dir.file("old.pdf"), "previous document"));
  EXPECT_EQ(wr.convert(dir.file("old.pdf"),
                       testing_support::data_path("bad/truncated-half_g4__derived-libtiff-testfax4.tif")),
            -2);
  EXPECT_EQ(file_text(dir.file("old.pdf")), "previous document");
  EXPECT_EQ(wr.convert(dir.file("y.pdf"), testing_support::data_path("bad/zero-width-height__golang-0x0.tif")), -2);
  // 65535 samples a pixel: a stored strip of 171 GB for a 236 MB picture.
  EXPECT_EQ(wr.convert(dir.file("z.pdf"),
                       testing_support::data_path("bad/spp-65535_65535x900__pillow-libtiff_segfault.tif")),
            -1);
  // A fax page 270 million pixels wide (114 GB decoded), made from a real
  // fax by changing its width.
  const std::string wide = dir.file("wide.tif");
  ASSERT_TRUE(run("cp " + quote(testing_support::data_path("good/g4_300dpi_2453x3369__libtiff-testfax4.tif")) + " " +
                  quote(wide) + " && tiffset -s 256 270991360 " + quote(wide)));
  EXPECT_EQ(wr.convert(dir.file("w.pdf"), wide), -1);
  ::unlink(wide.c_str());

  ASSERT_TRUE(write_tiff(dir.file("a.tif"), {spec(COMPRESSION_CCITTFAX4, 1, 1, 0)}));
  EXPECT_EQ(wr.convert(dir.file("no/such/folder/a.pdf"), dir.file("a.tif")), -3);
  std::string listing;
  run("ls -A " + quote(dir.path()), &listing);
  EXPECT_EQ(listing, "a.tif\nold.pdf\n") << "no temporary file is left";
}

// Fax pages look the same in every reader: the real fax files of the test
// set and damaged or unusual pages, converted and shown by Ghostscript
// (rendered at the page's resolution) and poppler (its decoding through
// pdfimages, its rendering through pdftoppm), match libtiff's decoding of the
// TIFF pixel for pixel; pdftoppm too, the page being placed a hair inside
// its pixels (see the writer), apart from a white margin where it rounds the
// page's size up.
TEST(PdfWriter, FaxPagesLookInEveryReaderAsLibtiffDecodesThem) {
  ScratchDir dir;
  Writer wr;
  std::vector<std::string> files;
  for (const char* f : {"g3-1d-eolpad_fine-204x196_1728x2328__twelvemonkeys-g3aoe.tif",  // row 35 damaged
                        "g3-1d-eolpad_fine-204x196_3pages__pillow-total-pages-zero.tif",
                        "g3-1d_std-204x98_fillorder2__libtiffpic-g3test.tif",
                        "g3-2d_fillorder2_300dpi_2464x3248__twelvemonkeys-G32DS.tif",  // 17 strips
                        "g4_120dpi_3pages__pdfbox-ccittg4multi.tif",
                        "g4_300dpi_2453x3369__libtiff-testfax4.tif",  // decodes in libtiff only leniently
                        "mh-rle_std-204x98_1728x1146__commons-imaging-1pagefax.tif"})
    files.push_back(testing_support::data_path(std::string("good/") + f));
  struct Made {
    const char* name;
    uint16_t compression;
    uint32_t t4;
    uint16_t fill;
    int faxMode;
    uint32_t rowsPerStrip;
  };
  const Made made[] = {
      {"g31d", COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, -1, 0},
      {"g32d-fill-lsb", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, FILLORDER_LSB2MSB, -1, 0},
      {"g4", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, -1, 0},
      {"g31d-no-eol-strips", COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, FAXMODE_NOEOL | FAXMODE_NORTC, 70},
      {"g31d-no-eol", COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, FAXMODE_NOEOL | FAXMODE_NORTC, 0},
  };
  for (const Made& m : made) {
    PageSpec s = spec(m.compression, 1, 1, PHOTOMETRIC_MINISWHITE, m.fill, m.t4);
    s.faxMode = m.faxMode;
    s.rowsPerStrip = m.rowsPerStrip;
    std::string path = dir.file(std::string(m.name) + ".tif");
    ASSERT_TRUE(write_tiff(path, {s}));
    files.push_back(path);
    if (m.faxMode < 0) {
      const std::string stem = dir.file(m.name);
      files.push_back(testing_support::DamagedCopy(path, stem + "-flipped-bit.tif", 0.4, 1, 0x10));
      files.push_back(testing_support::DamagedCopy(path, stem + "-line-cut-short.tif", 0.6, 2, 0));
    }
  }
  for (const std::string& tiff : files) {
    SCOPED_TRACE(tiff);
    std::string pdf = dir.file("fax.pdf");
    ASSERT_EQ(wr.convert(pdf, tiff), 0);
    EXPECT_EQ(qpdf_problems(pdf), "");
    TIFF* t = TIFFOpen(tiff.c_str(), "r");
    ASSERT_TRUE(t);
    int pages = TIFFNumberOfDirectories(t);
    for (int page = 1; page <= pages; ++page) {
      SCOPED_TRACE(page);
      TIFFSetDirectory(t, tdir_t(page - 1));
      float xres = 0, yres = 0;
      TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
      TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
      Picture want, gs, extracted, rendered;
      ASSERT_TRUE(decode_bilevel(tiff, page - 1, want));
      ASSERT_TRUE(render_gs(pdf, page, xres, yres, "pbmraw", dir.path(), gs));
      EXPECT_EQ(differing(want, gs, 0, 1), 0u) << "Ghostscript";
      ASSERT_TRUE(extract_poppler(pdf, page, dir.path(), extracted));
      EXPECT_EQ(differing(want, extracted), 0u) << "pdfimages";
      ASSERT_TRUE(render_poppler(pdf, page, xres, yres, "mono", dir.path(), rendered));
      EXPECT_EQ(differing(want, without_margin(rendered, want)), 0u) << "pdftoppm";
    }
    TIFFClose(t);
  }
}

}  // namespace

namespace {

// A PDF reader takes a page's strips as one stream: a strip that begins
// with a two-dimensional row would be read against the last row of the
// strip before, where libtiff reads it against a white row. Such a page is
// coded again. The page: 8 columns, one row per strip; row 1 white 4, black
// 4 (one-dimensional); row 2 VL1, V0 (two-dimensional), which libtiff
// decodes as its last pixel black and a reader of the joined stream as
// pixels 3 to 7 black.
TEST(PdfWriter, AStripBeginningTwoDimensionalIsCodedAgain) {
  ScratchDir dir;
  Writer wr;
  auto bits = [](const std::string& b) {
    std::string out((b.size() + 7) / 8, '\0');
    for (size_t i = 0; i < b.size(); ++i)
      if (b[i] == '1') out[i / 8] = char(out[i / 8] | (0x80 >> (i % 8)));
    return out;
  };
  const std::string eol = "000000000001";
  const std::string strips[] = {bits(eol + "1" + "1011" + "011"), bits(eol + "0" + "010" + "1")};
  const std::string tiff = dir.file("strips.tif"), pdf = dir.file("strips.pdf");
  TIFF* t = TIFFOpen(tiff.c_str(), "w");
  ASSERT_TRUE(t);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0f);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  for (uint32_t i = 0; i < 2; ++i)
    ASSERT_EQ(TIFFWriteRawStrip(t, i, const_cast<char*>(strips[i].data()), tmsize_t(strips[i].size())),
              tmsize_t(strips[i].size()));
  TIFFClose(t);

  Picture want, extracted;
  ASSERT_TRUE(decode_bilevel(tiff, 0, want));
  ASSERT_EQ(want.width, 8);
  ASSERT_EQ(want.height, 2);
  ASSERT_EQ(wr.convert(pdf, tiff), 0);
  EXPECT_EQ(qpdf_problems(pdf), "");
  ASSERT_TRUE(extract_poppler(pdf, 1, dir.path(), extracted));
  EXPECT_EQ(differing(want, extracted), 0u);
  EXPECT_NE(file_text(pdf).find("/K -1"), std::string::npos) << "coded again as Group 4";
}

// The first pages of the files as one fax, their coded data copied as it is
// (tiffcp would decode and code them again), numbered in order.
bool join_raw(const std::vector<std::string>& files, const std::string& out) {
  TIFF* o = TIFFOpen(out.c_str(), "w");
  if (!o) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < files.size(); ++i) {
    TIFF* t = TIFFOpen(files[i].c_str(), "r");
    if (!t) {
      ok = false;
      break;
    }
    uint32_t width = 0, length = 0, rowsPerStrip = 0, t4 = 0;
    uint16_t compression = 1, fill = FILLORDER_MSB2LSB, photometric = 0, unit = RESUNIT_INCH;
    float xres = 0, yres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    const bool g3 = compression == COMPRESSION_CCITTFAX3;
    if (g3) TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &t4);
    TIFFSetField(o, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(o, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(o, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(o, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(o, TIFFTAG_FILLORDER, fill);
    TIFFSetField(o, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(o, TIFFTAG_XRESOLUTION, xres);
    TIFFSetField(o, TIFFTAG_YRESOLUTION, yres);
    TIFFSetField(o, TIFFTAG_RESOLUTIONUNIT, unit);
    TIFFSetField(o, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(files.size()));
    if (g3) TIFFSetField(o, TIFFTAG_GROUP3OPTIONS, t4);
    for (uint32_t s = 0; ok && s < TIFFNumberOfStrips(t); ++s) {
      std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(t, s)));
      ok = TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size())) == tmsize_t(raw.size()) &&
           TIFFWriteRawStrip(o, s, raw.data(), tmsize_t(raw.size())) == tmsize_t(raw.size());
    }
    TIFFClose(t);
    ok = ok && TIFFWriteDirectory(o);
  }
  TIFFClose(o);
  return ok;
}

// Pages are checked a batch ahead of writing, several at once: a page
// whose data Ghostscript decodes differently from libtiff is coded again
// wherever it lies in a long fax, and every page keeps its place.
TEST(PdfWriter, UnevenPagesOfALongFaxAreCodedAgainWhereverTheyLie) {
  ScratchDir dir;
  Writer wr;
  const std::string g4 = dir.file("g4.tif"), g3 = dir.file("g3.tif");
  for (auto [path, compression, fill] : {std::tuple{g4, COMPRESSION_CCITTFAX4, FILLORDER_MSB2LSB},
                                         std::tuple{g3, COMPRESSION_CCITTFAX3, FILLORDER_LSB2MSB}}) {
    PageSpec s = spec(uint16_t(compression), 1, 1, PHOTOMETRIC_MINISWHITE, uint16_t(fill), 0);
    s.xres = s.yres = 300;
    ASSERT_TRUE(write_tiff(path, {s}));
  }
  const std::string damaged = testing_support::data_path("good/g4_300dpi_2453x3369__libtiff-testfax4.tif");
  std::vector<std::string> pages;
  for (int i = 0; i < 35; ++i) pages.push_back(i % 3 ? g4 : g3);
  pages[1] = damaged;   // in the first batch
  pages[16] = damaged;  // first page of the second batch
  pages[34] = damaged;  // the last page, in the last and shorter batch
  const std::string tiff = dir.file("long.tif"), pdf = dir.file("long.pdf");
  ASSERT_TRUE(join_raw(pages, tiff));
  ASSERT_EQ(wr.convert(pdf, tiff), 0);
  EXPECT_EQ(qpdf_problems(pdf), "");
  // All pages are 300 dpi.
  ASSERT_TRUE(run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r300 -sOutputFile=" +
                  quote(dir.file("gs-%d.pbm")) + " " + quote(pdf)));
  for (int page = 1; page <= int(pages.size()); ++page) {
    SCOPED_TRACE(page);
    Picture want, shown;
    ASSERT_TRUE(decode_bilevel(pages[size_t(page - 1)], 0, want));
    ASSERT_TRUE(read_pnm(dir.file("gs-" + std::to_string(page) + ".pbm"), shown));
    EXPECT_EQ(differing(want, shown, 0, 1), 0u);
  }
}

}  // namespace
