// Program entry of the batch signer: signs the documents named on the command
// line with the data folder and settings of the window, without a window.
// One line per document on stderr, and a progress bar on a terminal.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sign/SignOptions.h"
#include "sign/Signer.h"
#include "store/FaxServer.h"
#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"

namespace {

void Print(const QString& line) {
  std::fputs(line.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

// A bar of 30 cells for the documents done, on one terminal line.
void ShowBar(int done, int count, const QString& name) {
  const int filled = count > 0 ? done * 30 / count : 0;
  QString bar = QStringLiteral("\r[") + QString(filled, QLatin1Char('#')) + QString(30 - filled, QLatin1Char('.')) +
                QStringLiteral("] %1/%2 ").arg(done).arg(count);
  Print(bar + name.left(40) + QStringLiteral("\x1b[K"));
}

// Whether this process has no thread but the calling one, waiting up to
// waitMs for threads that are ending: a thread told to stop is reported
// finished before it has run its last clean-up (thread-local destructors,
// freeing its allocator caches), and a copy made of the process at that
// moment waits for ever on a lock the vanished thread held.
bool OnlyThreadLeft(int waitMs) {
  for (int waited = 0;; ++waited) {
    int threads = 0;
    if (DIR* d = opendir("/proc/self/task")) {
      while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++threads;
      closedir(d);
    }
    if (threads == 1) return true;
    if (waited >= waitMs) return false;
    usleep(1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Every document needs page-sized buffers again: they are kept in the heap
  // for the next one instead of being mapped and unmapped each time, which
  // cost the signer a tenth of its time in page faults.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Stamps and labels are drawn without any display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Writers are copies of this process made while Qt's pool threads may
  // still be ending; with GLib's event loop such a thread can hold one of
  // GLib's locks at that moment, and the copy then waits for it for ever.
  // Qt's own event loop keeps GLib out of every thread.
  qputenv("QT_NO_GLIB", "1");
  QApplication app(argc, argv);
  TSignOptions options;
  const QString error = ParseSignOptions(app.arguments().mid(1), options);
  if (options.Help) {
    std::fputs(kSignHelp, stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("pendrix-sign %s\n", PENDRIX_VERSION);
    return 0;
  }
  if (!error.isEmpty()) {
    Print(QStringLiteral("pendrix-sign: %1\nСправка: pendrix-sign --help\n").arg(error));
    return 2;
  }

  ResolveFolders();
  SetCopyErrorReporter([](const QString& message) { Print(QStringLiteral("pendrix-sign: %1\n").arg(message)); });
  PrepareDataFolder();
  BindFaxkit();
  if (!Faxkit().Loaded) {
    Print(QStringLiteral("pendrix-sign: библиотека faxkit32 не загружена\n"));
    return 2;
  }

  const int company = options.Company.value_or(ReadSetting(settings::CompanyIndex));
  bool known = false;
  QString list;
  for (const TCompany& c : Companies()) {
    known = known || c.Number == company;
    list += QStringLiteral("  %1  %2\n").arg(c.Number).arg(c.Name);
  }
  if (!known) {
    Print(QStringLiteral("pendrix-sign: нет организации с номером %1. Организации:\n%2").arg(company).arg(list));
    return 2;
  }
  QString forced;
  if (!options.Template.isEmpty()) {
    forced = ForcedTemplatePath(options.Template);
    if (forced.isEmpty()) {
      Print(QStringLiteral("pendrix-sign: нет шаблона %1\n").arg(options.Template));
      return 2;
    }
  }

  const fax::TFaxSettings faxSettings = fax::ReadFaxSettings();
  if (options.Fax && fax::SendfaxProgram().isEmpty()) {
    Print(QStringLiteral("pendrix-sign: %1\n").arg(QString::fromUtf8(fax::kNoFaxProgram).simplified()));
    return 2;
  }
  TSigner signer(company, forced, options.Format, options.Pdf, options.OutDir, options.Seed);
  signer.FaxCopies = options.Fax;
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const int count = int(options.Files.size());
  // As many writers as cores unless asked: each is a copy of this process,
  // made only when no other thread is left in it.
  const int jobs = options.Jobs > 0 ? options.Jobs : std::max(1, QThread::idealThreadCount());
  int failed = 0, reported = 0, finished = 0;
  std::vector<TSignResult> results(static_cast<size_t>(count));
  std::vector<bool> ready(static_cast<size_t>(count), false);
  std::vector<QString> faxNotes(static_cast<size_t>(count));
  // The lines are printed in input order, as each document's turn comes.
  auto report = [&] {
    for (; reported < count && ready[size_t(reported)]; ++reported) {
      const TSignResult& r = results[size_t(reported)];
      if (terminal) Print(QStringLiteral("\r\x1b[K"));
      const QString head = QStringLiteral("[%1/%2] %3").arg(reported + 1).arg(count).arg(options.Files[reported]);
      if (!r.Error.isEmpty()) {
        ++failed;
        Print(QStringLiteral("%1: ошибка: %2\n").arg(head, r.Error));
        continue;
      }
      const QString chosen = r.Template.isEmpty() ? QStringLiteral("без шаблона")
                                                  : QStringLiteral("шаблон «%1»").arg(r.Template);
      if (!r.Warning.isEmpty()) Print(QStringLiteral("%1: %2\n").arg(head, r.Warning));
      if (r.FaxFailed) ++failed;
      Print(QStringLiteral("%1 -> %2 (%3)%4\n").arg(head, r.Output, chosen, faxNotes[size_t(reported)]));
    }
  };
  // A written document goes to the fax server of the settings as soon as it
  // is there; its line still tells it all.
  auto done = [&](int i, const QString& error, const QString& faxFile = QString()) {
    TSignResult& r = results[size_t(i)];
    r.Error = error;
    if (!error.isEmpty()) r.Output.clear();
    if (!faxFile.isEmpty()) {
      const fax::TFaxResult sent = fax::SubmitFax(faxFile, {options.FaxNumber, options.FaxRecipient}, faxSettings,
                                                  fax::FineResolution(faxFile));
      QFile::remove(faxFile);
      r.FaxFailed = sent.JobId.isEmpty();
      faxNotes[size_t(i)] =
          r.FaxFailed ? QStringLiteral("; факс не отправлен: ") + QString(sent.Error).replace(QLatin1Char('\n'), QLatin1Char(' '))
                      : QStringLiteral("; факс на номер %1: задание %2").arg(options.FaxNumber, sent.JobId);
    }
    ready[size_t(i)] = true;
    ++finished;
    report();
  };

  // Stamps are laid out here one document after another, so layouts and
  // names are those of signing one at a time; with several jobs each laid-out
  // document is written by a copy of this process while the next is laid
  // out. A writer answers on a pipe with its error text (empty when written)
  // and, after a NUL, the name of its fax copy.
  struct Writer {
    pid_t pid;
    int fd;
    int index;
    std::unique_ptr<QTemporaryDir> work;
  };
  std::vector<Writer> writers;
  auto reapOne = [&] {
    std::vector<pollfd> fds;
    for (const Writer& w : writers) fds.push_back(pollfd{w.fd, POLLIN, 0});
    while (poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }
    size_t k = 0;
    while (k + 1 < fds.size() && fds[k].revents == 0) ++k;
    Writer& w = writers[k];
    QByteArray answer;
    char buf[512];
    for (ssize_t n; (n = read(w.fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      answer.append(buf, n);
    }
    close(w.fd);
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer.startsWith('.');
    const qsizetype nul = answer.indexOf('\0');
    if (!clean)
      done(w.index, QStringLiteral("не удалось записать файл %1").arg(results[size_t(w.index)].Output));
    else
      done(w.index, QString::fromUtf8(answer.mid(1, nul < 0 ? -1 : nul - 1)),
           nul < 0 ? QString() : QString::fromUtf8(answer.mid(nul + 1)));
    writers.erase(writers.begin() + std::ptrdiff_t(k));
  };

  for (int i = 0; i < count; ++i) {
    const QString& file = options.Files[i];
    const QString name = QFileInfo(file).fileName();
    if (terminal) ShowBar(finished, count, name);
    results[size_t(i)] = signer.Prepare(file, [&](int page, int pages) {
      if (terminal) ShowBar(finished, count, QStringLiteral("%1, страница %2 из %3").arg(name).arg(page).arg(pages));
    });
    if (!results[size_t(i)].Error.isEmpty()) {
      signer.Finish();
      done(i, results[size_t(i)].Error);
      continue;
    }
    if (jobs > 1) {
      while (int(writers.size()) >= jobs) reapOne();
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) == 0) {
        std::fflush(nullptr);
        // Qt converts large pictures on its global thread pool: a copy of
        // this process would wait forever on pool threads it does not have.
        // Emptied here, the pool starts threads of its own in the copy.
        QThreadPool::globalInstance()->waitForDone();
        const pid_t pid = OnlyThreadLeft(5000) ? fork() : -1;
        if (pid == 0) {
          QString faxFile;
          const QString error = signer.Write(results[size_t(i)].Output, &faxFile);
          const QByteArray answer = "." + error.toUtf8() + '\0' + faxFile.toUtf8();
          const bool sent = write(fds[1], answer.constData(), size_t(answer.size())) == answer.size();
          _exit(sent ? 0 : 1);
        }
        close(fds[1]);
        if (pid > 0) {
          writers.push_back(Writer{pid, fds[0], i, signer.TakeWork()});
          signer.Finish();
          continue;
        }
        close(fds[0]);
      }
    }
    // One job, or no process for a writer: written here.
    QString faxFile;
    const QString error = signer.Write(results[size_t(i)].Output, &faxFile);
    signer.Finish();
    done(i, error, faxFile);
  }
  while (!writers.empty()) reapOne();
  if (terminal && count > 1) {
    ShowBar(count, count, QString());
    Print(QStringLiteral("\n"));
  }
  if (failed > 0) Print(QStringLiteral("Не подписано документов: %1 из %2\n").arg(failed).arg(count));
  UnbindFaxkit();
  return failed > 0 ? 1 : 0;
}
