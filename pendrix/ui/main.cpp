// Program entry of the signing application: folders, library, the virtual
// printer check, the main window, the message loop. "--close-all" instead
// asks every running window of the user to close and ends; "--help" and
// "--version" answer on the terminal without opening a window.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "ui/CloseAll.h"
#include "ui/Main.h"
#include "ui/StartUp.h"
#include "ui/TipsUnit.h"
#include "ui/Translations.h"

namespace {

constexpr char kHelp[] =
    "Использование: pendrix [ФАЙЛ]\n"
    "Ставит на страницы документа факсимильные подписи, печати, картинки и надписи\n"
    "и передаёт подписанный документ в PDF, TIFF, по почте или на печать.\n"
    "\n"
    "  ФАЙЛ          открыть документ (TIFF, PDF) или картинку (PNG, JPEG, BMP); файл остаётся на месте\n"
    "  --close-all   закрыть все открытые окна программы\n"
    "  --help        показать эту справку и выйти\n"
    "  --version     показать версию программы и выйти\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Pendrix %s\n", PENDRIX_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  LoadQtTranslations(app);
  const QStringList arguments = app.arguments().mid(1);
  if (arguments.contains(QLatin1String(kCloseAllSwitch))) {
    BroadcastCloseAll();
    return 0;
  }
  ResolveFolders();
  ShowCopyErrorsInMessageBoxes();
  PrepareDataFolder();
  BindFaxkit();
  ReadTipSettings();
  // Virtual displays of scripted runs have nobody to answer the question.
  if (!qEnvironmentVariableIsSet("PENDRIX_SKIP_PRINTER_CHECK")) CheckVirtualPrinter(ZelmarPaths().AppPath);
  TMainForm form(arguments);
  if (!form.Created()) return 1;
  form.show();
  // Bring the window to the front once.
  form.raise();
  form.activateWindow();
  return app.exec();
}
