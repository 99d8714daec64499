// The demo data set: the sample documents are fax TIFFs whose text layer
// leads key-word matching to their own template, the templates put the
// stamps on the signature lines, and companies.cfg lists pictures that exist.
// Checked on the data set kept in data/ and on a fresh run of the generator.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "faxkit/textlayer/text_record.h"
#include "platform/memory.h"
#include "store/keywords.h"
#include "support/testing.h"

namespace {

using testing_support::Faxkit;
using testing_support::ScratchDir;

using GetOcrDataFn = GetOcrDataW_fn*;
using FindOcrTextsFn = FindOcrTextsW_fn*;

struct Sample {
  const char* file;
  const char* templ;
  int pages;
  int yres;        // stored rows per inch
  bool landscape;  // words lie across the raster
  const char* subject;
};
const Sample kSamples[] = {
    {"счет.tif", "Счет", 1, 196, false, "Счет на оплату"},
    {"счет-фактура.tif", "Счет-фактура", 1, 196, true, "Счет-фактура"},
    {"накладная.tif", "Накладная", 2, 98, false, "Товарная накладная"},
};

std::u16string u16(const QString& s) { return s.toStdU16String(); }

// A template file read line by line: the key words and the element sections.
struct Element {
  QString type;
  int x = 0, y = 0, page = 1, angle = 0;
};
struct Template {
  QStringList keywords;
  bool landscape = false;
  std::vector<Element> elements;
};

Template read_template(const QString& path) {
  Template t;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return t;
  QString section;
  for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith('[')) {
      section = line.mid(1, line.size() - 2).toLower();
      if (section.contains("figure")) t.elements.emplace_back();
      continue;
    }
    const QString key = line.section('=', 0, 0), value = line.section('=', 1);
    if (section == "property" && key == "keyword") {
      for (const QString& k : value.split(',')) if (!k.trimmed().isEmpty()) t.keywords << k.trimmed();
    } else if (section == "property" && key == "landscape") {
      t.landscape = value == "1";
    } else if (section.contains("figure")) {
      Element& e = t.elements.back();
      if (key == "type") e.type = value;
      if (key == "x") e.x = value.toInt();
      if (key == "y") e.y = value.toInt();
      if (key == "page") e.page = value.toInt();
      if (key == "angle") e.angle = value.toInt();
    }
  }
  return t;
}

// The text layer of every page of a document, freed at the end.
class TextLayer {
 public:
  TextLayer(const Faxkit& fk, const std::string& path, int pages) {
    auto get = fk.get<GetOcrDataFn>("GetOcrDataW");
    const std::u16string p = u16(QString::fromStdString(path));
    for (int i = 1; get && i <= pages; ++i) {
      TOCRData* block = nullptr;
      const uint64_t r = get(reinterpret_cast<const WCHAR*>(p.c_str()), i, &block);
      EXPECT_EQ(r & 0x8000, 0u) << path << " page " << i;
      blocks_.push_back(block);
    }
  }
  ~TextLayer() {
    for (TOCRData* b : blocks_) LocalFree(b);
  }
  TextLayer(const TextLayer&) = delete;
  TextLayer& operator=(const TextLayer&) = delete;

  const std::vector<TOCRData*>& blocks() const { return blocks_; }
  const TOCRPackWordW* words(size_t page) const { return reinterpret_cast<const TOCRPackWordW*>(blocks_[page] + 1); }
  // The first record of the page whose text is the given word.
  const TOCRPackWordW* find(size_t page, const QString& word) const {
    for (int i = 0; blocks_[page] && i < blocks_[page]->nPageWords; ++i)
      if (QString::fromUtf16(words(page)[i].Text) == word) return &words(page)[i];
    return nullptr;
  }

 private:
  std::vector<TOCRData*> blocks_;
};

// Every page decodes with libtiff as a Group 3 fax page of 1728 pixels at
// 204 dpi across and the sample's rows per inch.
void check_fax_tiff(const std::string& path, const Sample& s) {
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr) << path;
  int pages = 0;
  do {
    ++pages;
    uint32_t width = 0, rows = 0;
    uint16_t compression = 0;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    EXPECT_EQ(width, 1728u) << path;
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX3) << path;
    EXPECT_EQ(std::lround(xres), 204) << path;
    EXPECT_EQ(std::lround(yres), s.yres) << path;
    EXPECT_EQ(rows, s.yres == 98 ? 1146u : 2292u) << path;  // A4
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
    int black = 0;
    for (uint32_t y = 0; y < rows; ++y) {
      ASSERT_EQ(TIFFReadScanline(tif, line.data(), y, 0), 1) << path << " row " << y;
      for (uint8_t b : line) black += __builtin_popcount(b);  // min-is-white: 1 is black
    }
    EXPECT_GT(black, 20000) << path << ": a printed page, not a blank one";
    char* description = nullptr;
    if (pages == 1) {
      ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description)) << path;
      EXPECT_TRUE(QString::fromUtf8(description).contains(s.subject)) << description;
    }
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  EXPECT_EQ(pages, s.pages) << path;
}

// Score of a template for a document: the length of its longest key word
// that the text layer search finds (the rule by which a template is chosen).
int score(const Faxkit& fk, const TextLayer& layer, const QStringList& keywords) {
  auto find = fk.get<FindOcrTextsFn>("FindOcrTextsW");
  int best = 0;
  for (const QString& k : keywords) {
    const std::u16string query = u16('"' + k + '"');
    if (find(layer.blocks().data(), reinterpret_cast<const WCHAR*>(query.c_str())) == 1)
      best = std::max(best, int(k.size()));
  }
  return best;
}

void check_data_set(const Faxkit& fk, const std::string& data) {
  ASSERT_TRUE(fk.get<GetOcrDataFn>("GetOcrDataW") && fk.get<FindOcrTextsFn>("FindOcrTextsW"));
  std::map<QString, Template> templates;
  for (const Sample& s : kSamples)
    templates[s.templ] = read_template(QString::fromStdString(data) + "Templates/" + s.templ + ".tpl");
  const Template def = read_template(QString::fromStdString(data) + "Templates/По умолчанию.tpl");
  EXPECT_TRUE(def.keywords.isEmpty());
  EXPECT_FALSE(def.elements.empty());

  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const std::string path = data + "Demo/" + s.file;
    check_fax_tiff(path, s);
    TextLayer layer(fk, path, s.pages);
    ASSERT_EQ(layer.blocks().size(), size_t(s.pages));
    for (int p = 0; p < s.pages; ++p) {
      const TOCRData* b = layer.blocks()[size_t(p)];
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->Pages, s.pages);
      EXPECT_GT(b->nPageWords, 100);
      for (int i = 0; i < b->nPageWords; ++i) {
        const TOCRPackWordW& w = layer.words(size_t(p))[i];
        ASSERT_EQ(w.LangId, 1251);
        ASSERT_EQ(w.Angle, s.landscape ? 270 : 0);
        ASSERT_TRUE(w.Left < w.Right && w.Top < w.Bottom && w.Left >= 0 && w.Right <= 1728 &&
                    w.Bottom <= b->height)
            << QString::fromUtf16(w.Text).toStdString();
        ASSERT_GE(w.FontSize, 5);
      }
    }

    // Key-word matching picks the document's own template and no other.
    const Template& own = templates[s.templ];
    const int ownScore = score(fk, layer, own.keywords);
    EXPECT_GT(ownScore, 0);
    for (const auto& [name, t] : templates) {
      if (name == s.templ) continue;
      EXPECT_LT(score(fk, layer, t.keywords), ownScore) << name.toStdString();
    }
    EXPECT_EQ(own.landscape, s.landscape);

    // The application's own choice: the file name and the joined page text
    // searched for every template's key words.
    QString text;
    for (const TOCRData* b : layer.blocks()) text += JoinPageWords(b) + "\r\n\r\n";
    const QString folder = QString::fromStdString(data) + "Templates/";
    const TTemplateChoice choice = ChooseTemplate(ListTemplateFiles(folder), SearchText(QString::fromStdString(path), text),
                                                  "По умолчанию.tpl");
    ASSERT_GE(choice.Current, 0);
    EXPECT_EQ(choice.Entries[choice.Current].Name, s.templ);
    int matched = 0;
    for (const TTemplateEntry& e : choice.Entries) matched += e.Matched;
    EXPECT_EQ(matched, 1);

    // The director's signature lands by his name on the last page, upright
    // as the page is shown, and the seal on that page.
    const size_t last = size_t(s.pages - 1);
    const TOCRPackWordW* name = layer.find(last, "Кузнецов");
    ASSERT_NE(name, nullptr);
    const double rowsScale = s.yres == 98 ? 2.0 : 1.0;
    const double nameX = (name->Left + name->Right) / 2.0 * 600 / 204;
    const double nameY = (name->Top + name->Bottom) / 2.0 * rowsScale * 600 / 196;
    bool signed_ = false, sealed = false;
    for (const Element& e : own.elements) {
      EXPECT_EQ(e.page, -1);
      EXPECT_EQ(e.angle, s.landscape ? 270 : 0);
      EXPECT_TRUE(e.x > 0 && e.x < 1728 * 600 / 204 && e.y > 0 && e.y < 297 * 600 / 25.4) << e.type.toStdString();
      if (e.type == "sign1") {
        signed_ = true;
        EXPECT_LT(std::hypot(e.x - nameX, e.y - nameY), 45 / 25.4 * 600) << "sign1 far from the director's name";
      }
      sealed = sealed || e.type == "stamp1";
    }
    EXPECT_TRUE(signed_);
    EXPECT_TRUE(sealed);
  }
}

// Each company's element lists name files of its kind folder, with one
// resolution per file; pictures have the white (transparent) background.
void check_library(const std::string& data) {
  QFile f(QString::fromStdString(data) + "companies.cfg");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::map<QString, QString> folders = {
      {"sign", "Signatures/"}, {"stamp", "Stamps/"}, {"picture", "Pictures/"}, {"label", "Labels/"}};
  int companies = 0;
  QString section;
  std::map<QString, int> counts;
  for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith('[')) {
      section = line.mid(1, line.size() - 2);
      companies += section.startsWith("company");
      continue;
    }
    if (!section.startsWith("company")) continue;
    const QString key = line.section('=', 0, 0), value = line.section('=', 1);
    if (key.endsWith("_res")) {
      EXPECT_EQ(value.split('?').size(), counts[section + key.chopped(4)]) << line.toStdString();
      for (const QString& r : value.split('?')) EXPECT_EQ(r, "300");
      continue;
    }
    for (const auto& [kind, folder] : folders) {
      if (!key.startsWith(kind) || key.endsWith("_num")) continue;
      counts[section + key] = int(value.split('?').size());
      for (const QString& name : value.split('?')) {
        const QString path = QString::fromStdString(data) + folder + name;
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        if (kind == "label") continue;
        QImage img(path);
        ASSERT_FALSE(img.isNull()) << path.toStdString();
        EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255)) << path.toStdString();
        EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1), qRgb(255, 255, 255)) << path.toStdString();
        EXPECT_EQ(std::lround(img.dotsPerMeterX() * 0.0254), 300) << path.toStdString();
      }
    }
  }
  EXPECT_EQ(companies, 2);
  EXPECT_EQ(counts["company1sign1"], 2);  // two variants of the director's signature
}

TEST(SampleDocuments, KeptDataSetIsSoundAndMatchesItsTemplates) {
  Faxkit fk;
  ASSERT_TRUE(fk.loaded());
  check_data_set(fk, PENDRIX_SOURCE_DATA);
  check_library(PENDRIX_SOURCE_DATA);
}

TEST(SampleDocuments, GeneratorMakesTheWholeDataSet) {
  Faxkit fk;
  ASSERT_TRUE(fk.loaded());
  ScratchDir dir;
  const std::string cmd = std::string("\"") + PENDRIX_BIN_DIR + "sampledocs\" \"" + dir.path() + "\" \"" +
                          PENDRIX_FAXKIT_LIB + "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  check_data_set(fk, dir.path());
  check_library(dir.path());
}

}  // namespace
