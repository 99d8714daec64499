// Reading our PDFs back: page facts and page bitmaps equal those of the TIFF
// they were written from, the description and text layer come back, and
// damaged or foreign files give statuses.
#include <gtest/gtest.h>

#include <cstring>

#include "faxkit/include/faxkit32.h"
#include "assembly/doc_info.h"
#include "pdf/pdf_reader.h"
#include "pdf_fixtures.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "reading/fax_types.h"
#include "support/testing.h"
#include "textlayer/text_record.h"

namespace {

using namespace pdf_test;
using faxkit::FaxPageInfo;
using testing_support::Faxkit;
using testing_support::ScratchDir;

using Tiff2PdfExWFn = Tiff2PdfExW_fn*;
using GetPdfPageInfoFn = GetPdfPageInfo_fn*;
using GetPdfInfoWFn = GetPdfInfoW_fn*;
using GetTiffPageInfoWFn = GetTiffPageInfoW_fn*;
using LoadFn = HBitmapFaxPageLoadW_fn*;
using GetOcrDataWFn = GetOcrDataW_fn*;
using GetDescriptionWFn = GetDescriptionW_fn*;
using GetFaxInfoWFn = GetFaxInfoW_fn*;

// Converts a UTF-8 string to the UTF-16 form the wide exports take, so paths such as the Cyrillic
// and CJK file names below reach the library unchanged.
std::u16string w(const std::string& utf8) { return platform::utf8_to_u16(utf8); }

// Loads the library and resolves each export by name, once per test; fk is declared first, so it
// is built before the member initializers that call fk.get. Tests assert that the pointers they
// use are non-null before calling them.
struct Library {
  Faxkit fk;
  Tiff2PdfExWFn write = fk.get<Tiff2PdfExWFn>("Tiff2PdfExW");
  GetPdfPageInfoFn pageInfo = fk.get<GetPdfPageInfoFn>("GetPdfPageInfo");
  GetPdfInfoWFn info = fk.get<GetPdfInfoWFn>("GetPdfInfoW");
  GetTiffPageInfoWFn tiffInfo = fk.get<GetTiffPageInfoWFn>("GetTiffPageInfoW");
  LoadFn load = fk.get<LoadFn>("HBitmapFaxPageLoadW");
  GetOcrDataWFn ocr = fk.get<GetOcrDataWFn>("GetOcrDataW");
  GetDescriptionWFn description = fk.get<GetDescriptionWFn>("GetDescriptionW");
  GetFaxInfoWFn faxInfo = fk.get<GetFaxInfoWFn>("GetFaxInfoW");
};

// Builds one TIFF page description. Bilevel pages keep PageSpec's default size, while pages with
// more than one bit per sample get 401x257 so their rows are not byte-aligned. fill defaults to 1
// and the Group 3 options to 0.
PageSpec page(uint16_t compression, uint16_t bits, uint16_t spp, uint16_t photometric, float xres, float yres,
              uint16_t fill = 1, uint32_t t4 = 0) {
  PageSpec s;
  s.compression = compression, s.bits = bits, s.spp = spp, s.photometric = photometric;
  s.xres = xres, s.yres = yres, s.fill = fill, s.t4 = t4;
  if (bits > 1) s.width = 401, s.height = 257;
  return s;
}

// The document every reader test starts from: one page of each kind.
std::vector<PageSpec> mixed_pages() {
  // One page of each kind the reader must match: three CCITT codings that differ in fill order,
  // photometric, 2D coding and resolution, then LZW grey, JPEG YCbCr, Deflate RGB and a PackBits
  // bilevel page.
  return {page(COMPRESSION_CCITTFAX3, 1, 1, PHOTOMETRIC_MINISWHITE, 204, 196, FILLORDER_LSB2MSB, GROUP3OPT_FILLBITS),
          page(COMPRESSION_CCITTFAX4, 1, 1, PHOTOMETRIC_MINISWHITE, 204, 98),
          page(COMPRESSION_CCITTFAX3, 1, 1, PHOTOMETRIC_MINISBLACK, 200, 200, 1, GROUP3OPT_2DENCODING),
          page(COMPRESSION_LZW, 8, 1, PHOTOMETRIC_MINISBLACK, 150, 150),
          page(COMPRESSION_JPEG, 8, 3, PHOTOMETRIC_YCBCR, 100, 100),
          page(COMPRESSION_ADOBE_DEFLATE, 8, 3, PHOTOMETRIC_RGB, 300, 300),
          page(COMPRESSION_PACKBITS, 1, 1, PHOTOMETRIC_MINISWHITE, 204, 196)};
}

// Builds a wide text-layer record. Value-initialising x zeroes Text, so the copied UTF-16 stays
// terminated when the text is shorter than the array. Coordinates are narrowed to int16 and the
// size to uint16.
TOCRPackWordW word(uint16_t lang, int l, int t, int r, int b, int size, const std::string& text) {
  TOCRPackWordW x{};
  x.LangId = lang;
  x.Left = int16_t(l), x.Top = int16_t(t), x.Right = int16_t(r), x.Bottom = int16_t(b);
  x.FontSize = uint16_t(size);
  std::u16string u = w(text);
  std::copy(u.begin(), u.end(), reinterpret_cast<char16_t*>(x.Text));
  return x;
}

// Checks size and depth first, then the dimension field, and only then compares rows, so `why`
// names the first kind of mismatch found. Each failure sets `why` and returns false in one comma
// expression.
bool same_bitmaps(HBITMAP a, HBITMAP b, std::string& why) {
  platform::BitmapView va, vb;
  if (!platform::bitmap_view(a, va) || !platform::bitmap_view(b, vb)) return why = "no bitmap", false;
  if (va.width != vb.width || va.height != vb.height || va.bitsPerPixel != vb.bitsPerPixel)
    return why = "size " + std::to_string(va.width) + "x" + std::to_string(va.height) + " vs " +
                 std::to_string(vb.width) + "x" + std::to_string(vb.height),
           false;
  if (va.dimension.cx != vb.dimension.cx || va.dimension.cy != vb.dimension.cy) return why = "dimension", false;
  // Only the bytes that hold pixels are compared, so row padding is ignored: 1728 px at 1 bpp
  // gives (1728+7)/8 = 216 bytes, and 401 px at 24 bpp gives (9624+7)/8 = 1203.
  size_t rowBytes = (size_t(va.width) * va.bitsPerPixel + 7) / 8;
  for (int y = 0; y < va.height; ++y)
    if (std::memcmp(va.row_from_top(y), vb.row_from_top(y), rowBytes) != 0)
      return why = "row " + std::to_string(y), false;
  return true;
}

TEST(PdfReader, PagesReadBackAsTheTiffTheyCameFrom) {
  Library lib;
  ASSERT_TRUE(lib.write && lib.pageInfo && lib.info && lib.tiffInfo && lib.load);
  ScratchDir dir;
  std::string tiff = dir.file("mixed.tif"), pdf = dir.file("mixed.pdf");
  auto pages = mixed_pages();
  ASSERT_TRUE(write_tiff(tiff, pages));
  // No document information, no text layer and flags 0; a return of 0 means the PDF was written.
  ASSERT_EQ(lib.write(w(pdf).c_str(), w(tiff).c_str(), nullptr, nullptr, nullptr, 0), 0);
  std::string bytes;
  ASSERT_TRUE(platform::read_file(pdf, bytes));

  FaxPageInfo* all = nullptr;
  // The summary keeps the page count in its top 16 bits, and `all` receives one FaxPageInfo per
  // page, which the test frees with LocalFree.
  int64_t summary = lib.info(w(pdf).c_str(), &all);
  ASSERT_EQ(summary >> 48, int64_t(pages.size()));
  ASSERT_TRUE(all);
  EXPECT_EQ(lib.faxInfo(w(pdf).c_str()), summary) << "GetFaxInfoW reads PDFs through the same reader";
  for (int n = 1; n <= int(pages.size()); ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    FaxPageInfo p{}, t{};
    // GetPdfPageInfo takes a narrow path, unlike the wide exports around it.
    int64_t rp = lib.pageInfo(pdf.c_str(), &p, n);
    int64_t rt = lib.tiffInfo(w(tiff).c_str(), &t, n);
    ASSERT_GE(rp, 0);
    // Only the low 32 bits of the two statuses are compared.
    EXPECT_EQ(rp & 0xFFFFFFFF, rt & 0xFFFFFFFF) << "rows, pages and class";
    // The single-page result must equal record n-1 of the GetPdfInfoW array byte for byte.
    EXPECT_EQ(std::memcmp(&p, &all[n - 1], sizeof p), 0) << "GetPdfInfoW array";
    EXPECT_EQ(p.width, t.width);
    EXPECT_EQ(p.length, t.length);
    EXPECT_EQ(p.xres, t.xres);
    EXPECT_EQ(p.yres, t.yres);
    EXPECT_EQ(p.bits, t.bits);
    EXPECT_EQ(p.pages, int(pages.size()));
    // A PackBits page is written in another coding, so the compression it reports is not compared.
    bool reencoded = pages[size_t(n - 1)].compression == COMPRESSION_PACKBITS;
    if (!reencoded) {
      EXPECT_EQ(p.compression, t.compression);
    }
    if (pages[size_t(n - 1)].compression == COMPRESSION_CCITTFAX3) {
      EXPECT_EQ(p.t4options, t.t4options);
      EXPECT_EQ(p.coding, t.coding);
      // The data offset points at the copied strip inside the PDF.
      std::string strip = raw_strip(tiff, n - 1);
      // A strip stored with fill order LSB2MSB lies bit-reversed in the PDF, so it is reversed
      // before the comparison.
      if (t.fillorder == FILLORDER_LSB2MSB) strip = reverse_bits(strip);
      ASSERT_EQ(size_t(p.datasize), strip.size());
      // dataoffset and datasize must locate exactly the strip bytes inside the PDF file.
      EXPECT_TRUE(bytes.compare(size_t(p.dataoffset), strip.size(), strip) == 0);
    }

    HBITMAP fromPdf = nullptr, fromTiff = nullptr;
    int64_t lp = lib.load(w(pdf).c_str(), &fromPdf, n, 0);
    int64_t lt = lib.load(w(tiff).c_str(), &fromTiff, n, 0);
    ASSERT_GE(lp, 0);
    ASSERT_GE(lt, 0);
    // Bits 0-31 of the load status carry the row count and bits 32-39 the class; both must agree
    // between the two sources.
    EXPECT_EQ(lp & 0xFFFFFFFF, lt & 0xFFFFFFFF) << "rows";
    EXPECT_EQ((lp >> 32) & 0xFF, (lt >> 32) & 0xFF) << "class";
    std::string why;
    EXPECT_TRUE(same_bitmaps(fromPdf, fromTiff, why)) << why;
    // Each page's bitmaps are deleted inside the loop, so a long run does not keep them all alive.
    DeleteObject(fromPdf);
    DeleteObject(fromTiff);
  }
  LocalFree(all);
}

// The PDF's name holds characters no ANSI code page has: the path reaches the
// file system unchanged on every road (description, text layer, assembly).
TEST(PdfReader, DescriptionAndTextLayerComeBack) {
  Library lib;
  ASSERT_TRUE(lib.ocr && lib.description);
  ScratchDir dir;
  std::vector<PageSpec> pages(2, page(COMPRESSION_CCITTFAX4, 1, 1, PHOTOMETRIC_MINISWHITE, 204, 196));
  ASSERT_TRUE(write_tiff(dir.file("t.tif"), pages));
  // The name mixes Cyrillic and CJK, so no single ANSI code page can carry it.
  const std::string pdf = dir.file("счёт 文件.pdf");
  std::vector<TOCRPackWordW> p1 = {word(1252, 102, 200, 420, 250, 12, "Invoice (No. 5)"),
                                   word(1251, 510, 200, 800, 250, 14, "Счёт Щ ќ")};
  // Page 1 has two words; page 2 has a count of 0 and a null record pointer.
  int32_t counts[2] = {2, 0};
  const TOCRPackWordW* recs[2] = {p1.data(), nullptr};
  // Subject with code units holding the bytes of "(", ")" and "\".
  std::u16string subject = w("Акт Ш Щ ќ №7");
  // Only the Subject slot is filled; the other four stay null.
  faxkit::TDocInfoW info{1, subject.c_str(), nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(lib.write(w(pdf).c_str(), w(dir.file("t.tif")).c_str(), &info, counts, recs, 0), 0);

  WCHAR got[80] = {};
  EXPECT_EQ(lib.description(w(pdf).c_str(), got), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(got)), subject);

  TOCRData* data = nullptr;
  int64_t r = lib.ocr(w(pdf).c_str(), 1, &data);
  ASSERT_GE(r, 0);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->nPageWords, 2);
  // 1728 is the default page width of the bilevel PageSpec.
  EXPECT_EQ(data->width, 1728);
  EXPECT_EQ(data->Pages, 2);
  // The word records follow the TOCRData header directly in the same block.
  auto* back = reinterpret_cast<TOCRPackWordW*>(data + 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(back[0].Text)), w("Invoice (No. 5)"));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(back[1].Text)), w("Счёт Щ ќ"));
  EXPECT_EQ(back[0].LangId, 1252);
  EXPECT_EQ(back[1].LangId, 1251);
  EXPECT_EQ(back[1].FontSize, 14);
  // 102 px * 72 / 204 dpi = 36 points.
  EXPECT_EQ(back[0].Left, 36);                 // 102 px at 204 dpi in points
  // The page has 300 rows: (300 - 250) * 72 / 196 = 3600 / 196 = 18.37, which truncates to 18.
  EXPECT_EQ(back[0].Bottom, (300 - 250) * 72 / 196 + 0);  // rows - bottom, in points (18.4 -> 18)
  EXPECT_EQ(back[0].Top, -1);
  LocalFree(data);
  // A page without words still yields a buffer, with a word count of 0.
  ASSERT_GE(lib.ocr(w(pdf).c_str(), 2, &data), 0);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->nPageWords, 0);
  LocalFree(data);

  using GlueFn = GlueFaxsExExW_fn*;
  std::u16string in = w(pdf), out = w(dir.file("文件.tif"));
  const void* inputs[] = {in.c_str(), nullptr};
  // The PDF is glued into a TIFF whose name is CJK; the returned value must be exactly 2u << 16.
  EXPECT_EQ(lib.fk.get<GlueFn>("GlueFaxsExExW")(out.c_str(), inputs, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
            2u << 16);

  // A new description: the Subject changes, the author given with it is
  // added, pages and text layer stay as they were.
  std::string before;
  // The file is read before the update so the objects from number 3 onward can be compared byte
  // for byte afterwards.
  ASSERT_TRUE(platform::read_file(pdf, before));
  auto set = lib.fk.get<int (*)(const WCHAR*, const void*)>("SetDescriptionW");
  ASSERT_NE(set, nullptr);
  std::u16string newSubject = w("Накладная ещё №8 Щ ќ");
  // Besides the new subject, the fifth slot carries an author.
  faxkit::TDocInfoW update{1, newSubject.c_str(), nullptr, nullptr, u"Петров", nullptr};
  ASSERT_EQ(set(w(pdf).c_str(), &update), 0);
  // An empty string means qpdf reports no problem with the file.
  EXPECT_EQ(qpdf_problems(pdf), "");
  WCHAR subjectBack[80] = {};
  EXPECT_EQ(lib.description(w(pdf).c_str(), subjectBack), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(subjectBack)), newSubject);
  std::string after;
  ASSERT_TRUE(platform::read_file(pdf, after));
  EXPECT_NE(after.find("\r/Author ("), std::string::npos);
  // The second search starts past the first "/Author (", so the entry must occur exactly once.
  EXPECT_EQ(after.find("\r/Author (", after.find("\r/Author (") + 1), std::string::npos);
  // Only the span from object 3 up to the last endobj is compared, so objects 1 and 2 may be
  // rewritten.
  size_t pagesAt = before.find("3 0 obj\r");
  ASSERT_NE(pagesAt, std::string::npos);
  const size_t objectsEnd = before.rfind("endobj\rxref\r");
  EXPECT_TRUE(after.substr(after.find("3 0 obj\r"), objectsEnd - pagesAt) == before.substr(pagesAt, objectsEnd - pagesAt))
      << "pages and text layer must stay byte for byte";
  ASSERT_GE(lib.ocr(w(pdf).c_str(), 1, &data), 0);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->nPageWords, 2);
  LocalFree(data);
  // With a null array pointer, GetPdfInfoW still returns the summary, which must still count 2
  // pages.
  EXPECT_EQ(uint64_t(lib.info(w(pdf).c_str(), nullptr)) >> 48, 2u);
}

// Damaged and foreign files: a status, never a crash.
TEST(PdfReader, DamagedAndForeignFilesGiveStatuses) {
  Library lib;
  ScratchDir dir;
  ASSERT_TRUE(write_tiff(dir.file("a.tif"), {page(COMPRESSION_CCITTFAX4, 1, 1, 0, 204, 196),
                                             page(COMPRESSION_CCITTFAX4, 1, 1, 0, 204, 196)}));
  ASSERT_EQ(lib.write(w(dir.file("good.pdf")).c_str(), w(dir.file("a.tif")).c_str(), nullptr, nullptr, nullptr, 0), 0);
  std::string good;
  ASSERT_TRUE(platform::read_file(dir.file("good.pdf"), good));
  // rfind finds the last "endobj\rxref\r"; adding 7 skips "endobj\r", so xref points at the word
  // "xref". Adding 10 to startxref's position skips "startxref\r", landing on its number.
  size_t xref = good.rfind("endobj\rxref\r") + 7;
  size_t startxref = good.rfind("startxref\r") + 10;

  // Returns the good file with n bytes at `at` replaced by `put`.
  auto with = [&](size_t at, size_t n, const std::string& put) { return good.substr(0, at) + put + good.substr(at + n); };
  std::string xrefText = good.substr(xref, good.find("trailer") - xref);
  std::string badOffset = xrefText;
  // An xref entry reads 10 digits, a space, 5 digits and " n\r\n", so 16 bytes before the first "
  // n\r\n" is the offset of the first in-use entry; it is set to 100.
  badOffset.replace(badOffset.find(" n\r\n") - 16, 10, "0000000100");  // object 1 moved
  struct Damage {
    const char* name;
    std::string bytes;
    int64_t status;
  } cases[] = {
      {"a TIFF named .pdf", std::string("II*\0", 4) + good.substr(4), -10},
      {"newer PDF version", with(0, 8, "%PDF-1.4"), -10},
      {"truncated", good.substr(0, good.size() / 2), -9},
      {"no end marker", good.substr(0, good.size() - 7), -9},
      {"startxref past the end", with(startxref, good.size() - 7 - startxref, "99999999"), -9},
      {"startxref not at xref", with(startxref, good.size() - 7 - startxref, std::to_string(xref - 3)), -9},
      {"huge count", with(xref, 8, "xref\r0 999999999 "), -9},
      {"count too small", with(xref, 8, "xref\r0 3 "), -9},
      {"object offset wrong", with(xref, xrefText.size(), badOffset), -9},
      {"empty", "", -10},
  };
  // Files that are not PDFs, or that are empty, must give -10; PDFs with a broken structure must
  // give -9.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("bad.pdf");
    ASSERT_TRUE(platform::write_file_atomic(path, c.bytes));
    FaxPageInfo p{};
    EXPECT_EQ(lib.pageInfo(path.c_str(), &p, 1), c.status);
    // The out parameters start as non-null values, so the checks prove that every failure clears
    // them.
    HBITMAP bm = reinterpret_cast<HBITMAP>(1);
    EXPECT_EQ(lib.load(w(path).c_str(), &bm, 1, 0), c.status);
    EXPECT_EQ(bm, nullptr);
    FaxPageInfo* all = reinterpret_cast<FaxPageInfo*>(8);
    EXPECT_EQ(lib.info(w(path).c_str(), &all), c.status);
    EXPECT_EQ(all, nullptr);
  }
  FaxPageInfo p{};
  // Page numbers start at 1, so page 0 and page 3 of a two-page file are both rejected with -10.
  EXPECT_EQ(lib.pageInfo(dir.file("good.pdf").c_str(), &p, 0), -10);
  EXPECT_EQ(lib.pageInfo(dir.file("good.pdf").c_str(), &p, 3), -10);
  // For a missing file only the low 32 bits are checked, and they must all be set.
  EXPECT_EQ(uint32_t(lib.pageInfo(dir.file("missing.pdf").c_str(), &p, 1)), 0xFFFFFFFFu);
  EXPECT_GE(lib.pageInfo(dir.file("good.pdf").c_str(), &p, 2), 0);
}

// A caller walks the array of GetPdfInfoW by the page count of the summary:
// the array always has that many records, whatever /Count claims.
TEST(PdfReader, PageArrayHoldsAsManyRecordsAsTheCountSays) {
  Library lib;
  ScratchDir dir;
  ASSERT_TRUE(write_tiff(dir.file("a.tif"), {page(COMPRESSION_CCITTFAX4, 1, 1, 0, 204, 196),
                                             page(COMPRESSION_CCITTFAX4, 1, 1, 0, 204, 196)}));
  // A single string passed instead of a record becomes the Subject.
  ASSERT_EQ(lib.write(w(dir.file("good.pdf")).c_str(), w(dir.file("a.tif")).c_str(), u"x", nullptr, nullptr, 0), 0);
  std::string good;
  ASSERT_TRUE(platform::read_file(dir.file("good.pdf"), good));
  // "/Count 2 \r>> \r" is 14 bytes, as are both replacements, so every xref offset stays valid
  // after the swap.
  size_t count = good.find("/Count 2 \r>> \r");
  ASSERT_NE(count, std::string::npos);
  for (const char* claim : {"/Count 5 \r>> \r", "/Count 2000>>\r"}) {
    SCOPED_TRACE(claim);
    std::string bytes = good;
    bytes.replace(count, 14, claim);
    std::string path = dir.file("claims.pdf");
    ASSERT_TRUE(platform::write_file_atomic(path, bytes));
    FaxPageInfo* all = nullptr;
    int64_t r = lib.info(w(path).c_str(), &all);
    // A result with bit 0x8000 set, as any negative result has, counts as a refusal, and the array
    // must then be null.
    if (r & 0x8000) {
      EXPECT_EQ(all, nullptr);
      continue;
    }
    ASSERT_NE(all, nullptr);
    uint64_t pages = uint64_t(r) >> 48;
    // The block must hold exactly as many records as the summary's page count, so a caller walking
    // it by that count stays inside it.
    EXPECT_EQ(LocalSize(all), pages * sizeof(FaxPageInfo));
    // Record 2 describes the second real page, which has the default width of 1728.
    EXPECT_EQ(all[1].width, 1728);  // the pages that exist are described
    LocalFree(all);
  }
}

}  // namespace
