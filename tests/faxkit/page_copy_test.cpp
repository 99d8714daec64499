// Pages handed on without decoding keep their meaning: every road that copies
// a page's coded data (the assembler, the text-layer writer, descriptions
// rewritten in place, pages taken from our PDFs) gives the pixels libtiff
// reads from the source, also for data that needs more tags than a fax page
// (a predictor, a colour map).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "pdf_fixtures.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "support/testing.h"
#include "textlayer/text_record.h"

namespace {

using namespace pdf_test;
using testing_support::Faxkit;
using testing_support::ScratchDir;
using GlueFn = GlueFaxsExExW_fn*;
using AddW = AddOcrData2TifW_fn*;
using SetDescFn = SetDescriptionW_fn*;
using Tiff2PdfExWFn = Tiff2PdfExW_fn*;

std::u16string w(const std::string& s) { return platform::utf8_to_u16(s); }

PageSpec picture(uint16_t compression, uint16_t spp, uint16_t photometric, uint16_t predictor) {
  PageSpec s;
  s.width = 203, s.height = 61;
  s.compression = compression, s.bits = 8, s.spp = spp, s.photometric = photometric, s.predictor = predictor;
  return s;
}

struct Case {
  const char* name;
  PageSpec page;
};

const Case kCases[] = {
    {"grey LZW with horizontal predictor", picture(COMPRESSION_LZW, 1, PHOTOMETRIC_MINISBLACK, PREDICTOR_HORIZONTAL)},
    {"palette LZW", picture(COMPRESSION_LZW, 1, PHOTOMETRIC_PALETTE, 0)},
    {"colour Deflate with horizontal predictor",
     picture(COMPRESSION_ADOBE_DEFLATE, 3, PHOTOMETRIC_RGB, PREDICTOR_HORIZONTAL)},
    {"min-is-white grey LZW", picture(COMPRESSION_LZW, 1, PHOTOMETRIC_MINISWHITE, PREDICTOR_HORIZONTAL)},
};

class PageCopy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fk.loaded()); }
  // Page 1 of `out` decodes (libtiff, RGB) to the pixels of page 1 of `source`.
  void expect_same_pixels(const std::string& source, const std::string& out, const std::string& what) {
    Picture want, got;
    ASSERT_TRUE(decode_tiff(source, 0, 3, want));
    ASSERT_TRUE(decode_tiff(out, 0, 3, got)) << what;
    EXPECT_EQ(differing(want, got), 0u) << what;
  }
  uint32_t glue(const std::string& out, const std::string& in, uint32_t flags) {
    std::u16string o = w(out), i = w(in);
    const void* inputs[] = {i.c_str(), nullptr};
    return fk.get<GlueFn>("GlueFaxsExExW")(o.c_str(), inputs, nullptr, nullptr, nullptr, nullptr, 0, flags, nullptr);
  }
  Faxkit fk;
  ScratchDir dir;
};

TEST_F(PageCopy, EveryCopyingRoadKeepsThePixels) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string src = dir.file("src.tif");
    ::unlink(src.c_str());
    ASSERT_TRUE(write_tiff(src, {c.page}));

    std::string glued = dir.file("glued.tif");
    ::unlink(glued.c_str());
    ASSERT_EQ(glue(glued, src, 0), 1u << 16);
    expect_same_pixels(src, glued, "assembled");

    std::string text = dir.file("text.tif");
    ::unlink(text.c_str());
    ASSERT_EQ(fk.get<AddW>("AddOcrData2TifW")(w(text).c_str(), w(src).c_str(), nullptr, nullptr, nullptr, 0), 0);
    expect_same_pixels(src, text, "with text layer");

    std::string described = dir.file("described.tif");
    std::string bytes;
    ASSERT_TRUE(platform::read_file(src, bytes));
    ASSERT_TRUE(platform::write_file_atomic(described, bytes));
    ASSERT_EQ(fk.get<SetDescFn>("SetDescriptionW")(w(described).c_str(), u"Счет"), 0);
    expect_same_pixels(src, described, "description set");

    // Our PDF carries the predictor in its decode parameters; a page taken
    // from it into a TIFF must not lose it.
    std::string pdf = dir.file("page.pdf");
    ASSERT_EQ(fk.get<Tiff2PdfExWFn>("Tiff2PdfExW")(w(pdf).c_str(), w(src).c_str(), u"Счет", nullptr, nullptr, 0), 0);
    std::string fromPdf = dir.file("from-pdf.tif");
    ::unlink(fromPdf.c_str());
    ASSERT_EQ(glue(fromPdf, pdf, 0), 1u << 16);
    expect_same_pixels(src, fromPdf, "taken from the PDF");
  }
}

}  // namespace
