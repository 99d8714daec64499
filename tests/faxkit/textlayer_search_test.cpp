// Text tags, the joined text and the query language of the text layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/memory.h"
#include "support/testing.h"
#include "textlayer/languages.h"
#include "textlayer/ocr_search.h"
#include "textlayer/text_tags.h"

namespace {

using namespace faxkit::textlayer;

// Builds an ANSI record whose text is the UTF-8 argument converted into the code page
// record_codepage picks for lang, 1251 by default. strncpy copies at most 255 bytes, and the
// zeroed record keeps the last byte as the terminator.
TOCRPackWord ansi_word(const char* utf8, int left, int top, int right, int bottom, uint16_t lang = 1251) {
  TOCRPackWord r{};
  r.LangId = lang;
  r.Left = int16_t(left);
  r.Top = int16_t(top);
  r.Right = int16_t(right);
  r.Bottom = int16_t(bottom);
  r.FontSize = 10;
  r.RegionId = 7;  // not stored
  std::string bytes = platform::from_u16(platform::utf8_to_u16(utf8), record_codepage(lang));
  std::strncpy(r.Text, bytes.c_str(), 255);
  return r;
}

TEST(TextTags, AnsiAndWideRoundTripWithCyrillic) {
  TOCRPackWord a[] = {ansi_word("Счет", 10, 20, 90, 40), ansi_word("", 100, 20, 100, 40),
                      ansi_word("café", 5, 50, 60, 70, 9)};
  auto packed = pack_ansi(a, 3);
  // The packed size is a 2-byte count plus a 20-byte head per record, then each text with its
  // terminator. "Счет" takes 4 bytes in 1251 plus 1, the empty text takes 1, and "café" takes 4
  // plus 1, so the total is 2 + 60 + 5 + 1 + 5.
  EXPECT_EQ(packed.size(), 2 + 3 * 20 + 5 + 1 + 5);
  // Byte 16 of the first head, after the 2-byte count, is where RegionId sits, and it must be 0
  // even though the record had 7.
  EXPECT_EQ(packed[2 + 16], 0);  // RegionId is written as 0
  auto words = parse_tag(packed.data(), packed.size(), false);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, u"Счет");
  EXPECT_EQ(words[1].text, u"");
  EXPECT_EQ(words[2].text, u"café");  // read in the record's own code page
  EXPECT_EQ(words[0].head.Right, 90);
  EXPECT_EQ(words[0].head.RegionId, 0);

  TOCRPackWordW w[2] = {};
  for (int i = 0; i < 2; ++i) {
    w[i] = to_wide_record(words[size_t(i)]);
  }
  auto wide = pack_wide(w, 2);
  // The wide tag has a 2-byte count, then 24 bytes before each text, then the text at 2 bytes per
  // letter plus a 2-byte terminator. That gives 10 for "Счет" and 2 for the empty word.
  EXPECT_EQ(wide.size(), 2 + 24 + 10 + 24 + 2u);
  auto back = parse_tag(wide.data(), wide.size(), true);
  ASSERT_EQ(back.size(), 2u);
  // to_ansi_record converts the text back into the record's own code page.
  TOCRPackWord r = to_ansi_record(back[0]);
  EXPECT_STREQ(r.Text, "\xD1\xF7\xE5\xF2");
  EXPECT_EQ(r.Bottom, 40);
}

TEST(TextTags, DamagedValuesGiveNoRecords) {
  TOCRPackWord a[] = {ansi_word("abc", 1, 2, 3, 4)};
  auto packed = pack_ansi(a, 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> countTooHigh = packed;
  // The count says two records, but the value holds only one.
  countTooHigh[0] = 2;
  // Dropping the last byte removes the final text terminator.
  std::vector<uint8_t> noTerminator(packed.begin(), packed.end() - 1);
  // A value one byte over kMaxTextTagBytes is refused even when all its bytes are zero.
  std::vector<uint8_t> tooLong(kMaxTextTagBytes + 1, 0);
  // Ten bytes end inside the first 20-byte head.
  std::vector<uint8_t> cutHead(packed.begin(), packed.begin() + 10);
  for (const auto& c : {Case{"count beyond the value", countTooHigh}, Case{"missing terminator", noTerminator},
                        Case{"value over the limit", tooLong}, Case{"cut head", cutHead},
                        Case{"one byte", {1}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(parse_tag(c.bytes.data(), c.bytes.size(), false).empty());
    EXPECT_TRUE(parse_tag(c.bytes.data(), c.bytes.size(), true).empty());
  }
  std::vector<uint8_t> zero = {0, 0};
  EXPECT_TRUE(parse_tag(zero.data(), zero.size(), false).empty());
}

// page_of marks a page as present. A default Page, like pages[1] below, gives no heading in the
// joined text.
Page page_of(std::initializer_list<Word> words) {
  Page p;
  p.present = true;
  p.words = words;
  return p;
}

// In this page, the words at 10, 60 and 80 each lie right of the one before, so they share a line.
// "Итого" at 10 does not, so it starts a new line. Words are joined by spaces, and a line ends
// with CRLF. Page 3's only word, at -5, also begins with a line break.
TEST(TextLayerText, LinesBreakWhenAWordIsNotRightOfItsPredecessor) {
  std::vector<Page> pages = {page_of({{u"Счет", 10, 50}, {u"№", 60, 50}, {u"5", 80, 50}, {u"Итого", 10, 300}}),
                             Page{}, page_of({{u"X", -5, 10}})};
  std::u16string t = join_text(pages);
  const std::u16string head1 =
      u"\r\n\f\r\n----------------------------- Page 1 -----------------------------\r\n\r\n";
  const std::u16string head3 =
      u"\r\n\f\r\n----------------------------- Page 3 -----------------------------\r\n\r\n";
  EXPECT_EQ(t, head1 + u"Счет № 5\r\nИтого " + head3 + u"\r\nX ");
  // heading_text returns the first line of the page, with its trailing space.
  EXPECT_EQ(heading_text(pages[0]), u"Счет № 5 ");
}

struct QueryCase {
  const char16_t* query;
  bool match;
};

TEST(TextLayerSearch, QueryLanguage) {
  std::vector<Page> pages = {
      page_of({{u"СЧЕТ-ФАКТУРА", 100, 60}, {u"№ 17", 400, 60}, {u"Поставщик:", 10, 200},
               {u"ООО", 200, 200}, {u"\"Ромашка\"", 260, 200}, {u"ёлка", 10, 300}, {u"Ђорђе", 10, 320}}),
      page_of({{u"Руководитель", 10, 2000}, {u"Главный", 10, 2100}, {u"бухгалтер", 200, 2100}}),
  };
  // A term is quoted text, terms are joined by '&', and an optional scope before a colon picks
  // "header", "all" or "page N". The 2 passed to find_texts is the number of pages.
  const QueryCase cases[] = {
      {u"\"счет\"", true},                          // case folding, substring
      {u"\"ЁЛКА\"", true},                          // Ё and the letters 0x0400-0x040F fold too
      {u"\"ЂОРЂЕ\"", true},
      {u"\"счет фактура\"", true},                  // '-' folds to a space
      {u"\"Ромашка\"", true},
      {u"\"ооо ромашка\"", true},                   // across consecutive records
      {u"\"ромашка ооо\"", false},                  // order matters
      {u"\"счет\"&\"бухгалтер\"", true},
      {u"\"счет\" & \"директор\"", false},
      {u"\"header:счет\"", true},
      {u"\"header: бухгалтер\"", false},            // only records above the heading line start
      {u"\"page 2:главный бухгалтер\"", true},
      {u"\"page 1:главный\"", false},
      {u"\"page 3:счет\"", false},                   // beyond the document
      {u"\"page 0:счет\"", false},
      {u"\"all:поставщик\"", true},
      {u"\"header счет\"", false},                  // no colon: the whole text is the term
      {u"\"счет\" \"бухгалтер\"", true},            // missing '&' ends with the result so far
      {u"\"счет\"&\"нет", true},                    // unclosed term ends with the result so far
      {u"", false},
      {u"\"\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::u16_to_utf8(c.query));
    EXPECT_EQ(find_texts(pages, 2, c.query), c.match);
  }
}

TEST(TextLayerSearch, PagesWithoutBlocksAndThe254PageLimit) {
  std::vector<Page> pages(300);
  // Pages without words, which is every default page here, are skipped. The word at index 253,
  // page 254, is found, but the word at index 299, page 300, is not, because the search covers at
  // most 254 pages.
  pages[299] = page_of({{u"last", 1, 100}});
  pages[253] = page_of({{u"edge", 1, 100}});
  EXPECT_FALSE(find_texts(pages, 300, u"\"last\""));
  EXPECT_TRUE(find_texts(pages, 300, u"\"edge\""));
  EXPECT_TRUE(find_texts(pages, 300, u"\"page 254:edge\""));
  EXPECT_FALSE(find_texts(pages, 300, u"\"page 999:last\""));
}

TEST(TextLayerLanguages, DictionariesGiveTheirLanguagesOnceUpToTheLimit) {
  testing_support::ScratchDir a, b;
  // The .aff file, readme.txt and the unknown xx_XX give nothing. en_US and en_GB count as one
  // language, de-DE is accepted, and ru_UA in b repeats ru, so it is dropped.
  for (const char* name : {"ru_RU.dic", "ru_RU.aff", "en_US.dic", "en_GB.dic", "de-DE.dic", "xx_XX.dic",
                           "readme.txt", "uk.dic"})
    ASSERT_TRUE(platform::write_file_atomic(a.file(name), "x"));
  ASSERT_TRUE(platform::write_file_atomic(b.file("fr_FR.dic"), "x"));
  ASSERT_TRUE(platform::write_file_atomic(b.file("ru_UA.dic"), "x"));
  // Folders in turn, names in order within a folder: de, en, ru, uk, then fr.
  EXPECT_EQ(installed_languages({a.path(), "/no/such/folder", b.path()}, 20),
            (std::vector<uint32_t>{7, 9, 25, 34, 12}));
  // A limit of 2 keeps only the first two languages found.
  EXPECT_EQ(installed_languages({a.path(), b.path()}, 2), (std::vector<uint32_t>{7, 9}));
}

TEST(TextLayerExports, FindOcrTextsOverCallerBlocks) {
  testing_support::Faxkit fk;
  auto findW = fk.get<int (*)(const TOCRData* const*, const WCHAR*)>("FindOcrTextsW");
  auto find = fk.get<int (*)(const TOCRData* const*, const char*)>("FindOcrTexts");
  auto langs = fk.get<int (*)(uint32_t*)>("FindOcrLanguages");
  ASSERT_TRUE(findW && find && langs);

  // A block is a TOCRData header followed directly by nPageWords records.
  std::vector<uint8_t> block(sizeof(TOCRData) + 2 * sizeof(TOCRPackWord));
  auto* head = reinterpret_cast<TOCRData*>(block.data());
  head->Pages = 1;
  head->nPageWords = 2;
  auto* recs = reinterpret_cast<TOCRPackWord*>(head + 1);
  recs[0] = ansi_word("Товарная", 10, 20, 90, 40);
  recs[1] = ansi_word("накладная", 100, 20, 190, 40);
  const TOCRData* pages[] = {head};
  EXPECT_EQ(find(pages, "\"\xD2\xce\xc2\xc0\xd0\xcd\xc0\xdf \xcd\xc0\xca\xcb\xc0\xc4\xcd\xc0\xdf\""), 1);  // "ТОВАРНАЯ НАКЛАДНАЯ" in 1251
  EXPECT_EQ(find(pages, "\"invoice\""), 0);
  const TOCRData* none[] = {nullptr};
  // A null page block matches nothing and gives 0.
  EXPECT_EQ(find(none, "\"x\""), 0);

  std::vector<uint8_t> wblock(sizeof(TOCRData) + sizeof(TOCRPackWordW));
  auto* wh = reinterpret_cast<TOCRData*>(wblock.data());
  wh->Pages = 1;
  wh->nPageWords = 1;
  auto* wr = reinterpret_cast<TOCRPackWordW*>(wh + 1);
  platform::wstrcpy_n(wr->Text, 256, u"Счет на оплату");
  const TOCRData* wpages[] = {wh};
  EXPECT_EQ(findW(wpages, u"\"header:на оплату\""), 1);

  // The export lists what this machine has: at most 20, each known and once.
  uint32_t ids[20];
  // The export fills at most 20 ids and returns how many it wrote.
  const int n = langs(ids);
  ASSERT_LE(n, 20);
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(language_known(uint16_t(ids[i]))) << ids[i];
    EXPECT_EQ(std::count(ids, ids + n, ids[i]), 1) << ids[i];
  }
  // Language ids 25 and 9 map to 1251 and 1252, while values that are themselves code pages, such
  // as 1250 and 866, come back unchanged.
  EXPECT_EQ(record_codepage(25), 1251);
  EXPECT_EQ(record_codepage(9), 1252);
  EXPECT_EQ(record_codepage(1250), 1250);
  EXPECT_EQ(record_codepage(866), 866);
}

}  // namespace
