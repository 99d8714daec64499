// Documents that no fax program made: a PDF written by Qt's PDF writer (text
// in an embedded font, a coloured block), a grey 300 dpi scan as PNG, and a
// damaged PDF. They open as fax pages at 200 dpi with the PDF's words as
// their text layer, in the window too, where the words choose the template.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>

#include "document/BitmapImage.h"
#include "document/DocumentRecognition.h"
#include "document/FaxDocument.h"
#include "document/ForeignDocument.h"
#include "faxkit/textlayer/text_record.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "ui/Main.h"
#include "page_words.h"
#include "ui_fixtures.h"
#include "workspace/FaxImage.h"

using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

using ForeignDocument = WindowTest;

// An A4 invoice from another program: a black title at (1 in, 1 in) in 14 pt
// DejaVu Sans on page 1, a blue block on page 2.
QString WriteInvoicePdf(const QString& path) {
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(72);
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&pdf);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  p.setFont(font);
  p.drawText(QPointF(72, 72 + 11), QStringLiteral("Счет на оплату № 5"));
  pdf.newPage();
  p.fillRect(QRectF(100, 200, 144, 72), QColor(20, 40, 200));
  p.drawText(QPointF(72, 400), QStringLiteral("Итого"));
  p.end();
  return path;
}

struct Page {
  int width, length, bits, xres;
};
std::vector<Page> Pages(const QString& path) {
  std::vector<Page> pages;
  TIFF* t = TIFFOpen(path.toUtf8().constData(), "r");
  if (!t) return pages;
  do {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1;
    float x = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &x);
    pages.push_back({int(w), int(h), bps * spp, int(x + 0.5f)});
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return pages;
}


// A scan is rendered without words (so the window shows it at once); its
// words come from recognition of the rendered document, as in the window
// and the batch signer. Answers the recognised document.
QString ImportAndRecognise(const QString& source, const QString& target) {
  const QString rendered = target + ".rendered.tif";
  EXPECT_EQ(ImportForeignDocument(source, rendered), QString());
  EXPECT_TRUE(HasNoWords(rendered));
  const TDocumentRecognition r = RecogniseDocument(rendered, target);
  EXPECT_EQ(r.Result, TRecognitionResult::Done);
  EXPECT_EQ(r.Error, QString());
  return target;
}

TEST_F(ForeignDocument, PdfOfAnotherProgramBecomesFaxPagesWithItsWords) {
  const QString pdf = WriteInvoicePdf(data + "счет 5.pdf");
  const QByteArray original = [&] { QFile f(pdf); f.open(QIODevice::ReadOnly); return f.readAll(); }();
  ASSERT_TRUE(IsForeignDocument(pdf));
  const QString tif = data + "счет 5.tif";
  ASSERT_EQ(ImportForeignDocument(pdf, tif), QString());

  const auto pages = Pages(tif);
  ASSERT_EQ(pages.size(), 2u);
  // A4 at 200 dpi; text only stays one bit deep, the blue block makes colour.
  EXPECT_NEAR(pages[0].width, 1654, 1);
  EXPECT_NEAR(pages[0].length, 2339, 1);
  EXPECT_EQ(pages[0].xres, 200);
  EXPECT_EQ(pages[0].bits, 1);
  EXPECT_EQ(pages[1].bits, 24);

  const auto words = PageWords(tif, 1);
  std::vector<QString> texts;
  for (const auto& w : words) texts.push_back(QString::fromUtf16(w.Text));
  ASSERT_GE(words.size(), 4u);
  EXPECT_EQ(texts[0], QStringLiteral("Счет"));
  EXPECT_NEAR(words[0].Left, 200, 4);  // 1 inch
  EXPECT_NEAR(words[0].Bottom, (72 + 14) * 200 / 72, 8);
  EXPECT_EQ(PageWords(tif, 2).size(), 1u);

  // The original is only read; no temporary file is left beside the target.
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), original);
  EXPECT_EQ(QDir(data).entryList({"счет 5*"}, QDir::Files).size(), 2);
}

TEST_F(ForeignDocument, ScansComeToTwoHundredDotsPerInchAndDamagedFilesLeaveNothing) {
  // A grey scan at 300 dpi: 2.5 x 1 inch.
  QImage scan(750, 300, QImage::Format_RGB32);
  scan.fill(QColor(235, 235, 235));
  QPainter(&scan).fillRect(100, 100, 300, 50, QColor(90, 90, 90));
  scan.setDotsPerMeterX(int(300 / 0.0254 + 0.5));
  scan.setDotsPerMeterY(int(300 / 0.0254 + 0.5));
  ASSERT_TRUE(scan.save(data + "scan.png"));
  ASSERT_TRUE(IsForeignDocument(data + "scan.png"));
  ASSERT_EQ(ImportForeignDocument(data + "scan.png", data + "scan.tif"), QString());
  const auto pages = Pages(data + "scan.tif");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 500);
  EXPECT_EQ(pages[0].length, 200);
  EXPECT_EQ(pages[0].bits, 8);

  // A scanned line of print: its words come from text recognition, at their place.
  QImage line(1400, 200, QImage::Format_RGB32);
  line.fill(Qt::white);
  line.setDotsPerMeterX(int(200 / 0.0254 + 0.5));
  line.setDotsPerMeterY(int(200 / 0.0254 + 0.5));
  {
    QPainter p(&line);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(100, 120), QStringLiteral("Счет на оплату"));
  }
  ASSERT_TRUE(line.save(data + "line.png"));
  ImportAndRecognise(data + "line.png", data + "line.tif");
  const auto read = PageWords(data + "line.tif", 1);
  QStringList texts;
  for (const auto& w : read) texts << QString::fromUtf16(w.Text);
  ASSERT_TRUE(texts.contains(QStringLiteral("оплату"))) << texts.join(' ').toStdString();
  const auto& w = read[size_t(texts.indexOf(QStringLiteral("оплату")))];
  EXPECT_GT(w.Left, 300);
  EXPECT_NEAR(w.Bottom, 120, 15);

  // Damaged: a cut PDF, a picture that is none.
  const QString pdf = WriteInvoicePdf(data + "whole.pdf");
  QFile whole(pdf);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  for (const auto& [name, content] : {std::pair{QStringLiteral("cut.pdf"), bytes.left(bytes.size() / 3)},
                                      std::pair{QStringLiteral("bad.png"), QByteArray("\x89PNG\r\n\x1a\n broken")}}) {
    SCOPED_TRACE(name.toStdString());
    QFile f(data + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    EXPECT_FALSE(ImportForeignDocument(data + name, data + "out.tif").isEmpty());
    EXPECT_FALSE(QFile::exists(data + "out.tif"));
    EXPECT_EQ(QDir(data).entryList({"out.tif*"}, QDir::Files), QStringList());
  }
  // Our own documents are no foreign ones.
  EXPECT_FALSE(IsForeignDocument(data + "scan.tif"));
}

TEST_F(ForeignDocument, AScanOfALandscapePageIsReadTurnedAndKeepsItsWordsOnThePage) {
  // The demo VAT invoice is a landscape page kept turned in a portrait fax
  // raster; scanned, its lines run down the picture.
  TFaxDocument doc;
  doc.Open(QStringLiteral(PENDRIX_SOURCE_DATA "Demo/счет-фактура.tif"));
  HBITMAP page = doc.LoadPage(1);
  ASSERT_NE(page, nullptr);
  QImage scan = ImageFromBitmap(page).convertToFormat(QImage::Format_RGB32);
  DeleteObject(page);
  scan = scan.scaled(1654, scan.height() * 1654 / scan.width(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scan = scan.copy(1000, 0, 654, scan.height());  // the strip with the title: the top of the turned page
  scan.setDotsPerMeterX(int(200 / 0.0254 + 0.5));
  scan.setDotsPerMeterY(int(200 / 0.0254 + 0.5));
  ASSERT_TRUE(scan.save(data + "scan.png"));
  ImportAndRecognise(data + "scan.png", data + "scan.tif");

  const auto words = PageWords(data + "scan.tif", 1);
  ASSERT_GE(words.size(), 20u);
  QString text;
  int upright = 0;
  for (const auto& w : words) {
    EXPECT_EQ(w.Angle, 270);
    EXPECT_TRUE(w.Left >= 0 && w.Right <= scan.width() && w.Top >= 0 && w.Bottom <= scan.height());
    // Boxes on the portrait page run down it like the turned lines.
    if (w.Bottom - w.Top > w.Right - w.Left) ++upright;
    text += QString::fromUtf16(w.Text) + ' ';
  }
  EXPECT_GE(upright * 10, int(words.size()) * 7);
  EXPECT_TRUE(text.toUpper().contains(QStringLiteral("СЧЕТ-ФАКТУРА"))) << text.toStdString();
}

// A PDF whose font does not tell which letters it draws (cups-filters'
// texttopdf with a Cyrillic text): poppler's words are characters of other
// scripts, so the page is read by recognition instead.
TEST_F(ForeignDocument, APdfWhoseWordsCannotBeReadIsRecognised) {
  QFile text(data + "letter.txt");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("Счет на оплату № 12\n\nПоставщик: ООО Ромашка\n");
  text.close();
  QProcess texttopdf;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CHARSET", "utf-8");
  texttopdf.setProcessEnvironment(env);
  texttopdf.setStandardOutputFile(data + "letter.pdf");
  texttopdf.start("/usr/lib/cups/filter/texttopdf", {"1", "user", "letter", "1", "", data + "letter.txt"});
  ASSERT_TRUE(texttopdf.waitForFinished(60000));
  ASSERT_EQ(texttopdf.exitCode(), 0);
  {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {data + "letter.pdf", "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    ASSERT_FALSE(QString::fromUtf8(pdftotext.readAllStandardOutput()).contains(QStringLiteral("оплату")))
        << "the PDF's own words became readable: this case no longer shows anything";
  }
  ImportAndRecognise(data + "letter.pdf", data + "letter.tif");
  QStringList texts;
  for (const auto& w : PageWords(data + "letter.tif", 1)) texts << QString::fromUtf16(w.Text);
  EXPECT_TRUE(texts.contains(QStringLiteral("оплату"))) << texts.join(' ').toStdString();
}

TEST_F(ForeignDocument, TheWindowOpensAForeignPdfAndItsWordsChooseTheTemplate) {
  QDirIterator it(QStringLiteral(PENDRIX_SOURCE_DATA) + "Templates", QDir::Files);
  QDir().mkpath(data + "Templates");
  while (it.hasNext()) {
    const QString f = it.next();
    QFile::copy(f, data + "Templates/" + QFileInfo(f).fileName());
  }
  const QString pdf = WriteInvoicePdf(data + "Документ.pdf");
  {
    TMainForm form(QStringList{pdf});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitFor([&] { return !form.FaxImage->FileName().isEmpty(); }));
    EXPECT_EQ(form.FaxImage->FileName(), data + "temp/Документ.tif");
    EXPECT_EQ(form.FaxImage->PageCount(), 2);
    ASSERT_TRUE(WaitFor([&] { return !form.CurTemplate.isEmpty(); }));
    EXPECT_EQ(QFileInfo(form.CurTemplate).completeBaseName(), QStringLiteral("Счет"));
    form.close();
  }
  // The rendered copy goes at exit; the PDF stays.
  EXPECT_FALSE(QFile::exists(data + "temp/Документ.tif"));
  EXPECT_TRUE(QFile::exists(pdf));
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

}  // namespace
