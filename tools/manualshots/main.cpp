// Screenshots of the real window for the user manual: the demo data set in a
// private data folder, the demo documents opened and signed by their
// templates as a user would see them, and the dialogs the manual explains.
// Usage: manualshots PICTURES_FOLDER DEMO_DATA_FOLDER FAXKIT_LIBRARY
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>

#include "platform/ini.h"
#include "store/FaxServer.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "ui/CompaniesSettingsDlg.h"
#include "ui/Dialogs.h"
#include "ui/FaxNumberDlg.h"
#include "ui/Main.h"
#include "ui/SettingsDlg.h"
#include "ui/TipsUnit.h"
#include "workspace/FaxImage.h"

namespace {

// Processes events in 20 ms slices, sleeping 10 ms between them, until done() holds. Returns false
// once ms milliseconds have passed (20 s by default).
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// The condition never holds, so this always processes about 300 ms of events.
void Settle() { WaitFor([] { return false; }, 300); }

// Copies every file under from into to, keeping relative paths. to must end in a separator because
// the relative path is appended directly. Failed copies are not reported.
void CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + QDir(from).relativeFilePath(file);
    QDir().mkpath(QFileInfo(target).path());
    QFile::copy(file, target);
  }
}

// Counts the pictures that could not be written; main returns 1 when the count is not zero.
int failures = 0;

// Written beside the others under its final name only when whole.
void Shot(QWidget* w, const QString& folder, const QString& name) {
  // Letting pending layout and painting run first keeps the grab from catching a half-drawn
  // widget.
  Settle();
  const QImage image = w->grab().toImage();
  const QString target = folder + name + QStringLiteral(".png");
  const QString part = target + QStringLiteral(".part");
  // The PNG is saved as .part first and renamed only after a full save. An existing picture is
  // removed first because QFile::rename does not overwrite.
  if (image.isNull() || !image.save(part, "PNG") || (QFile::exists(target) && !QFile::remove(target)) ||
      !QFile::rename(part, target)) {
    std::fprintf(stderr, "manualshots: %s not written\n", qPrintable(target));
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: manualshots PICTURES_FOLDER DEMO_DATA_FOLDER FAXKIT_LIBRARY\n");
    return 2;
  }
  // Nothing of the user who runs the build is read or written.
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  const QString h = home.path();
  // Home, config, data, desktop and registry files all point into the temporary folder, and the
  // platform is set to offscreen. All of this is set before QApplication is created.
  qputenv("HOME", h.toUtf8());
  qputenv("XDG_CONFIG_HOME", (h + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (h + "/data").toUtf8());
  qputenv("PENDRIX_COMMON_APPDATA", (h + "/common").toUtf8());
  qputenv("PENDRIX_DESKTOP", (h + "/desktop").toUtf8());
  qputenv("PENDRIX_REGISTRY_USER", (h + "/registry-user.ini").toUtf8());
  qputenv("PENDRIX_REGISTRY_MACHINE", (h + "/registry-machine.ini").toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // WithSlash gives the folder a trailing separator, so file names can be appended directly.
  const QString out = WithSlash(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out);
  const QString data = h + QStringLiteral("/pendrix/");
  CopyTree(WithSlash(QString::fromLocal8Bit(argv[2])), data);
  // The copied demo data becomes the program's data folder.
  ZelmarPaths().DataPath = data;
  // The balloons would cover what the pictures show.
  platform::ini::write_string(LocalPath(SettingsFileName()), u"Settings", u"ShowTips", u"0");
  ReadTipSettings();
  BindFaxkit(QString::fromLocal8Bit(argv[3]));
  if (!FaxkitLoaded()) {
    std::fprintf(stderr, "manualshots: %s\n", qPrintable(FaxkitError()));
    return 1;
  }
  // Every message box is answered No, so none waits for a user.
  TScopedMessageAnswerer quiet([](const TMessageRequest&) { return QMessageBox::No; });
  {
    const QString doc = data + QStringLiteral("Demo/накладная.tif");
    TMainForm form(QStringList{QStringLiteral("1"), doc});
    form.show();
    form.resize(1000, 720);  // after the stored placement is applied
    // The wait ends once the window shows this document and it has stamp records, meaning the
    // template's elements were placed. If that takes more than 20 s, the run stops.
    if (!WaitFor([&] { return form.FaxImage->FileName() == doc && !form.FaxImage->StampRecords().isEmpty(); })) {
      std::fprintf(stderr, "manualshots: the demo document was not signed in the window\n");
      return 1;
    }
    Shot(&form, out, QStringLiteral("main"));

    // The same action runs once for this picture and once more after it.
    form.ActionEditTemplateExecute();
    Shot(&form, out, QStringLiteral("template"));
    form.ActionEditTemplateExecute();
    Settle();

    {
      // Each dialog lives in its own block, so it is destroyed before the next one is built.
      TCompaniesSettingsForm companies(&form);
      companies.show();
      companies.resize(720, 520);
      Shot(&companies, out, QStringLiteral("companies"));
    }
    {
      TSettingsForm settings(&form);
      settings.SetPageIndex(spFax);
      settings.show();
      Shot(&settings, out, QStringLiteral("settings-fax"));
      settings.SetPageIndex(spExit);
      Shot(&settings, out, QStringLiteral("settings-exit"));
    }
    {
      TFaxNumberForm fax({{QStringLiteral("+7 495 123-45-67"), QStringLiteral("ООО «Ромашка», бухгалтерия")}},
                         QStringLiteral("localhost"), &form);
      // The fields are filled so the picture shows a number and a recipient.
      fax.NumberCBx->setEditText(QStringLiteral("+7 495 123-45-67"));
      fax.RecipientEd->setText(QStringLiteral("ООО «Ромашка», бухгалтерия"));
      fax.show();
      Shot(&fax, out, QStringLiteral("fax"));
    }
    TMainForm::SentAndClosing = true;  // no close-time action
  }
  // Runs after the window's block has closed, so the window is gone before the binding is
  // released.
  UnbindFaxkit();
  return failures == 0 ? 0 : 1;
}
