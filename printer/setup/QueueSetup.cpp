// Queue set-up: checks of the folders and files root trusts, the copy of the
// backend into CUPS's folder, and lpadmin and lpstat (started directly, never
// through a shell).
#include "QueueSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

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

QString SystemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Why root must not trust what `st` describes: anyone but root owns it, or
// group or others may write it. Empty when it is root's alone to change.
QString Untrusted(const struct stat& st, const QString& what) {
  if (st.st_uid != 0)
    return QStringLiteral("%1: владелец не root (uid %2). Программа установки ничего не меняет.").arg(what).arg(st.st_uid);
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return QStringLiteral("%1: запись разрешена группе или остальным (права %2). Программа установки ничего не меняет.")
        .arg(what)
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
  return {};
}

// Every folder from `folder` up to "/" must be a real folder that only root
// can change: whoever could write one of them could swap the programs that
// root installs and CUPS runs as root.
QString CheckFolderChain(const QString& folder) {
  QString path = QDir::cleanPath(folder);
  while (true) {
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    if (::lstat(p.constData(), &st) != 0)
      return QStringLiteral("Нет папки %1: %2.").arg(path, SystemError(errno));
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 не папка, а ссылка или файл.").arg(path);
    if (QString why = Untrusted(st, QStringLiteral("Папка %1").arg(path)); !why.isEmpty()) return why;
    if (path == QLatin1String("/")) return {};
    path = QFileInfo(path).path();
  }
}

// Opens a file of a trusted folder without following a link and checks that
// it is a regular file only root can change.
int OpenTrusted(int dirFd, const QString& folder, const char* name, QString* why) {
  const QString shown = QDir(folder).filePath(QLatin1String(name));
  int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ELOOP ? QStringLiteral("%1 — ссылка, а не файл. Программа установки ничего не меняет.")
                                .arg(shown)
                          : QStringLiteral("Нет файла %1: %2.").arg(shown, SystemError(errno));
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = QStringLiteral("%1 не обычный файл.").arg(shown);
    ::close(fd);
    return -1;
  }
  *why = Untrusted(st, QStringLiteral("Файл %1").arg(shown));
  if (!why->isEmpty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadAll(int fd, QByteArray* out) {
  out->clear();
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, n);
  }
}

bool WriteAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

// Whether CUPS's folder already holds exactly this program as root's alone.
bool AlreadyInstalled(int dirFd, const QByteArray& program) {
  Fd fd(::openat(dirFd, "pendrix", O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != 0 || st.st_gid != 0 || (st.st_mode & 07777) != 0700 || st.st_size != program.size()) return false;
  QByteArray have;
  return ReadAll(fd.get(), &have) && have == program;
}

// Writes the backend into CUPS's backend folder as "pendrix": a new file of
// our own, made root's alone through its descriptor, then renamed over
// whatever was there (a link of an older set-up is replaced, never followed).
QString CopyBackend(int dirFd, const QString& backendDir, const QByteArray& program) {
  QString temp;
  Fd out;
  for (int attempt = 0; attempt < 16 && !out.ok(); ++attempt) {
    temp = QStringLiteral(".pendrix-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    out.reset(::openat(dirFd, QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600));
    if (!out.ok() && errno != EEXIST) break;
  }
  if (!out.ok()) return QStringLiteral("Не удалось создать файл в %1: %2.").arg(backendDir, SystemError(errno));
  const QByteArray tempName = QFile::encodeName(temp);
  bool ok = WriteAll(out.get(), program) && ::fchown(out.get(), 0, 0) == 0 && ::fchmod(out.get(), 0700) == 0 &&
            ::fsync(out.get()) == 0 && ::renameat(dirFd, tempName.constData(), dirFd, "pendrix") == 0;
  if (!ok) {
    const int err = errno;
    ::unlinkat(dirFd, tempName.constData(), 0);
    return QStringLiteral("Не удалось записать %1/pendrix: %2.").arg(backendDir, SystemError(err));
  }
  return {};
}

}  // namespace

QString CupsServerBin() {
  QString dir = qEnvironmentVariable("CUPS_SERVERBIN");
  return dir.isEmpty() ? QStringLiteral("/usr/lib/cups") : dir;
}

SetupResult InstallQueue(const QString& programFolder) {
  QStringList done;
  // Everything root takes from the program folder: what it copies, hands to
  // CUPS, or what the backend loads as root and runs as each printing user.
  if (QString why = CheckFolderChain(programFolder); !why.isEmpty()) return Fail(done, why);
  Fd folder(::open(QFile::encodeName(programFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok()) return Fail(done, QStringLiteral("Нет папки %1: %2.").arg(programFolder, SystemError(errno)));
  QByteArray program;
  for (const char* name : kTrustedFiles) {
    QString why;
    Fd fd(OpenTrusted(folder.get(), programFolder, name, &why));
    if (!fd.ok()) return Fail(done, why);
    if (std::strcmp(name, kBackendProgram) == 0 && !ReadAll(fd.get(), &program))
      return Fail(done, QStringLiteral("Не удалось прочитать %1%2.").arg(programFolder, QLatin1String(name)));
  }
  const QString ppd = QDir(programFolder).filePath(QLatin1String(kQueuePpd));

  // CUPS runs a backend as root only when nobody else may read or run it.
  const QString backendDir = CupsServerBin() + QStringLiteral("/backend");
  Fd cupsFolder(::open(QFile::encodeName(backendDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!cupsFolder.ok())
    return Fail(done, QStringLiteral("Нет папки программ CUPS %1. Установлен ли пакет cups?").arg(backendDir));
  struct stat st;
  if (::fstat(cupsFolder.get(), &st) != 0) return Fail(done, SystemError(errno));
  if (QString why = Untrusted(st, QStringLiteral("Папка %1").arg(backendDir)); !why.isEmpty()) return Fail(done, why);
  if (!AlreadyInstalled(cupsFolder.get(), program)) {
    if (QString why = CopyBackend(cupsFolder.get(), backendDir, program); !why.isEmpty()) return Fail(done, why);
  }
  done << QStringLiteral("Программа печати: %1/pendrix").arg(backendDir);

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
