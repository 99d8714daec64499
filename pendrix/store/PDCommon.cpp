// companies.cfg, the stamp library's files and their pictures.
#include "store/PDCommon.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <list>
#include <mutex>
#include <optional>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/ini.h"
#include "store/ZelmarPaths.h"

namespace {

// Section of companies.cfg that holds every element key with its caption; company sections hold
// the image lists instead.
constexpr char16_t kSettings[] = u"settings";
// Dots per inch used when a "_res" entry is missing, too short for the index, not a number or not
// positive.
constexpr int kDefaultResolution = 200;

std::string CfgFile() { return LocalPath(CompaniesFileName()); }

QString CfgRead(const QString& section, const QString& key) {
  return FromU16(platform::ini::read_string(CfgFile(), U16(section), U16(key)));
}

// Tells an absent key from one stored with an empty value, which CfgRead cannot, since both come
// back empty; NextElementKey needs this so an element with an empty caption still counts as taken.
bool CfgHas(const QString& section, const QString& key) {
  return platform::ini::read(CfgFile(), U16(section), U16(key)).has_value();
}

// Replaces the first occurrence of word (without case) in text.
QString ReplaceWord(QString text, const QString& word, const QString& by) {
  const qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive);
  if (at >= 0) text.replace(at, word.size(), by);
  return text;
}

// "a.png?b.png" gives two names; an empty value gives an empty list, because splitting an empty
// string would give one empty name and a count of 1.
QStringList ImageList(const QString& key, int company) {
  const QString value = CfgRead(CompanySection(company), key);
  return value.isEmpty() ? QStringList() : value.split('?');
}

// Either separator counts, so a name with any folder part is kept as a path and never resolved
// against a kind folder.
bool HasFolderPart(const QString& name) { return name.contains('/') || name.contains('\\'); }

// An empty folder never matches, otherwise every path would count as lying in it.
bool StartsWithFolder(const QString& path, const QString& folder) {
  return !folder.isEmpty() && path.startsWith(folder, Qt::CaseInsensitive);
}

// Copies without overwriting; the target's folder is created.
bool CopyNew(const QString& from, const QString& to) {
  QDir().mkpath(QFileInfo(to).path());
  // QFile::copy fails when the target already exists; ImportFileIntoLibrary relies on that failure
  // to find name clashes.
  return QFile::copy(from, to);
}

// The result has no alpha channel: transparent pixels are drawn over white. The dots-per-metre
// values are carried over so the picture's resolution survives.
QImage FlattenOnWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB888);
  out.setDotsPerMeterX(image.dotsPerMeterX());
  out.setDotsPerMeterY(image.dotsPerMeterY());
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}

// White bold text, centred in the whole canvas; the callers draw it only when no picture could be
// drawn.
void DrawCentredText(QImage& canvas, const QString& text, bool wrap) {
  QPainter p(&canvas);
  QFont font = p.font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  const int flags = Qt::AlignCenter | (wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
  p.drawText(canvas.rect(), flags, text);
}

// Draws the picture of path scaled into canvas; false when there is none.
bool DrawPicture(QImage& canvas, const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  const QImage picture = LoadImageFileAsBitmap(path);
  if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return false;
  // The picture keeps its aspect ratio and fills the tighter side. Canvas 100x50 and picture
  // 200x200 give r = 0.25, w = h = 50, and the picture is drawn at (26, 1) with size 48x48,
  // leaving a one-pixel margin on every side.
  const double r = std::min(double(canvas.width()) / picture.width(),
                            double(canvas.height()) / picture.height());
  const int w = int(std::nearbyint(picture.width() * r));
  const int h = int(std::nearbyint(picture.height() * r));
  // The file exists and decodes but is too small to draw; true keeps the caller from writing "not
  // set" text over it.
  if (w - 2 < 1 || h - 2 < 1) return true;
  QPainter p(&canvas);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect((canvas.width() - w) / 2 + 1, (canvas.height() - h) / 2 + 1, w - 2, h - 2), picture);
  return true;
}

}  // namespace

QString CompaniesFileName() { return ZelmarPaths().DataPath + "companies.cfg"; }

TStampType StampTypeOfKey(const QString& key) {
  // Checked first, so "sign1_num", the rotation counter, is not taken for an element. The matching
  // is by prefix, so "Stamp2" and "sign10" match too.
  if (key.endsWith(QLatin1String("_num"), Qt::CaseInsensitive)) return sttNone;
  const struct {
    const char* word;
    TStampType kind;
  } words[] = {{"sign", sttSign},
               {"stamp", sttStamp},
               {"label", sttLabel},
               {"picture", sttPicture},
               {"clipboard_picture", sttFromClipboard}};
  for (const auto& w : words)
    if (key.startsWith(QLatin1String(w.word), Qt::CaseInsensitive)) return w.kind;
  return sttNone;
}

QString KindWord(TStampType kind) {
  switch (kind) {
    case sttSign: return QStringLiteral("sign");
    case sttStamp: return QStringLiteral("stamp");
    case sttPicture: return QStringLiteral("picture");
    case sttLabel: return QStringLiteral("label");
    default: return QString();
  }
}

QString KindFolder(TStampType kind) {
  switch (kind) {
    case sttSign: return QStringLiteral("Signatures/");
    case sttStamp: return QStringLiteral("Stamps/");
    case sttPicture: return QStringLiteral("Pictures/");
    case sttLabel: return QStringLiteral("Labels/");
    case sttFromClipboard: return QStringLiteral("temp/");
    default: return QString();
  }
}

// With sign1 and sign2 in section settings the result is "sign3". Gaps are filled: with only sign2
// present it is "sign1".
QString NextElementKey(TStampType kind) {
  const QString word = KindWord(kind);
  for (int i = 1;; ++i) {
    const QString key = word + QString::number(i);
    if (!CfgHas(QString::fromUtf16(kSettings), key)) return key;
  }
}

QString NextCompanySection() {
  const auto sections = platform::ini::sections(CfgFile());
  // The comparison ignores case, so a section "Company1" also makes company1 taken.
  for (int i = 1;; ++i) {
    const std::u16string name = u"company" + U16(QString::number(i));
    bool used = false;
    for (const auto& s : sections) used = used || platform::iequals(s, name);
    if (!used) return FromU16(name);
  }
}

QString DefaultElementCaption(const QString& key) {
  const QString caption = CfgRead(QString::fromUtf16(kSettings), key);
  if (!caption.isEmpty()) return caption;
  // clipboard_picture first: it contains "picture".
  const struct {
    const char* word;
    const char* by;
  } words[] = {{"clipboard_picture", "Дополнительный"},
               {"sign", "Подпись "},
               {"stamp", "Печать "},
               {"picture", "Изображение "},
               {"label", "Текст "}};
  // Matches anywhere in the key and replaces only the first match, keeping the number: "sign2"
  // becomes "Подпись 2" and "Stamp1" becomes "Печать 1".
  for (const auto& w : words) {
    if (key.contains(QLatin1String(w.word), Qt::CaseInsensitive))
      return ReplaceWord(key, QLatin1String(w.word), QString::fromUtf8(w.by));
  }
  return key;
}

QString NewElementCaption(const QString& key) {
  const TStampType kind = StampTypeOfKey(key);
  const char* prefix = nullptr;
  switch (kind) {
    case sttSign: prefix = "Подпись "; break;
    case sttStamp: prefix = "Печать "; break;
    case sttPicture: prefix = "Рисунок "; break;
    case sttLabel: prefix = "Надпись "; break;
    default: return key;
  }
  // "picture2" loses its kind word, leaving "2", and becomes "Рисунок 2". Keys of any other kind
  // are returned unchanged.
  return QString::fromUtf8(prefix) + ReplaceWord(key, KindWord(kind), QString()).trimmed();
}

QString CompanyCaption(const QString& section) {
  // "company3" gives "Компания 3"; the word is matched without case.
  return QStringLiteral("Компания ") + ReplaceWord(section, QStringLiteral("company"), QString()).trimmed();
}

int CompareElementKeys(const QString& a, const QString& b) {
  // Labels are tested first, so a key with "label" always sorts after one without it: "label1"
  // against "picture2" gives 1. Pictures then go after the rest, and ties fall to the locale order
  // of the lower-cased text.
  for (const char* group : {"label", "picture"}) {
    const bool ia = a.contains(QLatin1String(group), Qt::CaseInsensitive);
    const bool ib = b.contains(QLatin1String(group), Qt::CaseInsensitive);
    if (ia != ib) return ia ? 1 : -1;
  }
  return QString::localeAwareCompare(a.toLower(), b.toLower());
}

QStringList ElementKeys() {
  QStringList keys;
  for (const auto& k : platform::ini::keys(CfgFile(), kSettings)) keys << FromU16(k);
  // The sort is stable, so keys that compare equal keep their order in the file.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const QString& a, const QString& b) { return CompareElementKeys(a, b) < 0; });
  return keys;
}

bool IsBaseElement(const QString& key) {
  // Exactly the three base keys: sign10 or stamp12 are ordinary elements that
  // the user may delete.
  for (const char* base : {"sign1", "sign2", "stamp1"})
    if (key.trimmed().compare(QLatin1String(base), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Only keys that are absent are written, so captions the user has changed are left as they are.
void AddBaseElements() {
  const struct {
    const char16_t* key;
    const char16_t* caption;
  } base[] = {{u"sign1", u"Первая подпись"}, {u"sign2", u"Вторая подпись"}, {u"stamp1", u"Печать"}};
  for (const auto& b : base)
    if (!platform::ini::read(CfgFile(), kSettings, b.key))
      platform::ini::write_string(CfgFile(), kSettings, b.key, b.caption);
}

bool IsCompanySection(const QString& section) {
  // The word may appear anywhere and in any case, so "Company 7" counts too.
  return section.contains(QLatin1String("company"), Qt::CaseInsensitive);
}

int CompanyNumber(const QString& section) {
  // "Company 7" leaves " 7", which trims to 7; a rest that is not a number gives 0.
  return ReplaceWord(section, QStringLiteral("company"), QString()).trimmed().toInt();
}

QList<TCompany> Companies() {
  QList<TCompany> list;
  for (const auto& s : platform::ini::sections(CfgFile())) {
    const QString section = FromU16(s);
    if (!IsCompanySection(section)) continue;
    TCompany c;
    c.Section = section;
    c.Number = CompanyNumber(section);
    // A company without a "name" key shows its section name.
    c.Name = FromU16(platform::ini::read_string(CfgFile(), s, u"name", s));
    list << c;
  }
  return list;
}

QString CompanySection(int company) {
  // The section's own spelling is returned, so reads and writes reach the existing section even
  // when its case differs from "company<n>".
  const QString plain = QStringLiteral("company") + QString::number(company);
  for (const auto& s : platform::ini::sections(CfgFile())) {
    const QString section = FromU16(s);
    if (section.compare(plain, Qt::CaseInsensitive) == 0) return section;
  }
  // The second pass finds spellings such as "Company 3" through CompanyNumber. When nothing
  // matches, the plain name is returned, and a write then creates that section.
  for (const TCompany& c : Companies())
    if (c.Number == company) return c.Section;
  return plain;
}

int ElementImageCount(const QString& key, int company) { return int(ImageList(key, company).size()); }

QString ElementImageFile(const QString& key, int company, int index) {
  const QStringList list = ImageList(key, company);
  if (index < 0 || index >= list.size()) return QString();
  // A bare list entry is resolved against the key's kind folder.
  return ResolveElementPath(StampTypeOfKey(key), list[index]);
}

int NextElementImage(const QString& key, int company) {
  const QString section = CompanySection(company);
  const int count = ElementImageCount(key, company);
  const int last = platform::ini::read_int(CfgFile(), U16(section), U16(key + "_num"), -1);
  int next = 0;
  if (count > 0) {
    // The rotation wraps around: with 3 images, a stored -1 (the default) gives 0, and 2 gives 0
    // again. The long long keeps last + 1 from overflowing, and a negative remainder is lifted, so
    // -5 gives (-4) % 3 = -1, then 2.
    const long long n = (static_cast<long long>(last) + 1) % count;
    next = int(n < 0 ? n + count : n);
  }
  // The chosen index is written back at once, so the next call continues from it, even from
  // another window.
  platform::ini::write_int(CfgFile(), U16(section), U16(key + "_num"), next);
  return next;
}

// "300?150" at index 1 gives 150, and "abc" gives 200. The entries are matched to the image list
// by position only.
int ElementImageResolution(const QString& key, int company, int index) {
  const QString value = CfgRead(CompanySection(company), key + "_res");
  const QStringList parts = value.split('?');
  if (value.isEmpty() || index < 0 || index >= parts.size()) return kDefaultResolution;
  bool ok = false;
  const int dpi = parts[index].trimmed().toInt(&ok);
  // A resolution of 0 or less would make the picture's size infinite.
  return ok && dpi > 0 ? dpi : kDefaultResolution;
}

int ChooseElementImage(const QString& key, int company, QRandomGenerator* random) {
  if (!ReadSetting(settings::NextFromList)) return 0;
  if (ReadSetting(settings::CyclicallyNextFromList)) return NextElementImage(key, company);
  const int count = ElementImageCount(key, company);
  // bounded(count) gives an index from 0 to count - 1; an empty list gives 0.
  return count > 0 ? int((random ? random : QRandomGenerator::global())->bounded(count)) : 0;
}

QString ResolveElementPath(TStampType kind, const QString& name) {
  // Empty names and names with a folder part pass unchanged. Only the four library kinds are
  // resolved, so a pasted picture's name is returned as it is.
  if (name.isEmpty() || HasFolderPart(name)) return name;
  switch (kind) {
    case sttSign:
    case sttStamp:
    case sttPicture:
    case sttLabel: return ZelmarPaths().DataPath + KindFolder(kind) + name;
    default: return name;
  }
}

QString RelativeElementPath(TStampType kind, const QString& path) {
  const QString folder = KindFolder(kind);
  if (folder.isEmpty() || ZelmarPaths().DataPath.isEmpty()) return path;
  const QString prefix = ZelmarPaths().DataPath + folder;
  // The inverse of ResolveElementPath: the data folder plus kind folder is removed, matched
  // without case. Paths outside that folder are kept whole.
  return StartsWithFolder(path, prefix) ? path.mid(prefix.size()) : path;
}

// The result starts as success at target. A missing source returns at once, and with move it is
// also removed.
TImportResult ImportFileIntoLibrary(const QString& source, const QString& target, bool move) {
  TImportResult result{true, target};
  if (!QFileInfo::exists(source)) {
    if (move) QFile::remove(source);
    return result;
  }
  // The file is in the library already: nothing to copy, nothing to delete.
  if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) return result;

  bool ok = CopyNew(source, target);
  // A failed copy onto an existing file with the same content still counts as stored at target.
  if (!ok && QFileInfo(target).isFile() && SameFileContent(source, target)) ok = true;
  if (!ok) {
    const QFileInfo t(target);
    const QString base = t.completeBaseName();
    const QString ext = t.suffix().isEmpty() ? QString() : "." + t.suffix();
    int largest = 0;
    QString same;
    // Candidates start with the base name and end with the extension, both matched without case. A
    // candidate with the same content is reused and ends the search; otherwise the number in its
    // first parentheses is noted.
    const QFileInfoList entries = QDir(t.path()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& e : entries) {
      const QString name = e.fileName();
      if (name.size() < base.size() + ext.size() || !name.startsWith(base, Qt::CaseInsensitive) ||
          !name.endsWith(ext, Qt::CaseInsensitive))
        continue;
      if (SameFileContent(source, e.filePath())) {
        same = e.filePath();
        break;
      }
      const qsizetype open = name.indexOf('(');
      const qsizetype close = open < 0 ? -1 : name.indexOf(')', open + 1);
      if (close > open) largest = std::max(largest, name.mid(open + 1, close - open - 1).trimmed().toInt());
    }
    if (!same.isEmpty()) {
      result.StoredPath = same;
      ok = true;
    } else {
      // With "sig.png" and "sig (3).png" present and both different from the source, largest is 3
      // and the copy goes to "sig (4).png". With only "sig.png" present, largest is 0 and the
      // floor of 2 gives "sig (2).png".
      const int number = std::max(largest + 1, 2);
      result.StoredPath = WithSlash(t.path()) + base + " (" + QString::number(number) + ")" + ext;
      ok = CopyNew(source, result.StoredPath);
    }
  }
  result.Ok = ok;
  // The source goes only once it is safely stored.
  if (ok && move) QFile::remove(source);
  return result;
}

QString LoadTextFile(const QString& path) {
  std::string bytes;
  if (!platform::read_file(LocalPath(path), bytes)) return QString();
  const auto u8 = [](char c) { return uint8_t(c); };
  // A byte order mark of FE FF is decoded here as big-endian pairs of bytes; a trailing odd byte
  // is dropped. All other text goes to decode_text.
  if (bytes.size() >= 2 && u8(bytes[0]) == 0xFE && u8(bytes[1]) == 0xFF) {
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(char16_t((u8(bytes[i]) << 8) | u8(bytes[i + 1])));
    return FromU16(text);
  }
  platform::TextEncoding encoding;
  return FromU16(platform::decode_text(bytes, encoding));
}

void SaveTextFile(const QString& path, const QString& text) {
  // An empty text removes the file instead of writing an empty one.
  if (text.isEmpty()) {
    QFile::remove(path);
    return;
  }
  QDir().mkpath(QFileInfo(path).path());
  platform::write_file_atomic(LocalPath(path), text.toStdString());
}

QString NewLabelFileName(const QString& key) {
  return MakeUniqueTempName(ZelmarPaths().DataPath + KindFolder(sttLabel) + key + ".txt");
}

namespace {

// Pictures decoded lately, by file and its size and time of change: a batch
// of documents with one template decodes each signature and seal once.
class TDecodedPictures {
 public:
  // A hit is moved to the front of the list, so the entries at the back are the least recently
  // used.
  std::optional<QImage> Find(const QString& key) {
    std::lock_guard<std::mutex> lock(FMutex);
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
      if (it->first == key) {
        FEntries.splice(FEntries.begin(), FEntries, it);  // most recent first
        return FEntries.front().second;
      }
    return std::nullopt;
  }
  void Keep(const QString& key, const QImage& image) {
    const qsizetype bytes = image.sizeInBytes();
    // A picture over a quarter of the 16 MiB budget is not kept, so one large picture cannot push
    // out all the others. The new entry goes to the front, and entries from the back are dropped
    // until the total fits.
    if (bytes > kBudget / 4) return;
    std::lock_guard<std::mutex> lock(FMutex);
    FEntries.emplace_front(key, image);
    FBytes += bytes;
    while (FBytes > kBudget && !FEntries.empty()) {
      FBytes -= FEntries.back().second.sizeInBytes();
      FEntries.pop_back();
    }
  }

 private:
  static constexpr qsizetype kBudget = 16 << 20;
  std::mutex FMutex;
  std::list<std::pair<QString, QImage>> FEntries;
  qsizetype FBytes = 0;
};

// Built on first use and shared by all callers; the mutex inside makes Find and Keep usable from
// several threads.
TDecodedPictures& DecodedPictures() {
  static TDecodedPictures pictures;
  return pictures;
}

}  // namespace

QImage LoadImageFileAsBitmap(const QString& path) {
  const QFileInfo info(path);
  const QString ext = info.suffix().toLower();
  const char* format = nullptr;
  // The decoder is chosen by the extension, in any case, not by the file's content.
  if (ext == "jpg" || ext == "jpeg") format = "JPG";
  else if (ext == "png") format = "PNG";
  else if (ext == "gif") format = "GIF";
  else if (ext == "bmp") format = "BMP";
  if (!format || !info.isFile()) return QImage();
  // The file's size and change times are part of the key, so a file replaced under the same name
  // misses the cache and is decoded again. The NUL characters keep the parts from running into
  // each other.
  const QString key = info.absoluteFilePath() + QChar(0) + QString::number(info.size()) + QChar(0) +
                      QString::number(info.lastModified().toMSecsSinceEpoch()) + QChar(0) +
                      QString::number(info.metadataChangeTime().toMSecsSinceEpoch());
  if (std::optional<QImage> known = DecodedPictures().Find(key)) return *known;
  QImage image;
  // Decode failures are not cached, so each call tries the file again.
  if (!image.load(path, format)) return QImage();
  // Transparent parts of PNG and GIF pictures become white, the transparent
  // colour of every stamp picture.
  if (ext == "png" || ext == "gif") image = FlattenOnWhite(image);
  DecodedPictures().Keep(key, image);
  return image;
}

QString DrawFileThumbnail(QImage& canvas, const QString& path, COLORREF background) {
  const QString data = ZelmarPaths().DataPath;
  // The hint drops the folder only for files under the data folder, matched without case.
  const QString hint = StartsWithFolder(path, data) ? QFileInfo(path).fileName() : path;
  canvas.fill(ColorOf(background));
  // A file that exists but cannot be decoded also gets "Не найден"; "Не задано" is given only for
  // an empty path.
  if (!DrawPicture(canvas, path))
    DrawCentredText(canvas, path.isEmpty() ? QStringLiteral("Не задано") : QStringLiteral("Не найден"), false);
  return hint;
}

QImage MakeFileThumbnail(const QString& path, int width, int height, COLORREF background) {
  // Sizes below 1 are raised to 1, so the image is never null.
  QImage canvas(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  canvas.fill(ColorOf(background));
  if (!DrawPicture(canvas, path)) DrawCentredText(canvas, QStringLiteral("Не задано"), true);
  return canvas;
}

COLORREF KindFrameColor(TStampType kind) {
  switch (kind) {
    case sttSign: return 0x0000FF;
    case sttStamp: return 0xFF0000;
    case sttPicture: return 0x00FF00;
    case sttLabel: return 0x115A9D;
    case sttFromClipboard: return 0x808080;
    default: return 0;
  }
}

COLORREF KindButtonColor(TStampType kind, bool selected) {
  switch (kind) {
    case sttSign: return selected ? 0xB3B2FF : 0x9A99FF;
    case sttStamp: return selected ? 0xFFB2B3 : 0xFF999A;
    case sttPicture: return selected ? 0x96DFC1 : 0x73D4AC;
    case sttLabel: return selected ? 0x86BFF2 : 0x51A3EC;
    default: return 0;
  }
}

// The red, green and blue bytes are taken with the Win32-style macros, from the lowest byte up.
QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
