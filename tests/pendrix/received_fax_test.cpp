// Received faxes: the three demo documents as a fax server delivers them (no
// text layer, neutral names; fine pages in Group 4, standard 204 x 98 pages
// in Group 3 with the bits of each byte reversed and EOLs byte-aligned) get
// their words by recognition and choose their own templates, in the batch
// signer and in the window; the signed output carries the words on.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "document/BitmapImage.h"
#include "document/DocumentRecognition.h"
#include "document/FaxDocument.h"
#include "faxkit/textlayer/text_record.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "support/fax_page.h"
#include "ui/Main.h"
#include "signer_env.h"
#include "page_words.h"
#include "ui_fixtures.h"
#include "workspace/FaxImage.h"

using ui_fixtures::CopyTree;
using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

using ReceivedFax = WindowTest;

// Writes the demo document `demo` as a received fax: its pages as the
// library shows them, without words; fine: Group 4 at 204 x 196, otherwise
// Group 3 one-dimensional at 204 x 98 (every other row).
bool WriteReceivedFax(const QString& demo, const QString& path, bool fine) {
  TFaxDocument doc;
  doc.Open(demo);
  TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!t || doc.PageCount() < 1) return false;
  bool ok = true;
  for (int p = 1; p <= doc.PageCount() && ok; ++p) {
    HBITMAP bm = doc.LoadPage(p);
    if (!bm) return false;
    SIZE tag{};
    GetBitmapDimensionEx(bm, &tag);
    const QImage grey = ImageFromBitmap(bm).convertToFormat(QImage::Format_Grayscale8);
    DeleteObject(bm);
    // The loaded picture has square pixels (a standard page's rows doubled).
    const int step = fine ? 1 : 2, rows = grey.height() / step, width = grey.width();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, fine ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    if (!fine) {
      TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
      TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
    }
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, fine ? 196.0f : 98.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, p - 1, doc.PageCount());
    std::vector<uint8_t> row(size_t(width + 7) / 8);
    for (int y = 0; y < rows && ok; ++y) {
      std::fill(row.begin(), row.end(), uint8_t(0));
      const uchar* g = grey.constScanLine(y * step);
      for (int x = 0; x < width; ++x)
        if (g[x] < 128) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    ok = ok && TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return ok;
}

struct Received {
  QString file, demo, expectedTemplate;
  bool fine;
};

// The six received faxes in `folder`: each demo document fine and standard.
std::vector<Received> WriteReceivedFaxes(const QString& folder) {
  QDir().mkpath(folder);
  const std::pair<const char*, const char*> demos[] = {
      {"счет.tif", "Счет.tpl"}, {"накладная.tif", "Накладная.tpl"}, {"счет-фактура.tif", "Счет-фактура.tpl"}};
  std::vector<Received> out;
  int n = 0;
  for (const auto& [demo, tpl] : demos)
    for (bool fine : {true, false}) {
      Received r{folder + QStringLiteral("fax%1.tif").arg(++n, 6, 10, QLatin1Char('0')),
                 QStringLiteral(PENDRIX_SOURCE_DATA "Demo/") + QString::fromUtf8(demo), QString::fromUtf8(tpl), fine};
      EXPECT_TRUE(WriteReceivedFax(r.demo, r.file, fine)) << r.file.toStdString();
      out.push_back(r);
    }
  return out;
}

struct SignRun {
  int code = -1;
  QString err;
};

// The batch signer with its own user folders under `home`.
SignRun Sign(const QString& home, const QStringList& args, const QStringList& extraEnv = {}) {
  QProcess p;
  QProcessEnvironment env = SignerEnvironment(home);
  for (const QString& e : extraEnv) env.insert(e.section('=', 0, 0), e.section('=', 1));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(PENDRIX_SIGN_PROGRAM), args);
  p.waitForFinished(600000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
}


TEST_F(ReceivedFax, TheSixReceivedFaxesChooseTheirTemplatesAndTheSignedOutputKeepsTheWords) {
  const auto faxes = WriteReceivedFaxes(data + "in/");
  QStringList files;
  for (const Received& r : faxes) {
    ASSERT_TRUE(HasNoWords(r.file));
    files << r.file;
  }
  const QString out = data + "out/", home = data + "home/";
  const SignRun run = Sign(home, QStringList{"-o", out} << files);
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  const QStringList lines = run.err.split('\n').filter(QRegularExpression("^\\["));
  ASSERT_EQ(lines.size(), files.size()) << run.err.toStdString();
  for (size_t i = 0; i < faxes.size(); ++i) {
    SCOPED_TRACE(faxes[i].file.toStdString());
    const auto m = QRegularExpression(" -> (.+) \\(шаблон «(.+)»\\)$").match(lines[int(i)]);
    ASSERT_TRUE(m.hasMatch()) << lines[int(i)].toStdString();
    EXPECT_EQ(m.captured(2), faxes[i].expectedTemplate);
    // The signed document carries the recognised words: opened again, it
    // needs no recognition.
    EXPECT_FALSE(HasNoWords(m.captured(1)));
  }
}

// A standard page is read with its rows doubled; its words are stored in the
// page's own rows, over its ink: a portrait page and a landscape page stored
// upright, whose words run down the page (angle 270).
TEST_F(ReceivedFax, WordsOfAStandardPageLieOverItsInk) {
  const struct {
    const char* demo;
    const char* title;
    uint16_t angle;
  } cases[] = {{"счет.tif", "СЧЕТ", 0}, {"счет-фактура.tif", "СЧЕТ-ФАКТУРА", 270}};
  QDir().mkpath(data + "in");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.demo);
    const QString fax = data + "in/fax000002.tif", text = data + "text.tif";
    ASSERT_TRUE(WriteReceivedFax(QStringLiteral(PENDRIX_SOURCE_DATA "Demo/") + QString::fromUtf8(c.demo), fax, false));
    const TDocumentRecognition r = RecogniseDocument(fax, text);
    ASSERT_EQ(r.Result, TRecognitionResult::Done);
    ASSERT_EQ(r.Error, QString());
    const testing_support::FaxPage page(text.toStdString());
    ASSERT_TRUE(page.ok);
    ASSERT_EQ(page.height, 1146u);  // the page keeps its 98 rows per inch
    const auto words = PageWords(text, 1);
    ASSERT_GE(words.size(), 30u);
    QString all;
    int turned = 0;
    for (const auto& w : words) {
      const QString t = QString::fromUtf16(w.Text);
      all += t + ' ';
      if (w.Angle == c.angle) ++turned;
      SCOPED_TRACE(t.toStdString());
      EXPECT_GE(w.Top, 0);
      EXPECT_LE(w.Bottom, int(page.height));
      const testing_support::Box ink = page.ink(w.Left, w.Top, w.Right, w.Bottom);
      EXPECT_GE(ink.right, 0) << "no ink under the word's box " << w.Left << "," << w.Top << " - " << w.Right << ","
                              << w.Bottom;
      // The box fits the ink it covers: a box of doubled rows would be twice as high.
      if (ink.right >= 0) {
        EXPECT_LE(w.Bottom - w.Top, 2 * (ink.bottom - ink.top) + 6);
      }
    }
    EXPECT_GE(turned * 10, int(words.size()) * 9) << "words with the page's angle";
    EXPECT_TRUE(all.toUpper().contains(QString::fromUtf8(c.title))) << all.toStdString();
    // The original is only read.
    EXPECT_TRUE(HasNoWords(fax));
  }
}

// Without Russian recognition data the user gets the message and the default
// template, and the document is still signed.
TEST_F(ReceivedFax, WithoutRussianDataTheDefaultTemplateIsUsed) {
  const QString tessdata = data + "tessdata/";
  QDir().mkpath(tessdata);
  ASSERT_TRUE(QFile::copy("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata", tessdata + "eng.traineddata"));
  QDir().mkpath(data + "in");
  const QString fax = data + "in/fax000001.tif";
  ASSERT_TRUE(WriteReceivedFax(QStringLiteral(PENDRIX_SOURCE_DATA "Demo/счет.tif"), fax, true));
  const SignRun run = Sign(data + "home/", {"-o", data + "out/", fax}, {"TESSDATA_PREFIX=" + tessdata});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(RecognitionUnavailable())) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("(шаблон «По умолчанию.tpl»)"))) << run.err.toStdString();
}

// The window shows the first page at once, with the recognition's progress
// and a cancel button; the template follows the words. Cancelled, the
// document stays open with the template its name chooses.
TEST_F(ReceivedFax, TheWindowShowsThePageAtOnceAndLaysOutTheTemplateWhenTheWordsArrive) {
  CopyTree(QStringLiteral(PENDRIX_SOURCE_DATA), data);
  const auto faxes = WriteReceivedFaxes(data + "in/");
  {
    TMainForm form(QStringList{faxes[4].file});  // the VAT invoice, fine
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitFor([&] { return form.FaxImage->PageCount() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return form.FRecognitionProgress && form.FRecognitionProgress->isVisible(); }));
    EXPECT_EQ(form.CurTemplate, QString());  // no template before the words
    EXPECT_EQ(form.FRecognitionProgress->findChild<QPushButton*>()->text(), QStringLiteral("Отмена"));
    ASSERT_TRUE(WaitFor([&] { return !form.CurTemplate.isEmpty(); }, 120000));
    EXPECT_EQ(QFileInfo(form.CurTemplate).fileName(), QStringLiteral("Счет-фактура.tpl"));
    EXPECT_EQ(form.FaxImage->FileName(), data + "temp/fax000005.tif");
    EXPECT_EQ(form.FRecognitionProgress, nullptr);
    form.close();
  }
  EXPECT_FALSE(QFile::exists(data + "temp/fax000005.tif"));  // the recognised copy goes at exit
  {
    TMainForm form(QStringList{faxes[0].file});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitFor([&] { return form.FRecognitionProgress != nullptr; }));
    QTest::mouseClick(form.FRecognitionProgress->findChild<QPushButton*>(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !form.CurTemplate.isEmpty(); }, 60000));
    EXPECT_EQ(QFileInfo(form.CurTemplate).fileName(), QStringLiteral("По умолчанию.tpl"));
    EXPECT_EQ(form.FaxImage->FileName(), faxes[0].file);
    EXPECT_EQ(QDir(data + "temp").entryList({"fax000001*"}, QDir::Files), QStringList());
    form.close();
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

}  // namespace
