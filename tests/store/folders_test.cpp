// Folders, the per-user data copy, pendrix.ini values and the small shared
// operations of the store.
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "store/ZelmarPaths.h"
#include "support/testing.h"

using platform::reg::Root;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;

namespace {

void WriteText(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A byte string with its embedded zeros.
template <size_t N>
QByteArray Raw(const char (&s)[N]) {
  return QByteArray(s, qsizetype(N - 1));
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A private world: registry roots, machine and user application data folders
// and a program folder, all inside one scratch folder.
class World : public ::testing::Test {
 protected:
  ScratchDir dir;
  QString root = QString::fromStdString(dir.path());
  ScopedEnv userReg{"PENDRIX_REGISTRY_USER", dir.file("reg-user.ini")};
  ScopedEnv machineReg{"PENDRIX_REGISTRY_MACHINE", dir.file("reg-machine.ini")};
  ScopedEnv common{"PENDRIX_COMMON_APPDATA", dir.file("common/")};
  ScopedEnv user{"XDG_DATA_HOME", dir.file("user/")};
  QString program = root + "opt/pendrix/";

  void SetUp() override {
    ZelmarPaths() = TZelmarPaths();
    QDir().mkpath(program);
  }
  void TearDown() override { ZelmarPaths() = TZelmarPaths(); }

  void MainIni(const QString& folder, const QString& dataPath, const char* userApp) {
    const std::string ini = LocalPath(folder + "main.ini");
    if (!dataPath.isNull()) platform::ini::write_string(ini, u"Path", u"DataPath", U16(dataPath));
    if (userApp) platform::ini::write_string(ini, u"Path", u"UserApp", U16(QString(userApp)));
  }
  static void Reg(Root r, const char16_t* key, const char16_t* name, const QString& v) {
    platform::reg::set_string(r, key, name, U16(v));
  }
};

TEST_F(World, OwnMainIniNamesCommonFolderAndPerUserFolderComesFromUserKey) {
  MainIni(program, root + "common/Zelmar/Pendrix", "1");
  Reg(Root::CurrentUser, kPendrixKey, u"DataPath", root + "mine");
  Reg(Root::CurrentUser, kPendrixKey, u"Path", root + "elsewhere");  // own main.ini wins
  ResolveFolders(program, "PENDRIX");
  const TZelmarPaths& z = ZelmarPaths();
  EXPECT_TRUE(z.IsPendrix);
  EXPECT_EQ(z.AppPath, program);
  EXPECT_EQ(z.CommonDataPath, root + "common/Zelmar/Pendrix/");
  EXPECT_EQ(z.DataPath, root + "mine/");
  EXPECT_TRUE(z.UserApp);
  EXPECT_EQ(z.ExeName, program + "pendrix");
}

TEST_F(World, WithoutOwnMainIniTheRegistryNamesTheFolders) {
  const QString installed = root + "installed/";
  QDir().mkpath(installed);
  MainIni(installed, "", "0");  // empty DataPath: the machine-wide key decides
  Reg(Root::LocalMachine, kPendrixKey, u"Path", root + "installed");
  Reg(Root::LocalMachine, kPendrixKey, u"DataPath", root + "shared");
  ResolveFolders(program, "pendrix");
  const TZelmarPaths& z = ZelmarPaths();
  EXPECT_EQ(z.AppPath, installed);
  EXPECT_EQ(z.CommonDataPath, root + "shared/");
  EXPECT_EQ(z.DataPath, root + "shared/");
  EXPECT_FALSE(z.UserApp);

  // A damaged "main.ini" gives the defaults: the folder itself, no per-user mode.
  QFile::remove(installed + "main.ini");
  WriteText(installed + "main.ini", Raw("\xff\xfe[\x00P\x00a\x00\x00\x00=\x00\xd8\x00"));
  ResolveFolders(program, "pendrix");
  EXPECT_EQ(ZelmarPaths().CommonDataPath, installed);
  EXPECT_FALSE(ZelmarPaths().UserApp);

  // Nothing at all: everything is the program folder.
  platform::reg::delete_value(Root::LocalMachine, kPendrixKey, u"Path");
  ResolveFolders(program, "pendrix");
  EXPECT_EQ(ZelmarPaths().AppPath, program);
  EXPECT_EQ(ZelmarPaths().DataPath, program);
}

TEST_F(World, AnotherMarkerRunsAsTheFaxProgramAndFindsItsClient) {
  MainIni(program, root + "faxdata", "1");
  Reg(Root::CurrentUser, kTelvoraKey, u"ClientDataPath", root + "faxuser");
  ResolveFolders(program, "");
  TZelmarPaths& z = ZelmarPaths();
  EXPECT_FALSE(z.IsPendrix);
  EXPECT_EQ(z.AppPath, program);
  EXPECT_EQ(z.CommonDataPath, root + "faxdata/");
  EXPECT_EQ(z.DataPath, root + "faxuser/");
  EXPECT_EQ(z.ExeName, program + "telvora");

  // A client installation runs the client program when it is there.
  platform::ini::write_int(LocalPath(program + "telvora.ini"), u"History", u"VersionCode", 0x2001);
  ResolveFolders(program, "");
  EXPECT_EQ(ZelmarPaths().ExeName, program + "telvora");
  WriteText(program + "kelvoclient", "x");
  ResolveFolders(program, "");
  EXPECT_EQ(ZelmarPaths().ExeName, program + "kelvoclient");
}

TEST_F(World, FirstStartOfAUserCopiesTheCommonFolderAndPointsSettingsAtTheCopy) {
  const QString commonData = root + "common/Zelmar/Pendrix/";
  WriteText(commonData + "pendrix.ini",
            ("[Settings]\r\nOutPath=" + commonData + "Out/\r\nBkColor=5\r\n[Send]\r\nSendPath=" +
             commonData.toUpper() + "temp/\r\n")
                .toUtf8());
  WriteText(commonData + "Demo/счет.tif", "tiff");
  WriteText(commonData + "Templates/a.tpl", "[property]\n");
  MainIni(program, commonData, "1");
  ResolveFolders(program, "pendrix");
  PrepareDataFolder();

  const TZelmarPaths& z = ZelmarPaths();
  const QString mine = root + "user/Zelmar/Pendrix/";
  ASSERT_EQ(z.DataPath, mine);
  EXPECT_EQ(ReadBytes(mine + "Demo/счет.tif"), "tiff");
  EXPECT_TRUE(QFileInfo::exists(mine + "Templates/a.tpl"));
  EXPECT_EQ(OutPath(), mine + "Out/");
  EXPECT_EQ(ReadSetting(settings::BkColor), 5);
  // Only lines holding the path in the same case are rewritten.
  EXPECT_EQ(ReadSetting(settings::SendPath), commonData.toUpper() + "temp/");
  EXPECT_EQ(platform::ini::read_int(LocalPath(commonData + "install.ini"), u"users",
                                    U16(mine.chopped(1)), 0),
            1);
  EXPECT_EQ(platform::reg::get_string(Root::CurrentUser, kPendrixKey, u"DataPath"),
            U16(mine.chopped(1)));
  EXPECT_EQ(platform::reg::get_string(Root::CurrentUser, kPendrixKey, u"Path"), U16(program.chopped(1)));
  EXPECT_EQ(platform::reg::get_string(Root::CurrentUser, kPendrixKey, u"ExeName"), u"pendrix");
  QImage question(mine + "Pictures/question.bmp");
  EXPECT_FALSE(question.isNull());
}

// A system installation keeps its list of users in its state folder, never in
// the common data folder under /usr.
TEST_F(World, FirstStartNotesTheUserInTheInstallationsStateFolder) {
  const QString commonData = root + "usr/share/pendrix/";
  const QString state = root + "var/lib/pendrix/";
  WriteText(commonData + "pendrix.ini", "[Settings]\r\n");
  QDir().mkpath(state);
  MainIni(program, commonData, "1");
  platform::ini::write_string(LocalPath(program + "main.ini"), u"Path", u"StatePath", U16(state));
  ResolveFolders(program, "pendrix");
  PrepareDataFolder();
  const QString mine = ZelmarPaths().DataPath;
  EXPECT_EQ(platform::ini::read_int(LocalPath(state + "install.ini"), u"users", U16(mine.chopped(1)), 0), 1);
  EXPECT_FALSE(QFileInfo::exists(commonData + "install.ini"));
}

TEST_F(World, LaterStartsRefreshSamplesOnceAndTakeANewerLog) {
  const QString commonData = root + "common/Zelmar/Pendrix/";
  WriteText(commonData + "Demo/a.tif", "old");
  MainIni(program, commonData, "1");
  ResolveFolders(program, "pendrix");
  PrepareDataFolder();
  const QString mine = ZelmarPaths().DataPath;

  WriteText(commonData + "Demo/a.tif", "new");
  WriteText(commonData + "Logs/tlprtstp.log", "log");
  WriteText(mine + "pendrix.ini", "[Setup]\nUpdateUsersFolder=1\n");
  ResolveFolders(program, "pendrix");
  PrepareDataFolder();
  EXPECT_EQ(ReadBytes(mine + "Demo/a.tif"), "new");
  EXPECT_EQ(ReadBytes(mine + "Logs/tlprtstp.log"), "log");
  EXPECT_FALSE(ReadSetting(settings::UpdateUsersFolder));

  // Asked once: a further change of the samples stays in the common folder.
  WriteText(commonData + "Demo/a.tif", "newer");
  ResolveFolders(program, "pendrix");
  PrepareDataFolder();
  EXPECT_EQ(ReadBytes(mine + "Demo/a.tif"), "new");
}

TEST_F(World, CommonFolderOutsideTheMachineFolderStillGivesAPrivateCopy) {
  const QString commonData = program + "data/";  // a build tree or install prefix
  WriteText(commonData + "companies.cfg", "[settings]\nsign1=x\n");
  MainIni(program, commonData, "1");
  ResolveFolders(program, "pendrix");
  PrepareDataFolder();
  EXPECT_EQ(ZelmarPaths().DataPath, root + "user/Zelmar/Pendrix/");
  EXPECT_TRUE(QFileInfo::exists(ZelmarPaths().DataPath + "companies.cfg"));
}

TEST_F(World, SettingsReadDefaultsFromMissingOrDamagedFilesAndBothDecimalSeparators) {
  ZelmarPaths().DataPath = root;
  EXPECT_TRUE(ReadSetting(settings::CheckUpdates));
  EXPECT_EQ(ReadSetting(settings::LeaveDays), 30);
  EXPECT_EQ(ReadSetting(settings::DefaultTemplate), QString("По умолчанию.tpl"));
  EXPECT_DOUBLE_EQ(ReadSetting(settings::ScaleValue), 1.0);
  EXPECT_EQ(ReadSetting(settings::LastUpdates), QDate::currentDate());
  EXPECT_EQ(OutPath(), root + "Out/");
  EXPECT_EQ(SendPath(), root + "temp/");

  WriteText(SettingsFileName(), QByteArray("\x00\xff\x01[Hist\x00ory\n=\n\xfe\xfe", 16));
  EXPECT_EQ(ReadSetting(settings::CompanyIndex), 1);
  EXPECT_DOUBLE_EQ(ReadSetting(settings::ScaleValue), 1.0);

  // A Windows-made file in code page 1251 with the Russian decimal comma.
  WriteText(SettingsFileName(),
            "[History]\r\nScaleValue=1,5\r\nLastUpdates=03.02.2025\r\nDefaultTemplate=\xd1\xf7\xe5\xf2.tpl\r\n");
  EXPECT_DOUBLE_EQ(ReadSetting(settings::ScaleValue), 1.5);
  EXPECT_EQ(ReadSetting(settings::LastUpdates), QDate(2025, 2, 3));
  EXPECT_EQ(ReadSetting(settings::DefaultTemplate), QString("Счет.tpl"));
  ASSERT_TRUE(WriteSetting(settings::ScaleValue, 0.75));
  EXPECT_DOUBLE_EQ(ReadSetting(settings::ScaleValue), 0.75);
  ASSERT_TRUE(WriteSetting(settings::LastUpdates, QDate(2026, 12, 31)));
  EXPECT_EQ(ReadSetting(settings::LastUpdates), QDate(2026, 12, 31));
  // The file keeps its encoding for the other values.
  EXPECT_EQ(ReadSetting(settings::DefaultTemplate), QString("Счет.tpl"));
  EXPECT_TRUE(ReadBytes(SettingsFileName()).contains("\xd1\xf7\xe5\xf2"));
}

TEST(Versions, FourNumbersCompareFromTheFirst) {
  const struct {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"3.2.0.10", "3.2.0.9", true}, {"3.2", "3.2.0.1", false}, {"3.2", "3.0.0.1", true},
      {"3.2.0.9", "3.2.0.10", false}, {"1.0.0.0", "1.0.0.0", false}, {"", "0.0.0.0", false},
      {"x.1.0.0", "0.0.0.0", true},  // "x" counts 0, the 1 decides
      {"2", "1.9.9.9", false},       // "2" is the fourth part: 0.0.0.2
  };
  for (const auto& c : cases) EXPECT_EQ(VersionIsNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(Versions, TheBuildStampsItsVersionIntoThePrograms) {
  const QString self = QString::fromStdString(platform::program_path());
  const QString v = GetFileVersion(self);
  EXPECT_EQ(v.count('.'), 3);
  EXPECT_TRUE(v.startsWith(PENDRIX_VERSION)) << v.toStdString();
  EXPECT_EQ(GetProductVersion(self), v);

  ScratchDir dir;
  WriteText(QString::fromStdString(dir.file("plain")), "no version here");
  EXPECT_EQ(GetFileVersion(QString::fromStdString(dir.file("plain"))), "0.0.0.0");
  EXPECT_EQ(GetProductVersion(QString::fromStdString(dir.file("missing"))), "0.0.0.0");

  // A lone marker before the record, and a record across the 1 MiB read blocks.
  // (Built at run time: a literal record would stamp this test program too.)
  const QByteArray marker = QByteArray("PDVERSION") + "INFO{";
  const QByteArray record = marker + "ProductVersion=2.5;FileVersion=2.5.1.7;}";
  const QString f = QString::fromStdString(dir.file("program"));
  for (QByteArray lead : {marker + Raw("\0") + QByteArray(300, 'a'), QByteArray((1 << 20) - 20, 'x')}) {
    WriteText(f, lead + record + "tail");
    EXPECT_EQ(GetProductVersion(f), "2.5.0.0");
    EXPECT_EQ(GetFileVersion(f), "2.5.1.7");
  }
}

TEST_F(World, CopyFolderTreeKeepsOrReplacesAndReportsFailures) {
  const QString src = root + "src/", dst = root + "dst/";
  WriteText(src + "a.txt", "A");
  WriteText(src + "sub/b.txt", "B");
  WriteText(src + "z.txt", "Z");
  WriteText(dst + "a.txt", "old");
  QDir().mkpath(dst + "z.txt");  // a folder where a file goes: the copy fails
  QStringList reports;
  SetCopyErrorReporter([&](const QString& text) { reports << text; });

  EXPECT_TRUE(CopyFolderTree(src, dst, true, false));  // z.txt exists (as a folder): kept
  EXPECT_EQ(ReadBytes(dst + "a.txt"), "old");
  EXPECT_EQ(ReadBytes(dst + "sub/b.txt"), "B");
  EXPECT_TRUE(reports.isEmpty());

  EXPECT_FALSE(CopyFolderTree(src, dst, false, true));  // z.txt is the last entry and fails
  EXPECT_EQ(ReadBytes(dst + "a.txt"), "A");
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains(src + "z.txt")) << reports[0].toStdString();

  EXPECT_FALSE(CopyFolderTree(root + "none/", dst, false, true));
  ZelmarPaths().DataPath = root + "data/";
  EXPECT_TRUE(CopyFolderTree(src, root + "data/temp/", false, true));
  EXPECT_FALSE(QFileInfo::exists(root + "data/temp/a.txt"));
  SetCopyErrorReporter([](const QString&) {});
}

// Two windows started at once on a user's first start copy the same data
// folder at the same time: both copies succeed, and every file is whole.
TEST_F(World, TwoCopiesOfTheSameTreeAtOnceBothSucceed) {
  const QString src = root + "src/";
  for (int i = 0; i < 150; ++i) WriteText(src + QStringLiteral("f%1.txt").arg(i), QByteArray(2000, char('a' + i % 26)));
  std::mutex lock;
  QStringList reports;
  SetCopyErrorReporter([&](const QString& text) {
    std::lock_guard<std::mutex> hold(lock);
    reports << text;
  });
  for (int round = 0; round < 4; ++round) {
    const QString dst = root + QStringLiteral("dst%1/").arg(round);
    bool ok[2] = {false, false};
    std::thread first([&] { ok[0] = CopyFolderTree(src, dst, false, true); });
    std::thread second([&] { ok[1] = CopyFolderTree(src, dst, false, true); });
    first.join();
    second.join();
    EXPECT_TRUE(ok[0] && ok[1]) << round;
    const QStringList names = QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(names.size(), 150) << "no copy left behind: " << names.join(' ').toStdString();
    for (int i = 0; i < 150; i += 37)
      EXPECT_EQ(ReadBytes(dst + QStringLiteral("f%1.txt").arg(i)), QByteArray(2000, char('a' + i % 26)));
  }
  EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
  SetCopyErrorReporter([](const QString&) {});
}

TEST_F(World, CopyFolderTreeDoesNotFollowFolderLinks) {
  const QString src = root + "src/";
  WriteText(src + "sub/b.txt", "B");
  WriteText(root + "outside/secret.txt", "S");
  ASSERT_TRUE(QFile::link(src, src + "sub/loop"));  // a link back up the tree
  ASSERT_TRUE(QFile::link(root + "outside", src + "elsewhere"));
  ASSERT_TRUE(QFile::link(src + "sub/b.txt", src + "b-link.txt"));
  EXPECT_TRUE(CopyFolderTree(src, root + "dst/", true, true));
  EXPECT_EQ(ReadBytes(root + "dst/sub/b.txt"), "B");
  EXPECT_EQ(ReadBytes(root + "dst/b-link.txt"), "B");  // links to files give their contents
  EXPECT_FALSE(QFileInfo::exists(root + "dst/sub/loop"));
  EXPECT_FALSE(QFileInfo::exists(root + "dst/elsewhere"));
}

TEST_F(World, ReplacingAFileKeepsTheOldOneUntilTheCopyIsComplete) {
  WriteText(root + "new.txt", "new");
  WriteText(root + "old.txt", "old");
  QString error;
  // The copy cannot be made (no source): the old file stays.
  EXPECT_FALSE(ReplaceWithCopy(root + "none.txt", root + "old.txt", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadBytes(root + "old.txt"), "old");
  // The rename over the target fails (a folder holds its place): the folder
  // and what it holds stay, and no copy is left beside it.
  WriteText(root + "kept/inner.txt", "inner");
  EXPECT_FALSE(ReplaceWithCopy(root + "new.txt", root + "kept", &error));
  EXPECT_EQ(ReadBytes(root + "kept/inner.txt"), "inner");
  EXPECT_FALSE(QFileInfo::exists(root + "kept.pdcopy"));
  // The file is replaced, not rewritten in place: a hard link taken before
  // still holds the old contents, the name the new ones.
  ASSERT_EQ(::link(QFile::encodeName(root + "old.txt").constData(),
                   QFile::encodeName(root + "old-link.txt").constData()),
            0);
  EXPECT_TRUE(ReplaceWithCopy(root + "new.txt", root + "old.txt", &error));
  EXPECT_EQ(ReadBytes(root + "old.txt"), "new");
  EXPECT_EQ(ReadBytes(root + "old-link.txt"), "old");
  EXPECT_FALSE(QFileInfo::exists(root + "old.txt.pdcopy"));
}

TEST(SmallOperations, UniqueNamesAndUpdateMarker) {
  ScratchDir dir;
  const QString folder = QString::fromStdString(dir.path()) + "new/folder/";
  const QString a = MakeUniqueTempName(folder + "label1.txt");
  ASSERT_FALSE(a.isEmpty());
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(a.startsWith(folder + "lab"));
  EXPECT_TRUE(a.endsWith(".txt"));
  EXPECT_FALSE(QFileInfo::exists(a));
  WriteText(a, "taken");
  for (int i = 0; i < 50; ++i) EXPECT_NE(MakeUniqueTempName(folder + "label1.txt"), a);

  const QString info = folder + "upd.txt";
  EXPECT_FALSE(HasUpdateInfoMarker(info));
  WriteText(info, "xx UPDATEINFO yy\nmore");
  EXPECT_TRUE(HasUpdateInfoMarker(info));
  WriteText(info, "first\nUPDATEINFO\n");
  EXPECT_FALSE(HasUpdateInfoMarker(info));
}

}  // namespace
