// The configuration archive: a round trip between two data folders keeps
// every byte, and hostile or damaged archives change nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStringList>

#include "store/ConfigArchive.h"
#include "support/testing.h"

namespace {

void Put(const QString& file, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(file).path());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray Get(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every entry under a folder with a checksum of its bytes, one per line.
std::string Snapshot(const QString& folder) {
  // One line per entry, as the relative path and then a tag or checksum, so two snapshots compare
  // equal only when no entry was added, removed or changed.
  QStringList lines;
  // Hidden and System bring in dot files and dangling links too, so a stray file left by a restore
  // cannot slip past the comparison.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    lines << QDir(folder).relativeFilePath(path) + " " +
                 (info.isSymLink() ? "link" : info.isDir() ? "dir" : QString::number(qChecksum(Get(path))));
  }
  // QDirIterator gives no fixed order, so the lines are sorted before joining.
  lines.sort();
  return lines.join('\n').toStdString();
}

// Bytes that do not compress.
QByteArray Binary(int seed, int size) {
  QByteArray b(size, '\0');
  // The seed only shifts the starting state, so each seed yields its own stream and the same seed
  // always repeats it.
  quint32 x = 2463534242u + quint32(seed);
  for (int i = 0; i < size; ++i) {
    // Three shift-and-xor steps advance the state once per byte, and the low byte is kept.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b[i] = char(x);
  }
  return b;
}

struct Entry {
  std::string name;  // raw bytes as stored
  QByteArray data;
  bool link = false;
  bool utf8 = false;
};

// Returns an empty string on success, otherwise the name of the libzip step that failed, so a test
// can assert on it and print the step.
std::string MakeZip(const std::string& file, const std::vector<Entry>& entries) {
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return "open";
  for (const Entry& e : entries) {
    // The buffer is not copied or freed by libzip (freep is 0), so each entry's data must outlive
    // zip_close at the end.
    zip_source_t* s = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
    // With utf8 the name carries the UTF-8 flag; otherwise the raw bytes are declared CP437 and
    // stored without it, as the archive under test writes them.
    const zip_int64_t i = zip_file_add(z, e.name.c_str(), s, e.utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437);
    if (i < 0) return "add";
    // The high 16 bits of the external attributes hold the Unix mode; S_IFLNK marks the entry as a
    // link whose data is the target path.
    if (e.link) zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  }
  return zip_close(z) == 0 ? "" : "close";
}

class ConfigArchive : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  // Valid only because dir is declared above root: members initialise in declaration order, so the
  // scratch folder exists before its path is read.
  QString root = QString::fromStdString(dir.path());
  QString a = root + "a/", b = root + "b/";
  // Both data folders must exist before any test writes into them or takes a Snapshot of root.
  void SetUp() override {
    QDir().mkpath(a);
    QDir().mkpath(b);
  }
};

TEST_F(ConfigArchive, RoundTripBetweenTwoDataFoldersKeepsEveryByte) {
  const QMap<QString, QByteArray> kept = {
      {"Templates/Счет.tpl", "[Template]\r\nkeyword=счет\r\n"},
      {"Templates/old/Акт.TPL", "[Template]\r\n"},
      {"Stamps/seal.png", Binary(1, 70000)},
      {"Signatures/Иванов/подпись.bmp", Binary(2, 3000)},
      {"Pictures/logo", Binary(3, 10)},
      {"Labels/label1.txt", "Директор"},
      {"companies.cfg", "[company1]\r\nname=ООО Вектор\r\n"},
  };
  const QMap<QString, QByteArray> left = {
      {"Templates/notes.txt", "x"}, {"Labels/label.doc", "x"}, {"pendrix.ini", "x"}, {"Demo/счет.tif", "x"}};
  for (auto it = kept.begin(); it != kept.end(); ++it) Put(a + it.key(), it.value());
  for (auto it = left.begin(); it != left.end(); ++it) Put(a + it.key(), it.value());
  // This name has no form in the code page, so it is expected to be left out: the entry count
  // below equals kept.size() alone.
  Put(a + "Stamps/日本.png", "no place in the code page");
  const QString zip = root + "pd_settings.zip";
  // A stale file at the target must be replaced by a complete archive, not appended to; the
  // consistency-checked open below proves it.
  Put(zip, "an old archive is replaced");
  QString error;
  ASSERT_TRUE(SaveConfigArchive(a, zip, &error)) << error.toStdString();

  // Names are stored in the ANSI code page without the UTF-8 flag.
  int code = 0;
  zip_t* z = zip_open(zip.toStdString().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(zip_get_num_entries(z, 0), kept.size());
  QStringList raw;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
    raw << QString::fromLatin1(zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW));
  EXPECT_TRUE(raw.contains(QString::fromLatin1("Templates/\xD1\xF7\xE5\xF2.tpl"))) << raw.join(' ').toStdString();
  zip_discard(z);

  // The second folder has an older template and a file of its own.
  Put(b + "Templates/Счет.tpl", "older");
  Put(b + "Stamps/own.png", "mine");
  // Restore returns how many entries it wrote, here 7.
  ASSERT_EQ(RestoreConfigArchive(zip, b, &error), kept.size()) << error.toStdString();
  for (auto it = kept.begin(); it != kept.end(); ++it) EXPECT_EQ(Get(b + it.key()), it.value()) << it.key().toStdString();
  for (auto it = left.begin(); it != left.end(); ++it) EXPECT_FALSE(QFile::exists(b + it.key()));
  // Restore merges into the folder: a file the archive does not name survives.
  EXPECT_EQ(Get(b + "Stamps/own.png"), "mine");
}

TEST_F(ConfigArchive, HostileOrDamagedArchivesChangeNothing) {
  Put(b + "Templates/Счет.tpl", "mine");
  Put(b + "companies.cfg", "[company1]\r\n");
  const QByteArray payload = Binary(9, 50000);
  const std::string good = "Templates/\xD1\xF7\xE5\xF2.tpl";  // "Счет.tpl" in 1251
  const struct Case {
    const char* what;
    std::vector<Entry> entries;
  } cases[] = {
      {"zip-slip", {{"Templates/../../evil.tpl", "x"}, {"Stamps/../../../evil.png", "x"}}},
      {"backslash zip-slip", {{"Templates\\..\\..\\evil.tpl", "x"}}},
      {"absolute", {{"/tmp/Templates/evil.tpl", "x"}, {"\\Templates\\evil.tpl", "x"}, {"C:Templates/e.tpl", "x"}}},
      {"symlink", {{"Stamps/link.png", "/etc/passwd", true}, {"companies.cfg", "../companies.cfg", true}}},
      {"outside the code page", {{"Templates/\xE6\x97\xA5.tpl", "x", false, true}}},
      {"not selected", {{"pendrix.ini", "x"}, {"Demo/x.tif", "x"}, {"Labels/x.exe", "x"}}},
  };
  for (const Case& c : cases) {
    // Taken before the archive exists and compared after it is removed, so only changes made by
    // the restore can differ.
    const auto before = Snapshot(root);
    const std::string zip = dir.file("hostile.zip");
    ASSERT_EQ(MakeZip(zip, c.entries), "") << c.what;
    QString error;
    // Zero means every entry was refused but the archive itself was readable, unlike the -1 the
    // damaged cases expect.
    EXPECT_EQ(RestoreConfigArchive(QString::fromStdString(zip), b, &error), 0) << c.what;
    QFile::remove(QString::fromStdString(zip));
    EXPECT_EQ(Snapshot(root), before) << c.what;
  }

  // A good entry followed by a damaged one, and the same archive cut short:
  // neither restores anything.
  const std::string zip = dir.file("damaged.zip");
  // The payload does not compress, so its stored data runs to about 50000 bytes after its name in
  // the local header.
  ASSERT_EQ(MakeZip(zip, {{good, "new template"}, {"Stamps/big.png", payload}}), "");
  QByteArray bytes = Get(QString::fromStdString(zip));
  QFile::remove(QString::fromStdString(zip));
  // indexOf finds the first occurrence of the name, which is the local header, since the central
  // directory comes last; 20000 bytes on falls inside the stored data.
  const qsizetype at = bytes.indexOf("Stamps/big.png") + 20000;  // inside the second entry's data
  QByteArray corrupt = bytes;
  // Inverting each of 64 bytes changes every one of them, so the entry's data no longer matches
  // its checksum while the archive's structure stays intact.
  for (int i = 0; i < 64; ++i) corrupt[at + i] = char(~corrupt[at + i]);
  const struct {
    const char* what;
    QByteArray data;
  } damaged[] = {{"corrupt data", corrupt}, {"truncated", bytes.left(bytes.size() / 2)}, {"empty", QByteArray()}};
  for (const auto& d : damaged) {
    const auto before = Snapshot(root);
    Put(QString::fromStdString(zip), d.data);
    QString error;
    EXPECT_EQ(RestoreConfigArchive(QString::fromStdString(zip), b, &error), -1) << d.what;
    EXPECT_FALSE(error.isEmpty()) << d.what;
    QFile::remove(QString::fromStdString(zip));
    EXPECT_EQ(Snapshot(root), before) << d.what;
  }
  // The good first entry was not written either, so a restore writes nothing unless the whole
  // archive reads cleanly.
  EXPECT_EQ(Get(b + "Templates/Счет.tpl"), "mine");
}

TEST_F(ConfigArchive, UnwritableArchiveReportsTheError) {
  QString error;
  // The parent folders do not exist, so writing fails and must come back as false with a message.
  EXPECT_FALSE(SaveConfigArchive(a, root + "missing/folder/pd.zip", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(RestoreConfigArchive(root + "missing.zip", b, &error), -1);
}

}  // namespace
