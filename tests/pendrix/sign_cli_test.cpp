// The batch signer as a user runs it on a folder of mixed documents (the demo
// fax TIFFs, a PDF of another program, a degraded scan of a demo page, a
// damaged PDF): each good document signed into the output folder under the
// window's name, the damaged one reported and left out, nothing else
// written. The same files opened in the real window, in the same order on an
// equal data folder, choose the same templates and save the same pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include "document/FaxDocument.h"
#include "document/ForeignDocument.h"
#include "document/BitmapImage.h"
#include "platform/bitmap.h"
#include "ui/Main.h"
#include "signer_env.h"
#include "ui_fixtures.h"
#include "workspace/FaxImage.h"

using ui_fixtures::CopyTree;
using ui_fixtures::Tool;
using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

using SignCli = WindowTest;

struct SignRun {
  int code = -1;
  QString err, out;
};

// The signer with its own user folders under `home`: it makes its data
// folder from the build's data set, as at a user's first start.
SignRun Sign(const QString& home, const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(SignerEnvironment(home));
  p.start(QStringLiteral(PENDRIX_SIGN_PROGRAM), args);
  p.waitForFinished(300000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError()),
          QString::fromLocal8Bit(p.readAllStandardOutput())};
}

// Pages of a PDF as poppler shows them at 50 dpi.
std::vector<QImage> Render(const QString& pdf, const QString& stem) {
  Tool("pdftoppm", {"-png", "-r", "50", pdf, stem});
  const QFileInfo s(stem);
  std::vector<QImage> pages;
  for (const QString& f : QDir(s.path()).entryList({s.fileName() + "-*.png"}, QDir::Files, QDir::Name))
    pages.push_back(QImage(s.path() + "/" + f).convertToFormat(QImage::Format_RGB32));
  return pages;
}

// A letter from another program whose words name an invoice.
void WriteLetterPdf(const QString& path) {
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(72);
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&pdf);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  p.setFont(font);
  p.drawText(QPointF(72, 83), QStringLiteral("Счет на оплату № 17 от 1 декабря"));
  p.drawText(QPointF(72, 700), QStringLiteral("Руководитель"));
}

// A scan of the top of the demo delivery note's first page (its title and
// parties): grey paper, noise, at 200 dpi.
void WriteScan(const QString& fax, const QString& path) {
  TFaxDocument doc;
  doc.Open(fax);
  HBITMAP page = doc.LoadPage(1);
  ASSERT_NE(page, nullptr);
  QImage img = ImageFromBitmap(page).convertToFormat(QImage::Format_RGB32);
  DeleteObject(page);
  img = img.scaled(1654, img.height() * 1654 / img.width(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  img = img.copy(0, 0, img.width(), img.height() / 3);
  QRandomGenerator random(7);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int g = std::clamp(qGray(row[x]) * 200 / 255 + 30 + int(random.bounded(20)) - 10, 0, 255);
      row[x] = qRgb(g, g, g);
    }
  }
  img.setDotsPerMeterX(int(200 / 0.0254 + 0.5));
  img.setDotsPerMeterY(int(200 / 0.0254 + 0.5));
  ASSERT_TRUE(img.save(path, "JPEG", 80));
}

TEST_F(SignCli, SignsAMixedFolderAsTheWindowWould) {
  const QString in = data + "in/", out = data + "out/", home = data + "home/";
  QDir().mkpath(in);
  for (const char* f : {"счет.tif", "накладная.tif", "счет-фактура.tif"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENDRIX_SOURCE_DATA "Demo/") + QString::fromUtf8(f), in + QString::fromUtf8(f)));
  WriteLetterPdf(in + "письмо.pdf");
  WriteScan(in + "накладная.tif", in + "скан 3.jpg");
  {
    QFile bad(in + "повреждён.pdf");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  }
  const QStringList files = {in + "счет.tif", in + "письмо.pdf", in + "повреждён.pdf", in + "накладная.tif",
                             in + "скан 3.jpg", in + "счет-фактура.tif"};

  const SignRun run = Sign(home, QStringList{"-o", out} << files);
  ASSERT_EQ(run.code, 1) << run.err.toStdString();  // one document failed
  const QStringList lines = run.err.split('\n').filter(QRegularExpression("^\\["));
  ASSERT_GE(lines.size(), files.size()) << run.err.toStdString();

  // What the signer said per document: the output and template, or the error.
  QStringList outputs, templates;
  for (int i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const QString prefix = QStringLiteral("[%1/%2] %3").arg(i + 1).arg(files.size()).arg(files[i]);
    ASSERT_TRUE(lines[i].startsWith(prefix)) << lines[i].toStdString();
    if (files[i].endsWith("повреждён.pdf")) {
      EXPECT_TRUE(lines[i].contains(QStringLiteral(": ошибка: Не удалось прочитать документ PDF"))) << lines[i].toStdString();
      continue;
    }
    const QRegularExpression re(" -> (.+) \\(шаблон «(.+)»\\)$");
    const auto m = re.match(lines[i]);
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    outputs << m.captured(1);
    templates << m.captured(2);
  }
  EXPECT_EQ(templates, (QStringList{"Счет.tpl", "Счет.tpl", "Накладная.tpl", "Накладная.tpl", "Счет-фактура.tpl"}));
  // Named as the window names them: the template's name, numbered when taken.
  EXPECT_EQ(outputs, (QStringList{out + "Счет.pdf", out + "Счет (2).pdf", out + "Накладная.pdf",
                                  out + "Накладная (2).pdf", out + "Счет-фактура.pdf"}));
  // Nothing else was written: no temporary file, nothing for the damaged PDF.
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 5);
  for (const QString& o : outputs) {
    EXPECT_TRUE(Tool("qpdf", {"--check", o}).contains("No syntax or stream encoding errors")) << o.toStdString();
  }
  // The signed letter keeps its words searchable.
  EXPECT_TRUE(Tool("pdftotext", {outputs[1], "-"}).contains(QStringLiteral("оплату")));

  // The window on an equal data folder, the same files in the same order.
  CopyTree(QStringLiteral(PENDRIX_SOURCE_DATA), data);
  int n = 0;
  for (const QString& file : files) {
    if (file.endsWith("повреждён.pdf")) continue;
    SCOPED_TRACE(file.toStdString());
    TMainForm form(QStringList{file});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitFor([&] { return !form.CurTemplate.isEmpty(); }, 60000));
    EXPECT_EQ(QFileInfo(form.CurTemplate).fileName(), templates[n]);
    const QString mine = data + QStringLiteral("window-%1.pdf").arg(n);
    ASSERT_TRUE(form.FaxImage->SaveToFile(mine, fifStandart));
    const auto a = Render(mine, data + QStringLiteral("w%1").arg(n));
    const auto b = Render(outputs[n], data + QStringLiteral("s%1").arg(n));
    ASSERT_EQ(a.size(), b.size());
    for (size_t p = 0; p < a.size(); ++p) EXPECT_TRUE(a[p] == b[p]) << "page " << p + 1;
    ++n;
  }
}

// Several documents written at once give what signing one at a time gives:
// the same report lines in input order, the same names (numbered as they
// come) and, with the same seed, the same random layout in every output.
TEST_F(SignCli, SideBySideSigningGivesTheOutputOfOneAtATime) {
  const QString home = data + "home/";
  const QString demo = QStringLiteral(PENDRIX_SOURCE_DATA "Demo/");
  ASSERT_EQ(Sign(home, {"-o", data + "first", demo + "счет.tif"}).code, 0);  // makes the data folder
  // Random turns, scales and shifts of signatures and seals, pictures in
  // random order.
  const QString ini = home + "data/Zelmar/Pendrix/pendrix.ini";
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QString settings = QString::fromUtf8(f.readAll());
  f.close();
  settings.replace("AddFluctuation=0", "AddFluctuation=1").replace("CyclicallyNextFromList=1", "CyclicallyNextFromList=0");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(settings.toUtf8());
  f.close();

  QStringList files;
  for (int i = 0; i < 3; ++i)
    for (const char* name : {"счет.tif", "накладная.tif", "счет-фактура.tif"}) files << demo + QString::fromUtf8(name);
  files.insert(4, data + "нет такого.tif");
  auto run = [&](const QString& jobs, const QString& out) {
    const SignRun r = Sign(home, QStringList{"-j", jobs, "--seed", "1234", "-o", out} << files);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    QString lines = r.err;
    return lines.replace(out, "OUT/");
  };
  const QString one = run("1", data + "one/"), two = run("2", data + "two/");
  EXPECT_EQ(one, two);
  EXPECT_TRUE(two.contains(QStringLiteral("[5/10] %1нет такого.tif: ошибка: файл не найден").arg(data))) << two.toStdString();
  EXPECT_TRUE(two.contains(QStringLiteral("[10/10] %1счет-фактура.tif -> OUT/Счет-фактура (3).pdf").arg(demo)))
      << two.toStdString();

  const QStringList names = QDir(data + "one/").entryList(QDir::Files | QDir::Hidden, QDir::Name);
  EXPECT_EQ(names, QDir(data + "two/").entryList(QDir::Files | QDir::Hidden, QDir::Name));
  EXPECT_EQ(names.size(), 9);
  // Byte for byte, but for the date of writing.
  const QRegularExpression date("D:\\d{14}");
  auto read = [&](const QString& path) {
    QFile pdf(path);
    EXPECT_TRUE(pdf.open(QIODevice::ReadOnly));
    return QString::fromLatin1(pdf.readAll()).replace(date, "D:");
  };
  for (const QString& n : names) EXPECT_TRUE(read(data + "one/" + n) == read(data + "two/" + n)) << n.toStdString();
  // The seed decides the layout: another seed lays the stamps out otherwise.
  Sign(home, QStringList{"-j", "2", "--seed", "99", "-o", data + "other/"} << files);
  EXPECT_FALSE(read(data + "one/Счет.pdf") == read(data + "other/Счет.pdf"));
}

TEST_F(SignCli, CommandLineMistakesAreNamedAndSignNothing) {
  const QString home = data + "home/", out = data + "out/";
  const QString doc = QStringLiteral(PENDRIX_SOURCE_DATA "Demo/счет.tif");
  struct Case {
    QStringList args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{}, 2, "не заданы файлы"},
      {{"--format", "jpg", doc}, 2, "неизвестный формат jpg"},
      {{"--frobnicate", doc}, 2, "неизвестный параметр --frobnicate"},
      {{"--company", "77", "-o", out, doc}, 2, "нет организации с номером 77"},
      {{"--template", "Нет такого", "-o", out, doc}, 2, "нет шаблона Нет такого"},
      {{"-o"}, 2, "у параметра -o нет значения"},
      {{"-j", "0", doc}, 2, "число одновременных документов должно быть от 1 до 256: 0"},
      {{"--seed", "x", doc}, 2, "начальное значение должно быть числом: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const SignRun r = Sign(home, c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
  }
  EXPECT_TRUE(Sign(home, {"--help"}).out.startsWith("Использование: pendrix-sign"));
  EXPECT_FALSE(QDir(out).exists());

  // A forced template and TIFF output: the template's name with ".tif".
  const SignRun r = Sign(home, {"--template", "Накладная", "--format", "tif", "-o", out, doc});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("шаблон «Накладная.tpl»"))) << r.err.toStdString();
  EXPECT_TRUE(QFile::exists(out + "Накладная.tif"));
}

}  // namespace
