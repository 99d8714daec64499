// PDFs of other programs and pictures rendered into a fax TIFF with a text
// layer: poppler draws PDF pages and gives their words, Qt reads pictures;
// the library codes the pages and stores the words.
#include "document/ForeignDocument.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QFile>
#include <QFileInfo>
#include <QTransform>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/BitmapImage.h"
#include "document/DocumentRecognition.h"
#include "faxkit/include/faxkit32.h"
#include "platform/bitmap.h"
#include "store/faxkit32_common.h"

namespace {

constexpr int kDpi = 200;
constexpr int kMaxPages = 1000;
constexpr uint32_t kGlueBitmaps = 0x4;
constexpr uint32_t kGroup4 = 8u << 12;     // one-bit pages
constexpr uint32_t kDeflate = 7u << 16;    // grey and colour pages of a PDF: sharp lines stay sharp
constexpr uint32_t kJpeg = 6u << 16;       // grey and colour pictures
constexpr uint32_t kQuality85 = 17u << 20;

bool HasSuffix(const QString& path, std::initializer_list<const char*> suffixes) {
  const QString s = QFileInfo(path).suffix().toLower();
  for (const char* x : suffixes)
    if (s == QLatin1String(x)) return true;
  return false;
}

// 1 when every pixel is near black or near white, 8 when none has colour, 24 otherwise.
int DepthOf(const QImage& rgb) {
  bool bilevel = true;
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
      if (std::abs(r - g) > 12 || std::abs(g - b) > 12 || std::abs(r - b) > 12) return 24;
      if (bilevel && g > 60 && g < 195) bilevel = false;
    }
  }
  return bilevel ? 1 : 8;
}

using Word = TRecognisedWord;

class Writer {
 public:
  explicit Writer(const QString& target) : target_(target) {
    QTemporaryFile probe(target + QStringLiteral(".XXXXXX"));
    if (probe.open()) {
      temp_ = probe.fileName() + QStringLiteral(".tif");
      plain_ = probe.fileName() + QStringLiteral("-plain.tif");
    }
  }
  ~Writer() {
    QFile::remove(temp_);
    QFile::remove(plain_);
  }
  bool ready() const { return !temp_.isEmpty(); }

  // Codes one page; false when the library refuses it.
  bool add(const QImage& rgb, uint32_t greyCoding, std::vector<Word> words) {
    const int depth = DepthOf(rgb);
    QImage page = depth == 1   ? rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                  : depth == 8 ? rgb.convertToFormat(QImage::Format_Grayscale8)
                               : rgb;
    HBITMAP bm = BitmapFromImage(page, depth == 1 ? 1 : depth == 8 ? 8 : 24);
    if (!bm) return false;
    SetBitmapDimensionEx(bm, kDpi * 10, kDpi * 10, nullptr);
    const uint32_t options = kGlueBitmaps | kQuality85 | (depth == 1 ? kGroup4 : greyCoding);
    const void* inputs[2] = {bm, nullptr};
    const std::u16string path = plain_.toStdU16String();
    const uint32_t r = Faxkit().GlueFaxsExExW(path.c_str(), inputs, u"", nullptr, nullptr, nullptr, 0, options, nullptr);
    DeleteObject(bm);
    if (r & 0x8000) return false;
    std::vector<TOCRPackWordW> records;
    for (const Word& w : words) {
      TOCRPackWordW rec;
      ToTextRecord(w, rec);
      records.push_back(rec);
    }
    words_.push_back(std::move(records));
    return true;
  }

  // The coded pages with their words become the target.
  bool finish() {
    if (words_.empty()) return false;
    std::vector<int32_t> counts;
    std::vector<const TOCRPackWordW*> arrays;
    bool any = false;
    for (const auto& w : words_) {
      counts.push_back(int32_t(w.size()));
      arrays.push_back(w.empty() ? nullptr : w.data());
      any = any || !w.empty();
    }
    bool written = false;
    if (any) {
      const std::u16string out = temp_.toStdU16String(), in = plain_.toStdU16String();
      written = Faxkit().AddOcrData2TifW(out.c_str(), in.c_str(), counts.data(), arrays.data(), u"", 0) == 0;
    } else {
      written = QFile::rename(plain_, temp_);
    }
    QFile::remove(target_);
    return written && QFile::rename(temp_, target_);
  }

 private:
  QString target_, temp_, plain_;
  std::vector<std::vector<TOCRPackWordW>> words_;
};

QImage ImageOf(const poppler::image& img) {
  if (!img.is_valid()) return QImage();
  QImage view(reinterpret_cast<const uchar*>(img.const_data()), img.width(), img.height(), img.bytes_per_row(),
              QImage::Format_ARGB32);
  return view.convertToFormat(QImage::Format_RGB32);  // a copy, on white
}

// Whether a page's words are text a reader can use: at least half of their
// characters are Latin or Cyrillic letters, digits or common punctuation.
// Fonts without a table of the letters they draw give characters of any
// script instead (combining marks, Greek, private use), which match nothing.
bool Readable(const std::vector<Word>& words) {
  int good = 0, all = 0;
  for (const Word& w : words)
    for (const QChar c : w.text) {
      ++all;
      const char16_t u = c.unicode();
      if (u < 0x80 || (u >= 0xC0 && u < 0x250) || (u >= 0x400 && u < 0x530) || c.isDigit() ||
          u == 0x2116 || u == 0xAB || u == 0xBB || (u >= 0x2010 && u <= 0x201E))
        ++good;
    }
  return all > 0 && 2 * good >= all;
}

QString ImportPdf(const QString& source, Writer& writer, const TImportProgress& progress) {
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(source).toStdString()));
  if (!doc) return QStringLiteral("Не удалось прочитать документ PDF");
  if (doc->is_locked()) return QStringLiteral("Документ PDF защищен паролем");
  const int count = doc->pages();
  if (count < 1 || count > kMaxPages)
    return QStringLiteral("В документе %1 стр.; можно открыть от 1 до %2").arg(count).arg(kMaxPages);
  // Drawn without smoothing first: a page of black text and lines then has
  // only black and white pixels and becomes a sharp fax page; a page with
  // greys or colours is drawn again with smoothing.
  poppler::page_renderer sharp, smooth;
  for (poppler::page_renderer* r : {&sharp, &smooth}) {
    const bool smoothing = r == &smooth;
    r->set_image_format(poppler::image::format_argb32);
    r->set_paper_color(0xFFFFFFFF);
    r->set_render_hint(poppler::page_renderer::antialiasing, smoothing);
    r->set_render_hint(poppler::page_renderer::text_antialiasing, smoothing);
  }
  const double scale = kDpi / 72.0;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) return QStringLiteral("Не удалось прочитать страницу %1 документа PDF").arg(i + 1);
    const poppler::rectf size = page->page_rect();
    if (std::max(size.width(), size.height()) * scale >= kLargestPage)
      return QString::fromUtf8(kTooMuchData);
    QImage rgb = ImageOf(sharp.render_page(page.get(), kDpi, kDpi));
    if (!rgb.isNull() && DepthOf(rgb) != 1) rgb = ImageOf(smooth.render_page(page.get(), kDpi, kDpi));
    if (rgb.isNull()) return QStringLiteral("Не удалось нарисовать страницу %1 документа PDF").arg(i + 1);
    std::vector<Word> words;
    for (const poppler::text_box& box : page->text_list(poppler::page::text_list_include_font)) {
      if (box.rotation() != 0) continue;  // words drawn across the page are not read as lines
      const poppler::ustring text = box.text();
      if (text.empty()) continue;
      const poppler::rectf r = box.bbox();
      Word w;
      w.box = QRectF(r.left() * scale, r.top() * scale, r.width() * scale, r.height() * scale);
      w.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), qsizetype(text.size()));
      w.fontSize = box.get_font_size() > 0 ? box.get_font_size() : r.height();
      words.push_back(std::move(w));
    }
    // A scanned page, or one whose fonts do not say which letters they draw,
    // gets no words here: a document without words is recognised once it
    // is open.
    if (!Readable(words)) words.clear();
    if (progress) progress(i + 1, count);
    if (!writer.add(rgb, kDeflate, std::move(words)))
      return QStringLiteral("Не удалось записать страницу %1").arg(i + 1);
  }
  return QString();
}

QString ImportPicture(const QString& source, Writer& writer, const TImportProgress& progress) {
  QImageReader reader(source);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) >= 4 * kLargestPage)
    return QString::fromUtf8(kTooMuchData);
  QImage img = reader.read();
  if (img.isNull()) return QStringLiteral("Не удалось прочитать картинку: %1").arg(reader.errorString());
  // Pictures that tell their resolution are brought to 200 dots per inch;
  // others are taken as scanned at 200.
  const double dpi = img.dotsPerMeterX() * 0.0254;
  if (dpi >= 50 && dpi <= 1200 && std::abs(dpi - kDpi) > 1)
    img = img.scaled(QSize(int(img.width() * kDpi / dpi + 0.5), int(img.height() * kDpi / dpi + 0.5)),
                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (std::max(img.width(), img.height()) >= kLargestPage)
    return QString::fromUtf8(kTooMuchData);
  QImage rgb(img.size(), QImage::Format_RGB32);
  rgb.fill(Qt::white);
  {
    QPainter p(&rgb);
    p.drawImage(0, 0, img);  // transparent parts on white paper
  }
  if (progress) progress(1, 1);
  // Its words come from recognition once it is open.
  if (!writer.add(rgb, kJpeg, {})) return QStringLiteral("Не удалось записать страницу");
  return QString();
}

}  // namespace

bool IsForeignDocument(const QString& path) {
  if (HasSuffix(path, {"png", "jpg", "jpeg", "bmp"})) return true;
  if (!HasSuffix(path, {"pdf"})) return false;
  FaxPageInfo info{};
  return PageSummaryFailed(ReadPageInfo(path, info, 1));
}

QString ImportForeignDocument(const QString& source, const QString& target, const TImportProgress& progress) {
  TFaxkit& fk = Faxkit();
  if (!fk.GlueFaxsExExW || !fk.AddOcrData2TifW) return QStringLiteral("Библиотека faxkit32 не загружена");
  Writer writer(target);
  if (!writer.ready()) return QStringLiteral("Нет доступа к папке %1").arg(QFileInfo(target).absolutePath());
  const QString error = HasSuffix(source, {"pdf"}) ? ImportPdf(source, writer, progress) : ImportPicture(source, writer, progress);
  if (!error.isEmpty()) return error;
  if (!writer.finish()) return QStringLiteral("Не удалось записать файл %1").arg(target);
  return QString();
}
