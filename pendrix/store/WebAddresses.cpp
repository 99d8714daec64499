// Addresses read from pendrix.ini, and the local manual.
#include "store/WebAddresses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/ini.h"
#include "store/ZelmarPaths.h"

namespace web {
namespace {

// The program folder; the running program's when none was resolved.
QString ProgramFolder() {
  const QString folder = ZelmarPaths().AppPath;
  // Each folder returned ends with a slash, so file names can be appended directly.
  return WithSlash(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder);
}

QString Read(const char16_t* key) {
  // Values of section "Web" are trimmed, so a value of only spaces counts as unset.
  return FromU16(platform::ini::read_string(LocalPath(SettingsFileName()), u"Web", key)).trimmed();
}

// A folder address ends with '/'.
QString Folder(QString url) {
  // An empty address stays empty, so callers can still tell that it is unset.
  if (!url.isEmpty() && !url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
  return url;
}

QString ManualPage(const QString& page) {
  // Without an installed manual the address still names where it belongs.
  QString folder = ManualFolder();
  if (folder.isEmpty()) folder = ProgramFolder() + QStringLiteral("manual/");
  // An empty page gives "index.html". The result is a file URL, so it opens in a browser.
  return QUrl::fromLocalFile(folder + (page.isEmpty() ? QStringLiteral("index") : page) + QStringLiteral(".html"))
      .toString();
}

}  // namespace

QString Site() { return Folder(Read(u"Site")); }

QString HelpPage(const QString& page) {
  const QString help = Folder(Read(u"Help"));
  if (help.isEmpty()) return ManualPage(page);
  // A configured help folder gives its folder + page + ".html", or the folder itself for an empty
  // page; the local manual is used only when no help folder is configured.
  return page.isEmpty() ? help : help + page + QStringLiteral(".html");
}

QString UpdateFile() { return Read(u"UpdateFile"); }

QString UpdatePage() {
  const QString page = Read(u"UpdatePage");
  // A configured page wins; otherwise the site's "updates/" folder is used, or empty when no site
  // is set either.
  if (!page.isEmpty() || Site().isEmpty()) return page;
  return Site() + QStringLiteral("updates/");
}

QString VideoHelp() {
  const QString page = Read(u"VideoHelp");
  return page.isEmpty() ? HelpPage(QStringLiteral("errors")) : page;
}

QString SupportEmail() {
  const QString email = Read(u"SupportEmail");
  if (!email.isEmpty() || Site().isEmpty()) return email;
  // Built from the site's host: a site whose host is h gives "support@h". A site address without a
  // host gives empty.
  const QString host = QUrl(Site()).host();
  return host.isEmpty() ? QString() : QStringLiteral("support@") + host;
}

QString ManualFolder() {
  const QString program = ProgramFolder();
  // The program's own "manual/" folder is tried first, then the shared help folder two levels up:
  // from /usr/bin/ that is /usr/share/help/ru/pendrix/. A folder counts only when it contains
  // index.html.
  for (const QString& folder : {program + QStringLiteral("manual/"),
                                QDir::cleanPath(program + QStringLiteral("../../share/help/ru/pendrix")) +
                                    QLatin1Char('/')})
    if (QFileInfo(folder + QStringLiteral("index.html")).isFile()) return folder;
  return QString();
}

bool InstalledByPackageManager(const QString& programFile, const QString& dpkgInfo) {
  const QString program = QFileInfo(programFile).canonicalFilePath();
  if (program.isEmpty()) return false;
  const QDir info(dpkgInfo);
  // The package's .list files are read, either plain or with an architecture after a colon. Each
  // line holds one installed path, compared exactly with the program's canonical path.
  for (const QString& list : info.entryList({QStringLiteral("pendrix.list"), QStringLiteral("pendrix:*.list")},
                                            QDir::Files)) {
    QFile f(info.filePath(list));
    if (!f.open(QIODevice::ReadOnly)) continue;
    while (!f.atEnd())
      if (QString::fromUtf8(f.readLine()).trimmed() == program) return true;
  }
  return false;
}

}  // namespace web
