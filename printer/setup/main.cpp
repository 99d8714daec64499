// Printer set-up program. The main window starts it with the arguments
// "tlprtstp.dll" "PrinterReInstall" when the printer "Pendrix" is missing.
// It installs the print queue (asking for administrator rights through
// pkexec when needed), prints what it did and, on a desktop, shows it.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "QueueSetup.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  // A window only where there is a desktop to show it on.
  const bool desktop = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                       !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  std::unique_ptr<QCoreApplication> app(desktop ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
  QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() != 2 || args[0].compare(QLatin1String("tlprtstp.dll"), Qt::CaseInsensitive) != 0 ||
      args[1].compare(QLatin1String("PrinterReInstall"), Qt::CaseInsensitive) != 0) {
    std::fprintf(stderr, "usage: %s tlprtstp.dll PrinterReInstall\n", argv[0]);
    return 2;
  }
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
