// Start and end rules of the main window that need no window: the document
// choice, window placement, colours, the right panel and the cleaning pass.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/ini.h"
#include "store/ZelmarPaths.h"
#include "support/testing.h"
#include "ui/Dialogs.h"
#include "ui/StartUp.h"
#include "ui_fixtures.h"

using testing_support::ScratchDir;

namespace {

void Touch(const QString& path, const QDateTime& time = QDateTime()) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.flush();
  if (time.isValid()) {
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
  }
}

TEST(StartUp, CommandLineNeedsModeWordAndExistingFile) {
  ScratchDir dir;
  const QString file = QString::fromStdString(dir.file("doc.tif"));
  Touch(file);
  EXPECT_EQ(CommandLineDocument({"2", file}), file);
  EXPECT_EQ(CommandLineDocument({file}), QString());
  EXPECT_EQ(CommandLineDocument({"2", file + ".missing"}), QString());
  EXPECT_EQ(CommandLineDocument({"2", QString::fromStdString(dir.path())}), QString());  // a folder
  // A file alone on the command line is the user's own document.
  EXPECT_EQ(OwnDocumentArgument({file}), file);
  EXPECT_EQ(OwnDocumentArgument({"2", file}), QString());
  EXPECT_EQ(OwnDocumentArgument({file + ".missing"}), QString());
  EXPECT_EQ(OwnDocumentArgument({QString::fromStdString(dir.path())}), QString());
}

TEST(StartUp, SampleDocumentsRotate) {
  ScratchDir dir;
  const QString data = QString::fromStdString(dir.path());
  const QString invoice = data + "Demo/счет.tif", factura = data + "Demo/счет-фактура.tif",
                waybill = data + "Demo/накладная.tif";
  // No sample at all: nothing opens, the index still moves on.
  EXPECT_EQ(ChooseSampleDocument(data, 0).File, QString());
  EXPECT_EQ(ChooseSampleDocument(data, 0).NextIndex, 0);

  Touch(invoice);
  // Index 1: two tries fail, the third (index 0) succeeds and 1 is written back.
  TSampleChoice c = ChooseSampleDocument(data, 1);
  EXPECT_EQ(c.File, invoice);
  EXPECT_EQ(c.NextIndex, 1);
  // An index out of range keeps the empty name for its first try.
  c = ChooseSampleDocument(data, 7);
  EXPECT_EQ(c.File, invoice);
  EXPECT_EQ(c.NextIndex, 1);

  Touch(factura);
  Touch(waybill);
  c = ChooseSampleDocument(data, 2);
  EXPECT_EQ(c.File, waybill);
  EXPECT_EQ(c.NextIndex, 0);
  c = ChooseSampleDocument(data, 0);
  EXPECT_EQ(c.File, invoice);
  EXPECT_EQ(c.NextIndex, 1);
}

TEST(StartUp, PageViewColourIsALighterWindowColour) {
  EXPECT_EQ(PageViewColor(QColor(145, 178, 220)), QColor(200, 216, 237));
  EXPECT_EQ(PageViewColor(QColor(0, 1, 255)), QColor(127, 128, 255));
}

TEST(StartUp, WindowPlacementIsClamped) {
  const QRect desktop(0, 0, 1920, 1080), work(0, 0, 1920, 1040);
  // Nothing stored: three quarters of the work width, full height, centred.
  TPlacement p = RestorePlacement({}, work, desktop, 1920);
  EXPECT_EQ(p.Bounds, QRect(240, 0, 1440, 1040));
  EXPECT_EQ(p.State, 0);

  const struct {
    TStoredPlacement stored;
    QRect bounds;
    int state;
  } cases[] = {
      {{5000, 100, 800, 600, 1}, {1820, 100, 800, 600}, 0},  // far right; minimized comes back normal
      {{1880, 100, 800, 600, 0}, {1820, 100, 800, 600}, 0},  // just over the 50-pixel edge
      {{1870, 100, 800, 600, 0}, {1870, 100, 800, 600}, 0},  // just inside it
      {{-400, -50, 800, 600, 2}, {0, 0, 800, 600}, 2},       // above and left of the desktop; maximized
      {{10, 5000, 800, 600, 0}, {10, 980, 800, 600}, 0},     // below the desktop
  };
  for (const auto& c : cases) {
    p = RestorePlacement(c.stored, work, desktop, 1920);
    EXPECT_EQ(p.Bounds, c.bounds) << c.stored.Left << "," << c.stored.Top;
    EXPECT_EQ(p.State, c.state);
  }
  // A desktop that does not start at 0 (a second screen on the left).
  p = RestorePlacement({5000, 0, 800, 600, 0}, work, QRect(-1280, 0, 3200, 1080), 1920);
  EXPECT_EQ(p.Bounds.left(), -1280 + 3200 - 100);
}

TEST(StartUp, RightPanelHidesBoxesThatDoNotFit) {
  TRightPanelInput in;
  in.Send = QRect(5, 3, 220, 198);
  in.Company = QRect(5, 201, 220, 47);
  in.Template = QRect(5, 248, 220, 114);
  auto layout = [&](int height) {
    in.PanelHeight = height;
    in.View = QRect(5, height - 81, 220, 78);
    return LayoutRightPanel(in);
  };
  TRightPanelLayout l = layout(700);
  EXPECT_TRUE(l.SendVisible && l.CompanyVisible && l.TemplateVisible && l.ViewVisible);
  l = layout(400);  // the view box would overlap the template box
  EXPECT_TRUE(l.TemplateVisible);
  EXPECT_FALSE(l.ViewVisible);
  l = layout(300);
  EXPECT_TRUE(l.CompanyVisible);
  EXPECT_FALSE(l.TemplateVisible);
  l = layout(150);
  EXPECT_FALSE(l.SendVisible || l.CompanyVisible);

  // Edit panel open (template editing, 320 high at least).
  in.EditPanelShown = true;
  l = layout(900);
  EXPECT_TRUE(l.SendVisible && l.CompanyVisible && l.ViewVisible);
  EXPECT_EQ(l.TemplateTop, 248);
  EXPECT_EQ(l.EditPanel, QRect(5, 362, 220, 900 - 81 - 362));
  l = layout(650);  // no room for the company box: the template box moves up to the send box
  EXPECT_TRUE(l.SendVisible);
  EXPECT_FALSE(l.CompanyVisible);
  EXPECT_EQ(l.TemplateTop, 201);
  EXPECT_FALSE(l.ViewVisible);
  EXPECT_EQ(l.EditPanel, QRect(5, 315, 220, 650 - 315));
}

TEST(StartUp, CleaningDeletesOnlyOldDocuments) {
  ScratchDir dir;
  const QString out = QString::fromStdString(dir.path());
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime old = now.addDays(-31), recent = now.addDays(-29);
  Touch(out + "old.tif", old);
  Touch(out + "old.PDF", old);
  Touch(out + "old.txt", old);
  Touch(out + "recent.pdf", recent);
  Touch(out + "sub/old.tif", old);
  EXPECT_EQ(CleanOutputFolder(out, 30, now), 2);
  EXPECT_FALSE(QFile::exists(out + "old.tif"));
  EXPECT_FALSE(QFile::exists(out + "old.PDF"));
  EXPECT_TRUE(QFile::exists(out + "old.txt"));
  EXPECT_TRUE(QFile::exists(out + "recent.pdf"));
  EXPECT_TRUE(QFile::exists(out + "sub/old.tif"));
  // A negative age limit would delete everything: it counts as 30 days.
  EXPECT_EQ(CleanOutputFolder(out, -5, now), 0);
  EXPECT_TRUE(QFile::exists(out + "recent.pdf"));
}

TEST(StartUp, UnreadableAgeLimitKeepsDocumentsThirtyDays) {
  ScratchDir dir;
  const QString ini = QString::fromStdString(dir.file("pendrix.ini"));
  EXPECT_EQ(ReadLeaveDays(ini), 30);  // no file
  const struct {
    const char16_t* value;
    int days;
  } cases[] = {{u"7", 7}, {u" 0 ", 0}, {u"abc", 30}, {u"", 30}, {u"-2", 30}, {u"5x", 30}};
  for (const auto& c : cases) {
    platform::ini::write_string(LocalPath(ini), u"Cleaning", u"LeaveDays", c.value);
    EXPECT_EQ(ReadLeaveDays(ini), c.days) << QString::fromUtf16(c.value).toStdString();
  }
  // The pass itself: "abc" must not delete a document of last week.
  const QString out = QString::fromStdString(dir.file("out/"));
  Touch(out + "last-week.pdf", QDateTime::currentDateTime().addDays(-7));
  platform::ini::write_string(LocalPath(ini), u"Cleaning", u"LeaveDays", u"abc");
  EXPECT_EQ(CleanOutputFolder(out, ReadLeaveDays(ini), QDateTime::currentDateTime()), 0);
  EXPECT_TRUE(QFile::exists(out + "last-week.pdf"));
}

TEST(StartUp, FailedDataFolderCopiesReachTheUser) {
  ScratchDir dir;
  const QString src = QString::fromStdString(dir.file("common/"));
  Touch(src + "pendrix.ini");
  // A link whose file is gone cannot be copied.
  ASSERT_TRUE(QFile::link(src + "gone.bmp", src + "seal.bmp"));
  QList<TMessageRequest> boxes;
  TScopedMessageAnswerer answerer([&](const TMessageRequest& r) {
    boxes << r;
    return QMessageBox::Ok;
  });
  ShowCopyErrorsInMessageBoxes();
  EXPECT_FALSE(CopyFolderTree(src, QString::fromStdString(dir.file("user/")), false, true));
  SetCopyErrorReporter([](const QString&) {});
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(boxes[0].Text.contains(src + "seal.bmp")) << boxes[0].Text.toStdString();
}

}  // namespace

namespace {

TEST(StartUp, MissingVirtualPrinterOffersTheSetUpProgram) {
  if (VirtualPrinterInstalled()) GTEST_SKIP() << "this machine has a printer named Pendrix";
  ScratchDir dir;
  const QString program = QString::fromStdString(dir.path());
  const QString record = program + "arguments.txt";
  QFile script(program + kPrinterSetupProgram);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QStringLiteral("#!/bin/sh\necho \"$1|$2\" > '%1'\n").arg(record).toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QStringList asked;
  QMessageBox::StandardButton answer = QMessageBox::No;
  TScopedMessageAnswerer answerer([&](const TMessageRequest& r) {
    asked << r.Text;
    return answer;
  });
  CheckVirtualPrinter(program);
  EXPECT_EQ(asked, QStringList{QStringLiteral("Принтер Pendrix не установлен. Установить?")});
  QTest::qWait(300);
  EXPECT_FALSE(QFile::exists(record));

  answer = QMessageBox::Yes;
  CheckVirtualPrinter(program);
  EXPECT_TRUE(ui_fixtures::WaitFor([&] { return QFile::exists(record); }));
  QFile f(record);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().trimmed(), QByteArray("tlprtstp.dll|PrinterReInstall"));
  // Without the program the answer Yes is simply ignored.
  CheckVirtualPrinter(program + "missing/");
}

}  // namespace
