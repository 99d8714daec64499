// Saving signed documents without any window: pages, text layer, stamps,
// orientation and formats, checked by reading the output back with the
// library, libtiff, qpdf, Ghostscript and poppler.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include "document/BitmapImage.h"
#include "document/FaxDocument.h"
#include "document/StampRecord.h"
#include "faxkit/textlayer/text_record.h"
#include "platform/memory.h"
#include "store/faxkit32_common.h"
#include "support/fax_page.h"
#include "support/testing.h"
#include "support/tiff_kinds.h"
#include "page_words.h"
#include "ui_fixtures.h"

using ui_fixtures::Tool;

namespace {

struct Word {
  int left, top, right, bottom;
  const char16_t* text;
};

// A Group 4 fax TIFF of the given pages (xres x yres), white with a black bar
// at rows 100-119, columns 100-299.
void WriteFax(const std::string& path, int width, int height, int pages, float yres = 196) {
  ASSERT_TRUE(testing_support::WriteG4Fax(path, width, height, pages, yres, [](int, int y, auto& row) {
    if (y >= 100 && y < 120)
      for (int x = 100; x < 300; ++x) row[size_t(x / 8)] |= 0x80 >> (x % 8);
  }));
}

class DocumentSave : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  QString folder = QString::fromStdString(dir.path());

  void SetUp() override {
    BindFaxkit(QStringLiteral(PENDRIX_FAXKIT_LIB));
    ASSERT_TRUE(FaxkitLoaded()) << FaxkitError().toStdString();
  }
  void TearDown() override { UnbindFaxkit(); }

  // A fax with the same words on every page (their text layer in the TIFF).
  QString FaxWithWords(const QString& name, int width, int height, int pages, const std::vector<Word>& words,
                       float yres = 196) {
    const std::string plain = dir.file("plain-" + name.toStdString());
    WriteFax(plain, width, height, pages, yres);
    std::vector<TOCRPackWordW> records;
    for (const Word& w : words) {
      TOCRPackWordW r{};
      r.LangId = 1251;
      r.Left = int16_t(w.left), r.Top = int16_t(w.top), r.Right = int16_t(w.right), r.Bottom = int16_t(w.bottom);
      r.FontSize = 12;
      std::u16string text(w.text);
      std::memcpy(r.Text, text.c_str(), (text.size() + 1) * 2);
      records.push_back(r);
    }
    std::vector<int32_t> counts(size_t(pages), int32_t(records.size()));
    std::vector<const TOCRPackWordW*> arrays(size_t(pages), records.data());
    const QString out = folder + name;
    const std::u16string o = out.toStdU16String(), s = QString::fromStdString(plain).toStdU16String();
    EXPECT_EQ(Faxkit().AddOcrData2TifW(o.c_str(), s.c_str(), counts.data(), arrays.data(), u"", 0), 0);
    return out;
  }

};

// Facts of every page of a TIFF: width, length, bits, yres.
struct PageFacts {
  int width, length, bits, yres;
};
std::vector<PageFacts> TiffPages(const QString& path) {
  std::vector<PageFacts> pages;
  TIFF* t = TIFFOpen(path.toUtf8().constData(), "r");
  if (!t) return pages;
  do {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1;
    float yres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
    pages.push_back({int(w), int(h), bps * spp, int(yres + 0.5f)});
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return pages;
}

// A stamp record with a picture of w x h at 200 dpi: white with a block of
// the ink colour over its middle half.
std::unique_ptr<TStampRecord> Stamp(int page, QPoint centre600, QColor ink, bool mono, int w = 200, int h = 100) {
  auto s = std::make_unique<TStampRecord>();
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = h / 4; y < h - h / 4; ++y)
    for (int x = w / 4; x < w - w / 4; ++x) img.setPixelColor(x, y, ink);
  s->SetPicture(BitmapFromImage(mono ? img.convertToFormat(QImage::Format_Mono) : img, mono ? 1 : 24));
  s->SetEmpty(false);
  s->SetPage(page);
  s->SetStampCenter600(centre600);
  return s;
}

TEST_F(DocumentSave, PdfCarriesTheWordsAtTheirPlacesAndTheStampsWhereTheyBelong) {
  const QString doc = FaxWithWords("Счет.tif", 1728, 2200, 2, {{204, 392, 612, 440, u"Счет"}, {816, 980, 1224, 1040, u"оплата"}});
  const QByteArray original = [&] { QFile f(doc); f.open(QIODevice::ReadOnly); return f.readAll(); }();
  TFaxDocument d;
  d.Open(doc);
  ASSERT_EQ(d.PageCount(), 2);
  d.FFaxSubject = QStringLiteral("Счет 5");
  d.FFaxTitle = QStringLiteral("Счет на оплату");
  // A red block on page 2 centred at (1.5 in, 2 in) = page pixels (300, 400).
  auto red = Stamp(2, QPoint(900, 1200), QColor(255, 0, 0), false);
  const QString pdf = folder + "signed.pdf";
  ASSERT_TRUE(d.SaveToFile(pdf, fifStandart, {red.get()}, ar0));

  EXPECT_EQ(Tool("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"), true);
  // The words, at their places on both pages (points = pixels * 72 / dpi).
  const QString bbox = Tool("pdftotext", {"-bbox", pdf, "-"});
  EXPECT_EQ(bbox.count(">Счет<"), 2) << bbox.toStdString();
  EXPECT_EQ(bbox.count(">оплата<"), 2);
  const QRegularExpression word("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">оплата<");
  const QRegularExpressionMatch m = word.match(bbox);
  ASSERT_TRUE(m.hasMatch());
  EXPECT_NEAR(m.captured(1).toDouble(), 816 * 72 / 204.0, 3);
  EXPECT_NEAR(m.captured(4).toDouble(), 1040 * 72 / 196.0, 4);
  // Ghostscript and poppler both show the red block on page 2 only, at its place.
  for (const QString& tool : {QStringLiteral("gs"), QStringLiteral("pdftoppm")}) {
    SCOPED_TRACE(tool.toStdString());
    const QString png = folder + tool;
    if (tool == "gs")
      Tool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r72", "-sOutputFile=" + png + "-%d.png", pdf});
    else
      Tool("pdftoppm", {"-png", "-r", "72", pdf, png});
    QStringList pngs = QDir(folder).entryList({tool + "-*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pngs.size(), 2);
    auto redAt = [](const QImage& img, double x, double y) {
      const QColor c = img.pixelColor(int(x), int(y));
      return c.red() > 200 && c.green() < 120 && c.blue() < 120;
    };
    const QImage p1(folder + pngs[0]), p2(folder + pngs[1]);
    // Page pixels (300, 400) at 204 x 196 dpi shown at 72 dpi.
    EXPECT_TRUE(redAt(p2, 300 * 72 / 204.0, 400 * 72 / 196.0));
    EXPECT_FALSE(redAt(p2, 300 * 72 / 204.0, 470 * 72 / 196.0));  // below the block
    EXPECT_FALSE(redAt(p1, 300 * 72 / 204.0, 400 * 72 / 196.0));
  }
  // The opened document is unchanged, and no temporary file is left.
  QFile f(doc);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), original);
  EXPECT_EQ(QDir(folder).entryList({"signed.pdf*"}, QDir::Files), QStringList{"signed.pdf"});
}

TEST_F(DocumentSave, StandardPagesKeepTheirDoubledRowsAndTheWordsFollowThem) {
  const QString doc = FaxWithWords("std.tif", 1728, 1100, 1, {{100, 50, 300, 70, u"слово"}}, 98);
  TFaxDocument d;
  d.Open(doc);
  const QString out = folder + "std-signed.tif";
  ASSERT_TRUE(d.SaveToFile(out, fifStandart, {}, ar0));
  const auto pages = TiffPages(out);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].length, 2200);
  EXPECT_EQ(pages[0].yres, 196);
  const auto words = PageWords(out, 1);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].Top, 100);
  EXPECT_EQ(words[0].Bottom, 140);
  EXPECT_EQ(words[0].Left, 100);
}

TEST_F(DocumentSave, SavedTurnedPagesTurnTheirWords) {
  const QString doc = FaxWithWords("turn.tif", 1728, 2200, 1, {{0, 0, 100, 20, u"угол"}});
  TFaxDocument d;
  d.Open(doc);
  d.FSaveOrientation = true;
  const QString out = folder + "turned.tif";
  ASSERT_TRUE(d.SaveToFile(out, fifStandart, {}, ar90));
  const auto pages = TiffPages(out);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 2200);  // every row of the page kept
  EXPECT_EQ(pages[0].length, 1728);
  TOCRData head{};
  const auto words = PageWords(out, 1, &head);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].Left, 2180);
  EXPECT_EQ(words[0].Top, 0);
  EXPECT_EQ(words[0].Right, 2200);
  EXPECT_EQ(words[0].Bottom, 100);
  EXPECT_EQ(words[0].Angle, 270);
  // The black bar (page columns 100-299, rows 100-119) turned clockwise lies
  // at columns 2200-120 .. 2200-101, rows 100-299.
  TIFF* t = TIFFOpen(out.toUtf8().constData(), "r");
  ASSERT_NE(t, nullptr);
  std::vector<unsigned char> row(TIFFScanlineSize(t));
  for (uint32_t y = 0; y <= 200; ++y) TIFFReadScanline(t, row.data(), y, 0);
  auto black = [&](int x) { return (row[x / 8] >> (7 - x % 8)) & 1; };  // min-is-white: 1 is black
  EXPECT_TRUE(black(2200 - 110));
  EXPECT_FALSE(black(2200 - 130));
  TIFFClose(t);
}

TEST_F(DocumentSave, DepthOfPagesFollowsStampsAndFormat) {
  const QString doc = FaxWithWords("three.tif", 1728, 2200, 3, {{10, 10, 50, 30, u"три"}});
  TFaxDocument d;
  d.Open(doc);
  auto black = Stamp(1, QPoint(900, 900), Qt::black, true);
  auto colour = Stamp(3, QPoint(900, 900), QColor(0, 0, 200), false);
  struct Case {
    TFaxImageFormat format;
    std::vector<int> bits;
  };
  const Case cases[] = {{fifStandart, {1, 1, 24}}, {fifBWBMP, {1, 1, 1}}, {fif256GrayScaleBMP, {8, 8, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    const QString out = folder + QString("depth-%1.tif").arg(int(c.format));
    ASSERT_TRUE(d.SaveToFile(out, c.format, {black.get(), colour.get()}, ar0));
    const auto pages = TiffPages(out);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pages[i].bits, c.bits[i]) << "page " << i + 1;
    EXPECT_EQ(PageWords(out, 3).size(), 1u);
  }
}

TEST_F(DocumentSave, FailedFinalStepLeavesNoTargetAndTheDocumentAlone) {
  const QString doc = FaxWithWords("fail.tif", 1728, 2200, 1, {{10, 10, 50, 30, u"слово"}});
  const QByteArray original = [&] { QFile f(doc); f.open(QIODevice::ReadOnly); return f.readAll(); }();
  TFaxDocument d;
  d.Open(doc);
  // The PDF cannot be written where a folder of its name stands: the
  // assembled pages stay in the temporary file, and no PDF exists.
  ASSERT_TRUE(QDir().mkpath(folder + "out/blocked.pdf/inside"));
  EXPECT_FALSE(d.SaveToFile(folder + "out/blocked.pdf", fifStandart, {}, ar0));
  EXPECT_FALSE(QFileInfo(folder + "out/blocked.pdf").isFile());
  const QStringList kept = QDir(folder + "out").entryList({"blocked.pdf.*"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(TiffPages(folder + "out/" + kept[0]).size(), 1u);
  // A folder that does not exist: nothing is written anywhere.
  EXPECT_FALSE(d.SaveToFile(folder + "missing/x.pdf", fifStandart, {}, ar0));
  EXPECT_FALSE(QDir(folder + "missing").exists());
  QFile f(doc);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), original);
}

}  // namespace

namespace {

// Pixels of a page as the library loads it; empty when it cannot be loaded.
std::vector<uint8_t> PagePixels(const QString& path, int page, int& width, int& bits) {
  TFaxDocument d;
  d.Open(path);
  HBITMAP bm = d.LoadPage(page);
  std::vector<uint8_t> pixels;
  platform::BitmapView v;
  if (!bm || !platform::bitmap_view(bm, v)) return pixels;
  width = v.width;
  bits = v.bitsPerPixel;
  const size_t rowBits = size_t(v.width) * v.bitsPerPixel, rowBytes = (rowBits + 7) / 8;
  const uint8_t lastMask = uint8_t(0xFF << ((8 - rowBits % 8) % 8));  // the bits of the row's last byte that are pixels
  for (int y = 0; y < v.height; ++y) {
    const uint8_t* r = v.row_from_top(y);
    pixels.insert(pixels.end(), r, r + rowBytes);
    pixels.back() &= lastMask;
  }
  DeleteObject(bm);
  return pixels;
}

// Files from other programs, saved unsigned (their pages keep their coded
// data) and with a stamp on every page that burns nothing (every page loaded
// and encoded again): the saved pages show the same pixels as the originals.
TEST_F(DocumentSave, PagesOfOtherProgramsKeepTheirPixels) {
  const QDir good(QStringLiteral(PENDRIX_TEST_DATA "good"));
  TStampRecord offPage;  // a black stamp far beyond the pages
  QImage pic(16, 16, QImage::Format_RGB32);
  pic.fill(Qt::black);
  offPage.SetPicture(BitmapFromImage(pic.convertToFormat(QImage::Format_Mono), 1));
  offPage.SetEmpty(false);
  offPage.SetPage(0);
  offPage.SetStampCenter600(QPoint(-30000, -30000));
  for (const QString& name : good.entryList({"*.tif"}, QDir::Files)) {
    for (bool drawn : {false, true}) {
      SCOPED_TRACE((name + (drawn ? " (every page drawn)" : " (unsigned)")).toStdString());
      TFaxDocument d;
      d.Open(good.filePath(name));
      ASSERT_GT(d.PageCount(), 0);
      const QString out = folder + "copy.tif";
      QList<TStampRecord*> stamps;
      if (drawn) stamps << &offPage;
      ASSERT_TRUE(d.SaveToFile(out, fifStandart, stamps, ar0));
      TFaxDocument saved;
      saved.Open(out);
      ASSERT_EQ(saved.PageCount(), d.PageCount());
      // A JPEG page with separate tables cannot be copied: it is coded again.
      if (name.startsWith("jpeg")) continue;
      for (int p = 1; p <= d.PageCount(); ++p) {
        int w1 = 0, w2 = 0, b1 = 0, b2 = 0;
        const auto a = PagePixels(good.filePath(name), p, w1, b1);
        const auto b = PagePixels(out, p, w2, b2);
        EXPECT_EQ(w1, w2) << "page " << p;
        EXPECT_EQ(b1, b2) << "page " << p;
        EXPECT_TRUE(a == b) << "page " << p;
      }
    }
  }
}

}  // namespace

namespace {

// A colour stamp whose ink changes across it (red to the right, blue
// downwards), so that every blend weight and channel shows.
std::unique_ptr<TStampRecord> ShadedStamp(int page, QPoint centre600, int angle, int w = 240, int h = 160) {
  auto s = std::make_unique<TStampRecord>();
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 4; y < h - 4; ++y)
    for (int x = 4; x < w - 4; ++x)
      if ((x / 6 + y / 6) % 3 != 0) img.setPixelColor(x, y, QColor(x * 255 / w, 40, 255 - y * 255 / h));
  s->SetPicture(BitmapFromImage(img, 24));
  s->SetEmpty(false);
  s->SetPage(page);
  s->SetAngle(angle);
  s->SetStampCenter600(centre600);
  return s;
}

// A stamp of one of the demo pictures (a seal or a signature scanned in
// colour: thousands of colours), 240 picture pixels to the inch.
std::unique_ptr<TStampRecord> PictureStamp(int page, QPoint centre600, const char* picture) {
  auto s = std::make_unique<TStampRecord>();
  const QImage img(QStringLiteral(PENDRIX_SOURCE_DATA) + QString::fromUtf8(picture));
  if (img.isNull()) return nullptr;
  s->SetPicture(BitmapFromImage(img.convertToFormat(QImage::Format_RGB32), 24));
  s->SetEmpty(false);
  s->SetPage(page);
  s->SetStampCenter600(centre600);
  return s;
}

// Page `page` of a PDF as Ghostscript or poppler renders it at xres x yres.
QImage RenderPage(const QString& pdf, int page, int xres, int yres, const QString& tool, const QString& stem) {
  if (tool == "gs")
    Tool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", QString("-r%1x%2").arg(xres).arg(yres),
                QString("-dFirstPage=%1").arg(page), QString("-dLastPage=%1").arg(page), "-sOutputFile=" + stem + ".png",
                pdf});
  else
    Tool("pdftoppm", {"-png", "-singlefile", "-rx", QString::number(xres), "-ry", QString::number(yres), "-f",
                      QString::number(page), "-l", QString::number(page), pdf, stem});
  return QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
}

// Where two pictures differ by more than `tolerance` in a channel: empty
// when nowhere, else the first such pixel and how many there are. A render
// may be a column and a row larger (a page size in points rounded up): they
// must be paper.
std::string Differences(QImage a, const QImage& b, int tolerance) {
  if (a.width() == b.width() + 1 || a.height() == b.height() + 1) {
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if ((x >= b.width() || y >= b.height()) && a.pixel(x, y) != qRgb(255, 255, 255))
          return "the render's margin is not white at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    a = a.copy(0, 0, b.width(), b.height());
  }
  if (a.size() != b.size())
    return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " against " +
           std::to_string(b.width()) + "x" + std::to_string(b.height());
  long count = 0;
  std::string first;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                              std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
      if (d <= tolerance) continue;
      if (count++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") differs by " + std::to_string(d);
    }
  }
  return count ? first + ", " + std::to_string(count) + " pixels" : std::string();
}

QImage LoadedPage(const QString& path, int page) {
  TFaxDocument d;
  d.Open(path);
  HBITMAP bm = d.LoadPage(page);
  if (!bm) return QImage();
  QImage img = ImageFromBitmap(bm).convertToFormat(QImage::Format_RGB32);
  DeleteObject(bm);
  return img;
}

// The demo documents signed with colour stamps that overlap each other and
// run off the page's edges, in every orientation: the PDF keeps the page's
// fax data and draws pictures of the burnt pixels over it, and Ghostscript,
// poppler and our own reader all show the page the TIFF output burns.
TEST_F(DocumentSave, ColourStampsOverAPdfPageShowTheBurntPageInEveryReader) {
  struct Case {
    const char* document;
    TOrientation orientation;
    bool saved;
  };
  const Case cases[] = {{"счет.tif", ar0, false},       {"счет.tif", ar90, false},       {"счет.tif", ar90, true},
                        {"счет.tif", ar180, true},      {"счет.tif", ar270, true},       {"накладная.tif", ar0, false},
                        {"накладная.tif", ar270, true}, {"счет-фактура.tif", ar0, false}, {"счет-фактура.tif", ar90, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " orientation " + std::to_string(int(c.orientation)) +
                 (c.saved ? " saved" : ""));
    const QString doc = QStringLiteral(PENDRIX_SOURCE_DATA "Demo/") + QString::fromUtf8(c.document);
    TFaxDocument d;
    d.Open(doc);
    ASSERT_GT(d.PageCount(), 0);
    const int last = d.PageCount();
    d.FSaveOrientation = c.saved;
    // A seal and a signature over each other, a picture half off the top-left
    // corner, one off the right edge, a black-and-white stamp, a scanned seal
    // and signature over each other (their pictures go as palettes), and a
    // flat colour stamp (one palette).
    auto seal = ShadedStamp(last, QPoint(2000, 5200), 30);
    auto signature = ShadedStamp(last, QPoint(2300, 5300), 0, 300, 100);
    auto corner = ShadedStamp(last, QPoint(60, 40), 0);
    auto edge = ShadedStamp(0, QPoint(5060, 2000), 345);
    auto black = Stamp(last, QPoint(3500, 5500), Qt::black, true);
    auto scannedSeal = PictureStamp(last, QPoint(1300, 3400), "Stamps/vektor-seal.png");
    auto scannedSignature = PictureStamp(last, QPoint(1500, 3300), "Signatures/petrov1.png");
    auto flat = Stamp(last, QPoint(4000, 1200), QColor(30, 70, 200), false);
    ASSERT_TRUE(scannedSeal && scannedSignature);
    const QList<TStampRecord*> stamps = {seal.get(),        signature.get(),        corner.get(), edge.get(), black.get(),
                                         scannedSeal.get(), scannedSignature.get(), flat.get()};
    const QString tif = folder + "burnt.tif", pdf = folder + "signed.pdf";
    ASSERT_TRUE(d.SaveToFile(tif, fifStandart, stamps, c.orientation));
    ASSERT_TRUE(d.SaveToFile(pdf, fifStandart, stamps, c.orientation));
    EXPECT_TRUE(Tool("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"));
    {
      QFile f(pdf);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray text = f.readAll();
      EXPECT_TRUE(text.contains("/ColorSpace [ /Indexed /DeviceRGB ") && text.contains("/Mask [ "))
          << "pictures of few colours go as palettes";
      EXPECT_TRUE(text.contains("/ColorSpace /DeviceRGB\r/Mask ")) << "pictures of many colours go as RGB";
    }

    const auto facts = TiffPages(tif);
    ASSERT_EQ(int(facts.size()), last);
    const QImage burnt = LoadedPage(tif, last);
    ASSERT_FALSE(burnt.isNull());
    float xres = 0;
    {
      TIFF* t = TIFFOpen(tif.toUtf8().constData(), "r");
      ASSERT_NE(t, nullptr);
      TIFFSetDirectory(t, tdir_t(last - 1));
      TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
      TIFFClose(t);
    }
    for (const QString& tool : {QStringLiteral("gs"), QStringLiteral("pdftoppm")}) {
      SCOPED_TRACE(tool.toStdString());
      const QImage shown = RenderPage(pdf, last, int(xres + 0.5f), facts.back().yres, tool, folder + tool);
      EXPECT_EQ(Differences(shown, burnt, 1), "");
    }
    // The page keeps its fax data: a bilevel picture first, then the
    // pictures over it, small beside the page.
    const QStringList images = Tool("pdfimages", {"-list", "-f", QString::number(last), "-l", QString::number(last), pdf})
                                   .split('\n', Qt::SkipEmptyParts)
                                   .mid(2);
    ASSERT_GE(images.size(), 3);
    EXPECT_TRUE(images[0].contains(QRegularExpression("image +\\d+ +\\d+ +gray +1 +1 +ccitt"))) << images[0].toStdString();
    long pictured = 0;
    for (const QString& line : images.mid(1)) {
      const QStringList f = line.simplified().split(' ');
      EXPECT_TRUE(f[2] == "image" || f[2] == "mask") << line.toStdString();
      if (f[2] == "image") pictured += f[3].toLong() * f[4].toLong();
    }
    // The palette pictures of one stamp lie over each other: their areas add
    // up to more than the stamp's.
    EXPECT_LT(pictured, burnt.width() * long(burnt.height()) / 2);

    // Our reader shows the burnt page; the text layer is the TIFF output's;
    // saving the PDF again burns nothing twice.
    EXPECT_EQ(Differences(LoadedPage(pdf, last), burnt, 0), "");
    FaxPageInfo info{};
    const QByteArray local = pdf.toLocal8Bit();
    ASSERT_FALSE(PageSummaryFailed(Faxkit().GetPdfPageInfo(local.constData(), &info, last)));
    EXPECT_EQ(info.bits, 24);
    EXPECT_EQ(info.dataoffset, 0);
    const QString plain = folder + "unsigned.pdf";
    ASSERT_TRUE(d.SaveToFile(plain, fifStandart, {}, c.orientation));
    const auto words = PageWords(pdf, last), unsignedWords = PageWords(plain, last);
    ASSERT_EQ(words.size(), unsignedWords.size());
    EXPECT_GT(words.size(), 0u);
    for (size_t i = 0; i < words.size(); ++i)
      EXPECT_EQ(std::memcmp(&words[i], &unsignedWords[i], sizeof words[i]), 0) << "word " << i;
    TFaxDocument again;
    again.Open(pdf);
    const QString resaved = folder + "again.pdf";
    ASSERT_TRUE(again.SaveToFile(resaved, fifStandart, {}, ar0));
    EXPECT_EQ(Differences(LoadedPage(resaved, last), burnt, 0), "");
  }
}

// A TIFF of JPEG pages as other programs write them (libtiff: tables apart
// from the strip): page 1 colour with an ICC profile, page 2 grey; page 3 a
// Group 4 fax page.
bool WriteJpegDocument(const QString& path, const QByteArray& icc) {
  TIFF* t = TIFFOpen(path.toUtf8().constData(), "w");
  if (!t) return false;
  bool ok = true;
  for (int page = 0; page < 2 && ok; ++page) {
    const bool colour = page == 0;
    const uint32_t w = 400, h = 300;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 85);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
    if (colour) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(3));
    if (colour) TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<uint8_t> row(w * (colour ? 3 : 1));
    for (uint32_t y = 0; y < h && ok; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t v = uint8_t((x / 20 + y / 15) % 2 ? 60 + x / 3 : 230 - y / 2);
        if (colour) row[3 * x] = v, row[3 * x + 1] = uint8_t(x * 255 / w), row[3 * x + 2] = uint8_t(y * 255 / h);
        else row[x] = v;
      }
      ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(t) == 1;
  }
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 400);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 300);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 300);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0f);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(2), uint16_t(3));
  std::vector<uint8_t> fax(50);
  for (uint32_t y = 0; y < 300 && ok; ++y) {
    std::fill(fax.begin(), fax.end(), y % 20 < 2 ? 0xFF : 0);
    ok = TIFFWriteScanline(t, fax.data(), y, 0) == 1;
  }
  ok = ok && TIFFWriteDirectory(t) == 1;
  TIFFClose(t);
  return ok;
}

// The JPEG data of a TIFF page as one stream (tables, when apart, in front
// of the strip), and its ICC profile.
struct JpegPage {
  QByteArray stream, icc;
};
JpegPage ReadJpegPage(const QString& path, int dir) {
  JpegPage p;
  TIFF* t = TIFFOpen(path.toUtf8().constData(), "r");
  if (!t) return p;
  if (TIFFSetDirectory(t, tdir_t(dir)) && TIFFNumberOfStrips(t) == 1) {
    QByteArray strip(qsizetype(TIFFGetStrileByteCount(t, 0)), '\0');
    TIFFReadRawStrip(t, 0, strip.data(), strip.size());
    uint32_t n = 0;
    void* data = nullptr;
    if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &n, &data) == 1 && n > 4)
      p.stream = QByteArray(static_cast<const char*>(data), n - 2) + strip.mid(2);
    else
      p.stream = strip;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &n, &data) == 1) p.icc = QByteArray(static_cast<const char*>(data), n);
  }
  TIFFClose(t);
  return p;
}

// The raw data of the PDF's picture of page `page`, through qpdf.
QByteArray PdfPageImage(const QString& pdf, int page, bool filtered = false, int object = 0) {
  if (!object) {
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    const qsizetype at = b.indexOf("/Name /Im" + QByteArray::number(page) + "\r");
    const qsizetype obj = at < 0 ? -1 : b.lastIndexOf(" 0 obj", at);
    if (obj < 0) return {};
    qsizetype start = obj;
    while (start > 0 && b[start - 1] >= '0' && b[start - 1] <= '9') --start;
    object = b.mid(start, obj - start).toInt();
  }
  QProcess q;
  q.start("qpdf", {QString("--show-object=%1").arg(object), filtered ? "--filtered-stream-data" : "--raw-stream-data",
                   pdf});
  q.waitForFinished(60000);
  return q.readAllStandardOutput();
}

// Unsigned JPEG pages of a TIFF from another program keep their DCT data
// in the PDF and in the TIFF output, their tables joined to the strip, and
// the colour page's ICC profile travels with it, also when a signed page is
// added behind them; Ghostscript shows the pages as libtiff decodes them.
TEST_F(DocumentSave, UnsignedJpegPagesKeepTheirDctDataAndIccProfile) {
  QFile iccFile("/usr/share/color/icc/ghostscript/srgb.icc");
  ASSERT_TRUE(iccFile.open(QIODevice::ReadOnly));
  const QByteArray icc = iccFile.readAll();
  const QString doc = folder + "jpeg.tif";
  ASSERT_TRUE(WriteJpegDocument(doc, icc));
  const JpegPage source[2] = {ReadJpegPage(doc, 0), ReadJpegPage(doc, 1)};
  ASSERT_FALSE(source[0].stream.isEmpty());
  ASSERT_EQ(source[0].icc, icc);
  TFaxDocument d;
  d.Open(doc);
  ASSERT_EQ(d.PageCount(), 3);
  auto black = Stamp(3, QPoint(600, 600), Qt::black, true);
  const QString tif = folder + "out.tif", pdf = folder + "out.pdf";
  ASSERT_TRUE(d.SaveToFile(tif, fifStandart, {black.get()}, ar0));
  ASSERT_TRUE(d.SaveToFile(pdf, fifStandart, {black.get()}, ar0));
  EXPECT_EQ(TiffPages(tif).size(), 3u);
  EXPECT_EQ(Tool("qpdf", {"--show-npages", pdf}).trimmed().toStdString(), "3");

  EXPECT_TRUE(Tool("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"));
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const JpegPage out = ReadJpegPage(tif, page - 1);
    EXPECT_TRUE(out.stream == source[page - 1].stream) << "the TIFF's JPEG data is not the source's";
    EXPECT_EQ(out.icc, source[page - 1].icc);
    EXPECT_TRUE(PdfPageImage(pdf, page) == source[page - 1].stream) << "the PDF's DCT data is not the source's";
  }
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  const QRegularExpressionMatch m = QRegularExpression("/ColorSpace \\[ /ICCBased (\\d+) 0 R \\]").match(QString::fromLatin1(text));
  ASSERT_TRUE(m.hasMatch());
  EXPECT_EQ(PdfPageImage(pdf, 1, true, m.captured(1).toInt()), icc);
  EXPECT_EQ(text.count("/ICCBased"), 1) << "only the colour page has a profile";

  for (int page = 1; page <= 2; ++page) {
    const QImage shown = RenderPage(pdf, page, 200, 200, "gs", folder + "gs");
    const QImage want = LoadedPage(doc, page);
    ASSERT_FALSE(want.isNull());
    // JPEG decoders round alike but for a few levels.
    EXPECT_EQ(Differences(shown, want, 6), "") << "page " << page;
  }
}

using testing_support::KindInk;
using testing_support::PageKind;

// Grey value (0 black .. 255 white) of a picture's pixel.
int GreyAt(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)); }

// Pages of the kinds other programs write, made with libtiff, each signed
// (a black stamp on page 1) and saved as PDF and as TIFF: both pages come
// back, and the unsigned page 2 shows its ink where it was and white beside
// it, to the library, to poppler and to libtiff.
TEST_F(DocumentSave, EveryKindOfPageIsSignedAndSavedInEveryFormat) {
  const PageKind kinds[] = {
      {"g3-strips-without-eols", 1728, 300, 1, COMPRESSION_CCITTFAX3, false, 64, true, true, PHOTOMETRIC_MINISWHITE},
      {"g3-one-strip-without-eols", 1728, 300, 1, COMPRESSION_CCITTFAX3, false, 0, true, true, PHOTOMETRIC_MINISWHITE},
      {"mh-strips", 1728, 300, 1, COMPRESSION_CCITTRLE, false, 64, false, true, PHOTOMETRIC_MINISWHITE},
      {"g4-tiles", 300, 200, 1, COMPRESSION_CCITTFAX4, true, 0, false, true, PHOTOMETRIC_MINISWHITE},
      {"deflate-rgb-tiles", 300, 200, 24, COMPRESSION_ADOBE_DEFLATE, true, 0, false, true, PHOTOMETRIC_RGB},
      {"deflate-grey-tiles", 300, 200, 8, COMPRESSION_ADOBE_DEFLATE, true, 0, false, true, PHOTOMETRIC_MINISBLACK},
      {"jpeg-ycbcr-tiles", 300, 200, 24, COMPRESSION_JPEG, true, 0, false, true, PHOTOMETRIC_YCBCR},
      {"jpeg-ycbcr-strips", 300, 200, 24, COMPRESSION_JPEG, false, 16, false, true, PHOTOMETRIC_YCBCR},
      {"g4-32x2-without-resolution", 32, 2, 1, COMPRESSION_CCITTFAX4, false, 0, false, false, PHOTOMETRIC_MINISWHITE},
  };
  for (const PageKind& k : kinds) {
    SCOPED_TRACE(k.name);
    const QString doc = folder + k.name + ".tif";
    ASSERT_TRUE(testing_support::WriteKind(doc.toStdString(), k));
    const int inkX = (k.width / 8 + k.width / 2) / 2, inkY = k.height / 4 + std::max(1, k.height / 8) / 2;
    const int whiteX = k.width * 3 / 4, whiteY = k.height - 1;
    ASSERT_FALSE(KindInk(k, whiteX, whiteY));
    const double xres = k.resolution ? 204 : 200, yres = k.resolution ? 196 : 200;  // pages without one are taken as 200 dpi
    TFaxDocument d;
    d.Open(doc);
    ASSERT_EQ(d.PageCount(), 2);
    const auto stamp = Stamp(1, QPoint(int(k.width * 600 / xres * 0.8), int(k.height * 600 / yres * 0.8)), Qt::black,
                             true, 8, 8);
    for (const char* ext : {"pdf", "tif"}) {
      SCOPED_TRACE(ext);
      const QString out = folder + k.name + "-signed." + ext;
      ASSERT_TRUE(d.SaveToFile(out, fifStandart, {stamp.get()}, ar0)) << d.SaveError().toStdString();
      TFaxDocument back;
      back.Open(out);
      ASSERT_EQ(back.PageCount(), 2);
      for (int p = 1; p <= 2; ++p) {
        HBITMAP bm = back.LoadPage(p);
        ASSERT_NE(bm, nullptr) << "page " << p;
        const QImage img = ImageFromBitmap(bm);
        DeleteObject(bm);
        EXPECT_EQ(img.width(), k.width);
        if (p == 2) {
          const int rowStep = img.height() / k.height;  // standard pages come back with rows doubled
          EXPECT_LT(GreyAt(img, inkX, inkY * rowStep), 128);
          EXPECT_GT(GreyAt(img, whiteX, whiteY * rowStep), 200);
        }
      }
      if (QString(ext) == "pdf") {
        EXPECT_TRUE(Tool("qpdf", {"--check", out}).contains("No syntax or stream encoding errors"));
        const QString png = folder + k.name + "-poppler";
        Tool("pdftoppm", {"-png", "-f", "2", "-l", "2", "-rx", QString::number(xres), "-ry", QString::number(yres),
                          "-singlefile", out, png});
        const QImage page2(png + ".png");
        ASSERT_FALSE(page2.isNull());
        EXPECT_LT(GreyAt(page2, inkX, inkY), 128);
        EXPECT_GT(GreyAt(page2, whiteX, std::min(whiteY, page2.height() - 1)), 200);
      } else {
        const auto pages = TiffPages(out);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[1].width, k.width);
      }
    }
  }
}

}  // namespace

namespace {

// A failed save names its cause: the page of the document that cannot be
// read, or the system's reason when the target's disk is full; nothing is
// left behind either way.
TEST_F(DocumentSave, ADamagedPageAndAFullDiskAreNamedAsTheCause) {
  const std::string whole = dir.file("whole.tif");
  WriteFax(whole, 1728, 2200, 2);
  // The first page's data zeroed from its start: no row of it decodes.
  const QString damaged = QString::fromStdString(testing_support::DamagedCopy(whole, dir.file("damaged.tif"), 0.0, 64, 0));
  const auto everyPage = Stamp(0, QPoint(3000, 3000), Qt::black, true);
  {
    TFaxDocument d;
    d.Open(damaged);
    ASSERT_EQ(d.PageCount(), 2);
    for (const char* name : {"out.pdf", "out.tif"}) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(d.SaveToFile(folder + name, fifStandart, {everyPage.get()}, ar0));
      EXPECT_TRUE(d.SaveFailedReading());
      EXPECT_EQ(d.SaveError(), QStringLiteral("не удалось прочитать страницу 1: страница повреждена или ее формат не поддерживается"));
      EXPECT_EQ(QDir(folder).entryList({"out.*"}, QDir::Files), QStringList());
    }
  }
  // A file system of 256 KB, filled up.
  const QString small = folder + "small/";
  QDir().mkpath(small);
  if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", small}) != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here (not root)";
  struct Unmount {
    QString at;
    ~Unmount() { QProcess::execute("umount", {at}); }
  } unmount{small};
  {
    QFile filler(small + "filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  TFaxDocument d;
  d.Open(QString::fromStdString(whole));
  for (const char* name : {"out.pdf", "out.tif"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(d.SaveToFile(small + name, fifStandart, {everyPage.get()}, ar0));
    EXPECT_FALSE(d.SaveFailedReading());
    EXPECT_EQ(d.SaveError(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(QDir(small).entryList(QDir::Files), QStringList{"filler"});
  }
}

}  // namespace
