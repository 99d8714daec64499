// Printer set-up program. The main window starts it with the arguments
// "tlprtstp.dll" "PrinterReInstall" when the printer "Pendrix" is missing;
// the package's scripts and an administrator start it without arguments.
// It installs the print queue (asking for administrator rights through
// pkexec when needed), prints what it did and, on a desktop, shows it.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "QueueSetup.h"
#include "platform/system.h"

namespace {

// What the program does, for an administrator, in Russian and English.
void PrintHelp(const char* self) {
  std::printf(
      "Использование: %1$s [tlprtstp.dll PrinterReInstall]\n"
      "Устанавливает виртуальный принтер Pendrix: копирует программу печати pendrix-backend из\n"
      "папки программы в папку программ печати CUPS (/usr/lib/cups/backend/pendrix, владелец root,\n"
      "права 0700) и создаёт или заменяет очередь печати «Pendrix» (lpadmin).\n"
      "Нужны права администратора: запущенная обычным пользователем, программа просит их через\n"
      "pkexec. Папка программы, все папки над ней и её файлы должны принадлежать root и быть\n"
      "закрыты для записи группе и остальным, иначе программа ничего не меняет.\n"
      "Код выхода: 0 — принтер установлен, 1 — ошибка, 2 — неверные аргументы.\n"
      "\n"
      "Usage: %1$s [tlprtstp.dll PrinterReInstall]\n"
      "Installs the Pendrix virtual printer: copies the pendrix-backend program from the program\n"
      "folder into CUPS's backend folder (/usr/lib/cups/backend/pendrix, owner root, mode 0700) and\n"
      "creates or replaces the print queue \"Pendrix\" (lpadmin).\n"
      "Needs administrator rights: run by a normal user, it asks for them through pkexec. The\n"
      "program folder, every folder above it and its files must belong to root and be closed to\n"
      "writing by group and others, or nothing is changed.\n"
      "Exit status: 0 printer installed, 1 failure, 2 wrong arguments.\n",
      self);
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = argc > 0 ? argv[0] : "TLElevation";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp(name);
      return 0;
    }
  }
  // The main window's call names the set-up library and its entry; an
  // administrator may leave them out.
  const bool known = argc == 1 || (argc == 3 && ::strcasecmp(argv[1], "tlprtstp.dll") == 0 &&
                                   ::strcasecmp(argv[2], "PrinterReInstall") == 0);
  if (!known) {
    std::fprintf(stderr, "usage: %s [tlprtstp.dll PrinterReInstall]   (--help)\n", name);
    return 2;
  }
  // A window only where there is a desktop to show it on.
  const bool desktop = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                       !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  std::unique_ptr<QCoreApplication> app(desktop ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
  const QStringList args = QCoreApplication::arguments().mid(1);
  const QString self = QString::fromStdString(platform::program_path());
  SetupResult r = ::geteuid() == 0 ? InstallQueue(QString::fromStdString(platform::program_folder()))
                                   : InstallThroughPkexec(self, args);
  QTextStream(stdout) << r.lines.join(QLatin1Char('\n')) << '\n';
  if (desktop) {
    QMessageBox box(r.ok ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("RIVIVOZO! Pro"),
                    r.lines.join(QLatin1Char('\n')), QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
    box.exec();
  }
  return r.ok ? 0 : 1;
}
