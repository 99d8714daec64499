// Program entry of the signing application: folders, library, the virtual
// printer check, the main window, the message loop. "--close-all" instead
// asks every running window of the user to close and ends.
#include <QApplication>

#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "ui/CloseAll.h"
#include "ui/Main.h"
#include "ui/StartUp.h"
#include "ui/TipsUnit.h"
#include "ui/Translations.h"

int main(int argc, char** argv) {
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
