// Web addresses read from pendrix.ini with defaults under one site address.
#include "store/WebAddresses.h"

#include <QUrl>

#include "platform/ini.h"
#include "store/ZelmarPaths.h"

namespace web {
namespace {

QString Read(const char16_t* key, const QString& def) {
  const QString v = FromU16(platform::ini::read_string(LocalPath(SettingsFileName()), u"Web", key)).trimmed();
  return v.isEmpty() ? def : v;
}

// A folder address ends with '/'.
QString Folder(QString url) {
  if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
  return url;
}

}  // namespace

QString Site() { return Folder(Read(u"Site", QLatin1String(kDefaultSite))); }

QString HelpPage(const QString& page) {
  const QString help = Folder(Read(u"Help", Site() + QStringLiteral("help/")));
  return page.isEmpty() ? help : help + page + QStringLiteral(".html");
}

QString UpdateFile() { return Read(u"UpdateFile", Site() + QStringLiteral("updates/pdts.upd")); }

QString UpdatePage() { return Read(u"UpdatePage", Site() + QStringLiteral("updates/")); }

QString VideoHelp() { return Read(u"VideoHelp", Site() + QStringLiteral("help/video.html")); }

QString SupportEmail() {
  return Read(u"SupportEmail", QStringLiteral("support@") + QUrl(Site()).host());
}

}  // namespace web
