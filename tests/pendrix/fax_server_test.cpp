// Sending by fax through a real HylaFAX server: the test starts the queue
// manager (faxq) and the protocol daemon (hfaxd) on 127.0.0.1 in a spool
// folder of its own, with the few configuration files the interactive
// faxsetup would write. There is no modem, so a submitted job waits in the
// queue, where the test reads it: the number, the recipient, the pages.
// The window's fax button and `pendrix-sign --fax` submit the signed demo
// document; the refusals (no server, no number, a server that wants a
// password) are shown with the server's reason and queue nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/ini.h"
#include "store/FaxServer.h"
#include "ui/FaxNumberDlg.h"
#include "ui/FaxSettingsFrame.h"
#include "ui/Main.h"
#include "ui/SettingsDlg.h"
#include "signer_env.h"
#include "ui_fixtures.h"
#include "workspace/FaxImage.h"

using ui_fixtures::CopyTree;
using ui_fixtures::Tool;
using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

// The window whose fax dialog is answered by the test: `Number` and `Name`
// are typed and "Передать" pressed, as a user would.
class TFaxForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  QString Number, Name;
  QStringList shownNumbers;  // the recent recipients the dialog offered
  int ExecModal(QDialog* dialog) override {
    auto* ask = qobject_cast<TFaxNumberForm*>(dialog);
    if (!ask) return QDialog::Rejected;
    for (int i = 0; i < ask->NumberCBx->count(); ++i) shownNumbers << ask->NumberCBx->itemText(i);
    ask->NumberCBx->setEditText(Number);
    ask->RecipientEd->setText(Name);
    ask->show();
    ask->BtnOk->click();  // an unusable number keeps the dialog open
    const int result = ask->result();
    ask->hide();
    return result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected;
  }
};

// Decoded rows of every page of a bilevel TIFF (libtiff), one vector per page.
std::vector<QByteArray> TiffPages(const QString& path) {
  std::vector<QByteArray> pages;
  TIFF* t = TIFFOpen(path.toUtf8().constData(), "r");
  if (!t) return pages;
  do {
    uint32_t h = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    const tmsize_t line = TIFFScanlineSize(t);
    QByteArray page(qsizetype(line) * h, '\0');
    bool ok = line > 0;
    for (uint32_t y = 0; ok && y < h; ++y) ok = TIFFReadScanline(t, page.data() + qsizetype(line) * y, y) == 1;
    pages.push_back(ok ? page : QByteArray());
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return pages;
}

class FaxServer : public WindowTest {
 protected:
  QTemporaryDir spoolDir{QStringLiteral("/tmp/pendrix-hylafax-XXXXXX")};
  QString spool;
  int port = 0;
  std::unique_ptr<QProcess> faxq, hfaxd;

  void SetUp() override {
    WindowTest::SetUp();
    // The daemons change root into the spool and run as the fax user.
    if (::geteuid() != 0) GTEST_SKIP() << "the fax server's daemons start as root";
    for (const char* tool : {"/usr/sbin/faxq", "/usr/sbin/hfaxd", "/usr/bin/sendfax", "/usr/bin/faxstat"})
      ASSERT_TRUE(QFile::exists(tool)) << tool << ": install hylafax-server and hylafax-client (scripts/deps.sh --tests)";
    ASSERT_TRUE(spoolDir.isValid());
    spool = spoolDir.path() + "/";
    port = FreePort();
    ASSERT_GT(port, 0);
    WriteSpool();
    StartServer();
    CopyTree(QStringLiteral(PENDRIX_SOURCE_DATA), data);
    WriteFaxSetting(u"Host", QStringLiteral("127.0.0.1:%1").arg(port));
  }
  void TearDown() override {
    StopServer();
    WindowTest::TearDown();
  }

  static int FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
  }
  static void Write(const QString& file, const QByteArray& text) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(text);
  }
  void WriteFaxSetting(const char16_t* key, const QString& value) {
    platform::ini::write_string(SettingsFileName().toStdString(), u"Fax", key, value.toStdU16String());
  }
  // The spool as faxsetup leaves it: the queues, the server configuration
  // and the hosts allowed to submit, here only this machine.
  void WriteSpool() {
    ::chmod(spool.toLocal8Bit().constData(), 0755);
    for (const char* d : {"archive", "bin", "client", "config", "dev", "docq", "doneq", "etc", "info", "log", "pollq",
                          "recvq", "sendq", "status", "tmp"})
      ASSERT_TRUE(QDir().mkpath(spool + d));
    Tool("cp", {"-a", "/var/spool/hylafax/bin/.", spool + "bin/"});
    Write(spool + "etc/config", "LogFacility: daemon\nServerTracing: 0x001\nMaxConcurrentCalls: 1\n");
    Write(spool + "etc/hosts.hfaxd", "127.0.0.1\n");
    // faxq starts only where faxsetup has left its notes; it reads none of them here.
    Write(spool + "etc/setup.cache", "# written by the test in place of faxsetup\n");
    ASSERT_EQ(::mkfifo((spool + "FIFO").toLocal8Bit().constData(), 0600), 0);
    Tool("chown", {"-R", "uucp:uucp", spool});
    ::chmod((spool + "etc/hosts.hfaxd").toLocal8Bit().constData(), 0600);
    ::chmod((spool + "tmp").toLocal8Bit().constData(), 01777);
  }
  void StartServer() {
    faxq = std::make_unique<QProcess>();
    faxq->start("/usr/sbin/faxq", {"-q", spool, "-D"});
    ASSERT_TRUE(faxq->waitForStarted());
    hfaxd = std::make_unique<QProcess>();
    hfaxd->start("/usr/sbin/hfaxd", {"-d", "-q", spool, "-l", "127.0.0.1", "-i", QString::number(port)});
    ASSERT_TRUE(hfaxd->waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return Status().contains("Running"); }, 20000)) << Status().toStdString();
  }
  void StopServer() {
    for (auto* p : {hfaxd.get(), faxq.get()}) {
      if (!p || p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(2000);
      }
    }
  }
  QString Status() { return Tool("faxstat", {"-s", "-h", QStringLiteral("127.0.0.1:%1").arg(port)}); }

  // The queued job's description file of the server.
  QString Job(const QString& id) {
    QFile f(spool + "sendq/q" + id);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  static QString Field(const QString& job, const QString& name) {
    const auto m = QRegularExpression("(?m)^" + name + ":(.*)$").match(job);
    return m.hasMatch() ? m.captured(1) : QString();
  }
  // The document the server keeps for the job.
  QString JobDocument(const QString& job) {
    const auto m = QRegularExpression("(?m)^!?tiff:[^:]*:[^:]*:(docq/\\S+)$").match(job);
    return m.hasMatch() ? spool + m.captured(1) : QString();
  }
  QStringList QueuedJobs() { return QDir(spool + "sendq").entryList({"q*"}, QDir::Files); }

  // Checks that job `id` dials `number` for `name` and carries `reference`'s pages.
  void ExpectQueued(const QString& id, const QString& number, const QString& name, const QString& reference) {
    const QString job = Job(id);
    ASSERT_FALSE(job.isEmpty()) << "no job " << id.toStdString();
    EXPECT_EQ(Field(job, "number"), number);
    EXPECT_EQ(Field(job, "receiver"), name);
    EXPECT_EQ(Field(job, "resolution"), "196");  // the demo pages are fine-mode faxes
    // faxstat lists it in the queue with the dialled number (cut to its column's 12 characters).
    const QString status = Status();
    EXPECT_TRUE(QRegularExpression("(?m)^" + id + "\\s+\\d+\\s+\\S+\\s+\\S+\\s+" +
                                   QRegularExpression::escape(number.left(12)))
                    .match(status)
                    .hasMatch())
        << status.toStdString();
    const QString document = JobDocument(job);
    ASSERT_FALSE(document.isEmpty()) << job.toStdString();
    const auto sent = TiffPages(document), expected = TiffPages(reference);
    ASSERT_EQ(sent.size(), 2u) << document.toStdString();
    ASSERT_EQ(expected.size(), 2u);
    for (size_t p = 0; p < sent.size(); ++p) {
      EXPECT_FALSE(sent[p].isEmpty()) << "page " << p + 1 << " does not decode";
      EXPECT_TRUE(sent[p] == expected[p]) << "page " << p + 1 << " differs from the signed page";
    }
  }
};

// The two-page demo delivery note, signed by its template in the window.
std::unique_ptr<TFaxForm> OpenSigned(const QString& data) {
  const QString doc = data + "Demo/накладная.tif";
  auto form = std::make_unique<TFaxForm>(QStringList{"1", doc});
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  EXPECT_TRUE(WaitFor([&] { return form->FaxImage->FileName() == doc && !form->FaxImage->StampRecords().isEmpty(); }));
  return form;
}

TEST_F(FaxServer, WindowSubmitsTheSignedPagesAndShowsTheJobNumber) {
  auto form = OpenSigned(data);
  ASSERT_EQ(form->FaxImage->PageCount(), 2);
  form->Number = "+7 (495) 123-45-67";
  form->Name = "Иванов";
  answer = QMessageBox::Ok;
  form->ActionSendFax->trigger();
  ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
  const auto m = QRegularExpression("^Факс на номер \\+7 \\(495\\) 123-45-67 \\(Иванов\\) поставлен в очередь "
                                    "факс-сервера 127\\.0\\.0\\.1:\\d+, задание № (\\d+)\\.$")
                     .match(messages[0]);
  ASSERT_TRUE(m.hasMatch()) << messages[0].toStdString();
  // The pages the window writes for this document are the ones the server holds.
  const QString reference = data + "reference.tif";
  ASSERT_TRUE(form->FaxImage->SaveToFile(reference, fifStandart));
  ExpectQueued(m.captured(1), "+7 (495) 123-45-67", "Иванов", reference);
  // They are signed: the last page has the stamps the unsigned demo page lacks.
  EXPECT_NE(TiffPages(reference).back(), TiffPages(data + "Demo/накладная.tif").back());
  // Nothing is left in the temporary folder; the window stays open.
  EXPECT_TRUE(QDir(data + "temp").entryList({"*.tif"}, QDir::Files).isEmpty());
  EXPECT_TRUE(form->isVisible());

  // The recipient is offered next time, newest first.
  form->Number = "5550001";
  form->Name = "";
  form->ActionSendFax->trigger();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[1].startsWith("Факс на номер 5550001 поставлен в очередь")) << messages[1].toStdString();
  EXPECT_EQ(form->shownNumbers, QStringList{"+7 (495) 123-45-67 - Иванов"});
  const auto recent = fax::RecentRecipients();
  ASSERT_EQ(recent.size(), 2);
  EXPECT_EQ(recent[0].Number, "5550001");
  EXPECT_EQ(recent[1].Name, "Иванов");
  EXPECT_EQ(QueuedJobs().size(), 2);
  TMainForm::SentAndClosing = true;
}

TEST_F(FaxServer, RefusalsSayWhyAndQueueNothing) {
  auto form = OpenSigned(data);
  answer = QMessageBox::Ok;
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* number;
    const char* says;
  } cases[] = {
      {"no number", [] {}, "  ", "Не указан номер факса."},
      {"a number that cannot be dialled", [] {}, "Иванов", "набрать нельзя"},
      {"the server wants a password",
       [&] {
         // Only a user with a password may submit; the client has no terminal to ask on.
         Write(spool + "etc/hosts.hfaxd", "127.0.0.1::$1$0Z/9Ilac$HZnjz7Px4jWlIddrqflTS0:\n");
       },
       "5550002", "не допустил пользователя"},
      {"server not running", [&] { StopServer(); }, "5550003", "недоступен: проверьте, что сервер HylaFAX запущен"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    c.arrange();
    form->Number = QString::fromUtf8(c.number);
    form->ActionSendFax->trigger();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QString::fromUtf8(c.says))) << messages.join('\n').toStdString();
    EXPECT_TRUE(QueuedJobs().isEmpty()) << QueuedJobs().join(',').toStdString();
    EXPECT_TRUE(form->isVisible());
  }
  TMainForm::SentAndClosing = true;
}

TEST_F(FaxServer, BatchSignerSendsEachDocumentWithOneLine) {
  // The signer's own user folders: its data folder is made at its first
  // start, then pointed at this server.
  const QString home = data + "home/";
  const QProcessEnvironment env = SignerEnvironment(home);
  auto sign = [&](const QStringList& args, QString* err) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PENDRIX_SIGN_PROGRAM), args);
    p.waitForFinished(300000);
    *err = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  QString err;
  sign({data + "nothing.tif"}, &err);
  const QString ini = home + "data/Zelmar/Pendrix/pendrix.ini";
  ASSERT_TRUE(QFile::exists(ini)) << err.toStdString();
  platform::ini::write_string(ini.toStdString(), u"Fax", u"Host",
                              QStringLiteral("127.0.0.1:%1").arg(port).toStdU16String());

  const QString doc = data + "Demo/накладная.tif";
  const QString out = data + "signed/";
  EXPECT_EQ(sign({"--format", "tif", "-o", out, "--fax", "5550100", "--recipient", "Петров", doc}, &err), 0)
      << err.toStdString();
  // The document lines (Qt may add warnings of its own to the stream).
  const QStringList lines = err.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^\\[\\d"));
  ASSERT_EQ(lines.size(), 1) << err.toStdString();
  const auto m = QRegularExpression("^\\[1/1\\] .*накладная\\.tif -> (.*\\.tif) \\(шаблон «Накладная\\.tpl»\\); "
                                    "факс на номер 5550100: задание (\\d+)$")
                     .match(lines[0]);
  ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
  ExpectQueued(m.captured(2), "5550100", "Петров", m.captured(1));

  // A server that is not running: the document is signed, the fax is not
  // sent, the same one line says why and the run fails.
  StopServer();
  EXPECT_EQ(sign({"-o", out, "--fax", "5550101", doc}, &err), 1);
  EXPECT_TRUE(err.contains("; факс не отправлен: Факс-сервер 127.0.0.1:" + QString::number(port) + " недоступен"))
      << err.toStdString();
  EXPECT_EQ(QueuedJobs().size(), 1);
  // An empty number is a mistake on the command line.
  EXPECT_EQ(sign({"--fax", "", doc}, &err), 2);
  EXPECT_TRUE(err.contains("не задан номер факса")) << err.toStdString();
}

// The settings page "Факс": the server, its user and another program, kept
// in [Fax] of pendrix.ini and read by the hand-off.
using FaxSettings = WindowTest;

TEST_F(FaxSettings, PageKeepsServerUserAndOtherProgram) {
  {
    TSettingsForm form;
    form.SetPageIndex(spFax);
    auto* page = qobject_cast<TFaxSettingsFrame*>(form.Page(spFax));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(form.windowTitle(), "Настройки - Факс");
    EXPECT_EQ(page->EdHost->text(), "localhost");
    EXPECT_EQ(fax::ChooseRoute(fax::ReadFaxSettings()), fax::TFaxRoute::HylaFax);
    page->EdHost->setText(" fax.office.local:4559 ");
    page->EdUser->setText("buh");
    page->EdCommand->setText("/opt/fax/send --fine");
    form.btnOk->click();
  }
  const fax::TFaxSettings s = fax::ReadFaxSettings();
  EXPECT_EQ(s.Host, "fax.office.local:4559");
  EXPECT_EQ(s.User, "buh");
  EXPECT_EQ(s.Command, "/opt/fax/send --fine");
  EXPECT_EQ(fax::ChooseRoute(s), fax::TFaxRoute::Command);
  // An emptied server box goes back to this machine.
  TSettingsForm again;
  again.SetPageIndex(spFax);
  auto* page = qobject_cast<TFaxSettingsFrame*>(again.Page(spFax));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->EdHost->text(), "fax.office.local:4559");
  page->EdHost->clear();
  again.btnOk->click();
  EXPECT_EQ(fax::ReadFaxSettings().Host, "localhost");
}

}  // namespace
