// The job stream reader and the text block reader on hand-made streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "prnconv/job_stream.h"
#include "prnconv/text_block.h"

namespace {

const std::string kStart = std::string("TelvoraBegin") + '\n';
const std::string kSetup = "\x1b*t200R\x1b*c1B\x1b*s5184X\x1b*s100Y\x1b&l0O\x1b*b2M";

// Rows of one page of `width` bytes as the reader hands them out.
std::vector<std::string> rows_of(const std::string& job, size_t width, size_t max = 64) {
  std::string padded = job + std::string(64, ' ');  // every job is at least 42 bytes long
  std::FILE* f = fmemopen(padded.data(), padded.size(), "rb");
  prnconv::JobStream s(f);
  std::vector<std::string> rows;
  EXPECT_TRUE(s.open());
  s.begin_page();
  std::string row(width, '?');
  while (rows.size() < max) {
    bool got = s.next_row(reinterpret_cast<uint8_t*>(row.data()), width);
    if (got) rows.push_back(row);
    if (s.status >= prnconv::kPageComplete) break;
  }
  std::fclose(f);
  return rows;
}

TEST(JobStream, RowPositionsAndRunLengthBlocks) {
  // Row 0: literal AB; "p4Y": the next block is row 5; a signed "+1": two rows further.
  std::string job = kStart + kSetup + "\x1b*b3W\x01" "AB" + "\x1b*p4Y" + "\x1b*b2W\xfe" "C" +
                    "\x1b*p+1Y" + "\x1b*b2W\x80" "D" + "\f\x1b" "ETelvoraEnd";
  auto rows = rows_of(job, 200);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].substr(0, 3), std::string("AB\0", 3));
  for (int r : {1, 2, 3, 4, 6, 7}) EXPECT_EQ(rows[size_t(r)], std::string(200, '\0')) << r;
  EXPECT_EQ(rows[5].substr(0, 4), std::string("CCC\0", 4));
  EXPECT_EQ(rows[8].substr(0, 130), std::string(129, 'D') + '\0') << "control byte -128 repeats 129 times";
}

TEST(JobStream, RunLengthBlocksReadTheSameWhereverTheReadBufferEnds) {
  // One block (a literal, a repeat, and a literal cut by the block's end)
  // row after row, shifted by a growing number of ignored bytes so that it
  // lies inside the reader's buffer or across each of its edges.
  const std::string block = std::string("\x1b*b10W") + "\x03" "ABCD" "\xfd" "E" "\x05" "FG";
  std::string job = kStart + kSetup;
  const size_t kRows = 1500;
  for (size_t r = 0; r < kRows; ++r) job += std::string(r % 23, ' ') + block;
  job += "\f\x1b" "ETelvoraEnd";
  ASSERT_GT(job.size(), 3 * 8192u);
  auto rows = rows_of(job, 216, kRows + 1);
  ASSERT_EQ(rows.size(), kRows);
  const std::string want = std::string("ABCDEEEEFG") + std::string(206, '\0');
  for (size_t r = 0; r < kRows; ++r) ASSERT_EQ(rows[r], want) << "row " << r;
}

TEST(JobStream, RunLengthBlocksAtTheEndOfTheRowBufferAreCut) {
  // Grey rows: the offset counts bytes; only the first two of ten land.
  std::string job = kStart + "\x1b*t200R\x1b*c8B\x1b*b2M" + "\x1b*p65534X\x1b*b6W\x09" "abcd" "\xf7" +
                    "\x1b*p65530X\x1b*b2W\x80" "z" + "\f\x1b" "ETelvoraEnd";
  auto rows = rows_of(job, prnconv::kRowBufferBytes);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(65530), std::string("\xff\xff\xff\xff" "ab"));
  EXPECT_EQ(rows[1].substr(65528), std::string("\xff\xffzzzzzz"));
}

TEST(JobStream, UncompressedBlocksAtHorizontalPositions) {
  std::string job = kStart + "\x1b*t200R\x1b*c8B\x1b*b0M" + "\x1b*p2X\x1b*b2Wxy" + "\x1b*p5X\x1b*b1Wz" +
                    "\x1b*p0Y" + "\f\x1b" "ETelvoraEnd";
  auto rows = rows_of(job, 8);
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0], std::string("\xff\xffxy\xffz\xff\xff")) << "grey rows are filled with white";
}

TEST(JobStream, HostileLengthsStayInsideTheRow) {
  // A block far longer than the row buffer, at an offset past its end, and
  // a run-length block whose counts run past the block and the file.
  std::string huge(70000, 'x');
  std::string job = kStart + kSetup + "\x1b*p60000X\x1b*b0M\x1b*b65535W" + huge + "\x1b*b2M\x1b*b9W\x7f" "abc";
  auto rows = rows_of(job, 216);
  EXPECT_LE(rows.size(), 2u);
}

TEST(JobStream, RejectsShortOrForeignJobs) {
  for (std::string job : {std::string("TelvoraBegin\n\x1b" "ETelvoraEnd"), std::string(100, 'x'),
                          std::string("telvorabegin") + std::string(60, ' ')}) {
    std::FILE* f = fmemopen(job.data(), job.size(), "rb");
    prnconv::JobStream s(f);
    EXPECT_FALSE(s.open());
    std::fclose(f);
  }
}

TEST(JobStream, TextMarkerEndsTheRasterAndGivesTheBlockOffset) {
  std::string job = kStart + kSetup + std::string("\x1b*b2W\x00\x01\f", 8) + "\x1b*TEXT*" + std::string(300, '\0');
  std::FILE* f = fmemopen(job.data(), job.size(), "rb");
  prnconv::JobStream s(f);
  ASSERT_TRUE(s.open());
  s.begin_page();
  uint8_t row[216];
  while (s.status < prnconv::kJobComplete) s.next_row(row, sizeof row);
  EXPECT_TRUE(s.endMarker);
  EXPECT_EQ(size_t(s.textOffset), job.size() - 300);
  EXPECT_EQ(s.pageWidth, 5184);
  EXPECT_EQ(s.resolution, 200);
  std::fclose(f);
}

TOCRPackWord word(const char* text) {
  TOCRPackWord w{};
  std::strcpy(w.Text, text);
  return w;
}

std::string block(std::vector<uint32_t> counts, const std::vector<TOCRPackWord>& words, size_t cut = 0) {
  std::string b;
  uint32_t n = uint32_t(counts.size());
  b.append(reinterpret_cast<const char*>(&n), 4);
  b.append(reinterpret_cast<const char*>(counts.data()), 4 * counts.size());
  b.append(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(TOCRPackWord));
  b.resize(b.size() - cut);
  return b;
}

TEST(TextBlock, CountsAreCheckedAgainstTheData) {
  std::vector<TOCRPackWord> w = {word("a"), word("b"), word("c"), word("d")};
  auto sizes = [](const std::string& b) {
    auto layer = prnconv::parse_text_block(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    std::vector<size_t> s;
    for (auto& p : layer.pages) s.push_back(p.size());
    return s;
  };
  EXPECT_EQ(sizes(block({1, 0, 3}, w)), (std::vector<size_t>{1, 0, 3}));
  EXPECT_EQ(sizes(block({2, 5, 1}, w)), (std::vector<size_t>{2, 2, 0})) << "a page running past the end keeps whole records";
  EXPECT_EQ(sizes(block({1, 3}, w, 100)), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(sizes(block({5, 1}, w, 0)), (std::vector<size_t>{4, 0}));
  std::string hostile = block({0xFFFFFFFFu}, w);
  uint32_t many = 0x7FFFFFFF;
  std::memcpy(hostile.data(), &many, 4);  // a page count far beyond the data
  for (size_t s : sizes(hostile)) EXPECT_EQ(s, 0u);
}

TEST(TextBlock, LandscapeTurnAndPortraitCentring) {
  prnconv::PageFacts landscape;
  landscape.landscape = true;
  landscape.nominalWidth = 1728;
  landscape.resolution = 200;
  TOCRPackWord a{};
  a.Left = 100, a.Top = 50, a.Right = 400, a.Bottom = 90, a.FontSize = 12;
  std::vector<TOCRPackWord> v = {a};
  prnconv::transform_page(v, landscape);
  EXPECT_EQ(v[0].Left, 1638);
  EXPECT_EQ(v[0].Top, 100);
  EXPECT_EQ(v[0].Right, 1678);
  EXPECT_EQ(v[0].Bottom, 400);
  EXPECT_EQ(v[0].Angle, 270);

  prnconv::PageFacts portrait;
  portrait.resolution = 200;
  TOCRPackWord b{};
  b.Left = 10, b.Top = 100, b.Right = 50, b.Bottom = 160;
  v = {b};
  prnconv::transform_page(v, portrait);
  EXPECT_EQ(v[0].FontSize, 21);
  EXPECT_EQ(v[0].Top, 101);
  EXPECT_EQ(v[0].Bottom, 159);
}

}  // namespace
