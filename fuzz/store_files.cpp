// Settings and library files of the data folder as found on disk: the input
// becomes companies.cfg, pendrix.ini, a label text or a program file, and the
// store's readers (and the writes that re-read the file) run over it.
#include <stdlib.h>

#include <cstring>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"

static char folderName[64];  // plain storage: still valid in the exit handler

static void RemoveFolder() { QDir(QString::fromLocal8Bit(folderName)).removeRecursively(); }

static QString Folder() {
  static const bool made = [] {
    std::strcpy(folderName, "/tmp/pendrix-fuzz-store-XXXXXX");
    if (!::mkdtemp(folderName)) return false;
    std::atexit(RemoveFolder);
    return true;
  }();
  return made ? QString::fromLocal8Bit(folderName) + "/" : QString();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || Folder().isEmpty()) return 0;
  ZelmarPaths().DataPath = Folder();
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QString target[] = {CompaniesFileName(), SettingsFileName(), Folder() + "label.txt",
                            Folder() + "program"};
  const QString file = target[data[0] % 4];
  {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(bytes);
  }
  switch (data[0] % 4) {
    case 0:
      for (const TCompany& c : Companies()) {
        for (const QString& key : ElementKeys()) {
          const int n = ElementImageCount(key, c.Number);
          (void)ElementImageFile(key, c.Number, n - 1);
          (void)ElementImageResolution(key, c.Number, n - 1);
          (void)DefaultElementCaption(key);
          (void)NextElementImage(key, c.Number);
        }
      }
      (void)NextElementKey(sttSign);
      (void)NextCompanySection();
      break;
    case 1:
      (void)ReadSetting(settings::ScaleValue);
      (void)ReadSetting(settings::LastUpdates);
      (void)ReadSetting(settings::DefaultTemplate);
      (void)ReadSetting(settings::CompanyIndex);
      (void)OutPath();
      WriteSetting(settings::Index, 7);
      break;
    case 2:
      (void)LoadTextFile(file);
      (void)HasUpdateInfoMarker(file);
      break;
    case 3:
      (void)GetFileVersion(file);
      (void)VersionIsNewer(QString::fromLatin1(bytes.left(40)), "1.0.0.0");
      break;
  }
  return 0;
}
