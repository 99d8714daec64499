// Queue set-up through lpadmin and lpstat (started directly, never through a
// shell).
#include "QueueSetup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kToolTimeoutMs = 60000;  // lpadmin waits for cupsd; a dead cupsd must not hang us

struct ToolRun {
  bool started = false;
  int exitCode = -1;
  QString output;
};

ToolRun Run(const QString& program, const QStringList& args) {
  ToolRun r;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(kToolTimeoutMs)) return r;
  r.started = true;
  if (!p.waitForFinished(kToolTimeoutMs)) {
    p.kill();
    p.waitForFinished();
    r.output = QStringLiteral("время ожидания истекло");
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.output = QString::fromLocal8Bit(p.readAll()).trimmed();
  return r;
}

SetupResult Fail(QStringList lines, const QString& reason) {
  SetupResult r;
  lines.prepend(QStringLiteral("Не удалось установить принтер Pendrix."));
  lines << reason;
  r.lines = lines;
  return r;
}

}  // namespace

QString CupsServerBin() {
  QString dir = qEnvironmentVariable("CUPS_SERVERBIN");
  return dir.isEmpty() ? QStringLiteral("/usr/lib/cups") : dir;
}

SetupResult InstallQueue(const QString& programFolder) {
  QStringList done;
  const QString backend = QDir(programFolder).filePath(QLatin1String(kBackendProgram));
  const QString ppd = QDir(programFolder).filePath(QLatin1String(kQueuePpd));
  if (!QFileInfo(backend).isExecutable()) return Fail(done, QStringLiteral("Нет программы %1.").arg(backend));
  if (!QFileInfo::exists(ppd)) return Fail(done, QStringLiteral("Нет описания принтера %1.").arg(ppd));

  // CUPS runs a backend as root only when nobody else may read or run it.
  const QByteArray backendPath = QFile::encodeName(backend);
  if (::chown(backendPath.constData(), 0, 0) != 0 || ::chmod(backendPath.constData(), 0700) != 0)
    return Fail(done, QStringLiteral("Нет прав администратора, чтобы подготовить %1.").arg(backend));

  const QString backendDir = CupsServerBin() + QStringLiteral("/backend");
  const QString link = backendDir + QStringLiteral("/pendrix");
  if (!QFileInfo(backendDir).isDir())
    return Fail(done, QStringLiteral("Нет папки программ CUPS %1. Установлен ли пакет cups?").arg(backendDir));
  QFile::remove(link);
  if (!QFile::link(backend, link))
    return Fail(done, QStringLiteral("Не удалось создать %1.").arg(link));
  done << QStringLiteral("Программа печати: %1").arg(link);

  const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {"/usr/sbin", "/usr/bin", "/sbin"});
  if (lpadmin.isEmpty()) return Fail(done, QStringLiteral("Нет программы lpadmin. Установлен ли пакет cups-client?"));
  // Jobs are submitted only by a client the scheduler has identified (a
  // local user through the socket's credentials, without a password): the
  // owner the backend serves is never just the name a client claims. A job
  // that fails is ended; the queue keeps going.
  ToolRun add = Run(lpadmin, {"-p", kQueueName, "-E", "-v", kDeviceUri, "-P", ppd, "-D", kQueueName, "-o",
                              "printer-error-policy=abort-job", "-o", "printer-is-shared=false", "-o",
                              "printer-op-policy=authenticated"});
  if (!add.started) return Fail(done, QStringLiteral("Не удалось запустить lpadmin."));
  if (add.exitCode != 0)
    return Fail(done, QStringLiteral("lpadmin сообщает об ошибке: %1").arg(add.output.isEmpty() ? QStringLiteral("код %1").arg(add.exitCode) : add.output));

  ToolRun check = Run(QStringLiteral("lpstat"), {"-v", kQueueName});
  if (check.exitCode != 0 || !check.output.contains(QLatin1String(kDeviceUri)))
    return Fail(done, QStringLiteral("Служба печати CUPS не показывает очередь Pendrix: %1").arg(check.output));
  done << QStringLiteral("Очередь печати: %1 (%2)").arg(QLatin1String(kQueueName), QLatin1String(kDeviceUri));

  SetupResult r;
  r.ok = true;
  r.lines = done;
  r.lines.prepend(QStringLiteral("Принтер Pendrix установлен."));
  return r;
}

SetupResult InstallThroughPkexec(const QString& programPath, const QStringList& arguments) {
  const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
  if (pkexec.isEmpty())
    return Fail({}, QStringLiteral("Нужны права администратора, а программы pkexec нет. Запустите %1 от имени root.")
                        .arg(programPath));
  ToolRun run = Run(pkexec, QStringList{programPath} + arguments);
  if (!run.started) return Fail({}, QStringLiteral("Не удалось запустить pkexec."));
  // pkexec ends with 126 when the request was dismissed, 127 when the
  // password was not accepted.
  if (run.exitCode == 126 || run.exitCode == 127)
    return Fail({}, QStringLiteral("Права администратора не получены."));
  SetupResult r;
  r.ok = run.exitCode == 0;
  r.lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (r.lines.isEmpty()) r = Fail({}, QStringLiteral("Программа установки завершилась с кодом %1.").arg(run.exitCode));
  return r;
}
