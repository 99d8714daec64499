/*
 * Turns a document's text layer into plain text, scores templates by their key words, reads and
 * writes template files, and supplies the page rules for placing template elements as stamps.
 * DocumentText and SearchText build the text that ChooseTemplate matches. ChooseTemplate ranks
 * entries through BestTemplates, which calls KeyWordScore for each entry. ListTemplateFiles gets
 * each entry's key words through ReadTemplate, which uses ParseTemplate, and ParseTemplate runs
 * Decode and then ParseIni. WriteTemplate decodes the old file again so that its encoding and line
 * ends are kept.
 */
#include "store/keywords.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "faxkit/include/faxkit32.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/memory.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"

// ---------------------------------------------------------------------------
// Document text and key words

namespace {

// A record's text: at most its 256 units, up to the first NUL.
QString WordText(const TOCRPackWordW& w) {
  int n = 0;
  while (n < 256 && w.Text[n] != 0) ++n;
  return QString::fromUtf16(w.Text, n);
}

}  // namespace

QString JoinPageWords(const TOCRData* page) {
  QString text;
  if (!page || page->nPageWords <= 0) return text;
  // The word records sit directly after the TOCRData header in the same block, so the block must
  // hold nPageWords records past the header.
  const auto* words = reinterpret_cast<const TOCRPackWordW*>(page + 1);
  const int count = page->nPageWords;
  for (int i = 0; i < count; ++i) {
    text += WordText(words[i]);
    // Stopping after the last word leaves no trailing separator.
    if (i + 1 == count) break;
    const TOCRPackWordW& w = words[i];
    const TOCRPackWordW& n = words[i + 1];
    // Example: w spans Left 100 to Right 300 with Top 500. A next word at Left 320 gets a blank.
    // One at Left 50 starts a new line. One at Left 50 with Bottom 480 also adds an empty line.
    const bool above = n.Bottom < w.Top;
    if (n.Left < w.Right || above) {
      text += QStringLiteral("\r\n");
      if (above) text += QStringLiteral("\r\n");
    } else {
      text += QLatin1Char(' ');
    }
  }
  return text;
}

QString DocumentText(const QString& documentPath, int pageCount) {
  QString text;
  if (!Faxkit().GetOcrDataW) return text;
  const std::u16string path = U16(documentPath);
  for (int page = 1; page <= pageCount; ++page) {
    TOCRData* block = nullptr;
    // A page without a text layer leaves block null and is skipped, so it adds no separator
    // either.
    Faxkit().GetOcrDataW(reinterpret_cast<const WCHAR*>(path.c_str()), page, &block);
    if (!block) continue;
    text += JoinPageWords(block);
    text += QStringLiteral("\r\n\r\n");
    // The block is freed only after JoinPageWords has read the words stored inside it.
    LocalFree(block);
  }
  return text;
}

QString SearchText(const QString& documentPath, const QString& documentText) {
  // completeBaseName cuts only the last extension ("a.b.tif" gives "a.b"), so key words can also
  // match the file name.
  return QFileInfo(documentPath).completeBaseName() + QLatin1Char(' ') + documentText;
}

// The match is a plain substring test, so "FAX" also scores inside "FAXES". Example: the key words
// "inv, invoice" against "Invoice 12" give INV (3) and INVOICE (7), so the score is 7.
int KeyWordScore(const QString& text, const QString& keyWords) {
  const QLocale locale;
  const QString upperText = locale.toUpper(text);
  int best = 0;
  for (const QString& part : keyWords.split(QLatin1Char(','))) {
    const QString word = locale.toUpper(part.trimmed());
    if (word.isEmpty()) continue;
    // The length test comes first, so words no longer than the best so far skip the search.
    if (word.size() > best && upperText.contains(word)) best = int(word.size());
  }
  return best;
}

namespace {

// Indices of the best-scoring templates, in the given order.
QList<int> BestTemplates(const QString& text, const QStringList& keyWords) {
  // Templates that score 0 are dropped. Every template that ties at the top score is kept, in
  // input order.
  QList<int> kept;
  QList<int> scores;
  int best = 0;
  for (int i = 0; i < keyWords.size(); ++i) {
    const int score = KeyWordScore(text, keyWords[i]);
    if (score == 0) continue;
    kept << i;
    scores << score;
    best = std::max(best, score);
  }
  if (kept.size() <= 1) return kept;
  QList<int> top;
  for (int i = 0; i < kept.size(); ++i)
    if (scores[i] == best) top << kept[i];
  return top;
}

}  // namespace

int FilterByKeyWords(const QString& text, QStringList* names, QStringList* keyWords) {
  if (!names || !keyWords) return -1;
  if (names->size() != keyWords->size()) return -2;
  // Both lists are rebuilt from the same indices, so names and key words stay paired.
  const QList<int> kept = BestTemplates(text, *keyWords);
  QStringList n, k;
  for (int i : kept) {
    n << (*names)[i];
    k << (*keyWords)[i];
  }
  *names = n;
  *keyWords = k;
  return int(kept.size());
}

// ---------------------------------------------------------------------------
// Template list

QString TemplatesFolder() { return ZelmarPaths().DataPath + QStringLiteral("Templates/"); }

QList<TTemplateEntry> ListTemplateFiles(const QString& folder) {
  QList<TTemplateEntry> list;
  const QDir dir(folder);
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("*.tpl")}, QDir::Files | QDir::Readable, QDir::Unsorted);
  for (const QFileInfo& f : files) {
    // Only files whose last extension is "tpl" in any case are listed.
    if (f.suffix().compare(QLatin1String("tpl"), Qt::CaseInsensitive) != 0) continue;
    TTemplateEntry e;
    e.Name = f.completeBaseName();
    e.FileName = f.fileName().left(kTemplateTextMax);
    // A file that cannot be read is still listed, with empty key words.
    if (auto t = ReadTemplate(f.filePath())) e.KeyWords = t->KeyWords.left(kTemplateTextMax);
    list << e;
  }
  return list;
}

QList<TTemplateEntry> ListTemplateFiles() { return ListTemplateFiles(TemplatesFolder()); }

bool TemplateNameLess(const QString& a, const QString& b) {
  const QLocale locale;
  // Both names are lower-cased first, so the locale comparison sees no case difference.
  return QString::localeAwareCompare(locale.toLower(a), locale.toLower(b)) < 0;
}

TTemplateChoice ChooseTemplate(QList<TTemplateEntry> entries, const QString& searchText,
                               const QString& defaultFileName) {
  TTemplateChoice choice;
  choice.DefaultFileName = defaultFileName;
  // The stable sort keeps directory order among equal names.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TTemplateEntry& a, const TTemplateEntry& b) { return TemplateNameLess(a.Name, b.Name); });
  QStringList keyWords;
  int defaultIndex = -1;
  for (int i = 0; i < entries.size(); ++i) {
    // Highlighting from an earlier choice is cleared before the new one is made.
    entries[i].Matched = false;
    keyWords << entries[i].KeyWords;
    // Only the first entry whose file name matches counts as the default.
    if (defaultIndex < 0 && entries[i].FileName.compare(defaultFileName, Qt::CaseInsensitive) == 0)
      defaultIndex = i;
  }
  // With no entries, Current stays −1.
  if (entries.isEmpty()) {
    choice.Entries = entries;
    return choice;
  }
  QList<int> top = BestTemplates(searchText, keyWords);
  // Without a key-word match exactly one entry is highlighted: the default, or the first entry in
  // sorted order when no file has the default name.
  if (top.isEmpty()) {
    if (defaultIndex < 0) {
      defaultIndex = 0;
      choice.DefaultFileName = entries[0].FileName;
    }
    top << defaultIndex;
  }
  QList<TTemplateEntry> ordered;
  for (int i : top) {
    ordered << entries[i];
    ordered.last().Matched = true;
  }
  // Example: sorted A, B, C with top {2} gives C (highlighted), A, B, and C becomes current.
  for (int i = 0; i < entries.size(); ++i)
    if (!top.contains(i)) ordered << entries[i];
  choice.Entries = ordered;
  choice.Current = 0;
  return choice;
}

// ---------------------------------------------------------------------------
// Template files

namespace {

using platform::TextEncoding;

struct TDecoded {
  TextEncoding Encoding = TextEncoding::Utf8;
  QString Eol = QStringLiteral("\n");
  QString Text;
};

TDecoded Decode(const QByteArray& bytes) {
  TDecoded d;
  // d.Encoding is handed to the decoder, and WriteTemplate later reads it as the file's encoding.
  d.Text = FromU16(platform::decode_text(std::string_view(bytes.constData(), size_t(bytes.size())), d.Encoding));
  // One CR LF anywhere in the file makes CR LF the line end for the whole file.
  if (d.Text.contains(QLatin1String("\r\n"))) d.Eol = QStringLiteral("\r\n");
  return d;
}

QByteArray Encode(const QString& text, TextEncoding encoding) {
  return QByteArray::fromStdString(platform::encode_text(U16(text), encoding));
}

// Sections with their key/value pairs in file order. A section or key named
// twice keeps its first occurrence, as the profile functions read them.
struct TIniSection {
  QString Name;
  QHash<QString, QString> Values;  // keys upper-cased
};

QString IniKey(const QString& key) { return key.trimmed().toUpper(); }

QList<TIniSection> ParseIni(const QString& text) {
  QList<TIniSection> sections;
  QHash<QString, int> byName;
  TIniSection* current = nullptr;
  // The lines are split at LF only; trimming then removes a CR left at the line end.
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    const QStringView t = line.trimmed();
    if (t.isEmpty() || t.front() == QLatin1Char(';')) continue;
    if (t.front() == QLatin1Char('[')) {
      const qsizetype close = t.indexOf(QLatin1Char(']'));
      // After a "[" line with no "]", the following keys belong to no section and are dropped.
      if (close < 0) {
        current = nullptr;
        continue;
      }
      const QString name = t.mid(1, close - 1).trimmed().toString();
      const QString key = IniKey(name);
      auto it = byName.find(key);
      if (it != byName.end()) {
        current = nullptr;  // a repeated section is shadowed by the first one
        continue;
      }
      byName.insert(key, int(sections.size()));
      sections.append(TIniSection{name, {}});
      // The pointer stays valid because the list grows only when a new section starts, and that
      // start resets the pointer.
      current = &sections.last();
      continue;
    }
    if (!current) continue;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // Lines without "=" or with nothing before it are skipped.
    if (eq <= 0) continue;
    const QString key = IniKey(t.left(eq).toString());
    QString value = t.mid(eq + 1).trimmed().toString();
    // One pair of enclosing quotes is removed: "\"a b\"" becomes a b.
    if (value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"'))
      value = value.mid(1, value.size() - 2);
    if (!current->Values.contains(key)) current->Values.insert(key, value);
  }
  return sections;
}

std::optional<QString> Value(const TIniSection& s, const char* key) {
  // The key is upper-cased to match how IniKey stored it.
  auto it = s.Values.find(QString::fromLatin1(key).toUpper());
  if (it == s.Values.end()) return std::nullopt;
  return *it;
}

// Integers as written by the profile functions: decimal with a sign, or
// "0x"/"$" hexadecimal. Unreadable values keep the default.
std::optional<qint64> ParseInt(QString v) {
  v = v.trimmed();
  bool ok = false;
  qint64 n = 0;
  // Examples: "0x1F" gives 31, "$FF" gives 255, "-12" gives −12, and "1.5" gives nothing.
  if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    n = v.mid(2).toLongLong(&ok, 16);
  else if (v.startsWith(QLatin1Char('$')))
    n = v.mid(1).toLongLong(&ok, 16);
  else
    n = v.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return n;
}

int ReadInt(const TIniSection& s, const char* key, int def, qint64 lo, qint64 hi) {
  const auto v = Value(s, key);
  if (!v) return def;
  const auto n = ParseInt(*v);
  if (!n) return def;
  // Out-of-range values are clamped, not rejected. An x of 70000 becomes 60000.
  return int(std::clamp(*n, lo, hi));
}

bool ReadBool(const TIniSection& s, const char* key, bool def) {
  const auto v = Value(s, key);
  if (!v) return def;
  const auto n = ParseInt(*v);
  // A value such as "true" does not parse, so the default is kept.
  return n ? *n != 0 : def;
}

// "1,5" (written where the decimal separator is a comma) and "1.5" alike.
double ReadFloat(const TIniSection& s, const char* key, double def, double lo, double hi) {
  const auto v = Value(s, key);
  if (!v) return def;
  QString t = v->trimmed();
  // "1,5" becomes "1.5" before parsing. NaN and infinity keep the default.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double d = t.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return def;
  return std::clamp(d, lo, hi);
}

// Limits that keep absurd template values from reaching the page view: a
// centre within 100 inches of the page corner, the stamp's own zoom limits,
// label boxes up to 20000 page pixels, fonts up to 1000 points.
constexpr qint64 kMaxCoord = 60000;
constexpr double kMinScale = 0.1, kMaxScale = 4.0;
constexpr qint64 kMaxBox = 20000;
constexpr qint64 kMaxFont = 1000;
constexpr qint64 kIntMin = std::numeric_limits<int>::min(), kIntMax = std::numeric_limits<int>::max();

// Seven significant digits: a stamp keeps its zoom as a single-precision
// float, so 1.1 read into it and written back stays "1.1".
QString FloatText(double v) { return QString::number(v, 'g', 7); }

}  // namespace

TTemplate ParseTemplate(const QByteArray& bytes) {
  TTemplate t;
  const QList<TIniSection> sections = ParseIni(Decode(bytes).Text);
  for (const TIniSection& s : sections) {
    // ParseIni merges section names without regard to case, so at most one "property" section
    // reaches this point.
    if (s.Name.compare(QLatin1String("property"), Qt::CaseInsensitive) == 0) {
      t.KeyWords = Value(s, "keyword").value_or(QString());
      t.Landscape = ReadBool(s, "landscape", false);
      t.LandscapeInvert = ReadBool(s, "landscapeinvert", false);
      continue;
    }
    if (!s.Name.contains(QLatin1String("figure"), Qt::CaseInsensitive)) continue;
    TTemplateElement e;
    e.Section = s.Name;
    e.Type = Value(s, "type").value_or(QString());
    e.Kind = StampTypeOfKey(e.Type);
    // Elements whose type names no stamp kind are left out.
    if (e.Kind == sttNone) continue;
    e.Page = ReadInt(s, "page", 1, kIntMin + 1, kIntMax);
    e.DiffLoc = ReadBool(s, "diffloc", false);
    e.X = ReadInt(s, "x", 0, -kMaxCoord, kMaxCoord);
    e.Y = ReadInt(s, "y", 0, -kMaxCoord, kMaxCoord);
    // The remainder keeps its sign: −450 gives −90.
    e.Angle = ReadInt(s, "angle", 0, kIntMin, kIntMax) % 360;
    e.Scale = ReadFloat(s, "scale", 1.0, kMinScale, kMaxScale);
    e.Saturation = ReadFloat(s, "saturation", 2.3, 0.0, 100.0);
    // Height and Width are set only when the file names them, so absent values keep the defaults
    // that depend on orientation.
    if (Value(s, "height")) e.Height = ReadInt(s, "height", 100, 1, kMaxBox);
    if (Value(s, "width")) e.Width = ReadInt(s, "width", 1000, 1, kMaxBox);
    e.Transparent = ReadBool(s, "transparent", true);
    e.FontName = Value(s, "FontName").value_or(e.FontName);
    if (e.FontName.trimmed().isEmpty()) e.FontName = QString::fromUtf16(kDefaultFontName);
    e.FontCharset = ReadInt(s, "FontCharset", kDefaultFontCharset, 0, 255);
    // The upper bound admits colours written as unsigned hex. A value above INT_MAX turns into a
    // negative int and converts back to the same 32 bits. TemplateText writes that signed form.
    e.FontColor = unsigned(ReadInt(s, "FontColor", int(kDefaultFontColor), kIntMin, 0xFFFFFFFFll));
    e.FontHeight = ReadInt(s, "FontHeight", kDefaultFontHeight, -kMaxFont, kMaxFont);
    e.FontSize = ReadInt(s, "FontSize", kDefaultFontSize, 1, kMaxFont);
    e.FontStyle = ReadInt(s, "FontStyle", 0, 0, 15);
    t.Elements << e;
  }
  return t;
}

std::optional<TTemplate> ReadTemplate(const QString& path) {
  std::string bytes;
  if (!platform::read_file(LocalPath(path), bytes)) return std::nullopt;
  return ParseTemplate(QByteArray::fromStdString(bytes));
}

QString TemplateText(const TTemplate& t, const QString& eol) {
  QString out;
  auto line = [&](const QString& s) { out += s + eol; };
  // A stored value "\"x\"" is written as "\"\"x\"\"", and the reader's single unquoting gives back
  // "\"x\"".
  auto kv = [&](const char* key, QString value) {
    // The reader drops one pair of enclosing quotes: keep a quoted value quoted.
    if (value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"'))
      value = QLatin1Char('"') + value + QLatin1Char('"');
    line(QString::fromLatin1(key) + QLatin1Char('=') + value);
  };
  auto num = [&](const char* key, qint64 value) { kv(key, QString::number(value)); };
  line(QStringLiteral("[property]"));
  kv("keyword", t.KeyWords);
  num("landscape", t.Landscape ? 1 : 0);
  num("landscapeinvert", t.LandscapeInvert ? 1 : 0);
  for (const TTemplateElement& e : t.Elements) {
    line(QLatin1Char('[') + e.Section + QLatin1Char(']'));
    kv("type", e.Type);
    num("x", e.X);
    num("y", e.Y);
    if (e.Kind == sttLabel) {
      // A label without a height or width is saved with 100 and 1000. After a reload those values
      // are fixed and no longer depend on orientation.
      num("height", e.Height.value_or(100));
      num("width", e.Width.value_or(1000));
      num("transparent", e.Transparent ? 1 : 0);
      kv("FontName", e.FontName);
      num("FontCharset", e.FontCharset);
      num("FontColor", qint32(e.FontColor));
      num("FontHeight", e.FontHeight);
      num("FontSize", e.FontSize);
      num("FontStyle", e.FontStyle);
    }
    num("angle", e.Angle);
    num("page", e.Page);
    kv("scale", FloatText(e.Scale));
    kv("saturation", FloatText(e.Saturation));
    num("diffloc", e.DiffLoc ? 1 : 0);
  }
  return out;
}

bool WriteTemplate(const QString& path, const TTemplate& t) {
  TextEncoding encoding = TextEncoding::Utf8;
  QString eol = QStringLiteral("\n");
  std::string old;
  // When the old file cannot be read, the new file is UTF-8 with LF line ends.
  if (platform::read_file(LocalPath(path), old)) {
    const TDecoded d = Decode(QByteArray::fromStdString(old));
    encoding = d.Encoding;
    eol = d.Eol;
  }
  const QByteArray bytes = Encode(TemplateText(t, eol), encoding);
  return platform::write_file_atomic(LocalPath(path), bytes.toStdString());
}

int TemplateOrientation(bool landscape, bool landscapeInvert) {
  if (!landscape) return 0;
  return landscapeInvert ? 1 : 3;
}

// ---------------------------------------------------------------------------
// Placing and saving elements

std::optional<int> ElementPage(int page, int pageCount, bool& fromEnd) {
  // Example with pageCount 5: page −1 gives 5 from the end, page −6 gives 0 and so nothing, and
  // page 0 returns 0, meaning every page.
  fromEnd = false;
  // The arithmetic uses 64 bits, so adding pageCount + 1 to a very negative page cannot overflow.
  qint64 p = page;
  if (p < 0) {
    p += qint64(pageCount) + 1;
    fromEnd = true;
    if (p < 1) return std::nullopt;
  }
  if (p > pageCount) return std::nullopt;
  return int(p);
}

QList<TElementStamp> ElementStamps(const TTemplateElement& e, int page, int pageCount) {
  QList<TElementStamp> list;
  if (page == 0 && e.DiffLoc) {
    // Example: figure3 on a document of 3 pages gives figure3___1, figure3___2 and figure3___3,
    // each fixed to its page.
    for (int p = 1; p <= pageCount; ++p) list.append({e.Section + QStringLiteral("___") + QString::number(p), p});
  } else {
    list.append({e.Section, page});
  }
  return list;
}

bool StampOfSection(const QString& stampName, const QString& section) {
  if (stampName == section) return true;
  const QString prefix = section + QStringLiteral("___");
  if (!stampName.startsWith(prefix)) return false;
  bool ok = false;
  // The name belongs to the section only if the whole suffix parses as an integer. "figure1___"
  // and "figure1___x" do not belong.
  stampName.mid(prefix.size()).toInt(&ok);
  return ok;
}

bool IsPerPageCopy(const QString& stampName) { return stampName.contains(QLatin1String("___")); }

QPoint LabelBoxSize(const TTemplateElement& e, bool turned) {
  // A turned page swaps the defaults to 100 wide and 1000 high.
  if (turned) return QPoint(e.Width.value_or(100), e.Height.value_or(1000));
  return QPoint(e.Width.value_or(1000), e.Height.value_or(100));
}

TFluctuation RandomFluctuation(TStampType kind, QRandomGenerator& random) {
  TFluctuation f;
  if (kind == sttSign) {
    // QRandomGenerator::bounded excludes its upper limit, so the angle is −5 … 4.
    f.Angle = random.bounded(-5, 5);
    static constexpr double kScales[] = {-0.2, -0.1, 0.0, 0.1};
    // bounded(4) gives an index from 0 to 3, one for each entry of the table.
    f.Scale = kScales[random.bounded(4)];
  } else if (kind == sttStamp) {
    f.Angle = random.bounded(-10, 10);
  }
  // Only signatures and seals get a centre offset. Other kinds keep zero.
  if (kind == sttSign || kind == sttStamp) f.Center = QPoint(random.bounded(-10, 10), random.bounded(-10, 10));
  return f;
}

std::optional<TSavedPage> SavedPage(const QString& stampName, TStampType kind, int stampPage,
                                    bool fromEnd, int currentPage, int pageCount) {
  // Pictures pasted from the clipboard are never written into a template.
  if (kind == sttFromClipboard) return std::nullopt;
  if (IsPerPageCopy(stampName)) {
    // Only the copy on the current page is saved, as one element for every page with diffloc. The
    // other copies add nothing, so the element is not repeated.
    if (stampPage != currentPage) return std::nullopt;
    return TSavedPage{0, true};
  }
  // This undoes ElementPage: a stamp on page 5 of 5 counted from the end is saved as −1.
  return TSavedPage{fromEnd ? stampPage - (pageCount + 1) : stampPage, false};
}
