// The main window on a real X server: its shortcuts from the text boxes
// under the desktop's key bindings, and a drag of the signed document onto
// a drop target in another program.
#include <gtest/gtest.h>

#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "ui/CompaniesSettingsDlg.h"
#include "ui/Main.h"
#include "ui/TipsUnit.h"
#include "ui_fixtures.h"
#include "x11_display.h"

using ui_fixtures::WaitFor;

namespace {

// The window with the hand-offs counted and a quick document writer.
class TX11Form : public TMainForm {
 public:
  using TMainForm::TMainForm;
  int Emails = 0;
  bool SendEmail() override {
    ++Emails;
    return false;
  }
  QList<Qt::DropAction> Drags;
  Qt::DropAction RunDrag(QDrag* drag) override {
    Drags << TMainForm::RunDrag(drag);
    return Drags.last();
  }
  bool WriteDocument(const QString& file, TFaxImageFormat) override {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4\n") > 0;
  }
};

class WindowX11 : public ui_fixtures::WindowTest {
 protected:
  std::unique_ptr<TX11Form> form;
  void SetUp() override {
    if (!x11_display::Running()) GTEST_SKIP() << "no X server (Xvfb is not installed)";
    WindowTest::SetUp();
  }
  void TearDown() override {
    if (form) {
      TMainForm::SentAndClosing = true;  // no close-time action at the end of a test
      form.reset();
    }
    WindowTest::TearDown();
  }
  void Open() {
    const QString doc = Fax("temp/job123.tif");
    form = std::make_unique<TX11Form>(QStringList{"2", doc});
    ASSERT_TRUE(form->Created());
    form->setGeometry(0, 0, 860, 700);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(WaitFor([&] { return form->FaxImage->FileName() == doc; }));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->OutPath = data + "Out/";
    form->MakeOutFileName();
  }
};

TEST_F(WindowX11, ShortcutsWorkFromTheFileNameBox) {
  Open();
  form->FileNameEdit->setFocus();
  ASSERT_TRUE(WaitFor([&] { return form->FileNameEdit->hasFocus(); }));
  form->FileNameEdit->setCursorPosition(0);
  QTest::keyClick(form->FileNameEdit, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(form->Emails, 1);
  // The box keeps its own editing keys.
  QTest::keyClick(form->FileNameEdit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form->FileNameEdit->selectedText(), form->FileNameEdit->text());
}

TEST_F(WindowX11, DragOutDeliversTheFileToAnotherProgram) {
  Open();
  const QString result = data + "dropped.txt";
  QProcess target;
  target.start(QCoreApplication::applicationFilePath(), {"--drop-target", result});
  ASSERT_TRUE(target.waitForReadyRead(20000));
  ASSERT_TRUE(target.readAllStandardOutput().contains("ready"));
  QTest::qWait(300);

  // Once the drag runs, the pointer goes over the other program's window and is released there.
  QWindow* window = form->windowHandle();
  const QPoint over = window->mapFromGlobal(x11_display::kDropTarget.center());
  bool dropped = false;
  QTimer steer;
  steer.setInterval(20);
  QObject::connect(&steer, &QTimer::timeout, [&] {
    if (dropped || !form->DragImage->findChild<QDrag*>()) return;
    dropped = true;
    steer.stop();
    const QPoint from = form->DragImage->mapTo(form.get(), QPoint(20, 20));
    for (int step = 1; step <= 10; ++step) {
      QTest::mouseMove(window, from + (over - from) * step / 10);
      QTest::qWait(100);  // the target answers each position
    }
    QTest::mouseMove(window, over + QPoint(2, 2));
    QTest::qWait(500);
    QTest::mouseRelease(window, Qt::LeftButton, {}, over);
  });
  steer.start();
  QTest::mousePress(form->DragImage, Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_TRUE(WaitFor([&] { return dropped; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(result); }, 10000))
      << "the drop never arrived; the drag ended with " << (form->Drags.isEmpty() ? -1 : int(form->Drags.last()))
      << "; the target said: " << target.readAllStandardError().toStdString();
  target.waitForFinished(5000);
  QFile f(result);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString got = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(got.contains("urls: " + QUrl::fromLocalFile(form->OutFaxFileName).toString() + "\n"))
      << got.toStdString();
  EXPECT_TRUE(QFile::exists(form->OutFaxFileName));
}

// Xvfb runs no compositor: the companies dialog and the tip over it are
// painted as they are meant to be, with no black where the tip is rounded.
TEST_F(WindowX11, CompaniesDialogAndItsTipPaintWithoutACompositor) {
  QFile cfg(data + "companies.cfg");
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write("[settings]\nsign1=Подпись\n[company1]\nname=Первая\n");
  cfg.close();
  WriteSetting(settings::ShowTips, true);
  ReadTipSettings();
  ResetTips();
  TCompaniesSettingsForm form;
  form.move(100, 100);
  SetTipHostWindow(&form);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(WaitFor([] { return TipsForm()->isVisible(); }, 3000));
  QTest::qWait(500);
  const auto dark = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 16;
    return double(n) / std::max(1, image.width() * image.height());
  };
  QScreen* screen = form.screen();
  const QRect dialog = form.geometry();
  const QImage shown = screen->grabWindow(0, dialog.x(), dialog.y(), dialog.width(), dialog.height()).toImage();
  EXPECT_LT(dark(shown), 0.05);
  const QRect tip = TipsForm()->geometry();
  const QImage balloon = screen->grabWindow(0, tip.x(), tip.y(), tip.width(), tip.height()).toImage();
  EXPECT_LT(dark(balloon), 0.05);
  if (qEnvironmentVariableIsSet("PENDRIX_SCREENSHOTS")) {
    const QRect both = dialog.united(tip);
    screen->grabWindow(0, both.x(), both.y(), both.width(), both.height())
        .save(qEnvironmentVariable("PENDRIX_SCREENSHOTS") + "/x11_companies_with_tip.png");
  }
  SetTipHostWindow(nullptr);
  ResetTips();
}

}  // namespace
