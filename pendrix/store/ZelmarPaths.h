// Where the signing application lives: its program folder, the machine-wide
// (common) data folder and the folder it works in, the per-user copy of the
// data, the settings file pendrix.ini, and a few small shared operations
// (versions, resource pictures, unique file names, folder copies).
//
// Every folder name ends with '/'. The folders are decided once at start
// (ResolveFolders, then PrepareDataFolder) and kept in ZelmarPaths(); tests
// fill that record themselves.
#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <functional>

// Folders and program file of one product (the signing application or the
// fax program it can be installed beside).
struct TProductFolders {
  QString AppPath;         // program folder
  QString CommonDataPath;  // machine-wide data folder
  QString DataPath;        // the folder the product works in
  QString ExeName;         // full path of the program file
  bool UserApp = false;    // per-user mode: every user works in a private copy
};

struct TZelmarPaths {
  // The running product's values (the signing application's, unless the
  // product marker says the fax program runs).
  QString AppPath;
  QString CommonDataPath;
  QString DataPath;
  QString ExeName;
  bool UserApp = false;
  bool IsPendrix = true;  // the product marker said "pendrix"

  TProductFolders Pendrix;  // the signing application
  TProductFolders Telvora;  // the fax program

  QString ProductVersion = QStringLiteral("0.0.0.0");
  QString FileVersion = QStringLiteral("0.0.0.0");
};

// The folders of this process.
TZelmarPaths& ZelmarPaths();

// Registry keys of the two products.
inline constexpr char16_t kPendrixKey[] = u"SOFTWARE\\Zelmar\\Pendrix";
inline constexpr char16_t kTelvoraKey[] = u"SOFTWARE\\Zelmar\\Telvora";

// File names of the two products' programs in their program folders.
inline constexpr char kPendrixProgram[] = "pendrix";
inline constexpr char kTelvoraProgram[] = "telvora";
inline constexpr char kTelvoraClientProgram[] = "kelvoclient";

// The product marker built into this program (stands for string 103 of the
// resource library in the original design).
QString ProductMarker();

// Fills ZelmarPaths() from the program folder, the two products' "main.ini"
// files and their registry keys. The marker decides which product runs.
void ResolveFolders();
void ResolveFolders(const QString& programFolder, const QString& productMarker);

// Creates or refreshes the data folder (per-user copy, "Demo/" refresh, log
// copy), writes the registry values, reads the versions and creates
// "Pictures/question.bmp". Silent: failures leave what is there.
void PrepareDataFolder();

// The platform's machine-wide and per-user application data folders.
QString CommonAppDataFolder();
QString UserAppDataFolder();

// Copies the folder tree source into target. Nothing is done unless source
// exists and target can be created; the data folder's "temp/" is never a
// target. Files are copied when overwriting or when the target file is
// missing. Returns the last entry's success; with stopOnError the copy stops at
// the first failure. Failed copies are reported through the error reporter.
// Links to folders are not followed.
bool CopyFolderTree(const QString& source, const QString& target, bool stopOnError, bool overwrite);
// Replaces target by a copy of source: the copy is written beside the target
// and renamed over it, so the old target is kept whole on any failure. On
// failure error receives the system's error text.
bool ReplaceWithCopy(const QString& source, const QString& target, QString* error);
// Receives "<system error>: <source>, <target>" for every failed file copy
// (the user interface shows it in a message box "Error"); the default writes a
// warning to the log.
void SetCopyErrorReporter(std::function<void(const QString&)> reporter);

// A path that does not exist yet in the folder of `path`: the first three
// characters of its file name, a hexadecimal number and its extension. The
// folders are created.
QString MakeUniqueTempName(const QString& path);

// The version stamped into a program file by the build, "0.0.0.0" when the
// file carries none.
QString GetProductVersion(const QString& programFile);
QString GetFileVersion(const QString& programFile);
// Whether version a is greater than version b, comparing four numbers.
bool VersionIsNewer(const QString& a, const QString& b);

// Loads a picture of the program by name ("QUESTION"): a JPEG, PNG or bitmap
// resource in that order. With fromResourceLibrary the picture is taken from
// the optional resource file "res.rcc" in the program folder instead.
bool LoadResourcePicture(const QString& name, QImage& picture, bool fromResourceLibrary = false);

// True when the first line of the text file contains "UPDATEINFO".
bool HasUpdateInfoMarker(const QString& file);

// ---------------------------------------------------------------------------
// pendrix.ini: settings of the data folder, read and written value by value at
// the moment they are needed (several windows share the file).

struct TBoolSetting {
  const char16_t* Section;
  const char16_t* Key;
  bool Default;
};
struct TIntSetting {
  const char16_t* Section;
  const char16_t* Key;
  int Default;
};
struct TFloatSetting {
  const char16_t* Section;
  const char16_t* Key;
  double Default;
};
struct TStringSetting {
  const char16_t* Section;
  const char16_t* Key;
  const char16_t* Default;
};
// Dates are kept in the short date form "dd.MM.yyyy".
struct TDateSetting {
  const char16_t* Section;
  const char16_t* Key;
};

namespace settings {
inline constexpr TBoolSetting CheckUpdates{u"Settings", u"CheckUpdates", true};
inline constexpr TIntSetting CheckUpdateDays{u"Settings", u"CheckUpdateDays", 1};
inline constexpr TBoolSetting NextFromList{u"Settings", u"NextFromList", true};
inline constexpr TBoolSetting CyclicallyNextFromList{u"Settings", u"CyclicallyNextFromList", true};
inline constexpr TBoolSetting AddAuthor2Pdf{u"Settings", u"AddAuthor2Pdf", false};
inline constexpr TBoolSetting AddFluctuation{u"Settings", u"AddFluctuation", false};
inline constexpr TBoolSetting OnlyStamp{u"Settings", u"OnlyStamp", false};
// Default: the data folder + "Out/" (see OutPath()).
inline constexpr TStringSetting OutPathSetting{u"Settings", u"OutPath", u""};
inline constexpr TIntSetting BkColor{u"Settings", u"BkColor", 14463633};
inline constexpr TBoolSetting FileNameAsTemplateName{u"Settings", u"FileNameAsTemplateName", true};
// Default: the save dialog's own; -1 says "not chosen yet".
inline constexpr TIntSetting FilterIndex{u"Settings", u"FilterIndex", -1};
inline constexpr TBoolSetting CloseWhenSend{u"Settings", u"CloseWhenSend", false};
inline constexpr TIntSetting ActionWhenClose{u"Settings", u"ActionWhenClose", 0};
inline constexpr TIntSetting PrintParam{u"Settings", u"PrintParam", 0};
inline constexpr TIntSetting NotScaleStamp{u"Settings", u"NotScaleStamp", 1};
inline constexpr TBoolSetting ScaleWithoutStamps{u"Settings", u"ScaleWithoutStamps", true};
inline constexpr TBoolSetting SaveOrientation{u"Settings", u"SaveOrientation", false};
inline constexpr TBoolSetting ShowTips{u"Settings", u"ShowTips", true};
// Window placement: no default, -1 says "not stored".
inline constexpr TIntSetting MainWindowLeft{u"Settings", u"MainWindowLeft", -1};
inline constexpr TIntSetting MainWindowTop{u"Settings", u"MainWindowTop", -1};
inline constexpr TIntSetting MainWindowWidth{u"Settings", u"MainWindowWidth", -1};
inline constexpr TIntSetting MainWindowHeight{u"Settings", u"MainWindowHeight", -1};
inline constexpr TIntSetting MainWindowState{u"Settings", u"MainWindowState", -1};

inline constexpr TBoolSetting Cleaning{u"Cleaning", u"Cleaning", false};
inline constexpr TIntSetting LeaveDays{u"Cleaning", u"LeaveDays", 30};

inline constexpr TIntSetting Index{u"History", u"Index", 0};
inline constexpr TIntSetting NextDemoIndex{u"History", u"NextDemoIndex", 0};
inline constexpr TIntSetting CompanyIndex{u"History", u"CompanyIndex", 1};
inline constexpr TBoolSetting OpenLastPage{u"History", u"OpenLastPage", false};
inline constexpr TStringSetting DefaultTemplate{u"History", u"DefaultTemplate", u"По умолчанию.tpl"};
inline constexpr TIntSetting ScalesIndex{u"History", u"ScalesIndex", -1};
inline constexpr TFloatSetting ScaleValue{u"History", u"ScaleValue", 1.0};
// Default: today.
inline constexpr TDateSetting LastUpdates{u"History", u"LastUpdates"};

// Written by the application at every start for the print job converter.
inline constexpr TIntSetting PrintFileNameFormat{u"Send", u"PrintFileNameFormat", 17};
inline constexpr TStringSetting SendPath{u"Send", u"SendPath", u""};

inline constexpr TStringSetting NeedOpenFile{u"Setup", u"NeedOpenFile", u""};
inline constexpr TBoolSetting UpdateUsersFolder{u"Setup", u"UpdateUsersFolder", true};
inline constexpr TBoolSetting NeedUpdate{u"Setup", u"NeedUpdate", false};
inline constexpr TStringSetting NewVersion{u"Setup", u"NewVersion", u""};
inline constexpr TStringSetting ReleaseNotes{u"Setup", u"ReleaseNotes", u""};
inline constexpr TDateSetting UpdateDate{u"Setup", u"Date"};
inline constexpr TStringSetting URLUpdate{u"Setup", u"URLUpdate", u""};

// Design size of the companies dialog: -1 says "not stored".
inline constexpr TIntSetting CompWindowWidth{u"CompSettings", u"WindowWidth", -1};
inline constexpr TIntSetting CompWindowHeight{u"CompSettings", u"WindowHeight", -1};
}  // namespace settings

// Full path of pendrix.ini in the data folder.
QString SettingsFileName();

bool ReadSetting(const TBoolSetting& s);
int ReadSetting(const TIntSetting& s);
// Reads "1,5" (written by Russian Windows installations) and "1.5" alike.
double ReadSetting(const TFloatSetting& s);
QString ReadSetting(const TStringSetting& s);
// Invalid or missing dates give today.
QDate ReadSetting(const TDateSetting& s);
bool SettingExists(const TStringSetting& s);

bool WriteSetting(const TBoolSetting& s, bool value);
bool WriteSetting(const TIntSetting& s, int value);
bool WriteSetting(const TFloatSetting& s, double value);
bool WriteSetting(const TStringSetting& s, const QString& value);
bool WriteSetting(const TDateSetting& s, const QDate& value);
bool DeleteSetting(const TStringSetting& s);

// Settings with defaults that depend on the data folder.
QString OutPath();   // Settings/OutPath, default data folder + "Out/"
QString SendPath();  // Send/SendPath, default data folder + "temp/"

// Helpers shared by the store: QString <-> the platform layer's strings.
inline std::string LocalPath(const QString& path) { return path.toStdString(); }
inline std::u16string U16(const QString& s) { return s.toStdU16String(); }
inline QString FromU16(const std::u16string& s) { return QString::fromStdU16String(s); }
// Equal size and equal bytes (compared in blocks of 4096 bytes).
bool SameFileContent(const QString& a, const QString& b);
// Folder name with a trailing '/' (empty stays empty).
QString WithSlash(const QString& folder);
