// The update check: versions, the schedule, downloads from a real HTTP server
// on 127.0.0.1, the background check and the update window's steps.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialog_fixtures.h"
#include "http_server.h"
#include "platform/ini.h"
#include "store/WebAddresses.h"
#include "ui/UpdateCheck.h"
#include "ui/UpdateDlg.h"
#include "ui_fixtures.h"

using dialog_fixtures::OnNextDialog;
using http_test::Answer;
using http_test::TAnswer;
using http_test::TTestHttpServer;
using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

// A whole description file: the marker line, then the [main] section with offered version 2.5, its
// date split into Day, Month and Year, release notes with '#' between lines, and the terms page,
// all with CR LF line ends.
const QByteArray kValid =
    "UPDATEINFO\r\n[main]\r\nversion=2.5\r\nDay=14\r\nMonth=3\r\nYear=2027\r\n"
    "description=Быстрее печать.#Новые шаблоны.\r\nURLUpdate=https://updates.intranet.local/terms\r\n";

TEST(UpdateVersions, FourNumbersCompareInOrder) {
  const struct {
    const char* offered;
    const char* running;
    bool newer;
  } cases[] = {
      {"1.2.3.4", "1.2.3.10", false}, {"1.2.3.10", "1.2.3.4", true}, {"2.0", "1.9.9.9", true},
      {"2.5", "2.0.0.4", true},       {"2.5", "2.0.0.5", false},     {"2.5", "2.5.0.0", false},
      {"1.0.0.0", "1.0.0.0", false},  {"abc", "0.0.0.0", false},     {"", "0.0.0.0", false},
      {"1.x.2.3", "1.0.2.2", true},
      // An overflowing number counts as 0; the text after the last dot is the fourth number.
      {"99999999999999999999.1", "0.0.0.0", true},    {"99999999999999999999", "0.0.0.1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OfferedVersionIsNewer(c.offered, c.running), c.newer) << c.offered << " vs " << c.running;
}

class UpdateCheck : public WindowTest {
 protected:
  TTestHttpServer server;
  void SetUp() override {
    WindowTest::SetUp();
    // Without a listening server every download would fail and the later checks would report
    // misleading steps.
    ASSERT_TRUE(server.isListening());
    // TempFiles lists this folder after downloads to show that no partial or temporary file is
    // left.
    QDir().mkpath(data + "temp");
    ZelmarPaths().ProductVersion = "2.0.0.4";
    WriteWeb(u"UpdateFile", server.Url("/updates/pdts.upd"));
  }
  // Writes one key of the [Web] section straight into the settings file.
  void WriteWeb(const char16_t* key, const QString& value) {
    platform::ini::write_string(SettingsFileName().toStdString(), u"Web", key, value.toStdU16String());
  }
  // Only plain files are listed, by name.
  QStringList TempFiles() { return QDir(data + "temp").entryList(QDir::Files); }
};

TEST_F(UpdateCheck, ScheduleCountsDaysFromTheLastCheck) {
  const QDate today(2027, 5, 10);
  WriteSetting(settings::CheckUpdateDays, 7);
  WriteSetting(settings::LastUpdates, today.addDays(-3));
  // With a 7-day interval, a check 3 days ago is not due while one exactly 7 days ago is.
  EXPECT_FALSE(UpdateCheckDue(today));
  WriteSetting(settings::LastUpdates, today.addDays(-7));
  EXPECT_TRUE(UpdateCheckDue(today));
  // An unreadable date becomes today: the next check is 7 days away.
  platform::ini::write_string(SettingsFileName().toStdString(), u"History", u"LastUpdates", u"вчера");
  EXPECT_FALSE(UpdateCheckDue(today));
  // The unreadable value is replaced in the settings by today's date.
  EXPECT_EQ(ReadSetting(settings::LastUpdates), today);
}

// A progress interface that records every call and may abort.
struct TRecorder : TProgressMonitor {
  // Each (bytes, maxBytes) pair in call order; the last pair shows what the download reported at
  // its end.
  QList<QPair<qint64, qint64>> Calls;
  // When set, every progress call aborts this downloader, so a test can stop a download from
  // inside its own callback.
  THttpDownloader* AbortAfterFirst = nullptr;
  void Progress(const QString&, qint64 bytes, qint64 maxBytes) override {
    Calls << qMakePair(bytes, maxBytes);
    if (AbortAfterFirst) AbortAfterFirst->Abort();
  }
};

// Each answer shapes one case: /nolength sends no length, so MaxBytes is expected as -1; /moved
// answers 302 towards /ok and must give /ok's body; /missing has no answer; /error answers 500;
// /slow sends 5000 bytes in delayed blocks; /huge announces 99999999999 bytes but sends one. The
// maxBytes of failed cases is never compared.
TEST_F(UpdateCheck, DownloadsSaveOnlySuccessfulAnswers) {
  const QByteArray big(5000, 'x');
  server.Answers["/ok"] = Answer(200, kValid);
  server.Answers["/nolength"] = Answer(200, big, false);
  server.Answers["/moved"] = Answer(302, "", true, "Location: /ok\r\n");
  server.Answers["/error"] = Answer(500, "broken");
  server.Answers["/slow"] = Answer(200, big, true, "", 1000, 30);
  server.Answers["/huge"] = Answer(200, "x", false, "Content-Length: 99999999999\r\n");
  const struct {
    const char* path;
    bool ok;
    QByteArray body;
    qint64 maxBytes;
  } cases[] = {
      {"/ok", true, kValid, kValid.size()},
      {"/nolength", true, big, -1},
      {"/moved", true, kValid, kValid.size()},
      {"/missing", false, {}, -2},
      {"/error", false, {}, -2},
      {"/slow", true, big, 5000},
      {"/huge", false, {}, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const QString target = data + "temp/got.upd";
    // Removed first so that the existence check shows what this download alone left.
    QFile::remove(target);
    THttpDownloader d;
    TRecorder progress;
    EXPECT_EQ(d.DownloadHTTP(server.Url(c.path), target, &progress), c.ok);
    EXPECT_EQ(QFile::exists(target), c.ok);
    if (!c.ok) continue;
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), c.body);
    // After success Bytes equals the saved size and MaxBytes the announced length, or -1 without
    // one.
    EXPECT_EQ(d.Bytes, c.body.size());
    EXPECT_EQ(d.MaxBytes, c.maxBytes);
    ASSERT_FALSE(progress.Calls.isEmpty());
    // The final progress report carries the whole body and the same maximum as MaxBytes.
    EXPECT_EQ(progress.Calls.last(), qMakePair(qint64(c.body.size()), c.maxBytes));
    if (QByteArray(c.path) == "/slow") {
      EXPECT_GE(progress.Calls.size(), 5);  // one call per block
    }
  }
  // Any name but got.upd would be a file the downloader left behind.
  EXPECT_TRUE(TempFiles().isEmpty() || TempFiles() == QStringList{"got.upd"}) << TempFiles().join(',').toStdString();
  // Not an address of the web.
  THttpDownloader d;
  // An address with a file scheme is refused, here with a null progress interface.
  EXPECT_FALSE(d.DownloadHTTP("file:///etc/passwd", data + "temp/x", nullptr));
}

// The 20000-byte answer arrives in delayed blocks; the abort on the first progress call must end
// the download with that single call and well before the rest would arrive, removing the target
// and any temporary file.
TEST_F(UpdateCheck, AnAbortedDownloadLeavesNoFile) {
  server.Answers["/slow"] = Answer(200, QByteArray(20000, 'y'), true, "", 1000, 50);
  THttpDownloader d;
  TRecorder progress;
  progress.AbortAfterFirst = &d;
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(d.DownloadHTTP(server.Url("/slow"), data + "temp/part.upd", &progress));
  EXPECT_LT(t.elapsed(), 800) << "the download ran on after the abort";
  EXPECT_EQ(progress.Calls.size(), 1);
  EXPECT_FALSE(QFile::exists(data + "temp/part.upd"));
  EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(',').toStdString();
}

TEST_F(UpdateCheck, BackgroundCheckWritesTheOfferAndRaisesTheFlag) {
  server.Answers["/updates/pdts.upd"] = Answer(200, kValid);
  WriteSetting(settings::LastUpdates, QDate(2020, 1, 1));
  TBackgroundUpdateCheck check(0);
  check.start();
  // WaitFor keeps the event loop running while the thread works.
  ASSERT_TRUE(WaitFor([&] { return check.isFinished(); }));
  EXPECT_TRUE(check.Found);
  EXPECT_EQ(ReadSetting(settings::LastUpdates), QDate::currentDate());
  EXPECT_EQ(ReadSetting(settings::NewVersion), QStringLiteral("2.5"));
  EXPECT_EQ(ReadSetting(settings::ReleaseNotes), QStringLiteral("Быстрее печать.#Новые шаблоны."));
  EXPECT_EQ(ReadSetting(settings::UpdateDate), QDate(2027, 3, 14));
  EXPECT_EQ(ReadSetting(settings::URLUpdate), QStringLiteral("https://updates.intranet.local/terms"));
  EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(',').toStdString();
}

// Only the third body, a newer version with an impossible date, counts as an offer, stored without
// any [Setup] Date key; the others (no marker, marker alone, a 100000-digit version, a marker
// split by a zero byte, 3 MiB of zeros) give no offer and no NewVersion.
TEST_F(UpdateCheck, DamagedOrHostileFilesGiveNoUpdate) {
  const QByteArray files[] = {
      "[main]\r\nversion=9.9.9.9\r\n",                             // no marker
      "UPDATEINFO",                                                // marker only
      "UPDATEINFO\n[main]\nversion=9.9.9.9\nDay=99\nMonth=-4\nYear=0\n",  // newer, date invalid
      QByteArray("UPDATEINFO\n[main]\nversion=") + QByteArray(100000, '9') + "\n",
      QByteArray("UPDATE\0INFO\n\xff\xfe[main]\nversion=9\n", 27),
      QByteArray(3 * 1024 * 1024, '\0'),
  };
  int index = 0;
  for (const QByteArray& body : files) {
    // The post-increment makes index the 1-based number of the current body within the loop.
    SCOPED_TRACE(index++);
    // The schedule is made due and earlier results are removed, so one body's outcome cannot carry
    // into the next round.
    WriteSetting(settings::LastUpdates, QDate(2020, 1, 1));
    DeleteSetting(settings::NewVersion);
    platform::ini::delete_key(SettingsFileName().toStdString(), u"Setup", u"Date");
    server.Answers["/updates/pdts.upd"] = Answer(200, body);
    TBackgroundUpdateCheck check(0);
    check.start();
    ASSERT_TRUE(WaitFor([&] { return check.isFinished(); }));
    const bool newerValid = index == 3;
    EXPECT_EQ(bool(check.Found), newerValid);
    if (newerValid) {
      EXPECT_EQ(ReadSetting(settings::NewVersion), QStringLiteral("9.9.9.9"));
      EXPECT_FALSE(platform::ini::read(SettingsFileName().toStdString(), u"Setup", u"Date").has_value());
    } else {
      EXPECT_FALSE(SettingExists(settings::NewVersion));
    }
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(',').toStdString();
  }
}

TEST_F(UpdateCheck, WindowStepsFollowTheServer) {
  const struct {
    TAnswer answer;
    const char* heading;
    const char* button;
    bool load;
  } cases[] = {
      {Answer(200, kValid), "Есть обновления", "Решу позже", true},
      {Answer(200, "UPDATEINFO\n[main]\nversion=2.0.0.3\n"), "Вы используете последнюю версию программы", "OK",
       false},
      {Answer(404, "no"), "Ошибка при проверке обновлений", "OK", false},
      // A file that is no update description is a failed check.
      {Answer(200, "garbage"), "Ошибка при проверке обновлений", "OK", false},
      {Answer(200, QByteArray("\x8f\x03UPDATEINFO\xff\x00\x17\x9c", 10)), "Ошибка при проверке обновлений", "OK",
       false},
      {Answer(200, "UPDATEINFO\n[main]\nversion=новая\n"), "Ошибка при проверке обновлений", "OK", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    // Deleted so that shown notes can only come from this round's answer.
    DeleteSetting(settings::ReleaseNotes);
    server.Answers["/updates/pdts.upd"] = c.answer;
    TUpdateForm form(1);
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.FStep != 1; }));
    EXPECT_EQ(form.Label1->text(), QString::fromUtf8(c.heading));
    EXPECT_EQ(form.BtnCancel->text(), QString::fromUtf8(c.button));
    EXPECT_EQ(form.btnLoad->isVisible(), c.load);
    EXPECT_TRUE(form.BtnCancel->isEnabled());
    if (c.load) {
      EXPECT_TRUE(form.memReleaseNotes->isVisible());
      EXPECT_EQ(form.memReleaseNotes->toPlainText(), QStringLiteral("Быстрее печать.\nНовые шаблоны."));
      EXPECT_EQ(form.height(), 340);
      EXPECT_EQ(ReadSetting(settings::NewVersion), QStringLiteral("2.5"));
    }
    form.BtnCancel->click();
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(',').toStdString();
  }
}

TEST_F(UpdateCheck, WindowProgressWithoutLengthShowsZeroTotal) {
  TUpdateForm form(10);
  form.ProgressBar->setMaximum(777);
  form.Progress(QString(), 3000, -1);
  // Kilobytes are rounded down (3000 / 1024 = 2.93 gives 2), an unknown total shows as 0, and the
  // bar's maximum stays as it was.
  EXPECT_EQ(form.Label2->text(), QStringLiteral("Загружено 2 из 0 Кбайт"));
  EXPECT_EQ(form.ProgressBar->maximum(), 777);
  form.Progress(QString(), 3000, 8192);
  EXPECT_EQ(form.Label2->text(), QStringLiteral("Загружено 2 из 8 Кбайт"));
  EXPECT_EQ(form.ProgressBar->maximum(), 8192);
  EXPECT_EQ(form.ProgressBar->value(), 3000);
}

// An installer file is placed in temp first; after Cancel it must be gone and no installer may be
// pending.
TEST_F(UpdateCheck, CancelDuringASlowCheckAbortsItAndCleansUp) {
  server.Answers["/updates/pdts.upd"] = Answer(200, QByteArray(40000, 'z'), true, "", 500, 100);
  QFile installer(data + "temp/pd_update.exe");
  ASSERT_TRUE(installer.open(QIODevice::WriteOnly));
  installer.close();
  TUpdateForm form(1);
  // The user presses Cancel once the first block has arrived (the check runs
  // inside the window's own message processing).
  QString shown;
  QObject::connect(
      form.ProgressBar, &QProgressBar::valueChanged, &form,
      [&] {
        // A zero timer delays the click until the check pumps events again, so Cancel arrives
        // while the download is still running.
        QTimer::singleShot(0, &form, [&] {
          shown = form.Label2->text();
          form.BtnCancel->click();
        });
      },
      Qt::SingleShotConnection);
  QElapsedTimer t;
  t.start();
  form.show();
  ASSERT_TRUE(WaitFor([&] { return !form.isVisible(); }));
  EXPECT_LT(t.elapsed(), 3000) << "the download ran on after Cancel";
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Загружено "))) << shown.toStdString();
  // FStep stays 1: the cancelled check led to no other step.
  EXPECT_EQ(form.FStep, 1);
  EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(',').toStdString();
  EXPECT_FALSE(UpdateInstallerPending());
}

// Records the addresses the desktop is asked to open.
class TOpened : public QObject {
  Q_OBJECT
 public:
  // While this object lives, asking the desktop to open an address of these schemes calls Open
  // instead.
  TOpened() {
    for (const char* scheme : {"http", "https", "file", "javascript"}) QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  // The handlers are removed so later tests open addresses normally again.
  ~TOpened() override {
    for (const char* scheme : {"http", "https", "file", "javascript"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};

TEST_F(UpdateCheck, UpdatePagesFromTheServerOpenOnlyOverHttps) {
  const struct {
    const char* offered;     // URLUpdate of the description file
    const char* configured;  // Web/UpdatePage
    const char* opened;      // what "Условия обновления" opens; empty: nothing
  } cases[] = {
      {"https://updates.intranet.local/terms", "", "https://updates.intranet.local/terms"},
      {"http://127.0.0.1/terms", "", ""},
      {"file:///etc/passwd", "", ""},
      {"javascript:alert(1)", "", ""},
      {"https://", "", ""},
      // The page an administrator configured is opened whatever its scheme.
      {"http://127.0.0.1/terms", "http://intranet.local/pd/updates/", "http://intranet.local/pd/updates/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    WriteWeb(u"UpdatePage", QString::fromUtf8(c.configured));
    server.Answers["/updates/pdts.upd"] =
        Answer(200, QByteArray("UPDATEINFO\n[main]\nversion=3.0\nURLUpdate=") + c.offered + "\n");
    // The background check takes the offer; the window then shows it.
    WriteSetting(settings::LastUpdates, QDate(2020, 1, 1));
    TBackgroundUpdateCheck check(0);
    check.start();
    ASSERT_TRUE(WaitFor([&] { return check.isFinished(); }));
    ASSERT_TRUE(check.Found);
    // Created after the check and before the window, so only what the window opens is recorded.
    TOpened opened;
    TUpdateForm form(2);
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.btnLoad->isVisible(); }));
    form.btnLoad->click();
    if (*c.opened) {
      ASSERT_EQ(opened.urls.size(), 1);
      EXPECT_EQ(opened.urls[0].toString(), QString::fromUtf8(c.opened));
    } else {
      EXPECT_TRUE(opened.urls.isEmpty()) << opened.urls.value(0).toString().toStdString();
    }
  }
}

// Without Web/UpdateFile the window shows the not-configured heading with text naming the [Web]
// section, stores no offer and sends no request, though an answer is ready.
// InstalledByPackageManager counts a program only when a list of the package names its exact path,
// followed through a link.
TEST_F(UpdateCheck, OffUntilConfiguredAndLeftToThePackageManager) {
  // No description address: neither the window nor the schedule asks any server.
  platform::ini::delete_key(SettingsFileName().toStdString(), u"Web", u"UpdateFile");
  EXPECT_EQ(UpdateSource(), TUpdateSource::NotConfigured);
  server.Answers["/updates/pdts.upd"] = Answer(200, kValid);
  {
    TUpdateForm form(1);
    form.show();
    ASSERT_TRUE(WaitFor([&] { return !form.Label1->text().isEmpty(); }));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Проверка обновлений не настроена"));
    EXPECT_TRUE(form.BtnCancel->isEnabled());
    EXPECT_TRUE(form.Label2->text().contains("[Web]"));
    EXPECT_FALSE(form.btnLoad->isVisible());
    EXPECT_FALSE(SettingExists(settings::NewVersion));
  }
  EXPECT_TRUE(server.Requests.isEmpty()) << server.Requests.join(',').toStdString();
  WriteWeb(u"UpdateFile", server.Url("/updates/pdts.upd"));
  EXPECT_EQ(UpdateSource(), TUpdateSource::Configured);

  // A program file listed by the package manager as part of the package "pendrix".
  const QString info = data + "dpkg-info/";
  QDir().mkpath(info);
  const QString program = data + "lib/pendrix/pendrix";
  QDir().mkpath(data + "lib/pendrix");
  QFile(program).open(QIODevice::WriteOnly);
  QFile::link(program, data + "pendrix-link");
  auto list = [&](const QString& name, const QByteArray& lines) {
    QFile f(info + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines);
  };
  list("pendrix-other.list", program.toUtf8() + "\n");
  // A list of another package does not count even though it names the program.
  EXPECT_FALSE(web::InstalledByPackageManager(program, info));
  list("pendrix:amd64.list", "/.\n/usr\n" + (data + "lib/pendrix").toUtf8() + "\n");
  // Naming only the program's folder does not count.
  EXPECT_FALSE(web::InstalledByPackageManager(program, info));
  list("pendrix:amd64.list", "/.\n" + program.toUtf8() + "\n");
  EXPECT_TRUE(web::InstalledByPackageManager(program, info));
  EXPECT_TRUE(web::InstalledByPackageManager(data + "pendrix-link", info));  // started through /usr/bin/pendrix
  EXPECT_FALSE(web::InstalledByPackageManager(data + "missing", info));
}

}  // namespace

#include "update_check_test.moc"
