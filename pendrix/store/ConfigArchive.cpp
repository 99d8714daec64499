// Configuration archive over libzip.
#include "store/ConfigArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/codepage.h"

namespace {

// Folders of the archive and the file names taken from each.
struct TArchiveFolder {
  const char* Folder;
  const char* Suffix;  // lower case; null: every file
};
constexpr TArchiveFolder kFolders[] = {
    {"Templates", ".tpl"}, {"Stamps", nullptr}, {"Signatures", nullptr}, {"Pictures", nullptr}, {"Labels", ".txt"}};
constexpr char kCompanies[] = "companies.cfg";

std::string FsPath(const QString& path) { return path.toStdString(); }

// The entry name in the ANSI code page; empty when a character has no place in it.
std::string AnsiName(const QString& name) {
  const std::u16string u16 = name.toStdU16String();
  std::string ansi = platform::u16_to_ansi(u16);
  if (platform::ansi_to_u16(ansi) != u16) return {};
  return ansi;
}

QString ZipError(zip_t* z) { return QString::fromLocal8Bit(zip_strerror(z)); }

QString ZipError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
  zip_error_fini(&e);
  return text;
}

// Whether an entry (folder-relative, '/' separated) is one the archive restores.
bool Selected(const QString& name) {
  if (name.compare(QLatin1String(kCompanies), Qt::CaseInsensitive) == 0) return true;
  for (const TArchiveFolder& f : kFolders) {
    const QString prefix = QLatin1String(f.Folder) + QLatin1Char('/');
    if (!name.startsWith(prefix, Qt::CaseInsensitive) || name.size() == prefix.size()) continue;
    return !f.Suffix || name.endsWith(QLatin1String(f.Suffix), Qt::CaseInsensitive);
  }
  return false;
}

// The entry's name as a relative path, or empty when it must not be written:
// absolute, a drive, "..", empty parts, or not in the code page.
QString SafeName(zip_t* z, zip_uint64_t index) {
  const char* raw = zip_get_name(z, index, ZIP_FL_ENC_RAW);
  const char* strict = zip_get_name(z, index, ZIP_FL_ENC_STRICT);
  if (!raw || !strict) return {};
  const std::string bytes(raw);
  QString name;
  if (bytes == strict) {
    // Plain ASCII or flagged UTF-8.
    if (!platform::valid_in_codepage(bytes, CP_UTF8)) return {};
    name = QString::fromStdString(bytes);
    if (AnsiName(name).empty()) return {};
  } else {
    if (!platform::valid_in_codepage(bytes, CP_ACP)) return {};
    name = QString::fromStdU16String(platform::ansi_to_u16(bytes));
  }
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
      name.contains(QChar(0)))
    return {};
  for (const QString& part : name.split(QLatin1Char('/')))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return {};
  return name;
}

bool IsLink(zip_t* z, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0) return true;
  if (system != ZIP_OPSYS_UNIX) return false;
  const mode_t mode = attributes >> 16;
  return S_ISLNK(mode);
}

struct TZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

bool SaveConfigArchive(const QString& dataFolder, const QString& archive, QString* error) {
  QString dummy;
  QString& err = error ? *error : dummy;
  if (QFileInfo::exists(archive) && !QFile::remove(archive)) {
    err = QStringLiteral("Не удалось заменить файл %1").arg(archive);
    return false;
  }
  // Names relative to the data folder, in order.
  QStringList names;
  const QDir data(dataFolder);
  for (const TArchiveFolder& f : kFolders) {
    QDirIterator it(dataFolder + QLatin1String(f.Folder), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext()) {
      const QString file = it.next();
      if (!f.Suffix || file.endsWith(QLatin1String(f.Suffix), Qt::CaseInsensitive))
        found << data.relativeFilePath(file);
    }
    found.sort();
    names << found;
  }
  if (QFileInfo(dataFolder + QLatin1String(kCompanies)).isFile()) names << QLatin1String(kCompanies);

  int code = 0;
  // libzip writes to a temporary file beside the archive and renames it at the end.
  zip_t* z = zip_open(FsPath(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) {
    err = ZipError(code);
    return false;
  }
  for (const QString& name : names) {
    const std::string ansi = AnsiName(name);
    if (ansi.empty()) continue;
    zip_source_t* src = zip_source_file(z, FsPath(dataFolder + name).c_str(), 0, -1);
    if (!src) {
      err = ZipError(z);
      zip_discard(z);
      return false;
    }
    // CP437 here means "store the bytes as they are, without the UTF-8 flag".
    const zip_int64_t index = zip_file_add(z, ansi.c_str(), src, ZIP_FL_ENC_CP437 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(src);
      err = ZipError(z);
      zip_discard(z);
      return false;
    }
  }
  if (names.isEmpty()) {
    // libzip writes nothing for an empty archive; an empty ZIP is 22 bytes.
    zip_discard(z);
    QFile f(archive);
    static const char empty[22] = {'P', 'K', 5, 6};
    if (!f.open(QIODevice::WriteOnly) || f.write(empty, sizeof empty) != sizeof empty) {
      err = f.errorString();
      return false;
    }
    return true;
  }
  if (zip_close(z) != 0) {
    err = ZipError(z);
    zip_discard(z);
    return false;
  }
  return true;
}

int RestoreConfigArchive(const QString& archive, const QString& dataFolder, QString* error) {
  QString dummy;
  QString& err = error ? *error : dummy;
  int code = 0;
  std::unique_ptr<zip_t, TZipCloser> z(zip_open(FsPath(archive).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!z) {
    err = ZipError(code);
    return -1;
  }
  // The staging folder lies inside the data folder so that the final moves
  // are renames on one file system.
  QTemporaryDir staging(dataFolder + QStringLiteral(".restore-XXXXXX"));
  if (!staging.isValid()) {
    err = staging.errorString();
    return -1;
  }
  struct TStaged {
    QString Name, File;
  };
  std::vector<TStaged> staged;
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const QString name = SafeName(z.get(), zip_uint64_t(i));
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || !Selected(name) || IsLink(z.get(), zip_uint64_t(i)))
      continue;
    const QString file = staging.path() + QStringLiteral("/%1").arg(staged.size());
    zip_file_t* in = zip_fopen_index(z.get(), zip_uint64_t(i), 0);
    if (!in) {
      err = ZipError(z.get());
      return -1;
    }
    QFile out(file);
    bool ok = out.open(QIODevice::WriteOnly);
    char buffer[65536];
    zip_int64_t n = 0;
    while (ok && (n = zip_fread(in, buffer, sizeof buffer)) > 0) ok = out.write(buffer, n) == n;
    // A short or corrupt entry fails its read or its CRC check here.
    if (n < 0) err = QString::fromLocal8Bit(zip_file_strerror(in));
    else if (!ok) err = out.errorString();
    // The checksum is compared when the entry is closed.
    const int closed = zip_fclose(in);
    if (n >= 0 && ok && closed != 0) {
      err = ZipError(closed);
      n = -1;
    }
    if (!out.flush()) ok = false;
    out.close();
    if (n < 0 || !ok) {
      if (err.isEmpty()) err = QStringLiteral("Ошибка чтения архива");
      return -1;
    }
    staged.push_back({name, file});
  }
  // Every entry read whole: move the files into place.
  int restored = 0;
  for (const TStaged& s : staged) {
    const QString target = dataFolder + s.Name;
    std::error_code ec;
    QDir().mkpath(QFileInfo(target).path());
    std::filesystem::rename(FsPath(s.File), FsPath(target), ec);
    if (ec) {
      err = QString::fromStdString(ec.message()) + QStringLiteral(": ") + target;
      return -1;
    }
    ++restored;
  }
  return restored;
}
