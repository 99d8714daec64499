// Folders, the per-user data copy, pendrix.ini and small shared operations.
#include "store/ZelmarPaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QResource>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/system.h"

static void InitStoreResources() { Q_INIT_RESOURCE(store); }

namespace {

#ifndef PENDRIX_VERSION
#define PENDRIX_VERSION "0.0.0"
#endif

// The version record stamped into the program: a marker followed by
// "ProductVersion=...;FileVersion=...;". GetFileVersion finds it in any of our
// program files.
#define PD_VERSION_MARKER "PDVERSIONINFO{"
__attribute__((used)) const char kVersionRecord[] =
    PD_VERSION_MARKER "ProductVersion=" PENDRIX_VERSION ";FileVersion=" PENDRIX_VERSION ";}";

// The hourglass cursor for the life of the object, restored also on failure.
class WaitCursor {
 public:
  WaitCursor() : on_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (on_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_;
};

std::function<void(const QString&)>& CopyErrorReporter() {
  static std::function<void(const QString&)> reporter = [](const QString& text) {
    qWarning("Error: %s", qUtf8Printable(text));
  };
  return reporter;
}

QString RegString(platform::reg::Root root, const char16_t* key, const char16_t* name) {
  auto v = platform::reg::get_string(root, key, name);
  return v ? FromU16(*v) : QString();
}

QString IniString(const QString& file, const char16_t* section, const char16_t* key, const QString& def) {
  return FromU16(platform::ini::read_string(LocalPath(file), section, key, U16(def)));
}

// Folders of one product: where it is installed (its own main.ini, else the
// registry's Path), its common data folder (main.ini, else the registry's
// DataPath, else the program folder) and, for per-user installs, the user's
// data folder.
TProductFolders ResolveProduct(const QString& programFolder, bool isRunning, const char16_t* regKey,
                               const char16_t* userDataValue) {
  using platform::reg::Root;
  TProductFolders p;
  const bool ownMainIni = QFileInfo::exists(programFolder + "main.ini") && isRunning;
  if (ownMainIni) {
    p.AppPath = programFolder;
  } else {
    QString path = RegString(Root::CurrentUser, regKey, u"Path");
    if (path.isEmpty()) path = RegString(Root::LocalMachine, regKey, u"Path");
    p.AppPath = path.isEmpty() ? programFolder : WithSlash(path);
  }
  const QString mainIni = p.AppPath + "main.ini";
  QString common = IniString(mainIni, u"Path", u"DataPath", p.AppPath);
  if (common.isEmpty()) common = RegString(Root::LocalMachine, regKey, u"DataPath");
  if (common.isEmpty()) common = p.AppPath;
  p.CommonDataPath = WithSlash(common);
  p.UserApp = IniString(mainIni, u"Path", u"UserApp", QString()).trimmed() == QLatin1String("1");
  if (p.UserApp)
    p.DataPath = WithSlash(RegString(Root::CurrentUser, regKey, userDataValue));
  else
    p.DataPath = p.CommonDataPath;
  return p;
}

// Reads the version record from a program file: the value of `field`.
QString VersionField(const QString& programFile, const QByteArray& field) {
  QFile f(programFile);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("0.0.0.0");
  const QByteArray marker(PD_VERSION_MARKER);
  QByteArray carry;
  while (!f.atEnd()) {
    QByteArray chunk = carry + f.read(1 << 20);
    qsizetype pos = 0;
    while ((pos = chunk.indexOf(marker, pos)) >= 0) {
      // A record is short text; the marker alone (as the search literal of
      // this function is stored) is skipped.
      const qsizetype end = chunk.indexOf('}', pos);
      if ((end < 0 || end - pos > 256) && chunk.size() - pos < 256 && !f.atEnd())
        break;  // the record may continue in the next chunk
      const QByteArray record =
          end < 0 ? QByteArray() : chunk.mid(pos + marker.size(), end - pos - marker.size());
      if (end < 0 || end - pos > 256 || record.contains('\0')) {
        pos += marker.size();
        continue;
      }
      for (const QByteArray& part : record.split(';')) {
        if (part.startsWith(field + '=')) {
          QString v = QString::fromLatin1(part.mid(field.size() + 1));
          QStringList parts = v.split('.');
          while (parts.size() < 4) parts << QStringLiteral("0");
          return parts.join('.');
        }
      }
      pos = end;
    }
    carry = chunk.right(256);
  }
  return QStringLiteral("0.0.0.0");
}

}  // namespace

TZelmarPaths& ZelmarPaths() {
  static TZelmarPaths paths;
  return paths;
}

bool SameFileContent(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  if (fa.size() != fb.size()) return false;
  char ba[4096], bb[4096];
  for (;;) {
    qint64 na = fa.read(ba, sizeof ba);
    qint64 nb = fb.read(bb, sizeof bb);
    if (na != nb || na < 0) return false;
    if (na == 0) return true;
    if (std::memcmp(ba, bb, size_t(na)) != 0) return false;
  }
}

QString WithSlash(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith('/')) return folder;
  return folder + '/';
}

QString ProductMarker() { return QStringLiteral("pendrix"); }

void ResolveFolders() {
  ResolveFolders(QString::fromStdString(platform::program_folder()), ProductMarker());
}

void ResolveFolders(const QString& programFolder, const QString& productMarker) {
  TZelmarPaths& z = ZelmarPaths();
  const QString folder = WithSlash(programFolder);
  z.IsPendrix = productMarker.compare(QLatin1String("pendrix"), Qt::CaseInsensitive) == 0;

  z.Telvora = ResolveProduct(folder, !z.IsPendrix, kTelvoraKey, u"ClientDataPath");
  z.Telvora.ExeName = z.Telvora.AppPath + kTelvoraProgram;
  // A network client installation of the fax program runs its client program.
  const QString telvoraIni = z.Telvora.AppPath + "telvora.ini";
  const int versionCode =
      platform::ini::read_int(LocalPath(telvoraIni), u"History", u"VersionCode", 0);
  const QString client = z.Telvora.AppPath + kTelvoraClientProgram;
  if ((versionCode & 0x2000) && QFileInfo::exists(client)) z.Telvora.ExeName = client;

  z.Pendrix = ResolveProduct(folder, z.IsPendrix, kPendrixKey, u"DataPath");
  z.Pendrix.ExeName = z.Pendrix.AppPath + kPendrixProgram;

  const TProductFolders& running = z.IsPendrix ? z.Pendrix : z.Telvora;
  z.AppPath = running.AppPath;
  z.CommonDataPath = running.CommonDataPath;
  z.DataPath = running.DataPath;
  z.ExeName = running.ExeName;
  z.UserApp = running.UserApp;
}

QString CommonAppDataFolder() { return QString::fromStdString(platform::common_appdata_folder()); }
QString UserAppDataFolder() { return QString::fromStdString(platform::user_appdata_folder()); }

void PrepareDataFolder() {
  TZelmarPaths& z = ZelmarPaths();
  if (z.UserApp) {
    // The user's folder: the common data folder moved from the machine-wide
    // application data folder into the user's. A common folder elsewhere (an
    // installation prefix, a build tree) gets a fixed folder under the user's
    // application data folder, so that a user never works in the common copy.
    if (z.DataPath.isEmpty() || z.DataPath == z.CommonDataPath || z.DataPath == z.AppPath) {
      const QString machine = CommonAppDataFolder();
      if (!machine.isEmpty() && z.CommonDataPath.startsWith(machine))
        z.DataPath = UserAppDataFolder() + z.CommonDataPath.mid(machine.size());
      else
        z.DataPath = UserAppDataFolder() + QStringLiteral("Zelmar/Pendrix/");
    }
    if (!QFileInfo(z.DataPath + "pendrix.ini").isFile()) {
      // First start of this user: a full copy with its settings pointing at
      // the new folder, and the user noted in the installation's user list.
      // The folder may already exist (a document printed before the first
      // start is written there): what is in it stays.
      WaitCursor wait;
      CopyFolderTree(z.CommonDataPath, z.DataPath, false, !QFileInfo(z.DataPath).isDir());
      const std::string ini = LocalPath(z.DataPath + "pendrix.ini");
      const QString from = z.CommonDataPath;
      for (const auto& section : platform::ini::sections(ini)) {
        for (const auto& [key, value] : platform::ini::entries(ini, section)) {
          QString v = FromU16(value);
          if (!v.contains(from, Qt::CaseSensitive)) continue;
          qsizetype at = v.indexOf(from, 0, Qt::CaseInsensitive);
          v.replace(at, from.size(), z.DataPath);
          platform::ini::write_string(ini, section, key, U16(v));
        }
      }
      // The installation's list of users lives in its state folder ("main.ini"
      // [Path] StatePath; a system installation names /var/lib/pendrix/ there,
      // as nothing under /usr is written at run time), else beside the common
      // data.
      QString state = IniString(z.AppPath + "main.ini", u"Path", u"StatePath", QString()).trimmed();
      state = state.isEmpty() ? z.CommonDataPath : WithSlash(state);
      QString user = z.DataPath;
      user.chop(1);
      platform::ini::write_string(LocalPath(state + "install.ini"), u"users", U16(user), u"1");
    } else {
      // Later starts: refresh the samples once when asked, and take a newer
      // set-up log.
      if (ReadSetting(settings::UpdateUsersFolder)) {
        CopyFolderTree(z.CommonDataPath + "Demo/", z.DataPath + "Demo/", false, true);
        WriteSetting(settings::UpdateUsersFolder, false);
      }
      const QString commonLog = z.CommonDataPath + "Logs/tlprtstp.log";
      const QString userLog = z.DataPath + "Logs/tlprtstp.log";
      QFileInfo c(commonLog), u(userLog);
      if (c.isFile() && (!u.exists() || c.lastModified() > u.lastModified())) {
        QDir().mkpath(z.DataPath + "Logs");
        QString error;
        ReplaceWithCopy(commonLog, userLog, &error);
      }
    }
  }
  // Where the application lives, for the print job converter and others.
  using platform::reg::Root;
  auto noSlash = [](QString s) {
    if (s.size() > 1 && s.endsWith('/')) s.chop(1);
    return U16(s);
  };
  platform::reg::set_string(Root::CurrentUser, kPendrixKey, u"Path", noSlash(z.AppPath));
  platform::reg::set_string(Root::CurrentUser, kPendrixKey, u"DataPath", noSlash(z.DataPath));
  platform::reg::set_string(Root::CurrentUser, kPendrixKey, u"ExeName", U16(kPendrixProgram));
  // Versions for the About box and the update check.
  z.ProductVersion = GetProductVersion(z.ExeName);
  z.FileVersion = GetFileVersion(z.ExeName);
  // The placeholder picture of images that are not found.
  const QString question = z.DataPath + "Pictures/question.bmp";
  if (!QFileInfo::exists(question)) {
    QImage picture;
    if (QDir().mkpath(z.DataPath + "Pictures") && LoadResourcePicture("QUESTION", picture))
      picture.save(question, "BMP");
  }
}

void SetCopyErrorReporter(std::function<void(const QString&)> reporter) {
  CopyErrorReporter() = std::move(reporter);
}

bool CopyFolderTree(const QString& source, const QString& target, bool stopOnError, bool overwrite) {
  const QString src = WithSlash(source), dst = WithSlash(target);
  if (!QFileInfo(src).isDir() || !QDir().mkpath(dst)) return false;
  if (!ZelmarPaths().DataPath.isEmpty() &&
      QFileInfo(dst).absoluteFilePath() == QFileInfo(ZelmarPaths().DataPath + "temp/").absoluteFilePath())
    return true;
  bool ok = true;
  const QFileInfoList entries =
      QDir(src).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                              QDir::Name);
  for (const QFileInfo& e : entries) {
    const QString to = dst + e.fileName();
    if (e.isSymLink() && e.isDir()) {
      // A link to a folder is not followed: a link back up the tree would
      // copy without end, and one pointing outside is not the data folder's.
      ok = true;
    } else if (e.isDir()) {
      ok = CopyFolderTree(e.filePath(), to, stopOnError, overwrite);
    } else if (!overwrite && QFileInfo::exists(to)) {
      ok = true;
    } else {
      QString error;
      ok = ReplaceWithCopy(e.filePath(), to, &error);
      if (!ok) CopyErrorReporter()(QStringLiteral("%1: %2, %3").arg(error, e.filePath(), to));
    }
    if (!ok && stopOnError) break;
  }
  return ok;
}

bool ReplaceWithCopy(const QString& source, const QString& target, QString* error) {
  // The copy is made beside the target and renamed over it in one step, so
  // the old file stays whole until the new one is complete, and stays on any
  // failure. The copy has a name of its own: two windows started at once
  // copy the same files on a user's first start.
  const QFileInfo t(target);
  const std::string unique = platform::make_temp_file(QFile::encodeName(t.path()).toStdString(),
                                                      "." + QFile::encodeName(t.fileName()).toStdString() + ".",
                                                      ".pdcopy");
  if (unique.empty()) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const QString tmp = QFile::decodeName(unique.c_str());
  QFile::remove(tmp);  // QFile::copy writes a new file
  QFile in(source);
  if (!in.copy(tmp)) {
    if (error) *error = in.errorString();
    QFile::remove(tmp);
    return false;
  }
  if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(tmp);
    return false;
  }
  return true;
}

QString MakeUniqueTempName(const QString& path) {
  const QFileInfo info(path);
  const QString folder = WithSlash(info.path());
  QDir().mkpath(folder);
  const QString prefix = info.fileName().left(3);
  const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
  // The name is unique with its final extension, so it never names a file
  // that exists already.
  quint32 n = QRandomGenerator::global()->bounded(0x10000u);
  for (int tries = 0; tries < 0x10000; ++tries, n = (n + 1) & 0xFFFF) {
    const QString candidate = folder + prefix + QString::number(n ? n : 1, 16).toUpper() + suffix;
    const int fd = ::open(QFile::encodeName(candidate).constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (fd >= 0) {
      ::close(fd);
      QFile::remove(candidate);
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  return QString();
}

QString GetProductVersion(const QString& programFile) { return VersionField(programFile, "ProductVersion"); }
QString GetFileVersion(const QString& programFile) { return VersionField(programFile, "FileVersion"); }

bool VersionIsNewer(const QString& a, const QString& b) {
  if (a.isEmpty()) return false;
  auto parts = [](QString v) {
    int n[4];
    for (int i = 0; i < 3; ++i) {
      qsizetype dot = v.indexOf('.');
      QString head = dot < 0 ? QString() : v.left(dot);
      if (dot >= 0) v.remove(0, dot + 1);
      n[i] = head.trimmed().toInt();
    }
    n[3] = v.trimmed().toInt();
    return std::array<int, 4>{n[0], n[1], n[2], n[3]};
  };
  return parts(a) > parts(b);
}

bool LoadResourcePicture(const QString& name, QImage& picture, bool fromResourceLibrary) {
  InitStoreResources();
  QString root = QStringLiteral(":/");
  if (fromResourceLibrary) {
    const QString file = ZelmarPaths().AppPath + "res.rcc";
    static QString registered;  // the resource file is registered once
    if (registered != file) {
      if (!QFileInfo::exists(file) || !QResource::registerResource(file, "/res")) return false;
      registered = file;
    }
    root = QStringLiteral(":/res/");
  }
  const struct {
    const char* type;
    const char* format;
  } kinds[] = {{"TLJPEG", "JPG"}, {"25", "PNG"}, {"BITMAP", "BMP"}};
  for (const auto& k : kinds) {
    const QString path = root + k.type + "/" + name;
    if (!QFileInfo::exists(path)) continue;
    QImage image;
    if (!image.load(path, k.format)) return false;
    picture = image;
    return true;
  }
  return false;
}

bool HasUpdateInfoMarker(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.readLine(64 * 1024).contains("UPDATEINFO");
}

// ---------------------------------------------------------------------------
// pendrix.ini

QString SettingsFileName() { return ZelmarPaths().DataPath + "pendrix.ini"; }

bool ReadSetting(const TBoolSetting& s) {
  return platform::ini::read_bool(LocalPath(SettingsFileName()), s.Section, s.Key, s.Default);
}

int ReadSetting(const TIntSetting& s) {
  return platform::ini::read_int(LocalPath(SettingsFileName()), s.Section, s.Key, s.Default);
}

double ReadSetting(const TFloatSetting& s) {
  auto v = platform::ini::read(LocalPath(SettingsFileName()), s.Section, s.Key);
  if (!v) return s.Default;
  QString text = FromU16(*v).trimmed();
  text.replace(',', '.');
  bool ok = false;
  const double d = text.toDouble(&ok);
  return ok && std::isfinite(d) ? d : s.Default;
}

QString ReadSetting(const TStringSetting& s) {
  return FromU16(platform::ini::read_string(LocalPath(SettingsFileName()), s.Section, s.Key, s.Default));
}

bool SettingExists(const TStringSetting& s) {
  return platform::ini::read(LocalPath(SettingsFileName()), s.Section, s.Key).has_value();
}

QDate ReadSetting(const TDateSetting& s) {
  const QString text = FromU16(platform::ini::read_string(LocalPath(SettingsFileName()), s.Section, s.Key));
  for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "yyyy-MM-dd", "dd/MM/yyyy"}) {
    QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(format));
    if (d.isValid()) {
      if (d.year() < 1950) d = d.addYears(100);  // two-digit years
      return d;
    }
  }
  return QDate::currentDate();
}

bool WriteSetting(const TBoolSetting& s, bool value) {
  return platform::ini::write_int(LocalPath(SettingsFileName()), s.Section, s.Key, value ? 1 : 0);
}

bool WriteSetting(const TIntSetting& s, int value) {
  return platform::ini::write_int(LocalPath(SettingsFileName()), s.Section, s.Key, value);
}

bool WriteSetting(const TFloatSetting& s, double value) {
  return platform::ini::write_string(LocalPath(SettingsFileName()), s.Section, s.Key,
                                     U16(QString::number(value, 'g', 15)));
}

bool WriteSetting(const TStringSetting& s, const QString& value) {
  return platform::ini::write_string(LocalPath(SettingsFileName()), s.Section, s.Key, U16(value));
}

bool WriteSetting(const TDateSetting& s, const QDate& value) {
  return platform::ini::write_string(LocalPath(SettingsFileName()), s.Section, s.Key,
                                     U16(value.toString(QStringLiteral("dd.MM.yyyy"))));
}

bool DeleteSetting(const TStringSetting& s) {
  return platform::ini::delete_key(LocalPath(SettingsFileName()), s.Section, s.Key);
}

QString OutPath() {
  QString v = ReadSetting(settings::OutPathSetting);
  return v.isEmpty() ? ZelmarPaths().DataPath + "Out/" : WithSlash(v);
}

QString SendPath() {
  QString v = ReadSetting(settings::SendPath);
  return v.isEmpty() ? ZelmarPaths().DataPath + "temp/" : WithSlash(v);
}
