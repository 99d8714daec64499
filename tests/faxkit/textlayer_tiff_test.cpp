// Documents as assembler inputs, the text layer stored in TIFF tags and read
// back, the joined text, and descriptions rewritten in place.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "assembly/doc_info.h"
#include "assembly/tiff_raw.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "pdf_fixtures.h"
#include "platform/memory.h"
#include "support/testing.h"
#include "textlayer/text_record.h"

namespace {

using testing_support::Faxkit;
using testing_support::ScratchDir;
using GlueFn = GlueFaxsExExW_fn*;
using AddW = AddOcrData2TifW_fn*;
using AddA = AddOcrData2Tif_fn*;
using GetW = GetOcrDataW_fn*;
using GetA = GetOcrData_fn*;
using TextW = GetOcrTextW_fn*;

std::u16string w(const std::string& s) { return platform::utf8_to_u16(s); }

// Strip bytes of page `page` (from 0) as libtiff sees them.
std::string strip_of(const std::string& path, int page, uint16_t* compression = nullptr) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return {};
  TIFFSetDirectory(t, tdir_t(page));
  uint64_t* off = nullptr;
  uint64_t* cnt = nullptr;
  TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &off);
  TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &cnt);
  if (compression) TIFFGetField(t, TIFFTAG_COMPRESSION, compression);
  std::string out;
  if (off && cnt) {
    out.resize(size_t(cnt[0]));
    FILE* f = fopen(path.c_str(), "rb");
    fseek(f, long(off[0]), SEEK_SET);
    size_t n = fread(out.data(), 1, out.size(), f);
    out.resize(n);
    fclose(f);
  }
  TIFFClose(t);
  return out;
}

int page_count(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return 0;
  int n = TIFFNumberOfDirectories(t);
  TIFFClose(t);
  return n;
}

class Documents : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fk.loaded()); }
  uint32_t glue(const std::string& out, const std::string& in, uint32_t flags, const void* info = nullptr) {
    std::u16string o = w(out), i = w(in);
    const void* inputs[] = {i.c_str(), nullptr};
    return fk.get<GlueFn>("GlueFaxsExExW")(o.c_str(), inputs, info, nullptr, nullptr, nullptr, 0, flags, nullptr);
  }
  Faxkit fk;
  ScratchDir dir;
  const std::string g4 = testing_support::data_path("good/g4_300dpi_2453x3369__libtiff-testfax4.tif");
  const std::string g3 = testing_support::data_path("good/g3-1d-eolpad_fine-204x196_3pages__pillow-total-pages-zero.tif");
};

TEST_F(Documents, Group4PagesAreCopiedUnlessReencodingIsAsked) {
  std::string out = dir.file("copy.tif");
  ASSERT_EQ(glue(out, g4, 0x8000), 1u << 16);
  // Stored most significant bit first in the source: the copy holds the same
  // coded data bit-reversed, under fill order 2.
  std::string src = strip_of(g4, 0), dst = strip_of(out, 0);
  ASSERT_EQ(src.size(), dst.size());
  for (size_t i = 0; i < src.size(); ++i) {
    uint8_t b = uint8_t(src[i]), r = 0;
    for (int k = 0; k < 8; ++k) r = uint8_t(r | (((b >> k) & 1) << (7 - k)));
    ASSERT_EQ(uint8_t(dst[i]), r) << "byte " << i;
  }
  std::string again = dir.file("again.tif");
  ASSERT_EQ(glue(again, g4, 0x8000 | 0x400), 1u << 16);
  uint16_t compression = 0;
  EXPECT_NE(strip_of(again, 0, &compression), dst);  // encoded anew
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);

  // A document appended to a document: every page knows the new count.
  ASSERT_EQ(glue(out, g3, 0), 4u << 16);
  EXPECT_EQ(page_count(out), 4);
  TIFF* t = TIFFOpen(out.c_str(), "r");
  do {
    uint16_t index = 0, count = 0;
    TIFFGetField(t, TIFFTAG_PAGENUMBER, &index, &count);
    EXPECT_EQ(count, 4);
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
}

TOCRPackWordW word(const char16_t* text, int left, int top, int right, int bottom, uint16_t lang = 1251) {
  TOCRPackWordW r{};
  r.LangId = lang;
  r.Left = int16_t(left);
  r.Top = int16_t(top);
  r.Right = int16_t(right);
  r.Bottom = int16_t(bottom);
  r.FontSize = 12;
  platform::wstrcpy_n(r.Text, 256, text);
  return r;
}

TEST_F(Documents, TextLayerRoundTripThroughTiffTags) {
  std::string src = dir.file("src.tif");
  ASSERT_EQ(glue(src, g3, 0), 3u << 16);
  std::vector<TOCRPackWordW> page1 = {word(u"Счет", 100, 40, 200, 70), word(u"на", 210, 40, 240, 70),
                                      word(u"оплату", 250, 40, 380, 70), word(u"Итого:", 100, 900, 200, 930),
                                      word(u"", 300, 900, 300, 930)};
  std::vector<TOCRPackWordW> page3 = {word(u"Руководитель", 100, 2000, 400, 2030, 25)};
  const TOCRPackWordW* records[] = {page1.data(), nullptr, page3.data()};
  int32_t counts[] = {int32_t(page1.size()), 0, 1};
  std::string out = dir.file("text.tif");
  ASSERT_EQ(fk.get<AddW>("AddOcrData2TifW")(w(out).c_str(), w(src).c_str(), counts, records, u"ignored", 0), 0);
  ASSERT_EQ(page_count(out), 3);
  EXPECT_EQ(strip_of(out, 1), strip_of(src, 1));  // coded data copied unchanged

  auto get = fk.get<GetW>("GetOcrDataW");
  TOCRData* d = nullptr;
  int64_t r = get(w(out).c_str(), 1, &d);
  ASSERT_FALSE(r & 0x8000);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Pages, 3);
  EXPECT_EQ(d->width, 1728);
  ASSERT_EQ(d->nPageWords, 5);
  auto* words = reinterpret_cast<TOCRPackWordW*>(d + 1);
  EXPECT_EQ(std::u16string(words[2].Text), u"оплату");
  EXPECT_EQ(words[2].Right, 380);
  EXPECT_EQ(words[2].FontSize, 12);
  EXPECT_EQ(std::u16string(words[4].Text), u"");
  LocalFree(d);
  ASSERT_FALSE(get(w(out).c_str(), 2, &d) & 0x8000);
  EXPECT_EQ(d->nPageWords, 0);  // a page without text
  LocalFree(d);
  EXPECT_TRUE(get(w(out).c_str(), 7, &d) & 0x8000);  // no such page
  EXPECT_EQ(d, nullptr);

  // The ANSI reader converts to each record's code page.
  TOCRData* a = nullptr;
  ASSERT_FALSE(fk.get<GetA>("GetOcrData")(out.c_str(), 3, &a) & 0x8000);
  ASSERT_EQ(a->nPageWords, 1);
  EXPECT_STREQ(reinterpret_cast<TOCRPackWord*>(a + 1)->Text, platform::from_u16(u"Руководитель", 1251).c_str());
  LocalFree(a);

  WCHAR* whole = nullptr;
  WCHAR* heading = nullptr;
  int n = fk.get<TextW>("GetOcrTextW")(w(out).c_str(), &whole, &heading);
  ASSERT_NE(whole, nullptr);
  std::u16string text(whole);
  EXPECT_EQ(int(text.size()), n);
  EXPECT_NE(text.find(u"Page 1 -"), std::u16string::npos);
  EXPECT_NE(text.find(u"Счет на оплату\r\nИтого:  "), std::u16string::npos);
  EXPECT_EQ(text.find(u"Page 2 -"), std::u16string::npos);
  EXPECT_NE(text.find(u"Page 3 -"), std::u16string::npos);
  EXPECT_EQ(std::u16string(heading), u"Счет на оплату ");
  LocalFree(whole);
  LocalFree(heading);

  // Descriptions rewrite the document and keep its pages and text layer.
  faxkit::TDocInfoW info{1, u"Счет № 1", u"Pendrix", nullptr, nullptr, u"Счет"};
  ASSERT_EQ(fk.get<int (*)(const WCHAR*, const void*)>("SetDescriptionW")(w(out).c_str(), &info), 0);
  EXPECT_FALSE(platform::file_exists(out + ".tmp.tif"));
  WCHAR subject[80] = {};
  EXPECT_EQ(fk.get<int (*)(const WCHAR*, void*)>("GetDescriptionW")(w(out).c_str(), subject), 0);
  EXPECT_EQ(std::u16string(subject), u"Счет № 1");
  ASSERT_FALSE(get(w(out).c_str(), 1, &d) & 0x8000);
  EXPECT_EQ(d->nPageWords, 5);
  LocalFree(d);
  EXPECT_EQ(page_count(out), 3);
}

TEST_F(Documents, WritersRefuseUnreadableSources) {
  std::string junk = dir.file("junk.tif");
  platform::write_file_atomic(junk, "not a tiff at all");
  std::string out = dir.file("o.tif");
  EXPECT_EQ(fk.get<AddA>("AddOcrData2Tif")(out.c_str(), junk.c_str(), nullptr, nullptr, nullptr, 0), -2);
  EXPECT_FALSE(platform::file_exists(out));
  EXPECT_EQ(fk.get<AddW>("AddOcrData2TifW")(w(dir.file("no/dir/o.tif")).c_str(), w(g3).c_str(), nullptr,
                                              nullptr, nullptr, 0),
            -3);
  // A description that cannot be stored leaves the document as it was.
  std::string before;
  platform::read_file(junk, before);
  EXPECT_EQ(fk.get<int (*)(const WCHAR*, const void*)>("SetDescriptionW")(w(junk).c_str(), u"x"), -9);
  std::string after;
  platform::read_file(junk, after);
  EXPECT_EQ(after, before);
}

// Stored records come back whole: every code page a record can name gives
// its text (a code page without a table of our own too, and a language that
// selects one), a text in an unknown code page keeps its bytes, and the
// region and line fields keep their values.
TEST_F(Documents, StoredWordsComeBackInTheirCodePages) {
  struct Stored {
    uint16_t lang, region, line;
    std::string bytes;
    std::u16string text;
  } words[] = {
      {1257, 3, 4, "\xDB" "dens", u"\u016Adens"},        // Baltic
      {13, 0, 0, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},  // Hebrew language: 1255
      {4, 0, 0, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},  // Chinese language: 936
      {866, 0, 0, "\xAF\xE0\xA8", u"\u043F\u0440\u0438"},  // OEM Cyrillic
      {300, 0, 0, "abc\xE9", u"abc\u0439"},  // a code page unknown here: read in the ANSI code page
      {1251, 65535, 7, "\xF1\xF7\xE5\xF2", u"\u0441\u0447\u0435\u0442"},
  };
  std::vector<uint8_t> tag = {uint8_t(std::size(words)), 0};
  for (const Stored& s : words) {
    uint16_t head[10] = {s.lang, 0, 10, 20, 30, 40, 0, 12, s.region, s.line};
    const uint8_t* h = reinterpret_cast<const uint8_t*>(head);
    tag.insert(tag.end(), h, h + 20);
    tag.insert(tag.end(), s.bytes.begin(), s.bytes.end());
    tag.push_back(0);
  }
  pdf_test::PageSpec page;
  page.textTag = tag;
  page.pageNumber = 0;
  std::string src = dir.file("stored.tif");
  ASSERT_TRUE(pdf_test::write_tiff(src, {page}));

  TOCRData* d = nullptr;
  ASSERT_FALSE(fk.get<GetW>("GetOcrDataW")(w(src).c_str(), 1, &d) & 0x8000);
  ASSERT_EQ(d->nPageWords, int(std::size(words)));
  auto* wide = reinterpret_cast<TOCRPackWordW*>(d + 1);
  TOCRData* a = nullptr;
  ASSERT_FALSE(fk.get<GetA>("GetOcrData")(src.c_str(), 1, &a) & 0x8000);
  ASSERT_EQ(a->nPageWords, int(std::size(words)));
  auto* ansi = reinterpret_cast<TOCRPackWord*>(a + 1);
  for (size_t i = 0; i < std::size(words); ++i) {
    SCOPED_TRACE(words[i].lang);
    EXPECT_EQ(std::u16string(wide[i].Text), words[i].text);
    EXPECT_EQ(std::string(ansi[i].Text), words[i].bytes);
    EXPECT_EQ(wide[i].RegionId, words[i].region);
    EXPECT_EQ(wide[i].LineId, words[i].line);
    EXPECT_EQ(ansi[i].RegionId, words[i].region);
    EXPECT_EQ(ansi[i].LineId, words[i].line);
    EXPECT_EQ(wide[i].FontSize, 12);
  }
  LocalFree(d);
  LocalFree(a);

  // Written from wide records in a code page of their own, the words read
  // back in that code page (text-layer writer and ANSI reader).
  std::vector<TOCRPackWordW> baltic = {word(u"\u016Adens", 10, 20, 30, 40, 1257), word(u"\u4E2D\u6587", 50, 20, 90, 40, 4)};
  const TOCRPackWordW* records[] = {baltic.data()};
  int32_t counts[] = {2};
  std::string out = dir.file("baltic.tif");
  ASSERT_EQ(fk.get<AddW>("AddOcrData2TifW")(w(out).c_str(), w(src).c_str(), counts, records, nullptr, 0), 0);
  ASSERT_FALSE(fk.get<GetA>("GetOcrData")(out.c_str(), 1, &a) & 0x8000);
  ASSERT_EQ(a->nPageWords, 2);
  EXPECT_EQ(std::string(reinterpret_cast<TOCRPackWord*>(a + 1)[0].Text), "\xDB" "dens");
  EXPECT_EQ(std::string(reinterpret_cast<TOCRPackWord*>(a + 1)[1].Text), "\xD6\xD0\xCE\xC4");
  LocalFree(a);
}

}  // namespace
