// Templates and key words: document text, scores, the choice of template,
// template files and the rules for placing and saving elements.
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstring>
#include <vector>

#include "faxkit/textlayer/text_record.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "store/keywords.h"
#include "support/testing.h"

using testing_support::ScratchDir;

namespace {

// Returns an empty array when the file can't be opened, so a missing file compares unequal to any
// non-empty original instead of stopping the test.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper, so the calling test goes on after a
// failed open.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Builds UTF-16 little-endian bytes that start with the FF FE byte order mark and put the low byte
// of each code unit first; for example 'A' (0x0041) becomes 41 00. QString already holds
// characters beyond 0xFFFF as surrogate pairs, so each half is written in turn.
QByteArray Utf16Le(const QString& text) {
  QByteArray out("\xff\xfe", 2);
  for (QChar c : text) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}

// One recognized word with its box in page pixels. PageBlock narrows the coordinates to int16_t,
// so they must fit in 16 bits.
struct Word {
  const char16_t* text;
  int left, top, right, bottom;
};

// A text layer page block as the library hands it out (LocalAlloc).
TOCRData* PageBlock(const std::vector<Word>& words) {
  // The word records follow the header directly in one allocation, so the size is the header plus
  // one record per word.
  const size_t bytes = sizeof(TOCRData) + words.size() * sizeof(TOCRPackWordW);
  // LMEM_ZEROINIT zeroes the block, so each Text field stays zero-terminated as long as the word
  // is shorter than the field. The caller frees the block with LocalFree.
  auto* block = static_cast<TOCRData*>(LocalAlloc(LMEM_ZEROINIT, bytes));
  block->nPageWords = int32_t(words.size());
  // block + 1 points just past the header, where the record array starts.
  auto* records = reinterpret_cast<TOCRPackWordW*>(block + 1);
  for (size_t i = 0; i < words.size(); ++i) {
    records[i].Left = int16_t(words[i].left);
    records[i].Top = int16_t(words[i].top);
    records[i].Right = int16_t(words[i].right);
    records[i].Bottom = int16_t(words[i].bottom);
    // Copies length * 2 bytes, which is the char16_t units without a terminator; the zeroed block
    // supplies the terminator.
    std::memcpy(records[i].Text, words[i].text, std::char_traits<char16_t>::length(words[i].text) * 2);
  }
  return block;
}

// A list entry whose file name is the name plus ".tpl", not yet matched.
TTemplateEntry Entry(const QString& name, const QString& keyWords) {
  return TTemplateEntry{name, name + ".tpl", keyWords, false};
}

// Appends "*" to each matched entry's name, so comparing one string list checks both the order and
// the highlighting.
QStringList Names(const QList<TTemplateEntry>& list) {
  QStringList out;
  for (const auto& e : list) out << e.Name + (e.Matched ? "*" : "");
  return out;
}

}  // namespace

// The score is the length of the longest key word that occurs in the text when case is ignored.
// For example, "счет-фактура" (12 characters) beats "счет" (4). Parts are trimmed and empty parts
// are ignored.
TEST(KeyWords, ScoreIsTheLongestKeyWordFoundIgnoringCase) {
  const struct {
    const char* text;
    const char* keyWords;
    int score;
  } cases[] = {
      {"Оплата по СЧЕТ-ФАКТУРА № 17", "счет, счет-фактура", 12},  // both occur, the longer wins
      {"Оплата по счету", "счет, счет-фактура", 4},
      {"Накладная ТОРГ-12", " торг-12 ,  накладная ", 9},         // parts are trimmed
      {"INVOICE 5", "invoice", 7},
      {"счёт", "СЧЕТ", 0},                                        // ё is its own letter
      {"anything", ",,, ,", 0},                                   // empty parts never occur
      {"anything", "", 0},
      {"", "счет", 0},
  };
  // The streamed text and key words show which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(KeyWordScore(QString::fromUtf8(c.text), QString::fromUtf8(c.keyWords)), c.score)
        << c.text << " / " << c.keyWords;
}

// Only the entries with the highest score are kept, in their original order, and the call returns
// how many are left. Here "Счет" scores 4 while "Счет-фактура" and "Копия" score 12, so only those
// two remain. The extra part "x" in "Копия" does not lower its score.
TEST(KeyWords, FilterKeepsTheBestTemplatesInOrder) {
  const QString text = QStringLiteral("СЧЕТ-ФАКТУРА № 5 накладная");
  QStringList names{"Счет", "Договор", "Счет-фактура", "Копия", "Накладная"};
  QStringList keys{"счет", "договор", "счет-фактура", "счет-фактура,x", "накладная"};
  EXPECT_EQ(FilterByKeyWords(text, &names, &keys), 2);
  EXPECT_EQ(names, (QStringList{"Счет-фактура", "Копия"}));
  EXPECT_EQ(keys, (QStringList{"счет-фактура", "счет-фактура,x"}));

  // Case is ignored, so "НАКЛАДНАЯ" finds "накладная" in the text and "b" is the only one kept.
  QStringList one{"a", "b"}, oneKeys{"нет", "НАКЛАДНАЯ"};
  EXPECT_EQ(FilterByKeyWords(text, &one, &oneKeys), 1);
  EXPECT_EQ(one, QStringList{"b"});

  // When no entry scores above zero, both lists are emptied and 0 is returned.
  QStringList none{"a"}, noneKeys{",,"};
  EXPECT_EQ(FilterByKeyWords(text, &none, &noneKeys), 0);
  EXPECT_TRUE(none.isEmpty());

  // A null list gives -1. Lists of different lengths give -2, and the lists are left as they were.
  QStringList a{"a"}, b{"x", "y"};
  EXPECT_EQ(FilterByKeyWords(text, nullptr, &b), -1);
  EXPECT_EQ(FilterByKeyWords(text, &a, nullptr), -1);
  EXPECT_EQ(FilterByKeyWords(text, &a, &b), -2);
  EXPECT_EQ(a, QStringList{"a"});  // untouched on failure
}

TEST(KeyWords, ChoosingTheTemplate) {
  // "Бланк" and "Счет-фактура" have the same key word in different case, so they tie. "По
  // умолчанию" has no key words and can win only as the default.
  const QList<TTemplateEntry> files{Entry("Счет", "счет"), Entry("акт", "акт сверки"),
                                    Entry("По умолчанию", ""), Entry("Счет-фактура", "счет-фактура"),
                                    Entry("Бланк", "СЧЕТ-ФАКТУРА")};
  const struct {
    const char* name;
    QList<TTemplateEntry> entries;
    QString text;
    QString defaultFile;
    QStringList order;  // * = highlighted
    int current;
    QString defaultAfter;
  } cases[] = {
      {"tie: both on top in sorted order", files, "СЧЕТ-ФАКТУРА 1", "По умолчанию.tpl",
       {"Бланк*", "Счет-фактура*", "акт", "По умолчанию", "Счет"}, 0, "По умолчанию.tpl"},
      {"one match", files, "акт сверки", "По умолчанию.tpl",
       {"акт*", "Бланк", "По умолчанию", "Счет", "Счет-фактура"}, 0, "По умолчанию.tpl"},
      {"no match: the default, found without case", files, "письмо", "по УМОЛЧАНИЮ.TPL",
       {"По умолчанию*", "акт", "Бланк", "Счет", "Счет-фактура"}, 0, "по УМОЛЧАНИЮ.TPL"},
      {"no match, no default file: the first stands in", files, "письмо", "Нет.tpl",
       {"акт*", "Бланк", "По умолчанию", "Счет", "Счет-фактура"}, 0, "акт.tpl"},
      {"key word only in the file name", files, SearchText("/x/Счет 15.tif", ""), "По умолчанию.tpl",
       {"Счет*", "акт", "Бланк", "По умолчанию", "Счет-фактура"}, 0, "По умолчанию.tpl"},
      {"no template files", {}, "счет", "По умолчанию.tpl", {}, -1, "По умолчанию.tpl"},
  };
  // The matched entries come first, then the rest; each group is in alphabetical order that
  // ignores case ("акт" before "Бланк"). When nothing matches, the default file, found without
  // regard to case, is highlighted; if there is none, the first entry is highlighted and becomes
  // the default. With an empty list, Current is -1.
  for (const auto& c : cases) {
    const TTemplateChoice choice = ChooseTemplate(c.entries, c.text, c.defaultFile);
    EXPECT_EQ(Names(choice.Entries), c.order) << c.name;
    EXPECT_EQ(choice.Current, c.current) << c.name;
    EXPECT_EQ(choice.DefaultFileName, c.defaultAfter) << c.name;
  }
}

// A word that starts to the right of the previous one joins it with one blank. A word that starts
// to the left of where the previous one ended begins a new line ("\r\n"). A word wholly above the
// previous one starts a new column, with an empty line between.
TEST(DocumentText, WordsJoinByLinesAndColumns) {
  TOCRData* page = PageBlock({{u"Счет", 100, 100, 200, 130},
                              {u"№", 210, 100, 230, 130},      // right of the previous: blank
                              {u"5", 240, 102, 260, 128},
                              {u"Итого", 100, 200, 200, 230},  // left of the end: new line
                              {u"Шапка", 900, 10, 1000, 40}}); // wholly above: new column
  EXPECT_EQ(JoinPageWords(page), QStringLiteral("Счет № 5\r\nИтого\r\n\r\nШапка"));
  LocalFree(page);
  // A null page block gives an empty string.
  EXPECT_EQ(JoinPageWords(nullptr), QString());
}

namespace {
// Returns a one-word block for pages 1 and 3, and no block with status -1 for page 2, so
// DocumentText meets a page without text.
int64_t FakeOcr(const WCHAR*, int32_t page, TOCRData** out) {
  *out = page == 2 ? nullptr : PageBlock({{page == 1 ? u"один" : u"три", 0, 0, 10, 10}});
  return *out ? 0 : -1;
}
}  // namespace

TEST(DocumentText, PagesWithoutTextAreLeftOut) {
  // Faxkit() is a shared binding. It is copied here and restored at the end so the replaced export
  // does not carry into other tests.
  const TFaxkit saved = Faxkit();
  Faxkit().GetOcrDataW = nullptr;
  // With no export bound, the document text is empty.
  EXPECT_EQ(DocumentText("/x/a.tif", 3), QString());
  Faxkit().GetOcrDataW = &FakeOcr;
  // Page 2 is left out completely, and each page's text ends with an empty line ("\r\n\r\n").
  EXPECT_EQ(DocumentText("/x/a.tif", 3), QStringLiteral("один\r\n\r\nтри\r\n\r\n"));
  Faxkit() = saved;
  // The search text is the file's base name without its extension, then a blank, then the given
  // text.
  EXPECT_EQ(SearchText("/tmp/Счет 12.tlx", "текст"), QStringLiteral("Счет 12 текст"));
}

TEST(TemplateFiles, ReadInEveryEncodingAndDefaults) {
  // The section names differ in case, the key word line has spaces around '=', and scale uses a
  // decimal comma. FontColor -16777208 read as unsigned is 2^32 - 16777208 = 0xFF000008.
  const QString body = QStringLiteral(
      "[Property]\r\nkeyword = Счет, СЧЕТ №\r\nlandscape=1\r\nlandscapeinvert=1\r\n"
      "[FIGURE2]\r\ntype=label1\r\npage=0\r\ndiffloc=1\r\nscale=1,5\r\nFontColor=-16777208\r\n"
      "[figure3]\r\ntype=sign2\r\n");
  // UTF-8, UTF-8 with BOM, UTF-16LE with BOM and code page 1251 must all parse to the same
  // template.
  const QByteArray encodings[] = {body.toUtf8(), QByteArray("\xEF\xBB\xBF") + body.toUtf8(), Utf16Le(body),
                                  QByteArray::fromStdString(platform::from_u16(U16(body), 1251))};
  for (const QByteArray& bytes : encodings) {
    const TTemplate t = ParseTemplate(bytes);
    EXPECT_EQ(t.KeyWords, QStringLiteral("Счет, СЧЕТ №"));
    EXPECT_TRUE(t.Landscape && t.LandscapeInvert);
    ASSERT_EQ(t.Elements.size(), 2);
    const TTemplateElement& label = t.Elements[0];
    EXPECT_EQ(label.Section, "FIGURE2");
    EXPECT_EQ(label.Kind, sttLabel);
    EXPECT_EQ(label.Page, 0);
    EXPECT_TRUE(label.DiffLoc);
    EXPECT_DOUBLE_EQ(label.Scale, 1.5);
    EXPECT_EQ(label.FontColor, 0xFF000008u);
    EXPECT_FALSE(label.Height.has_value());
    const TTemplateElement& sign = t.Elements[1];
    EXPECT_EQ(sign.Kind, sttSign);
    // figure3 has no page, x, saturation or font keys, so it shows the defaults: page 1, X 0,
    // saturation 2.3 and font "Segoe UI".
    EXPECT_EQ(sign.Page, 1);
    EXPECT_EQ(sign.X, 0);
    EXPECT_DOUBLE_EQ(sign.Saturation, 2.3);
    EXPECT_EQ(sign.FontName, "Segoe UI");
  }
  // Not landscape gives 0. Landscape gives 1 when inverted and 3 otherwise.
  EXPECT_EQ(TemplateOrientation(false, true), 0);
  EXPECT_EQ(TemplateOrientation(true, true), 1);
  EXPECT_EQ(TemplateOrientation(true, false), 3);
}

// An unclosed section header, an unknown type and a non-element section are all dropped. Only
// figure3 and figure4 remain, and a repeated section keeps its first occurrence.
TEST(TemplateFiles, DamagedContentIsSkippedOrClamped) {
  const TTemplate t = ParseTemplate(QByteArray(
      "garbage line\n[figure0\ntype=sign1\n"  // unterminated section: its keys are ignored
      "[figure1]\ntype=unknown7\n"              // no kind
      "[figure2]\ntype=sign1_num\n"              // no kind
      "[notes]\ntype=sign1\n"                    // not an element
      "[figure3]\ntype=stamp1\nx=99999999999\ny=-70000\nangle=725\nscale=1e308\nsaturation=nan\n"
      "page=-99999999999\nwidth=abc\n"
      "[figure3]\ntype=sign1\n"                  // repeated section: the first one counts
      "[figure4]\ntype=picture1\nscale=0\nangle=-370\nFontSize=0\n"));
  ASSERT_EQ(t.Elements.size(), 2);
  const TTemplateElement& a = t.Elements[0];
  EXPECT_EQ(a.Type, "stamp1");
  // x 99999999999 is clamped to 60000 and y -70000 to -60000. Angle 725 is reduced by whole turns
  // to 5, scale 1e308 is clamped to 4.0, saturation nan falls back to 2.3, and page stays
  // negative.
  EXPECT_EQ(a.X, 60000);
  EXPECT_EQ(a.Y, -60000);
  EXPECT_EQ(a.Angle, 5);
  EXPECT_DOUBLE_EQ(a.Scale, 4.0);
  EXPECT_DOUBLE_EQ(a.Saturation, 2.3);
  EXPECT_LT(a.Page, 0);
  // fromEnd is an out parameter of ElementPage.
  bool fromEnd = false;
  // A page that lies before the first page, counting from the end of 3, gives no page.
  EXPECT_FALSE(ElementPage(a.Page, 3, fromEnd).has_value());
  const TTemplateElement& b = t.Elements[1];
  // Scale 0 rises to 0.1, angle -370 becomes -10 (one turn added), and FontSize 0 rises to 1.
  EXPECT_DOUBLE_EQ(b.Scale, 0.1);
  EXPECT_EQ(b.Angle, -10);
  EXPECT_EQ(b.FontSize, 1);

  // Empty input, a bare BOM, a BOM followed by one odd byte, and bytes that begin with a zero all
  // give neither elements nor key words.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("\xFF\xFE"), QByteArray("\xFF\xFE\x41"),
                                  QByteArray("\x00\x01[\x00", 4)}) {
    const TTemplate e = ParseTemplate(bytes);
    EXPECT_TRUE(e.Elements.isEmpty());
    EXPECT_TRUE(e.KeyWords.isEmpty());
  }
  // A file that can't be read gives no template.
  EXPECT_FALSE(ReadTemplate("/nonexistent/x.tpl").has_value());
}

// The shipped templates are written back byte for byte, and a UTF-16 file
// stays UTF-16 with its line ends.
TEST(TemplateFiles, WriteKeepsLayoutAndEncoding) {
  ScratchDir dir;
  // PENDRIX_TEST_DATA is a string literal, so it is joined to the relative path at compile time.
  const QDir shipped(QString::fromUtf8(PENDRIX_TEST_DATA "../../data/Templates"));
  const QStringList files = shipped.entryList({"*.tpl"}, QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    const QByteArray original = ReadBytes(shipped.filePath(f));
    // Every shipped file reuses the same scratch name and overwrites the previous copy. Each one
    // must read, write and come back byte for byte.
    const QString copy = QString::fromStdString(dir.file("t.tpl"));
    WriteBytes(copy, original);
    const auto t = ReadTemplate(copy);
    ASSERT_TRUE(t.has_value());
    ASSERT_TRUE(WriteTemplate(copy, *t));
    EXPECT_EQ(ReadBytes(copy), original) << f.toStdString();
  }

  const QString wide = QString::fromStdString(dir.file("wide.tpl"));
  // A UTF-16 file with CRLF line ends and a label that has no width or height.
  WriteBytes(wide, Utf16Le("[property]\r\nkeyword=акт\r\n[figure0]\r\ntype=label1\r\n"));
  TTemplate t = *ReadTemplate(wide);
  // New key words and a new Height force the content to change. The result must still start with
  // FF FE and use CRLF as 0D 00 0A 00.
  t.KeyWords = QStringLiteral("акт, АКТ");
  t.Elements[0].Height = 40;
  ASSERT_TRUE(WriteTemplate(wide, t));
  const QByteArray bytes = ReadBytes(wide);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  EXPECT_TRUE(bytes.contains(QByteArray("\r\0\n\0", 4)));
  const TTemplate back = *ReadTemplate(wide);
  EXPECT_EQ(back.KeyWords, t.KeyWords);
  EXPECT_EQ(back.Elements[0].Height, 40);
  // A width and font color missing from the file read back as 1000 and 0xFF000008.
  EXPECT_EQ(back.Elements[0].Width, 1000);
  EXPECT_EQ(back.Elements[0].FontColor, 0xFF000008u);

  // A folder that cannot take the temporary file leaves the old one whole.
  const QString nowhere = QString::fromStdString(dir.file("missing/x.tpl"));
  // The folder "missing" does not exist, so the write fails.
  EXPECT_FALSE(WriteTemplate(nowhere, t));
}

TEST(TemplateFiles, ListingReadsKeyWordsCut) {
  ScratchDir dir;
  const QString folder = QString::fromStdString(dir.path());
  // The key word line is 300 characters long, so it must be cut to kTemplateTextMax. An empty .tpl
  // is still listed, and the .txt file is not listed.
  WriteBytes(folder + "Счет.tpl", "[property]\nkeyword=" + QByteArray(300, 'k') + "\n");
  WriteBytes(folder + "empty.tpl", "");
  WriteBytes(folder + "notes.txt", "[property]\nkeyword=x\n");
  QList<TTemplateEntry> list = ListTemplateFiles(folder);
  // The test does not rely on the listing order, so it sorts by name first. ASCII "empty" sorts
  // before Cyrillic "Счет".
  std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].FileName, "empty.tpl");
  EXPECT_TRUE(list[0].KeyWords.isEmpty());
  EXPECT_EQ(list[1].Name, "Счет");
  EXPECT_EQ(list[1].KeyWords.size(), kTemplateTextMax);
  // A missing folder gives an empty list.
  EXPECT_TRUE(ListTemplateFiles(folder + "none/").isEmpty());
}

// A negative page counts from the end and sets fromEnd: with 3 pages, -1 is page 3 and -3 is page
// 1. Pages 0 through 3 stay as given, and anything past either end gives no page.
TEST(Placing, PagesCopiesAndSections) {
  const struct {
    int page, pageCount;
    std::optional<int> placed;
    bool fromEnd;
  } pages[] = {{-1, 3, 3, true}, {-3, 3, 1, true}, {-4, 3, std::nullopt, true}, {0, 3, 0, false},
               {3, 3, 3, false}, {4, 3, std::nullopt, false}, {-2147483647, 3, std::nullopt, true}};
  for (const auto& c : pages) {
    // fromEnd starts opposite to the expected value, so the call must set it in both directions.
    bool fromEnd = !c.fromEnd;
    EXPECT_EQ(ElementPage(c.page, c.pageCount, fromEnd), c.placed) << c.page;
    EXPECT_EQ(fromEnd, c.fromEnd) << c.page;
  }

  // With DiffLoc and page 0 there is one copy per page. A copy's name is the section followed by
  // "___" and the page, so copies[1] is "figure4___2" on page 2. Without DiffLoc there is a single
  // stamp named after the section.
  TTemplateElement e;
  e.Section = "figure4";
  e.Page = 0;
  e.DiffLoc = true;
  const auto copies = ElementStamps(e, 0, 4);
  ASSERT_EQ(copies.size(), 4);
  EXPECT_EQ(copies[1].Name, "figure4___2");
  EXPECT_EQ(copies[1].Page, 2);
  e.DiffLoc = false;
  ASSERT_EQ(ElementStamps(e, 0, 4).size(), 1);
  EXPECT_EQ(ElementStamps(e, 0, 4)[0].Name, "figure4");

  // A stamp belongs to a section when its name is the section name alone or the section name
  // followed by "___" and digits. "figure10" therefore does not belong to "figure1".
  EXPECT_TRUE(StampOfSection("figure1", "figure1"));
  EXPECT_TRUE(StampOfSection("figure1___3", "figure1"));
  EXPECT_FALSE(StampOfSection("figure10", "figure1"));
  EXPECT_FALSE(StampOfSection("figure10___3", "figure1"));
  EXPECT_FALSE(StampOfSection("figure1___x", "figure1"));

  // The default box is 1000 x 100, with its axes swapped when the second argument is true. A set
  // Height then replaces the 1000, giving (100, 50).
  TTemplateElement label;
  EXPECT_EQ(LabelBoxSize(label, false), QPoint(1000, 100));
  EXPECT_EQ(LabelBoxSize(label, true), QPoint(100, 1000));
  label.Height = 50;
  EXPECT_EQ(LabelBoxSize(label, true), QPoint(100, 50));
}

// The last two arguments are the current page (2) and the page count (3). Counted from the end,
// page 3 is saved as -1 and page 1 as -3. The current page's copy "figure1___2" is saved as page 0
// with DiffLoc. A copy on another page, or an element from the clipboard, is not saved.
TEST(Placing, SavedPages) {
  const struct {
    const char* name;
    TStampType kind;
    int page;
    bool fromEnd;
    std::optional<int> saved;
    bool diffloc;
  } cases[] = {
      {"figure0", sttSign, 3, true, -1, false},      // last of 3 pages
      {"figure0", sttSign, 1, true, -3, false},
      {"figure0", sttSign, 2, false, 2, false},
      {"figure0", sttSign, 0, false, 0, false},      // one shared stamp
      {"figure1___2", sttStamp, 2, false, 0, true},  // the current page's copy
      {"figure1___3", sttStamp, 3, false, std::nullopt, false},
      {"figure5", sttFromClipboard, 2, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto s = SavedPage(c.name, c.kind, c.page, c.fromEnd, 2, 3);
    ASSERT_EQ(s.has_value(), c.saved.has_value()) << c.name << " " << c.page;
    if (!s) continue;
    EXPECT_EQ(s->Page, *c.saved) << c.name;
    EXPECT_EQ(s->DiffLoc, c.diffloc) << c.name;
  }
  // StampTag packs fromEnd and the kind together, and TagKind and TagFromEnd read them back.
  EXPECT_EQ(TagKind(StampTag(true, sttLabel)), sttLabel);
  EXPECT_TRUE(TagFromEnd(StampTag(true, sttLabel)));
  EXPECT_FALSE(TagFromEnd(StampTag(false, sttFromClipboard)));
}

// With the fixed seed 7, the 4000 draws per kind reach each end of the ranges asserted below, so
// the result repeats on every run.
TEST(Placing, RandomVariationStaysInItsRanges) {
  QRandomGenerator random(7);
  struct Seen {
    int angleLo = 99, angleHi = -99, centerLo = 99, centerHi = -99;
    QList<double> scales;
  } sign, seal;
  for (int i = 0; i < 4000; ++i) {
    // Each round draws once for a signature and once for a stamp from the same generator.
    for (auto [kind, seen] : {std::pair{sttSign, &sign}, std::pair{sttStamp, &seal}}) {
      const TFluctuation f = RandomFluctuation(kind, random);
      seen->angleLo = std::min(seen->angleLo, f.Angle);
      seen->angleHi = std::max(seen->angleHi, f.Angle);
      seen->centerLo = std::min({seen->centerLo, f.Center.x(), f.Center.y()});
      seen->centerHi = std::max({seen->centerHi, f.Center.x(), f.Center.y()});
      if (!seen->scales.contains(f.Scale)) seen->scales << f.Scale;
    }
  }
  // Signature angles span -5..4 and stamp angles -10..9. Center offsets span -10..9 on both axes.
  // Signature scale is one of -0.2, -0.1, 0.0 and 0.1, and stamp scale is always 0.
  EXPECT_EQ(sign.angleLo, -5);
  EXPECT_EQ(sign.angleHi, 4);
  EXPECT_EQ(seal.angleLo, -10);
  EXPECT_EQ(seal.angleHi, 9);
  EXPECT_EQ(sign.centerLo, -10);
  EXPECT_EQ(sign.centerHi, 9);
  EXPECT_EQ(seal.centerHi, 9);
  std::sort(sign.scales.begin(), sign.scales.end());
  EXPECT_EQ(sign.scales, (QList<double>{-0.2, -0.1, 0.0, 0.1}));
  EXPECT_EQ(seal.scales, QList<double>{0.0});
  // Pictures, labels and clipboard elements get no variation at all.
  for (TStampType other : {sttPicture, sttLabel, sttFromClipboard}) {
    const TFluctuation f = RandomFluctuation(other, random);
    EXPECT_EQ(f.Angle, 0);
    EXPECT_EQ(f.Scale, 0.0);
    EXPECT_EQ(f.Center, QPoint());
  }
}
