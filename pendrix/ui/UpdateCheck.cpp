// The update check without a window.
#include "ui/UpdateCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "platform/ini.h"
#include "store/WebAddresses.h"
#include "store/ZelmarPaths.h"

namespace {

// History/LastUpdates is read as plain text, so any of ParseDate's formats is accepted and an
// unparsable value can be detected.
constexpr TStringSetting kLastUpdatesText{u"History", u"LastUpdates", u""};

QDate ParseDate(const QString& text) {
  // Formats are tried in order and the first valid one wins: dotted day-month-year with or without
  // leading zeros, then ISO. Anything else gives an invalid date.
  for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
    const QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(format));
    if (d.isValid()) return d;
  }
  return QDate();
}

}  // namespace

TUpdateInfo ReadUpdateFile(const QString& path) {
  TUpdateInfo info;
  // A missing, oversized (above the downloader's body limit) or unmarked file returns the default
  // invalid info without being read further.
  if (!QFileInfo(path).isFile() || QFileInfo(path).size() > THttpDownloader::kMaxBody || !HasUpdateInfoMarker(path))
    return info;
  const std::string file = LocalPath(path);
  auto text = [&](const char16_t* key) { return FromU16(platform::ini::read_string(file, u"main", key)); };
  info.Version = text(u"version").trimmed();
  // One to four dot-separated groups of up to nine digits. A version that fails this leaves Valid
  // false, and the rest of the file is ignored.
  static const QRegularExpression version(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
  if (!version.match(info.Version).hasMatch()) return info;
  info.Valid = true;
  const int day = platform::ini::read_int(file, u"main", u"Day", 1);
  const int month = platform::ini::read_int(file, u"main", u"Month", 1);
  const int year = platform::ini::read_int(file, u"main", u"Year", 1970);
  // Missing keys default to 1, 1, 1970. A combination that is no real day, such as month 13, gives
  // an invalid QDate, which TakeUpdateInfo then does not write.
  info.Date = QDate(year, month, day);
  const auto description = platform::ini::read(file, u"main", u"description");
  // A present but empty description still counts, so it overwrites older release notes.
  info.HasDescription = description.has_value();
  if (description) info.Description = FromU16(*description);
  // The server's page is taken only over https; the configured page otherwise.
  info.URLUpdate = text(u"URLUpdate").trimmed();
  const QUrl offered(info.URLUpdate, QUrl::StrictMode);
  if (!offered.isValid() || offered.scheme() != QLatin1String("https") || offered.host().isEmpty())
    info.URLUpdate = web::UpdatePage();
  return info;
}

QString ReleaseNotesText(const QString& description) {
  QString notes = description;
  // Example: "Fixes#Faster" becomes two lines.
  notes.replace(QLatin1Char('#'), QLatin1Char('\n'));
  return notes;
}

bool OfferedVersionIsNewer(const QString& offered, const QString& running) {
  return VersionIsNewer(offered, running);
}

bool UpdateCheckDue(const QDate& today) {
  QDate last = ParseDate(ReadSetting(kLastUpdatesText));
  if (!last.isValid()) {
    WriteSetting(settings::LastUpdates, today);
    last = today;
  }
  const int days = ReadSetting(settings::CheckUpdateDays);
  // Due once today is on or after the last check plus the interval. With 7 days and a last check
  // on day 1, days 1 to 7 are not due and day 8 is. Right after an unreadable value was reset to
  // today, the check is due only when the interval is 0 or less.
  return !(today < last.addDays(days));
}

TUpdateSource UpdateSource() {
  if (web::InstalledByPackageManager(QCoreApplication::applicationFilePath())) return TUpdateSource::PackageManager;
  // The package manager test comes first, so a configured file is ignored for such installs.
  return web::UpdateFile().isEmpty() ? TUpdateSource::NotConfigured : TUpdateSource::Configured;
}

bool UpdatePageAllowed(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isEmpty()) return false;
  if (url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return true;
  // Otherwise only the exact configured page is allowed, and never when that page is empty.
  return !web::UpdatePage().isEmpty() && address.trimmed() == web::UpdatePage();
}

QString RunningVersion() { return ZelmarPaths().ProductVersion; }

QString UpdateFileName() { return MakeUniqueTempName(ZelmarPaths().DataPath + QStringLiteral("temp/pdts.upd")); }

QString UpdateInstallerName() { return ZelmarPaths().DataPath + QStringLiteral("temp/pd_update.exe"); }

bool DeleteUpdateInstaller() {
  const QString installer = UpdateInstallerName();
  // True when there is no installer to delete.
  return !QFileInfo::exists(installer) || QFile::remove(installer);
}

bool TakeUpdateInfo(const TUpdateInfo& info, const QString& running, bool writeAddress) {
  // Nothing is written unless the offered version is strictly newer, so an older or equal file
  // leaves the settings alone.
  if (!info.Valid || !OfferedVersionIsNewer(info.Version, running)) return false;
  if (writeAddress) WriteSetting(settings::URLUpdate, info.URLUpdate);
  if (info.Date.isValid()) WriteSetting(settings::UpdateDate, info.Date);
  WriteSetting(settings::NewVersion, info.Version);
  if (info.HasDescription) WriteSetting(settings::ReleaseNotes, info.Description);
  return true;
}

// --- background check ---------------------------------------------------------------

TBackgroundUpdateCheck::TBackgroundUpdateCheck(int delayMs, QObject* parent) : QThread(parent), FDelayMs(delayMs) {}

// Stop must come before wait; otherwise the destructor would block for the rest of the delay or
// the download.
TBackgroundUpdateCheck::~TBackgroundUpdateCheck() {
  Stop();
  wait();
}

void TBackgroundUpdateCheck::Stop() {
  FStop = true;
  FDownloader.Abort();
}

void TBackgroundUpdateCheck::run() {
  // Sleeps in 50 ms steps, so Stop ends the delay within about 50 ms.
  for (int waited = 0; waited < FDelayMs && !FStop; waited += 50) msleep(50);
  if (FStop) return;
  const QString file = UpdateFileName();
  if (file.isEmpty()) return;
  if (FDownloader.DownloadHTTP(web::UpdateFile(), file) && !FStop) {
    const TUpdateInfo info = ReadUpdateFile(file);
    if (info.Valid) {
      // The check counts as done only for a valid file; a failed download or a bad file leaves the
      // date, so a later run tries again.
      WriteSetting(settings::LastUpdates, QDate::currentDate());
      if (TakeUpdateInfo(info, RunningVersion(), true)) Found = true;
    }
  }
  // The temporary file is removed whether or not the download succeeded.
  QFile::remove(file);
}
