// Program entry of the batch signer: signs the documents named on the command
// line with the data folder and settings of the window, without a window.
// One line per document on stderr, and a progress bar on a terminal.
#include <QApplication>
#include <QFileInfo>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "sign/SignOptions.h"
#include "sign/Signer.h"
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

}  // namespace

int main(int argc, char** argv) {
  // Every document needs page-sized buffers again: they are kept in the heap
  // for the next one instead of being mapped and unmapped each time, which
  // cost the signer a tenth of its time in page faults.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Stamps and labels are drawn without any display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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

  TSigner signer(company, forced, options.Format, options.Pdf, options.OutDir);
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const int count = int(options.Files.size());
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const QString& file = options.Files[i];
    const QString name = QFileInfo(file).fileName();
    if (terminal) ShowBar(i, count, name);
    const TSignResult r = signer.Sign(file, [&](int page, int pages) {
      if (terminal) ShowBar(i, count, QStringLiteral("%1, страница %2 из %3").arg(name).arg(page).arg(pages));
    });
    if (terminal) Print(QStringLiteral("\r\x1b[K"));
    const QString head = QStringLiteral("[%1/%2] %3").arg(i + 1).arg(count).arg(file);
    if (!r.Error.isEmpty()) {
      ++failed;
      Print(QStringLiteral("%1: ошибка: %2\n").arg(head, r.Error));
      continue;
    }
    if (!r.Warning.isEmpty()) Print(QStringLiteral("%1: %2\n").arg(head, r.Warning));
    const QString chosen = r.Template.isEmpty() ? QStringLiteral("без шаблона")
                                                : QStringLiteral("шаблон «%1»").arg(r.Template);
    Print(QStringLiteral("%1 -> %2 (%3)\n").arg(head, r.Output, chosen));
  }
  if (terminal && count > 1) {
    ShowBar(count, count, QString());
    Print(QStringLiteral("\n"));
  }
  if (failed > 0) Print(QStringLiteral("Не подписано документов: %1 из %2\n").arg(failed).arg(count));
  UnbindFaxkit();
  return failed > 0 ? 1 : 0;
}
