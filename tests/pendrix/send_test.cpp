// The main window's ways out: the output file name, e-mail and fax hand-offs
// with the close flags, drag-out, preview, Save as, document properties and
// the configuration archive, each driven through the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <memory>

#include "platform/fileio.h"
#include "platform/ini.h"
#include "ui/Main.h"
#include "ui/PropertiesDlg.h"
#include "ui/SettingsDlg.h"
#include "dialog_fixtures.h"
#include "screenshot.h"
#include "ui_fixtures.h"

using dialog_fixtures::OnNextDialog;
using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

// Records what the desktop is asked to open.
class TUrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Registers this object for file and https URLs, so that QDesktopServices::openUrl calls Open
  // instead of starting a program. The slot is looked up by its name "Open", so renaming it stops
  // the recording without any error.
  TUrlRecorder() {
    QDesktopServices::setUrlHandler("file", this, "Open");
    QDesktopServices::setUrlHandler("https", this, "Open");
  }
  // Removes both handlers so that later tests do not reach this object after it is destroyed.
  ~TUrlRecorder() override {
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("https");
  }
  // Every URL handed to the desktop, in the order it came.
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};

// The window with the document writer recorded: what it wrote, in which
// format and with which orientation setting. Dialogs are answered by `Dialog`.
class TSendForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  // One record for each call to WriteDocument.
  struct Write {
    QString File;
    TFaxImageFormat Format;
    // Read from the image at the moment of writing, so a test can check that the fax path turns
    // orientation saving off only for the write.
    bool SaveOrientation;
  };
  QList<Write> writes;
  std::function<int(QDialog*)> Dialog;
  // Records the call, then writes only a short PDF header so that the file exists for the hand-off
  // scripts. It returns false when the file cannot be opened, for example when a folder of that
  // name is in the way.
  bool WriteDocument(const QString& file, TFaxImageFormat format) override {
    writes << Write{file, format, FaxImage->SaveOrientation()};
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4\n") > 0;
  }
  // Dialogs are answered by the Dialog handler instead of a modal loop. With no handler every
  // dialog counts as rejected, so no test blocks.
  int ExecModal(QDialog* dialog) override { return Dialog ? Dialog(dialog) : QDialog::Rejected; }
  QList<QList<QUrl>> drags;
  // Records the URLs the drag carries and reports a copy without running a real drag.
  Qt::DropAction RunDrag(QDrag* drag) override {
    drags << drag->mimeData()->urls();
    return Qt::CopyAction;
  }
};

// Each test gets a window over the fixture's data folder, with an "Out/" folder made beforehand.
class Send : public WindowTest {
 protected:
  QString out;
  std::unique_ptr<TSendForm> form;
  void SetUp() override {
    // The base SetUp provides `data`, so it must run before `out` is built from it.
    WindowTest::SetUp();
    out = data + "Out/";
    QDir().mkpath(out);
  }
  void TearDown() override {
    if (form) {
      // Applies only to the fixture's form. Windows made inside a test set the flag themselves.
      TMainForm::SentAndClosing = true;  // no close-time action at the end of a test
      form.reset();
    }
    WindowTest::TearDown();
  }
  // Opens a document with the template "Счет" as the current template.
  void Open(const QString& name = "temp/job123.tif") {
    const QString doc = Fax(name);
    // The "2" and the document path are passed as the window's own command-line arguments.
    form = std::make_unique<TSendForm>(QStringList{"2", doc});
    ASSERT_TRUE(form->Created());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The document loads after the window is shown. The output settings below must wait for it, or
    // MakeOutFileName would have no document to name.
    ASSERT_TRUE(WaitFor([&] { return form->FaxImage->FileName() == doc; }));
    // Set after loading, so they replace what the window read from the settings. MakeOutFileName
    // then gives out + "Счет.pdf" and the box text "Счет".
    form->OutPath = out;
    form->CurTemplate = data + "Templates/Счет.tpl";
    form->MakeOutFileName();
  }
  // A script that writes its arguments, one a line, and whether the last one
  // named an existing file.
  QString Recorder(const QString& name, const QString& log) {
    const QString script = data + name;
    // The script appends each argument to the log on its own line, then "exists" when the last
    // argument is a file. Waiting for "exists" therefore shows both that the hand-off ran and that
    // the file was there.
    platform::write_file_atomic(script.toStdString(),
                                "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; last=\"$a\"; done >> '" +
                                    log.toStdString() + "'\n[ -f \"$last\" ] && echo exists >> '" +
                                    log.toStdString() + "'\n");
    // Made executable so that the window can start it as a program.
    chmod(script.toLocal8Bit().constData(), 0755);
    return script;
  }
  // Gives an empty string for a missing file, so polling before the script has run simply fails
  // the check.
  static QString Read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

TEST_F(Send, PrintSetUpOpensThePrintPageAndTheOutputFollowsTheSettings) {
  Open();
  const QString elsewhere = data + "Готовые/";
  bool shown = false;
  OnNextDialog<TSettingsForm>([&](TSettingsForm* dlg) {
    shown = true;
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Настройки - Печать"));
    // The folders page is never shown, so OK keeps the key written here.
    WriteSetting(settings::OutPathSetting, elsewhere);
    dlg->btnOk->click();
  });
  // Action2 must be enabled, and triggering it opens the settings on the print page.
  ASSERT_TRUE(form->Action2->isEnabled());
  form->Action2->trigger();
  EXPECT_TRUE(shown);
  // The output folder follows the new OutPathSetting, so after OK the window has read the settings
  // again and rebuilt the output name.
  EXPECT_EQ(QFileInfo(form->OutFaxFileName).path() + "/", elsewhere) << form->OutFaxFileName.toStdString();
}

// A plain TMainForm runs the real writer, so the file must begin with a real PDF header.
TEST_F(Send, TheWindowWritesTheDocumentItself) {
  const QString doc = Fax("temp/job7.tif");
  TMainForm window(QStringList{"2", doc});
  ASSERT_TRUE(window.Created());
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.FaxImage->FileName() == doc; }));
  window.OutPath = out;
  window.MakeOutFileName();
  // PrepareOutFile writes the document to OutFaxFileName. On failure, the messages gathered by the
  // fixture say why.
  ASSERT_TRUE(window.PrepareOutFile()) << messages.join('\n').toStdString();
  QFile pdf(window.OutFaxFileName);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << window.OutFaxFileName.toStdString();
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
  EXPECT_TRUE(QFile::exists(doc));  // the opened document stays
  // This window is not the fixture's form, so the flag is set here to keep it from acting on close
  // when it leaves scope.
  TMainForm::SentAndClosing = true;
}

TEST_F(Send, OutputNameFollowsTheTemplateAndTheBox) {
  // Only the PDFs that are written take names: a TIFF of that name is no output.
  QFile(out + "Счет.tif").open(QIODevice::WriteOnly);
  Open();
  EXPECT_EQ(form->FileNameEdit->text(), "Счет");
  // Writes Счет.pdf, which the second window below must not overwrite.
  ASSERT_TRUE(form->PrepareOutFile());
  // The next invoice signed with the template keeps the first one's PDF.
  {
    // A second window with the same output folder and template.
    TSendForm next(QStringList{"2", Fax("temp/job124.tif")});
    next.show();
    // Waits for the page to load before building the name, as Open does.
    ASSERT_TRUE(WaitFor([&] { return next.FaxImage->PageCount() == 1; }));
    next.OutPath = out;
    next.CurTemplate = data + "Templates/Счет.tpl";
    next.MakeOutFileName();
    EXPECT_EQ(next.FileNameEdit->text(), "Счет (2)");
    EXPECT_EQ(next.OutFaxFileName, out + "Счет (2).pdf");
    ASSERT_TRUE(next.PrepareOutFile());
    // Both PDFs exist side by side. entryList sorts them by name.
    EXPECT_EQ(QDir(out).entryList({"*.pdf"}), (QStringList{"Счет (2).pdf", "Счет.pdf"}));
  }
  // A colon typed into the box is refused.
  form->FileNameEdit->setFocus();
  form->FileNameEdit->selectAll();
  // Typing replaces the selection and the colon is dropped. Each accepted change updates
  // OutFaxFileName at once.
  QTest::keyClicks(form->FileNameEdit, "Act: 5");
  EXPECT_EQ(form->FileNameEdit->text(), "Act 5");
  EXPECT_EQ(form->OutFaxFileName, out + "Act 5.pdf");
  // An empty box still writes into the output folder.
  form->FileNameEdit->clear();
  EXPECT_TRUE(form->PrepareOutFile());
  EXPECT_EQ(form->writes.last().File, out + ".pdf");
  EXPECT_TRUE(QFile::exists(out + ".pdf"));
}

TEST_F(Send, EmailHandsTheOutputFileToTheMailProgramAndClosesOnce) {
  const QString log = data + "mail.log";
  testing_support::ScopedEnv mail("PENDRIX_MAIL_COMMAND", Recorder("mail.sh", log).toStdString());
  // ActionWhenClose 2 is the value the settings page stores for the mail choice, so closing could
  // mail again unless the send marks itself as done.
  WriteSetting(settings::CloseWhenSend, true);
  WriteSetting(settings::ActionWhenClose, 2);
  Open();
  QElapsedTimer timer;
  timer.start();
  // Runs the whole send directly, without a menu or a click.
  form->ActionSendEmailExecute();
  // The send returns only after at least 900 ms have passed.
  EXPECT_GE(timer.elapsed(), 900);
  EXPECT_FALSE(form->isVisible());
  // Set by the send itself, this flag is what keeps the close from starting a second mail.
  EXPECT_TRUE(TMainForm::SentAndClosing);
  ASSERT_TRUE(WaitFor([&] { return Read(log).contains("exists"); }));
  // The mail command gets "--utf8", "--attach" and the path, and the file existed when the script
  // ran.
  EXPECT_EQ(Read(log), "--utf8\n--attach\n" + out + "Счет.pdf\nexists\n");
  // Waits past the hide, so a second close-time mail would have time to reach the log.
  QTest::qWait(300);
  EXPECT_EQ(Read(log).count("--attach"), 1) << "the close-time e-mail ran again";
  // The document was written once, for the send only.
  EXPECT_EQ(form->writes.size(), 1);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(Send, EmailAttachmentKeepsCharactersOutsideTheAnsiCodePage) {
  const QString log = data + "mail.log";
  testing_support::ScopedEnv mail("PENDRIX_MAIL_COMMAND", Recorder("mail.sh", log).toStdString());
  Open();
  // The path holds an umlaut and a Chinese character. The folder is not made here, so sending must
  // create it.
  form->OutPath = out + "Zürich 中/";
  form->MakeOutFileName();
  form->ActionSendEmailExecute();
  ASSERT_TRUE(WaitFor([&] { return Read(log).contains("exists"); })) << Read(log).toStdString();
  // The path reaches the script unchanged, as UTF-8.
  EXPECT_EQ(Read(log), "--utf8\n--attach\n" + out + "Zürich 中/Счет.pdf\nexists\n");
}

TEST_F(Send, LockedOutputFileGivesTheErrorAndNoHandOff) {
  const QString log = data + "mail.log";
  testing_support::ScopedEnv mail("PENDRIX_MAIL_COMMAND", Recorder("mail.sh", log).toStdString());
  Open();
  // A folder in the way cannot be deleted.
  QDir().mkpath(out + "Счет.pdf/inside");
  form->ActionSendEmailExecute();
  // Exactly one message, and it is the save error.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Ошибка при сохранении файла: ")) << messages[0].toStdString();
  // The message goes on past its prefix with the reason.
  EXPECT_GT(messages[0].size(), QString("Ошибка при сохранении файла: ").size());
  // The writer was never reached.
  EXPECT_TRUE(form->writes.isEmpty());
  QTest::qWait(300);
  // No log file means the mail program was never started.
  EXPECT_FALSE(QFile::exists(log));
}

TEST_F(Send, FaxStartsTheFaxProgramWithoutTheOrientationAndRestoresIt) {
  const QString log = data + "fax.log";
  Open();
  // The fax program's path now points at a recording script.
  ZelmarPaths().Telvora.ExeName = Recorder("telvora", log);
  form->FaxImage->SetSaveOrientation(true);
  form->ActionSendFaxExecute();
  ASSERT_EQ(form->writes.size(), 1);
  // The write was made with orientation saving off.
  EXPECT_FALSE(form->writes[0].SaveOrientation);
  // The window's own setting is back on after the send.
  EXPECT_TRUE(form->FaxImage->SaveOrientation());
  ASSERT_TRUE(WaitFor([&] { return Read(log).contains("exists"); }));
  EXPECT_EQ(Read(log), "2\n" + out + "Счет.pdf\nexists\n");
  // The window stays shown after this fax hand-off.
  EXPECT_TRUE(form->isVisible());

  // Also when the output cannot be written (a folder of that name is in the way).
  form->FileNameEdit->setText("Занято");
  QDir().mkpath(out + "Занято.pdf/inside");
  // No new write and one error message, and the orientation setting is restored on this failing
  // path too.
  form->ActionSendFaxExecute();
  EXPECT_EQ(form->writes.size(), 1);
  EXPECT_EQ(messages.size(), 1);
  EXPECT_TRUE(form->FaxImage->SaveOrientation());
}

TEST_F(Send, WithoutAnyFaxProgramTheMessageNamesThePackageAndOpensNoAddress) {
  TUrlRecorder urls;
  Open();
  // A path that does not exist, so the configured program is missing.
  ZelmarPaths().Telvora.ExeName = data + "no/telvora";
  // No HylaFAX client on the search path and no other program configured.
  const QByteArray path = qgetenv("PATH");
  QDir().mkpath(data + "emptybin");
  // PATH holds only an empty folder, so no client can be found. The old PATH is put back right
  // after the send, before any assertion can end the test.
  qputenv("PATH", (data + "emptybin").toLocal8Bit());
  // Even when the message box is answered Yes, no URL may be opened.
  answer = QMessageBox::Yes;
  form->ActionSendFaxExecute();
  qputenv("PATH", path);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Не найдена программа для передачи факсов.")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("hylafax-client"));
  EXPECT_FALSE(messages[0].contains("http"));
  EXPECT_TRUE(urls.urls.isEmpty());
  // Nothing is written when no program is there to take it, and the window stays open.
  EXPECT_TRUE(form->writes.isEmpty());
  EXPECT_TRUE(form->isVisible());
}

TEST_F(Send, FaxProgramOfTheSettingsGetsTheOutputFile) {
  const QString log = data + "otherfax.log";
  Open();
  ZelmarPaths().Telvora.ExeName = data + "no/telvora";
  // A command line with an argument of its own; the document's path comes last.
  const QString program = Recorder("other fax", log);
  // The program path is quoted because it contains a space. The command's own argument follows it.
  platform::ini::write_string(SettingsFileName().toStdString(), u"Fax", u"Command",
                              ("\"" + program + "\" --queue").toStdU16String());
  form->FaxImage->SetSaveOrientation(true);
  form->ActionSendFaxExecute();
  ASSERT_EQ(form->writes.size(), 1);
  EXPECT_FALSE(form->writes[0].SaveOrientation);
  EXPECT_TRUE(form->FaxImage->SaveOrientation());
  ASSERT_TRUE(WaitFor([&] { return Read(log).contains("exists"); }));
  // "--queue" comes first and the output path is appended last.
  EXPECT_EQ(Read(log), "--queue\n" + out + "Счет.pdf\nexists\n");
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(Send, PreviewOpensTheOutputFile) {
  TUrlRecorder urls;
  Open();
  // Preview writes the output, then hands its file URL to the desktop exactly once.
  form->ActionPreView->trigger();
  ASSERT_EQ(urls.urls.size(), 1);
  EXPECT_EQ(urls.urls[0], QUrl::fromLocalFile(out + "Счет.pdf"));
  EXPECT_TRUE(QFile::exists(out + "Счет.pdf"));
}

TEST_F(Send, DragOutOffersTheOutputFileOnceTheDragIsDetected) {
  Open();
  QWidget* picture = form->DragImage;
  const QPoint at(40, 60);
  // Holding the mouse still starts the drag after 500 ms.
  QTest::mousePress(picture, Qt::LeftButton, {}, at);
  // Gives the 500 ms hold up to 2000 ms to start the drag.
  ASSERT_TRUE(WaitFor([&] { return !form->drags.isEmpty(); }, 2000));
  // The drag carries only the output file's URL, and the file is written before the drag begins.
  EXPECT_EQ(form->drags.last(), QList<QUrl>{QUrl::fromLocalFile(out + "Счет.pdf")});
  EXPECT_TRUE(QFile::exists(out + "Счет.pdf"));
  QTest::mouseRelease(picture, Qt::LeftButton, {}, at);

  // Moving away at once waits for the 200 ms; a release before that is no drag.
  form->drags.clear();
  // A few pixels past the platform's drag distance, so the move counts as a drag gesture.
  const QPoint far = at + QPoint(0, QApplication::startDragDistance() + 5);
  QTest::mousePress(picture, Qt::LeftButton, {}, at);
  QTest::mouseMove(picture, far);
  // 20 ms is well inside the 200 ms wait, so no drag has started yet.
  QTest::qWait(20);
  EXPECT_TRUE(form->drags.isEmpty());
  QTest::mouseRelease(picture, Qt::LeftButton, {}, far);
  // After the release, even a wait longer than the hold time starts nothing.
  QTest::qWait(600);
  EXPECT_TRUE(form->drags.isEmpty());
  // Moving after 200 ms starts it; Esc while waiting ends the wait.
  QTest::mousePress(picture, Qt::LeftButton, {}, at);
  QTest::qWait(250);
  QTest::mouseMove(picture, far);
  // A move after the 200 ms starts the drag at once.
  EXPECT_EQ(form->drags.size(), 1);
  form->drags.clear();
  QTest::mouseRelease(picture, Qt::LeftButton, {}, far);
  QTest::mousePress(picture, Qt::LeftButton, {}, at);
  // Esc goes to the window, not the picture, and still ends the pending wait.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  QTest::qWait(600);
  EXPECT_TRUE(form->drags.isEmpty());
}

TEST_F(Send, SaveAsWritesTheChosenTypeAndDepth) {
  Open();
  const struct {
    const char* name;
    int type;
    int depth;
    const char* written;
    TFaxImageFormat format;
  } cases[] = {
      {"contract.PDF", 1, 0, "contract.PDF.pdf", fifStandart},
      {"scan", 2, 1, "scan.tif", fif256GrayScaleBMP},
      {"bw.tif", 2, 2, "bw.tif", fifBWBMP},
  };
  for (const auto& c : cases) {
    // The handler plays the Save as dialog. It captures c by reference, which holds because the
    // trigger runs the dialog inside this loop pass.
    form->Dialog = [&](QDialog* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      auto* depth = dialog->findChild<QComboBox*>("ColorDepthCBx");
      // An added colour-depth group offers three choices and starts at index 0 each time.
      EXPECT_EQ(dialog->findChild<QGroupBox*>("ColorDepthGroup")->title(), "Глубина цвета");
      EXPECT_EQ(depth->count(), 3);
      EXPECT_EQ(depth->currentIndex(), 0);
      // nameFilters counts from 0 while the type counts from 1.
      dialog->selectNameFilter(dialog->nameFilters().at(c.type - 1));
      depth->setCurrentIndex(c.depth);
      dialog->selectFile(out + c.name);
      static_cast<QDialog*>(dialog)->accept();
      // The value returned here is what ExecModal reports to the window.
      return int(QDialog::Accepted);
    };
    form->ActionSaveAs->trigger();
    ASSERT_FALSE(form->writes.isEmpty()) << c.name;
    // Depth 0 keeps fifStandart, while 1 and 2 pick grayscale and black-and-white. The name
    // follows SaveAsFileName's extension rule.
    EXPECT_EQ(form->writes.last().File, out + c.written);
    EXPECT_EQ(form->writes.last().Format, c.format) << c.name;
    // The chosen depth applies to that one write only, and SaveFormat is back to standard
    // afterwards.
    EXPECT_EQ(form->SaveFormat, fifStandart);
    // FilterIndex keeps the chosen type for the next Save as.
    EXPECT_EQ(form->FilterIndex, c.type);
  }
  // Cancel writes nothing and leaves the standard format.
  const int before = form->writes.size();
  // A depth changed before Cancel must not stick.
  form->Dialog = [](QDialog* d) {
    d->findChild<QComboBox*>("ColorDepthCBx")->setCurrentIndex(2);
    return int(QDialog::Rejected);
  };
  form->ActionSaveAs->trigger();
  EXPECT_EQ(form->writes.size(), before);
  EXPECT_EQ(form->SaveFormat, fifStandart);
}

TEST_F(Send, PropertiesShowTheFileAndThePage) {
  Open();
  const struct {
    QString file;
    const char *size, *resolution, *compression, *depth;
  } cases[] = {
      {form->FaxImage->FileName(), "1728x2200 pixels", "204x196 dpi", "CCITTFAX4", "1 bit"},
      {PENDRIX_TEST_DATA "good/g3-2d_fillorder2_300dpi_2464x3248__twelvemonkeys-G32DS.tif", "2464x3248 pixels",
       "300x300 dpi", "CCITTFAX3 2D", "1 bit"},
      {PENDRIX_TEST_DATA "good/jpeg-8bit-grey_96dpi_801x1313__twelvemonkeys-pixtiff-36.tif", "801x1313 pixels",
       "96x96 dpi", "JPEG (YCbCr)", "8 bit"},
  };
  for (const auto& c : cases) {
    // Shows page 1 of the file.
    TPropertiesForm dialog(c.file, 1, form.get());
    EXPECT_EQ(dialog.windowTitle(), "Свойства");
    // 251 wide at the least, wider where the font needs it for the time and date.
    EXPECT_GE(dialog.width(), 251);
    EXPECT_EQ(dialog.height(), 276);
    // The labels read "unknown" until the dialog is shown, so the file is read on show.
    EXPECT_EQ(dialog.PageSizeLb->text(), "unknown");
    dialog.show();
    EXPECT_EQ(dialog.PageSizeLb->text(), c.size);
    EXPECT_EQ(dialog.ResolutionLb->text(), c.resolution);
    EXPECT_EQ(dialog.CompressionLb->text(), c.compression);
    EXPECT_EQ(dialog.DepthLb->text(), c.depth);
    // Whole kilobytes, rounded down by integer division: 5000 bytes shows as "4 Kb".
    EXPECT_EQ(dialog.SizeLb->text(), QString::number(QFileInfo(c.file).size() / 1024) + " Kb");
    EXPECT_EQ(dialog.PagesLb->text(), "1");
    EXPECT_EQ(dialog.CurrentPageLb->text(), "1");
    const QDateTime modified = QFileInfo(c.file).lastModified();
    EXPECT_EQ(dialog.DateLb->text(), modified.toString("HH:mm dd.MM.yyyy"));
    EXPECT_LE(dialog.DateLb->fontMetrics().horizontalAdvance(dialog.DateLb->text()), dialog.DateLb->width());
    // Written only when the screenshot folder variable is set. Each case overwrites the same file
    // name.
    screenshot::Save(&dialog, "document_properties");
  }
}

TEST_F(Send, PropertiesOfAPageBlockDocumentShowOneBitGroup3) {
  // A one-page .tlx: 768-byte header (marker 'W', one fine page, its offsets
  // and row count), then a few white rows and the end-of-page codes.
  QByteArray file(768, '\0');
  file.replace(20, 4, "Test");
  file[100] = 'W';
  file[101] = 1;
  file[102] = 1;
  QByteArray page;
  for (int i = 0; i < 8; ++i) page += QByteArray::fromHex("001001");  // two end-of-line codes
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) file[at + i] = char(v >> (8 * i));
  };
  put32(104, 768);
  put32(108, 768 + quint32(page.size()));
  file[544] = 4;
  const QString tlx = data + "fax.tlx";
  QFile f(tlx);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(file + page);
  f.close();
  // No parent window is needed for a file on disk.
  TPropertiesForm dialog(tlx, 1, nullptr);
  dialog.show();
  EXPECT_EQ(dialog.CompressionLb->text(), "CCITTFAX3");
  EXPECT_EQ(dialog.DepthLb->text(), "1 bit");
  // Only the width is checked.
  EXPECT_TRUE(dialog.PageSizeLb->text().startsWith("1728x")) << dialog.PageSizeLb->text().toStdString();
}

TEST_F(Send, PicturesFollowTheMouseAndClickSends) {
  Open();
  const QString log = data + "fax.log";
  ZelmarPaths().Telvora.ExeName = Recorder("telvora", log);
  // Takes the picture shown at this moment, so states can be compared.
  auto image = [&] { return form->SendFaxImage->pixmap().toImage(); };
  const QImage normal = image();
  // Local, window and screen positions are all (5, 5).
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(form->SendFaxImage, &enter);
  const QImage hot = image();
  EXPECT_NE(hot, normal);
  // The press shows a third, pressed picture, different from both the others.
  QTest::mousePress(form->SendFaxImage, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_NE(image(), hot);
  EXPECT_NE(image(), normal);
  EXPECT_TRUE(form->writes.isEmpty()) << "sent on the press";
  // Sending happens on release, and the hover picture returns because the mouse is still over it.
  QTest::mouseRelease(form->SendFaxImage, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(image(), hot);
  EXPECT_EQ(form->writes.size(), 1);
  // Leaving brings back the normal picture.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(form->SendFaxImage, &leave);
  EXPECT_EQ(image(), normal);
}

TEST_F(Send, ArchiveCarriesTemplatesAndCompaniesToAnotherDataFolder) {
  Open();
  QDir().mkpath(data + "Templates");
  platform::write_file_atomic((data + "Templates/Акт.tpl").toStdString(), "[Template]\r\nkeyword=акт\r\n");
  platform::write_file_atomic((data + "companies.cfg").toStdString(), "[company1]\r\nname=ООО Вектор\r\n");
  const QString zip = data + "pd_settings.zip";
  // The archive takes the templates and companies.cfg from the data folder.
  ASSERT_TRUE(form->SaveSettingsTo(zip));
  // The first window goes before the data folder changes.
  form.reset();

  testing_support::ScratchDir other;
  const QString second = QString::fromStdString(other.path());
  // Files from the archive are restored into the data folder set here, the second scratch folder.
  ZelmarPaths().DataPath = second;
  // A window without arguments is enough for restoring.
  form = std::make_unique<TSendForm>();
  ASSERT_TRUE(form->RestoreSettingsFrom(zip));
  EXPECT_EQ(Read(second + "Templates/Акт.tpl"), "[Template]\r\nkeyword=акт\r\n");
  EXPECT_EQ(Read(second + "companies.cfg"), "[company1]\r\nname=ООО Вектор\r\n");
  // The company list was reloaded from the restored companies.cfg.
  EXPECT_EQ(form->CompanyCBx->currentText(), "ООО Вектор");
  // A damaged archive is reported.
  QFile::resize(zip, 100);
  EXPECT_FALSE(form->RestoreSettingsFrom(zip));
  EXPECT_EQ(messages.size(), 1);
  // Puts the data path back for the fixture's teardown.
  ZelmarPaths().DataPath = data;
}

}  // namespace

#include "send_test.moc"
