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

TEST(TextCapture, GapsBetweenGlyphsDoNotSplitButSpacesDo) {
  // Glyph positions with a wide gap but no space character stay one word;
  // the record's right edge follows the last glyph.
  printer::GlyphRun r = run(u"AB CD", 10, 50);
  r.x = {10, 16, 40, 70, 76};
  auto pages = text_block(write_job({page({r})}, at72()));
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_STREQ(pages[0][0].Text, "AB");
  EXPECT_EQ(pages[0][0].Right, 22);
  EXPECT_STREQ(pages[0][1].Text, "CD");
  EXPECT_EQ(pages[0][1].Left, 70);
  EXPECT_EQ(pages[0][1].Right, 82);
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
  // Box 90..102 straddles the first two bands; the second run lies in the third.
  auto pages = text_block(write_job({page({run(u"straddle", 10, 100), run(u"low", 10, 250)})}, o));
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_STREQ(pages[0][0].Text, "straddle");
  EXPECT_EQ(pages[0][0].Top, 90);
  EXPECT_EQ(pages[0][0].Bottom, 102);
  EXPECT_STREQ(pages[0][1].Text, "low");
  EXPECT_EQ(pages[0][1].Top, 240);
  EXPECT_EQ(pages[0][1].Bottom, 252);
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
