// The demo documents as a user signs them: each opened in the real window,
// where its own template is chosen by its key words and lays out the demo
// company's stamps, then saved as PDF and as fax, grey and black-and-white
// TIFF. The results are read by other programs: qpdf, poppler (pdftotext,
// pdftoppm), Ghostscript and libtiff; each is also printed on a PDF printer. With PENDRIX_SHOTS set, the rendered
// pages are kept there as PNG to look at.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "document/FaxDocument.h"
#include "document/StampRecord.h"
#include "faxkit/textlayer/text_record.h"
#include "platform/fileio.h"
#include "platform/memory.h"
#include "ui/Main.h"
#include "page_words.h"
#include "ui_fixtures.h"
#include "workspace/FaxImage.h"

using ui_fixtures::CopyTree;
using ui_fixtures::Tool;
using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

using SignedSamples = WindowTest;

constexpr int kDpi = 72;  // rendering resolution of the checks

// Pages of a PDF rendered by Ghostscript or poppler at kDpi.
std::vector<QImage> Render(const QString& renderer, const QString& pdf, const QString& stem) {
  if (renderer == "gs")
    Tool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-dDOINTERPOLATE", "-r" + QString::number(kDpi),
               "-sOutputFile=" + stem + "-%d.png", pdf});
  else
    Tool("pdftoppm", {"-png", "-r", QString::number(kDpi), pdf, stem});
  const QFileInfo s(stem);
  std::vector<QImage> pages;
  for (const QString& f : QDir(s.path()).entryList({s.fileName() + "-*.png"}, QDir::Files, QDir::Name))
    pages.push_back(QImage(s.path() + "/" + f).convertToFormat(QImage::Format_RGB32));
  return pages;
}

// Pixels that are not near white in a square of 2r+1 around (x, y).
int Ink(const QImage& img, int x, int y, int r) {
  int n = 0;
  for (int j = y - r; j <= y + r; ++j)
    for (int i = x - r; i <= x + r; ++i)
      if (img.rect().contains(i, j) && qGray(img.pixel(i, j)) < 200) ++n;
  return n;
}

// Share of 4 x 4 blocks whose mean colour differs by more than a sixth in a
// channel: the renderers scale a page's fine lines each its own way, the
// blocks must still show the same things in the same colours.
double Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1;
  long n = 0, blocks = 0;
  for (int y = 0; y + 4 <= a.height(); y += 4)
    for (int x = 0; x + 4 <= a.width(); x += 4) {
      int d[3] = {0, 0, 0};
      for (int j = y; j < y + 4; ++j)
        for (int i = x; i < x + 4; ++i) {
          const QRgb p = a.pixel(i, j), q = b.pixel(i, j);
          d[0] += qRed(p) - qRed(q), d[1] += qGreen(p) - qGreen(q), d[2] += qBlue(p) - qBlue(q);
        }
      ++blocks;
      if (std::abs(d[0]) > 16 * 42 || std::abs(d[1]) > 16 * 42 || std::abs(d[2]) > 16 * 42) ++n;
    }
  return blocks ? double(n) / double(blocks) : 1;
}


// Bits per pixel of every page, read with libtiff; -1 for a page libtiff
// cannot decode whole.
std::vector<int> TiffPageBits(const QString& path) {
  std::vector<int> bits;
  TIFF* t = TIFFOpen(path.toUtf8().constData(), "r");
  if (!t) return bits;
  do {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    std::vector<uint32_t> raster(size_t(w) * h);
    const bool read = TIFFReadRGBAImage(t, w, h, raster.data(), 1) == 1;
    bits.push_back(read ? bps * spp : -1);
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return bits;
}

struct Sample {
  const char* file;
  const char* templ;
  int pages;
};
const Sample kSamples[] = {
    {"счет.tif", "Счет", 1},
    {"счет-фактура.tif", "Счет-фактура", 1},
    {"накладная.tif", "Накладная", 2},
};

void Settle(TMainForm& form) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(50);
}

TEST_F(SignedSamples, EachSampleIsSignedByItsTemplateAndSavedInEveryFormat) {
  CopyTree(QStringLiteral(PENDRIX_SOURCE_DATA), data);
  const QString shots = qEnvironmentVariable("PENDRIX_SHOTS");
  if (!shots.isEmpty()) QDir().mkpath(shots);
  const QString out = data + "out/";
  QDir().mkpath(out);

  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const QString doc = data + "Demo/" + QString::fromUtf8(s.file);
    const QString name = QFileInfo(doc).completeBaseName();
    TMainForm form(QStringList{"1", doc});
    Settle(form);
    ASSERT_TRUE(WaitFor([&] { return form.FaxImage->FileName() == doc; }));
    ASSERT_TRUE(WaitFor([&] { return !form.FaxImage->StampRecords().isEmpty(); }));
    EXPECT_EQ(QFileInfo(form.CurTemplate).completeBaseName(), QString::fromUtf8(s.templ));
    ASSERT_EQ(form.FaxImage->PageCount(), s.pages);

    const QString pdf = out + name + ".pdf";
    ASSERT_TRUE(form.FaxImage->SaveToFile(pdf, fifStandart));
    EXPECT_TRUE(Tool("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"));

    // The words of the text layer at their places: points = pixels * 72 / dpi.
    TOCRData head{};
    const auto words = PageWords(doc, 1, &head);
    ASSERT_FALSE(words.empty());
    const QString bbox = Tool("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    int found = 0;
    for (const TOCRPackWordW& w : words) {
      const QString text = QString::fromUtf16(w.Text).toHtmlEscaped();
      const QRegularExpression re("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">" +
                                  QRegularExpression::escape(text) + "<");
      for (auto it = re.globalMatch(bbox); it.hasNext();) {
        const auto m = it.next();
        if (std::abs(m.captured(1).toDouble() - w.Left * 72.0 / head.xres) < 3 &&
            std::abs(m.captured(2).toDouble() - w.Top * 72.0 / head.yres) < 6) {
          ++found;
          break;
        }
      }
    }
    EXPECT_EQ(found, int(words.size())) << bbox.left(2000).toStdString();

    // The same document without stamps, as the reference for the ink.
    TFaxDocument plain;
    plain.Open(doc);
    const QString plainPdf = out + name + "-plain.pdf";
    ASSERT_TRUE(plain.SaveToFile(plainPdf, fifStandart, {}, ar0));

    std::vector<QImage> byGs;
    for (const QString& renderer : {QStringLiteral("gs"), QStringLiteral("pdftoppm")}) {
      SCOPED_TRACE(renderer.toStdString());
      const auto signedPages = Render(renderer, pdf, out + name + "-" + renderer);
      const auto plainPages = Render(renderer, plainPdf, out + name + "-plain-" + renderer);
      ASSERT_EQ(int(signedPages.size()), s.pages);
      ASSERT_EQ(int(plainPages.size()), s.pages);
      // Every stamp burnt where the window placed it: ink around its centre
      // (1/600 inch) that the unsigned page does not have there.
      for (const TStampRecord* r : form.FaxImage->StampRecords()) {
        if (r->Empty()) continue;
        for (int p = 1; p <= s.pages; ++p) {
          if (!r->OnPage(p)) continue;
          const int x = r->StampCenter600().x() * kDpi / 600, y = r->StampCenter600().y() * kDpi / 600;
          const int quarter = kDpi / 4;  // a half-inch square around the centre
          EXPECT_GT(Ink(signedPages[size_t(p - 1)], x, y, quarter), Ink(plainPages[size_t(p - 1)], x, y, quarter) + 20)
              << "stamp on page " << p << " at " << x << "," << y;
        }
      }
      if (renderer == "gs") byGs = signedPages;
      else
        for (size_t p = 0; p < byGs.size(); ++p) EXPECT_LT(Differing(byGs[p], signedPages[p]), 0.02) << "page " << p + 1;
      if (!shots.isEmpty())
        for (size_t p = 0; p < signedPages.size(); ++p)
          signedPages[p].save(shots + "/" + name + "-" + renderer + "-" + QString::number(p + 1) + ".png");
    }

    // The TIFF formats: every page decodes whole; black and white stays one
    // bit deep, grey is eight bits deep.
    struct Kind {
      const char* suffix;
      TFaxImageFormat format;
    };
    for (const Kind k : {Kind{".tif", fifStandart}, Kind{"-grey.tif", fif256GrayScaleBMP}, Kind{"-bw.tif", fifBWBMP}}) {
      SCOPED_TRACE(k.suffix);
      const QString tif = out + name + k.suffix;
      ASSERT_TRUE(form.FaxImage->SaveToFile(tif, k.format));
      const auto bits = TiffPageBits(tif);
      ASSERT_EQ(int(bits.size()), s.pages);
      for (int b : bits) {
        EXPECT_NE(b, -1);
        if (k.format == fifBWBMP) {
          EXPECT_EQ(b, 1);
        } else if (k.format == fif256GrayScaleBMP) {
          EXPECT_EQ(b, 8);
        }
      }
      EXPECT_EQ(PageWords(tif, 1).size(), words.size());
    }

    // Printed on a PDF printer (A4): every page, with the stamps' blue ink.
    const QString printed = out + name + "-printed.pdf";
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(printed);
      printer.setPageSize(QPageSize(QPageSize::A4));
      EXPECT_EQ(form.FaxImage->PrintTo(printer, 1, s.pages), s.pages);
    }
    const auto printedPages = Render("pdftoppm", printed, out + name + "-printed");
    ASSERT_EQ(int(printedPages.size()), s.pages);
    int blue = 0;
    for (const QImage& page : printedPages)
      for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
          const QRgb c = page.pixel(x, y);
          if (qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 30) ++blue;
        }
    EXPECT_GT(blue, 100);
    if (!shots.isEmpty())
      for (size_t p = 0; p < printedPages.size(); ++p)
        printedPages[p].save(shots + "/" + name + "-printed-" + QString::number(p + 1) + ".png");
    form.close();

    // The signed fax opens again and its words choose the same template.
    TMainForm again(QStringList{"1", out + name + ".tif"});
    Settle(again);
    ASSERT_TRUE(WaitFor([&] { return again.FaxImage->FileName() == out + name + ".tif"; }));
    ASSERT_TRUE(WaitFor([&] { return !again.CurTemplate.isEmpty(); }));
    EXPECT_EQ(QFileInfo(again.CurTemplate).completeBaseName(), QString::fromUtf8(s.templ));
    again.close();
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}


// Blue pixels (the demo signatures' and seals' ink) on the pages of a PDF.
int BlueInk(const QString& pdf, const QString& stem) {
  int blue = 0;
  for (const QImage& page : Render("pdftoppm", pdf, stem))
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb c = page.pixel(x, y);
        if (qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 30) ++blue;
      }
  return blue;
}

// A small window that takes dropped files, as a desktop or mail program does.
class TDropTarget : public QWidget {
 public:
  TDropTarget() { setAcceptDrops(true); }
  QList<QUrl> dropped;
 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    dropped = e->mimeData()->urls();
    e->acceptProposedAction();
  }
};

// The window with the dialogs answered by `Dialog` and the drag delivered to
// a drop target window; everything else is the program's own.
class TUserForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  std::function<int(QDialog*)> Dialog;
  TDropTarget* target = nullptr;
  int ExecModal(QDialog* dialog) override { return Dialog ? Dialog(dialog) : QDialog::Rejected; }
  Qt::DropAction RunDrag(QDrag* drag) override {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? Qt::CopyAction : Qt::IgnoreAction;
  }
};

class TOpenRecorder : public QObject {
  Q_OBJECT
 public:
  TOpenRecorder() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  ~TOpenRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};

TEST_F(SignedSamples, TheSignedDocumentLeavesByMailDragPreviewAndSaveAs) {
  CopyTree(QStringLiteral(PENDRIX_SOURCE_DATA), data);
  const QString out = data + "Out/", log = data + "mail.log", script = data + "mail.sh";
  QDir().mkpath(out);
  // A stand-in mail program that notes its arguments and keeps a copy of the attachment.
  platform::write_file_atomic(script.toStdString(), "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; last=\"$a\"; done >> '" +
                                                        log.toStdString() + "'\ncp \"$last\" '" +
                                                        (data + "mailed.pdf").toStdString() + "'\n");
  chmod(script.toLocal8Bit().constData(), 0755);
  testing_support::ScopedEnv mail("PENDRIX_MAIL_COMMAND", script.toStdString());
  WriteSetting(settings::CloseWhenSend, false);

  const QString doc = data + "Demo/счет.tif";
  TUserForm form(QStringList{"1", doc});
  TDropTarget target;
  target.resize(200, 200);
  target.show();
  form.target = &target;
  Settle(form);
  ASSERT_TRUE(WaitFor([&] { return form.FaxImage->FileName() == doc; }));
  ASSERT_TRUE(WaitFor([&] { return !form.FaxImage->StampRecords().isEmpty(); }));
  form.OutPath = out;
  form.MakeOutFileName();
  const QString output = out + "Счет.pdf";

  // E-mail: the mail program gets the signed PDF.
  form.ActionSendEmailExecute();
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(data + "mailed.pdf"); }, 10000));
  QTest::qWait(100);
  QFile l(log);
  ASSERT_TRUE(l.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(l.readAll()), "--utf8\n--attach\n" + output + "\n");
  EXPECT_TRUE(Tool("qpdf", {"--check", data + "mailed.pdf"}).contains("No syntax or stream encoding errors"));
  EXPECT_TRUE(Tool("pdftotext", {data + "mailed.pdf", "-"}).contains("Счет на оплату"));
  EXPECT_GT(BlueInk(data + "mailed.pdf", data + "mailed"), 500);

  // Drag-out: the drop target receives the signed PDF as a file.
  QFile::remove(output);
  QTest::mousePress(form.DragImage, Qt::LeftButton, {}, QPoint(40, 60));
  ASSERT_TRUE(WaitFor([&] { return !target.dropped.isEmpty(); }, 3000));
  QTest::mouseRelease(form.DragImage, Qt::LeftButton, {}, QPoint(40, 60));
  ASSERT_EQ(target.dropped, QList<QUrl>{QUrl::fromLocalFile(output)});
  EXPECT_GT(BlueInk(target.dropped[0].toLocalFile(), data + "dropped"), 500);

  // Preview: the desktop is asked to show the signed PDF.
  {
    TOpenRecorder urls;
    QFile::remove(output);
    form.ActionPreView->trigger();
    ASSERT_EQ(urls.urls, QList<QUrl>{QUrl::fromLocalFile(output)});
    EXPECT_GT(BlueInk(output, data + "preview"), 500);
  }

  // Save as, each type and depth: the result opens in the programs that read it.
  struct Case {
    const char* name;
    int type, depth;
    int bits;  // of the TIFF pages; 0 for the PDF
  };
  for (const Case c : {Case{"signed.pdf", 1, 0, 0}, Case{"signed.tif", 2, 0, 24}, Case{"grey.tif", 2, 1, 8},
                       Case{"bw.tif", 2, 2, 1}}) {
    SCOPED_TRACE(c.name);
    form.Dialog = [&](QDialog* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      dialog->selectNameFilter(dialog->nameFilters().at(c.type - 1));
      dialog->findChild<QComboBox*>("ColorDepthCBx")->setCurrentIndex(c.depth);
      dialog->selectFile(out + c.name);
      static_cast<QDialog*>(dialog)->accept();
      return int(QDialog::Accepted);
    };
    form.ActionSaveAs->trigger();
    const QString saved = out + c.name;
    ASSERT_TRUE(QFile::exists(saved));
    if (c.bits == 0) {
      EXPECT_GT(BlueInk(saved, out + "signed"), 500);
    } else {
      EXPECT_EQ(TiffPageBits(saved), std::vector<int>{c.bits});
      EXPECT_FALSE(PageWords(saved, 1).empty());
    }
  }
  form.close();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

}  // namespace

#include "signed_samples_test.moc"
