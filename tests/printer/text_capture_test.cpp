// The rendering plug-in's text capture, driven through the driver core: the
// words of every page come back from the job stream's text block.
#include <gtest/gtest.h>

#include <cstring>

#include "job_fixtures.h"

using jobtest::page;
using jobtest::run;
using jobtest::text_block;
using jobtest::write_job;

namespace {

printer::JobOptions at72() {  // one point is one pixel
  printer::JobOptions o;
  o.resolution = 72;
  return o;
}

TEST(TextCapture, SplitsWordsAtSpacesWithGlyphBoxes) {
  auto pages = text_block(write_job({page({run(u"  Hello   world  ", 100, 200)})}, at72()));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 2u);
  const auto& a = pages[0][0];
  const auto& b = pages[0][1];
  EXPECT_STREQ(a.Text, "Hello");
  EXPECT_EQ(a.Left, 112);   // origin of H
  EXPECT_EQ(a.Right, 142);  // end of the advance of o
  EXPECT_STREQ(b.Text, "world");
  EXPECT_EQ(b.Left, 160);
  EXPECT_EQ(b.Right, 190);
  for (const auto& r : pages[0]) {
    EXPECT_EQ(r.Top, 190);
    EXPECT_EQ(r.Bottom, 202);
    EXPECT_EQ(r.FontSize, 12);
    EXPECT_EQ(r.LangId, 1252);
    EXPECT_EQ(r.Angle, 0);
  }
}

TEST(TextCapture, GapsBetweenGlyphsStartNewWords) {
  // 12-point glyphs 6 points wide: a gap wider than a fifth of the font size
  // (2.4 points) between one glyph's advance and the next glyph, or a step
  // back, starts a word; letter spacing below it does not.
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<double> x;
    std::vector<std::string> words;
    std::vector<std::pair<int, int>> boxes;  // left, right of each word
  } cases[] = {
      {"gaps", u"ABCDEF", {10, 16, 40, 46, 70, 76}, {"AB", "CD", "EF"}, {{10, 22}, {40, 52}, {70, 82}}},
      {"letter spacing", u"ABCD", {10, 18, 26, 34}, {"ABCD"}, {{10, 40}}},
      {"gap and space", u"AB CD", {10, 16, 40, 70, 76}, {"AB", "CD"}, {{10, 22}, {70, 82}}},
      {"step back", u"ABCD", {100, 106, 10, 16}, {"AB", "CD"}, {{100, 112}, {10, 22}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer::GlyphRun r = run(c.text, 0, 50);
    r.x = c.x;
    auto pages = text_block(write_job({page({r})}, at72()));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), c.words.size());
    for (size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(pages[0][i].Text, c.words[i]);
      EXPECT_EQ(pages[0][i].Left, c.boxes[i].first);
      EXPECT_EQ(pages[0][i].Right, c.boxes[i].second);
      EXPECT_EQ(pages[0][i].Top, 40);
      EXPECT_EQ(pages[0][i].FontSize, 12);
    }
  }
}

TEST(TextCapture, CodePageFollowsTheCharacters) {
  auto pages = text_block(write_job(
      {page({run(u"Счёт №17", 10, 50), run(u"Invoice", 10, 80), run(u"Total: Итого", 10, 110)})}, at72()));
  ASSERT_EQ(pages[0].size(), 5u);
  EXPECT_EQ(pages[0][0].LangId, 1251);
  EXPECT_STREQ(pages[0][0].Text, "\xd1\xf7\xb8\xf2");  // Счёт in 1251
  EXPECT_STREQ(pages[0][1].Text, "\xb9" "17");           // №17
  EXPECT_EQ(pages[0][2].LangId, 1252);
  EXPECT_STREQ(pages[0][2].Text, "Invoice");
  EXPECT_EQ(pages[0][3].LangId, 1251);  // a mixed run is stored in 1251
  EXPECT_STREQ(pages[0][3].Text, "Total:");

  // A run whose only non-Latin character exists in 1251 alone keeps it.
  pages = text_block(write_job({page({run(u"№ 17", 10, 50), run(u"Café €5", 10, 80)})}, at72()));
  ASSERT_EQ(pages[0].size(), 4u);
  EXPECT_EQ(pages[0][0].LangId, 1251);
  EXPECT_STREQ(pages[0][0].Text, "\xb9");
  EXPECT_EQ(pages[0][2].LangId, 1252);
  EXPECT_STREQ(pages[0][2].Text, "Caf\xe9");
}

TEST(TextCapture, RunsWithoutWordsOrCharactersGiveNoRecord) {
  printer::GlyphRun byIndex = run(u"Hidden", 10, 50);
  byIndex.text.clear();
  auto job = write_job({page({run(u"  \r\n\t ", 10, 50), byIndex})}, at72());
  EXPECT_TRUE(text_block(job).empty());
  EXPECT_EQ(job.find("\x1b*TEXT*"), std::string::npos) << "a document without text has no text block";
  EXPECT_EQ(job.substr(job.size() - 12), "\x1b" "ETelvoraEnd");
}

TEST(TextCapture, BlankPageInTheMiddleIsListedWithNoRecords) {
  auto pages = text_block(write_job({page({run(u"one", 10, 50)}), page(), page({run(u"three", 10, 50)})}, at72()));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 1u);
  EXPECT_EQ(pages[1].size(), 0u);
  ASSERT_EQ(pages[2].size(), 1u);
  EXPECT_STREQ(pages[2][0].Text, "three");
}

TEST(TextCapture, RunAcrossABandBoundaryIsRecordedOnceFromThePageTop) {
  printer::JobOptions o = at72();
  o.bandHeight = 100;
  // Box 90..102 straddles the first two bands, and so do both words of a
  // run split at a gap; the last run lies in the third band.
  printer::GlyphRun gapped = run(u"twowords", 200, 100);
  gapped.x = {200, 206, 212, 240, 246, 252, 258, 264};
  auto pages = text_block(write_job({page({run(u"straddle", 10, 100), gapped, run(u"low", 10, 250)})}, o));
  ASSERT_EQ(pages[0].size(), 4u);
  const char* words[] = {"straddle", "two", "words", "low"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(pages[0][i].Text, words[i]);
    EXPECT_EQ(pages[0][i].Top, i < 3 ? 90 : 240);
    EXPECT_EQ(pages[0][i].Bottom, i < 3 ? 102 : 252);
  }
}

TEST(TextCapture, FixedPitchRunIsOneRecordWithItsBox) {
  printer::GlyphRun r = run(u"Total due  ", 20, 60);
  r.fixedPitch = true;
  auto pages = text_block(write_job({page({r})}, at72()));
  ASSERT_EQ(pages[0].size(), 1u);
  EXPECT_STREQ(pages[0][0].Text, "Total due");
  EXPECT_EQ(pages[0][0].Left, 20);
  EXPECT_EQ(pages[0][0].Right, 86);  // the whole run's box, trailing spaces included
}

TEST(TextCapture, PointSizeAtFaxResolution) {
  // 12 and 9.5 points at 200 dpi: sizes are whole points, truncated.
  auto pages = text_block(write_job({page({run(u"twelve", 10, 50, 12), run(u"small", 10, 80, 9.5)})}));
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].FontSize, 12);
  EXPECT_EQ(pages[0][1].FontSize, 9);
  EXPECT_EQ(pages[0][0].Left, 28);  // 10 pt at 200 dpi
}

TEST(TextCapture, LimitsOfRecordsAndWordLength) {
  std::u16string many;
  for (int i = 0; i < 2000; ++i) many += u"w ";  // 2000 words a run, three runs
  std::u16string longWord(300, u'x');
  auto pages = text_block(write_job({page({run(many, 0, 50, 12, 0.1), run(many, 0, 80, 12, 0.1), run(many, 0, 110, 12, 0.1)}), page({run(longWord, 0, 50, 12, 1)})}, at72()));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), 4096u) << "a page keeps at most 4096 records";
  ASSERT_EQ(pages[1].size(), 1u);
  EXPECT_EQ(std::strlen(pages[1][0].Text), 255u);
}

}  // namespace
