// Helpers for tests of the driver core: pages with known glyph runs, a job
// written to memory, and the text block read back from the stream.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "printer/page_input.h"

namespace jobtest {

#pragma pack(push, 1)
struct Record {  // the 276-byte text record
  uint16_t LangId, Confidence;
  int16_t Left, Top, Right, Bottom;
  uint16_t Angle, FontSize, RegionId, LineId;
  char Text[256];
};
#pragma pack(pop)
static_assert(sizeof(Record) == 276);

// A run of `text` at (x, baseline) points with every glyph `step` points wide.
inline printer::GlyphRun run(const std::u16string& text, double x, double baseline, double size = 12,
                             double step = 6) {
  printer::GlyphRun r;
  r.text = text;
  r.baseline = baseline;
  r.fontSize = size;
  for (size_t i = 0; i < text.size(); ++i) {
    r.x.push_back(x + step * double(i));
    r.advance.push_back(step);
  }
  return r;
}

// An A4 page without picture (white) holding the runs.
inline printer::Page page(std::vector<printer::GlyphRun> runs = {}, double w = 595, double h = 842) {
  printer::Page p;
  p.widthPt = w;
  p.heightPt = h;
  p.runs = std::move(runs);
  return p;
}

// Writes a whole job and returns its bytes.
inline std::string write_job(const std::vector<printer::Page>& pages, printer::JobOptions opt = {}) {
  if (opt.pluginPath.empty()) opt.pluginPath = PENDRIX_PRNPLUG_LIB;
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  printer::JobWriter job(opt);
  bool ok = job.start(f, u"Test");
  EXPECT_TRUE(ok) << job.error();
  EXPECT_TRUE(job.pluginLoaded()) << job.error();
  for (const auto& p : pages) EXPECT_TRUE(job.addPage(p)) << job.error();
  EXPECT_TRUE(job.finish()) << job.error();
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// The text block of a job: records per page; empty when the job has none.
inline std::vector<std::vector<Record>> text_block(const std::string& job) {
  std::vector<std::vector<Record>> pages;
  size_t at = job.find("\x1b*TEXT*");
  if (at == std::string::npos) return pages;
  size_t p = at + 7;
  int32_t n = 0;
  std::memcpy(&n, job.data() + p, 4);
  p += 4;
  std::vector<int32_t> counts(static_cast<size_t>(n));
  std::memcpy(counts.data(), job.data() + p, 4 * size_t(n));
  p += 4 * size_t(n);
  for (int32_t c : counts) {
    std::vector<Record> recs(static_cast<size_t>(c));
    if (c > 0) std::memcpy(recs.data(), job.data() + p, sizeof(Record) * size_t(c));
    p += sizeof(Record) * size_t(c);
    pages.push_back(recs);
  }
  EXPECT_EQ(job.substr(p), "\x1b" "ETelvoraEnd") << "the text block is followed by the end of the job";
  return pages;
}

}  // namespace jobtest
