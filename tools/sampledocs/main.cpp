// sampledocs: makes the demo data set of the common data folder.
//
//   sampledocs <data folder> [<libfaxkit32.so>]
//   sampledocs --preview <folder>     the pages as drawn, the last one signed
//                                     with its template, as PNG files
//
// Writes Demo/ (the three sample documents as fax TIFFs with their text
// layer and description, assembled by the library like every signed
// document), the pictures of the two demo companies (Signatures/, Stamps/,
// Pictures/), their label texts (Labels/), companies.cfg and the templates
// (Templates/) whose elements sit on the documents' signature lines.
// The library defaults to libfaxkit32.so beside the program.
#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "platform/bitmap.h"
#include "tools/sampledocs/canvas.h"
#include "tools/sampledocs/documents.h"
#include "tools/sampledocs/pictures.h"

namespace {

using namespace sampledocs;

// The three library entry points that bindFaxkit resolves; writeDocument calls them in the order
// glue, text layer, description.
struct Faxkit {
  GlueFaxsExExW_fn* glue = nullptr;
  AddOcrData2TifW_fn* addOcr = nullptr;
  SetDescriptionW_fn* setDescription = nullptr;
};

// Combined with the Group 3 value as the flags of the glue call in writeDocument, whose input list
// holds bitmap handles.
constexpr uint32_t kFlagBitmaps = 0x4;
constexpr uint32_t kGroup3OneDimensional = 3 * 0x1000;

// The pointer aims into the QString's own UTF-16 buffer, so it stays valid only while that QString
// lives and is unchanged.
const WCHAR* w(const QString& s) { return reinterpret_cast<const WCHAR*>(s.utf16()); }

// Always returns false, so callers can write "return fail(...)" or "ok || fail(...)".
bool fail(const QString& what) {
  std::fprintf(stderr, "sampledocs: %s\n", what.toUtf8().constData());
  return false;
}

// The handle is never closed, so the resolved function pointers stay usable for the rest of the
// run.
bool bindFaxkit(const std::string& path, Faxkit& fk) {
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return fail(QString("cannot load %1: %2").arg(QString::fromStdString(path), ::dlerror()));
  fk.glue = reinterpret_cast<GlueFaxsExExW_fn*>(::dlsym(lib, "GlueFaxsExExW"));
  fk.addOcr = reinterpret_cast<AddOcrData2TifW_fn*>(::dlsym(lib, "AddOcrData2TifW"));
  fk.setDescription = reinterpret_cast<SetDescriptionW_fn*>(::dlsym(lib, "SetDescriptionW"));
  // All three exports are required; a library missing any one is rejected before any document is
  // made.
  if (!fk.glue || !fk.addOcr || !fk.setDescription) return fail("the library lacks an assembly or text layer export");
  return true;
}

// Pages assembled as Group 3 fax pages, then the words added, then the
// description: the order in which the print job converter makes a document.
// Intermediate files are removed; the document appears only when complete.
bool writeDocument(const Faxkit& fk, const QString& folder, const SampleDocument& doc) {
  const QString target = folder + doc.fileName;
  const QString pagesFile = target + ".pages.tif", textFile = target + ".text.tif";
  // Leftovers from an interrupted earlier run are cleared so they cannot be mistaken for this
  // run's output.
  QFile::remove(pagesFile);
  QFile::remove(textFile);

  std::vector<HBITMAP> bitmaps;
  for (const auto& page : doc.pages) bitmaps.push_back(page->toBitmap());
  // One handle per page followed by a terminating null entry.
  std::vector<const void*> inputs(bitmaps.begin(), bitmaps.end());
  inputs.push_back(nullptr);
  bool ok = true;
  // If any page failed to convert, the glue call is skipped and the result is set to
  // FAXKIT_GLUE_PAGE_FAILED, which the check below rejects.
  for (HBITMAP b : bitmaps) ok = ok && b;
  uint32_t glued = ok ? fk.glue(w(pagesFile), inputs.data(), nullptr, nullptr, nullptr, nullptr, 0,
                                kFlagBitmaps | kGroup3OneDimensional, nullptr)
                      : FAXKIT_GLUE_PAGE_FAILED;
  // The bitmaps are freed whether or not assembly succeeded.
  for (HBITMAP b : bitmaps)
    if (b) DeleteObject(b);
  // Bit 0x8000 is treated as failure and the upper 16 bits as the number of pages written. For the
  // two-page waybill, anything but 2 in the upper half fails.
  if ((glued & 0x8000) || (glued >> 16) != doc.pages.size())
    return fail(QString("assembling %1 failed (0x%2)").arg(doc.fileName).arg(glued, 8, 16, QChar('0')));

  // These are parallel arrays with one entry per page. The records point into each canvas's word
  // vector, which doc keeps alive during the call.
  std::vector<int32_t> counts;
  std::vector<const TOCRPackWordW*> records;
  for (const auto& page : doc.pages) {
    counts.push_back(int32_t(page->words().size()));
    records.push_back(page->words().data());
  }
  const int added = fk.addOcr(w(textFile), w(pagesFile), counts.data(), records.data(), w(doc.subject), 0);
  // The page-only file is removed whatever addOcr returned.
  QFile::remove(pagesFile);
  if (added != 0) return fail(QString("adding the text layer to %1 failed (%2)").arg(doc.fileName).arg(added));

  const QString creator = "Pendrix", author = demoCompany(0).name;
  // The author is always the first demo company, whichever document this is.
  const TDocInfoW info{1, w(doc.subject), w(creator), nullptr, w(author), w(doc.title)};
  const int described = fk.setDescription(w(textFile), &info);
  if (described != 0) {
    QFile::remove(textFile);
    return fail(QString("describing %1 failed (%2)").arg(doc.fileName).arg(described));
  }
  // QFile::rename does not overwrite an existing file, so the old document is removed first.
  QFile::remove(target);
  if (!QFile::rename(textFile, target)) return fail("cannot write " + target);
  // The lambda sums the words over all pages for the report line.
  std::printf("%s: %zu page(s), %zu words\n", target.toUtf8().constData(), doc.pages.size(),
              [&] {
                size_t n = 0;
                for (const auto& p : doc.pages) n += p->words().size();
                return n;
              }());
  return true;
}

// Writes UTF-8 to a ".tmp" sibling and then renames it, so the path never holds half-written text.
// Missing parent folders are created first.
bool writeText(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path + ".tmp");
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail("cannot write " + path);
  f.write(text.toUtf8());
  f.close();
  QFile::remove(path);
  return QFile::rename(path + ".tmp", path) || fail("cannot write " + path);
}

bool writePicture(const QString& path, const QImage& img) {
  QDir().mkpath(QFileInfo(path).path());
  return img.save(path, "PNG") || fail("cannot write " + path);
}

// Writes one [property] section, then one [figureN] section per element, numbered from 0 in
// element order. Saturation and diffloc are the same fixed values for every element.
QString templateText(const TemplateFile& t) {
  QString s;
  QTextStream out(&s);
  out << "[property]\n"
      << "keyword=" << t.keywords << "\n"
      << "landscape=" << (t.landscape ? 1 : 0) << "\n"
      << "landscapeinvert=0\n";
  for (size_t i = 0; i < t.elements.size(); ++i) {
    const PlacedElement& e = t.elements[i];
    out << "[figure" << i << "]\n"
        << "type=" << e.key << "\n"
        << "x=" << e.center.x() << "\n"
        << "y=" << e.center.y() << "\n"
        << "angle=" << e.angle << "\n"
        << "page=" << e.page << "\n"
        << "scale=" << e.scale << "\n"
        << "saturation=2.3\n"
        << "diffloc=0\n";
  }
  return s;
}

// The stamp library of the two demo companies. Captions of the elements are
// shared; each company lists its own files, all drawn at kPictureDpi.
bool writeLibrary(const QString& data) {
  // Per-company file names, label text and the seeds handed to the signature generator.
  struct People {
    const char* director1;
    const char* director2;
    const char* accountant;
    const char* seal;
    const char* logo;
    const char* label;
    const char* labelText;
    unsigned directorSeed, accountantSeed;
  };
  const People people[2] = {
      {"kuznetsov1.png", "kuznetsov2.png", "smirnova.png", "vektor-seal.png", "vektor-logo.png", "label1.txt",
       "Копия верна", 11u, 23u},
      {"petrov1.png", "petrov2.png", "volkova.png", "meridian-seal.png", "meridian-logo.png", "label2.txt",
       "Оригинал направлен почтой", 37u, 41u},
  };
  // Every picture is listed at the same resolution it is drawn at.
  const QString res = QString::number(kPictureDpi);
  QString cfg =
      "[settings]\nsign1=Первая подпись\nsign2=Вторая подпись\nstamp1=Печать\npicture1=Логотип\nlabel1=Надпись 1\n";
  for (int i = 0; i < 2; ++i) {
    const Company& co = demoCompany(i);
    const People& p = people[i];
    // Both director pictures use the same seed and differ only in the last argument (0 or 1).
    // Evaluation short-circuits, so the first failed write stops everything.
    if (!writePicture(data + "Signatures/" + p.director1, signature(co.directorShort[0], p.directorSeed, 0)) ||
        !writePicture(data + "Signatures/" + p.director2, signature(co.directorShort[0], p.directorSeed, 1)) ||
        !writePicture(data + "Signatures/" + p.accountant, signature(co.accountantShort[0], p.accountantSeed, 0)) ||
        !writePicture(data + "Stamps/" + p.seal, seal(co)) ||
        !writePicture(data + "Pictures/" + p.logo, logo(co, i)) ||
        !writeText(data + "Labels/" + p.label, QString(p.labelText)))
      return false;
    cfg += QString("[%1]\nname=%2\ncolwidth=82\n").arg(co.section, co.name);
    // sign1 names two files joined by '?', and its resolution is repeated once per file in the
    // same form.
    cfg += QString("sign1=%1?%2\nsign1_res=%3?%3\n").arg(p.director1, p.director2, res);
    cfg += QString("sign2=%1\nsign2_res=%2\n").arg(p.accountant, res);
    cfg += QString("stamp1=%1\nstamp1_res=%2\n").arg(p.seal, res);
    cfg += QString("picture1=%1\npicture1_res=%2\n").arg(p.logo, res);
    cfg += QString("label1=%1\n").arg(p.label);
  }
  return writeText(data + "companies.cfg", cfg);
}

// The last page as the first demo company signs it with the document's
// template: every element's first picture centred on its place, in ink.
QImage withStamps(const QImage& drawn, const TemplateFile& t) {
  // Multiply composition darkens by the picture's colours: white areas of a signature or seal
  // leave the page unchanged, and ink shows through like a real stamp.
  QImage out = drawn.convertToFormat(QImage::Format_RGB32);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const Company& co = demoCompany(0);
  for (const PlacedElement& e : t.elements) {
    // sign1 and sign2 reuse seeds 11 and 23 from the first entry of people, so the preview shows
    // the same strokes that writeLibrary saves. Any other key gets the seal.
    QImage pic = e.key == "sign1" ? signature(u'К', 11u, 0) : e.key == "sign2" ? signature(u'С', 23u, 0) : seal(co);
    // Stored-page pixels of the centre; a landscape drawing lies turned.
    const double x = e.center.x() * kDpiX / 600.0, y = e.center.y() * kDpiY / 600.0;
    // For landscape, the drawn x axis runs up the stored page. Drawn x = 0 lands at stored y =
    // kFaxWidth, and drawn y becomes stored x.
    const QPointF c = t.landscape ? QPointF(y, kFaxWidth - x) : QPointF(x, y);
    // Pictures are drawn at kPictureDpi. For scale 1 on an axis whose page dpi equals kPictureDpi,
    // the factor is 1. Landscape swaps which page dpi applies to each picture axis.
    const double sx = e.scale * (t.landscape ? kDpiY : kDpiX) / kPictureDpi;
    const double sy = e.scale * (t.landscape ? kDpiX : kDpiY) / kPictureDpi;
    const QSizeF size(pic.width() * sx, pic.height() * sy);
    p.drawImage(QRectF(c - QPointF(size.width() / 2, size.height() / 2), size), pic);
  }
  p.end();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sampledocs <data folder> [<libfaxkit32.so>]\n");
    return 2;
  }
  // This must happen before QGuiApplication is constructed. It lets the tool run without a display
  // unless the caller chose a platform.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  // "--preview" with no folder falls through and is taken as the data folder name.
  if (std::string(argv[1]) == "--preview" && argc > 2) {
    if (!loadFonts()) return 1;
    const QString folder = QString::fromLocal8Bit(argv[2]) + "/";
    QDir().mkpath(folder);
    // Preview needs only the fonts; the library is not loaded.
    for (const SampleDocument& d : {makeInvoice(), makeVatInvoice(), makeWaybill()})
      for (size_t i = 0; i < d.pages.size(); ++i) {
        QImage page = d.pages[i]->preview();
        // Only the last page is stamped, matching the templates' page = -1.
        if (i + 1 == d.pages.size()) page = withStamps(page, d.layout);
        if (!page.save(folder + d.fileName + QString("-%1.png").arg(i + 1))) return 1;
      }
    return 0;
  }
  QString data = QString::fromLocal8Bit(argv[1]);
  if (!data.endsWith('/')) data += '/';
  // With no library argument, the library is looked up in the directory of the running executable.
  std::string lib = argc > 2 ? argv[2]
                             : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libfaxkit32.so").string();
  Faxkit fk;
  if (!loadFonts() || !bindFaxkit(lib, fk)) return 1;

  const QString demo = data + "Demo/";
  QDir().mkpath(demo);
  std::vector<SampleDocument> docs;
  docs.push_back(makeInvoice());
  docs.push_back(makeVatInvoice());
  docs.push_back(makeWaybill());
  // Each document is followed by its own template. The first failure ends the run and leaves
  // earlier outputs in place.
  for (const SampleDocument& d : docs)
    if (!writeDocument(fk, demo, d) || !writeText(data + "Templates/" + d.layout.name + ".tpl", templateText(d.layout)))
      return 1;
  const TemplateFile def = defaultTemplate();
  if (!writeText(data + "Templates/" + def.name + ".tpl", templateText(def))) return 1;
  // The signature, seal, logo and label pictures and companies.cfg are written last.
  return writeLibrary(data) ? 0 : 1;
}
