// The update check without a window: the update description file, version
// comparison, the schedule and the background check on its own thread.
#pragma once

#include <QDate>
#include <QString>
#include <QThread>
#include <atomic>

#include "ui/HTTPDownloader.h"

// The description file: valid only when its first line holds "UPDATEINFO"
// and its "version" is one to four numbers separated by dots; the rest is
// an INI file with section "main". Anything else is a failed check.
struct TUpdateInfo {
  bool Valid = false;
  QString Version;         // "version"
  QDate Date;              // "Day", "Month", "Year" (1, 1, 1970); invalid dates stay invalid
  bool HasDescription = false;
  QString Description;     // "description", '#' standing for a line break
  QString URLUpdate;       // "URLUpdate" when it is an https address, else the configured update page
};
TUpdateInfo ReadUpdateFile(const QString& path);

// Release notes as shown: '#' becomes a line break.
QString ReleaseNotesText(const QString& description);

// Whether the offered version is newer than the running one (four numbers;
// "2.5" reads as 2.0.0.5, text that is not a number as 0).
bool OfferedVersionIsNewer(const QString& offered, const QString& running);

// The schedule: false while today is earlier than History/LastUpdates plus
// Settings/CheckUpdateDays days. An unreadable LastUpdates is set to today.
bool UpdateCheckDue(const QDate& today);

// Where updates come from: the package manager when the program was
// installed by it, the configured description file, or nowhere yet.
enum class TUpdateSource { PackageManager, Configured, NotConfigured };
TUpdateSource UpdateSource();

// Whether an update page address may be opened: https, or the page the
// settings name themselves.
bool UpdatePageAllowed(const QString& address);

// The running product version.
QString RunningVersion();

// A description file name in the data folder's "temp/".
QString UpdateFileName();
// The update installer that may be left in "temp/".
QString UpdateInstallerName();
// Deletes the installer; false while it is still there (retried later).
bool DeleteUpdateInstaller();

// After a successful download of a valid file: the settings the update
// window shows ("Setup" NewVersion, ReleaseNotes, Date, and with
// writeAddress the update page). Returns whether an update exists.
bool TakeUpdateInfo(const TUpdateInfo& info, const QString& running, bool writeAddress);

// The background check: waits, downloads the description file without
// progress, writes History/LastUpdates and the offered update, and raises
// Found. It reports only through the settings and Found.
class TBackgroundUpdateCheck : public QThread {
  Q_OBJECT
 public:
  explicit TBackgroundUpdateCheck(int delayMs = 10000, QObject* parent = nullptr);
  ~TBackgroundUpdateCheck() override;

  std::atomic<bool> Found{false};
  // Ends the wait or the download early (the window is closing).
  void Stop();

 protected:
  void run() override;

 private:
  int FDelayMs;
  std::atomic<bool> FStop{false};
  THttpDownloader FDownloader;
};
