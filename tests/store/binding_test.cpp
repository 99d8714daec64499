// Binding libfaxkit32.so by name, against stand-in libraries built beside the
// tests (complete, and with entry points left out).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "qt_print.h"

#include <cstring>

#include "platform/codepage.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "tests/store/fake_faxkit/fake_calls.h"

namespace {

// Fake returns the folder fake_<variant>/ under FAKE_FAXKIT_DIR. The trailing slash matters
// because Bind stores the result as AppPath, and BindFaxkit then binds the library found there.
QString Fake(const char* variant) { return QString(FAKE_FAXKIT_DIR) + "fake_" + variant + "/"; }

class Binding : public ::testing::Test {
 protected:
  // Resetting the global paths before each test, and again after unbinding in TearDown, keeps one
  // test's AppPath and loaded library from carrying into the next.
  void SetUp() override { ZelmarPaths() = TZelmarPaths(); }
  void TearDown() override {
    UnbindFaxkit();
    ZelmarPaths() = TZelmarPaths();
  }
  void Bind(const char* variant) {
    ZelmarPaths().AppPath = Fake(variant);
    BindFaxkit();
  }
  // Calls asks the bound module for its exported FakeFaxkitCalls record, where the library keeps
  // what the wrappers handed it. If the symbol is not found, the result is null.
  FakeCalls* Calls() {
    auto get = reinterpret_cast<FakeCalls* (*)()>(::dlsym(Faxkit().Module, "FakeFaxkitCalls"));
    return get ? get() : nullptr;
  }
};

// Error text has the form library.entry point. The no_mash_ocr row lacks two required entries, and
// the name reported is the later one, GetOcrDataW.
TEST_F(Binding, LoadedFlagAndErrorTextNameTheLastMissingCalledEntryPoint) {
  const struct {
    const char* variant;
    bool loaded;
    const char* error;
  } cases[] = {
      {"full", true, ""},
      {"no_ocr", false, "faxkit32.dll.GetOcrDataW"},
      {"no_mash_ocr", false, "faxkit32.dll.GetOcrDataW"},  // HBitmapMash comes earlier
      {"no_block", true, ""},                              // optional: only its pointer stays null
      {"absent", false, ""},                               // no library file at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    Bind(c.variant);
    EXPECT_EQ(FaxkitLoaded(), c.loaded);
    EXPECT_EQ(FaxkitError(), QString(c.error));
    const TFaxkit& f = Faxkit();
    // Only the absent variant leaves Module null. Tiff2PdfExW is set whenever a module is. The
    // optional ReadFaxBlockInfoW and HBitmapMash are null only in the variants that omit them,
    // even when binding as a whole failed.
    EXPECT_EQ(f.Module != nullptr, std::strcmp(c.variant, "absent") != 0);
    EXPECT_EQ(f.Tiff2PdfExW != nullptr, f.Module != nullptr);
    EXPECT_EQ(f.ReadFaxBlockInfoW != nullptr, f.Module && std::strcmp(c.variant, "no_block") != 0);
    EXPECT_EQ(f.HBitmapMash != nullptr, f.Module && std::strcmp(c.variant, "no_mash_ocr") != 0);
  }
  // Unbinding after a failed bind must clear the flag, the error text, the module and the resolved
  // pointers alike.
  Bind("no_ocr");
  UnbindFaxkit();
  EXPECT_FALSE(FaxkitLoaded());
  EXPECT_EQ(FaxkitError(), QString());
  EXPECT_EQ(Faxkit().Module, nullptr);
  EXPECT_EQ(Faxkit().GetTiffPageInfoW, nullptr);  // no pointer into the released library
}

TEST_F(Binding, DescriptionAndPageFactsThroughTheLibrary) {
  FaxPageInfo info;
  // The 0x5A fill shows that an unbound ReadPageInfo still writes the record: xres comes back 0,
  // not the fill pattern.
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(ReadPageInfo("/d/a.tif", info, 1), kPageNotOpened);  // not bound
  EXPECT_EQ(info.xres, 0);
  EXPECT_EQ(ReadDescription("/d/titled.tif"), QString());

  Bind("full");
  ASSERT_TRUE(FaxkitLoaded());
  EXPECT_EQ(ReadDescription("/d/titled.tif"), QString("Счёт № 5"));
  EXPECT_EQ(ReadDescription("/d/plain.tif"), QString());

  int64_t s = ReadPageInfo("/d/a.tif", info, 1);
  EXPECT_EQ(s & 0xFFFF, 2200);
  EXPECT_EQ(info.xres, 204);
  EXPECT_EQ(info.yres, 196);
  EXPECT_EQ(info.coding, 4);

  // PDF documents go to the ANSI reader with the path in the ANSI code page.
  s = ReadPageInfo("/d/Счет.PDF", info, 1);
  EXPECT_EQ(info.xres, 300);
  // The library records the path bytes it received. Equality with u16_to_ansi of the same path
  // shows the wrapper converted the UTF-16 path to the ANSI code page rather than passing UTF-8.
  EXPECT_EQ(std::string(Calls()->pdfAnsiPath), platform::u16_to_ansi(u"/d/Счет.PDF"));

  // Page-block documents: facts from the block reader, never the TIFF reader.
  const int tiffCalls = Calls()->tiffPageInfoCalls;
  // The resolutions alternate 98, 196, 98, so each page's facts must come from that page's own
  // block and not be reused from page 1.
  const struct {
    int page;
    int yres;
  } pages[] = {{1, 98}, {2, 196}, {3, 98}};
  for (const auto& p : pages) {
    s = ReadPageInfo("/d/fax.TLX", info, p.page);
    ASSERT_FALSE(PageSummaryFailed(s)) << p.page;
    EXPECT_EQ(info.width, 1728);
    EXPECT_EQ(info.length, 1100);
    EXPECT_EQ(info.xres, 204);
    EXPECT_EQ(info.yres, p.yres) << p.page;
    EXPECT_EQ(info.bits, 1);
    EXPECT_EQ(info.coding, 3);
    EXPECT_EQ(info.pages, 3);
  }
  // The lower-case extension still takes the block path. A page past the third gives kPageMissing.
  EXPECT_EQ(ReadPageInfo("/d/fax.tlx", info, 4), kPageMissing);
  EXPECT_EQ(Calls()->tiffPageInfoCalls, tiffCalls);

  // Without the block reader the TIFF reader is asked and its answer kept.
  UnbindFaxkit();
  // Without ReadFaxBlockInfoW the same file goes to the TIFF reader. Its summary reports failure,
  // yet the bits and coding it filled in stay in info.
  Bind("no_block");
  s = ReadPageInfo("/d/fax.tlx", info, 1);
  EXPECT_TRUE(PageSummaryFailed(s));
  EXPECT_EQ(info.bits, 1);
  EXPECT_EQ(info.coding, 3);
}

TEST_F(Binding, PdfWrappersPassTheInformationRecordInItsOrder) {
  // Unbound, SavePdf returns -1 at once.
  EXPECT_EQ(SavePdf("/o.pdf", "/t.tif", "S", "T", "A", "P", "C"), -1);  // not bound
  Bind("full");
  ASSERT_EQ(SavePdf("/o.pdf", "/t.tif", "Тема", "Title", "Author", "Producer", "Creator"), 0);
  FakeCalls* c = Calls();
  // SavePdf sends flag 0x800 and no word arrays, while SavePdfWithText sends flag 0 and passes the
  // caller's arrays by address.
  EXPECT_EQ(c->pdfFlags, 0x800u);
  EXPECT_EQ(c->pdfInfoOne, 1);
  EXPECT_EQ(QString::fromUtf16(c->pdfSubject), QString("Тема"));
  EXPECT_EQ(QString::fromUtf16(c->pdfCreator), QString("Creator"));
  EXPECT_EQ(QString::fromUtf16(c->pdfProducer), QString("Producer"));
  EXPECT_EQ(QString::fromUtf16(c->pdfAuthor), QString("Author"));
  EXPECT_EQ(QString::fromUtf16(c->pdfTitle), QString("Title"));
  EXPECT_EQ(c->pdfCounts, nullptr);
  EXPECT_EQ(c->pdfWords, nullptr);

  const int32_t counts[1] = {0};
  const TOCRPackWordW* words[1] = {nullptr};
  // SavePdfWithText takes subject last, after creator, unlike SavePdf, yet S2 and T2 still land in
  // the library's subject and title slots.
  ASSERT_EQ(SavePdfWithText("/o.pdf", "/t.tif", counts, "T2", "A2", "P2", "C2", "S2", words), 0);
  EXPECT_EQ(c->pdfFlags, 0u);
  EXPECT_EQ(c->pdfCounts, counts);
  EXPECT_EQ(c->pdfWords, words);
  EXPECT_EQ(QString::fromUtf16(c->pdfSubject), QString("S2"));
  EXPECT_EQ(QString::fromUtf16(c->pdfTitle), QString("T2"));
}

}  // namespace
