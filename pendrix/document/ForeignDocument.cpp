// PDFs of other programs and pictures rendered into a fax TIFF with a text
// layer: poppler draws PDF pages and gives their words, Qt reads pictures;
// the library codes the pages and stores the words.
#include "document/ForeignDocument.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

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

struct Word {
  QRectF box;  // page pixels
  QString text;
  double fontSize = 0;
  uint16_t angle = 0;  // 270: landscape text kept in portrait page pixels
};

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
      TOCRPackWordW rec{};
      rec.LangId = 1251;
      rec.Left = int16_t(std::clamp(w.box.left(), 0.0, 32767.0));
      rec.Top = int16_t(std::clamp(w.box.top(), 0.0, 32767.0));
      rec.Right = int16_t(std::clamp(w.box.right(), 0.0, 32767.0));
      rec.Bottom = int16_t(std::clamp(w.box.bottom(), 0.0, 32767.0));
      rec.FontSize = uint16_t(std::clamp(w.fontSize, 1.0, 200.0));
      rec.Angle = w.angle;
      const std::u16string t = w.text.left(255).toStdU16String();
      std::memcpy(rec.Text, t.data(), t.size() * sizeof(char16_t));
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

// The words of a page picture found by text recognition (Russian and
// English), with their boxes in page pixels.
class Recogniser {
 public:
  // An empty text when the recogniser and its Russian and English data are there.
  QString start() {
    if (started_) return QString();
    if (api_.Init(nullptr, "rus+eng") != 0)
      return QStringLiteral("Нет данных для распознавания текста. Установите пакеты tesseract-ocr-rus и tesseract-ocr-eng");
    // Its remarks on lines it cannot read are not for the user.
    api_.SetVariable("debug_file", "/dev/null");
    started_ = true;
    return QString();
  }
  // The words of a page. A page read with little certainty is read once more
  // turned a quarter turn back, and the reading with more sure words wins: a
  // landscape page scanned upright keeps its words in page pixels with the
  // angle 270, as printed landscape pages do.
  std::vector<Word> words(const QImage& rgb) {
    const QImage grey = rgb.convertToFormat(QImage::Format_Grayscale8);
    int sure = 0;
    std::vector<Word> upright = read(grey, sure);
    if (sure * 2 >= int(upright.size())) return upright;  // half the words are sure
    int sureTurned = 0;
    std::vector<Word> turned = read(grey.transformed(QTransform().rotate(-90)), sureTurned);
    if (sureTurned <= sure) return upright;
    const double last = grey.width() - 1;
    for (Word& w : turned) {
      const QRectF b = w.box;
      w.box = QRectF(QPointF(last - b.bottom(), b.left()), QPointF(last - b.top(), b.right()));
      w.angle = 270;
    }
    return turned;
  }
  ~Recogniser() {
    if (started_) api_.End();
  }

 private:
  // The words read with a confidence of 30 or more; sure: how many of them
  // with 80 or more.
  std::vector<Word> read(const QImage& grey, int& sure) {
    std::vector<Word> out;
    sure = 0;
    api_.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api_.SetSourceResolution(kDpi);
    if (api_.Recognize(nullptr) != 0) return out;
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    if (!it) return out;
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
      int l = 0, t = 0, r = 0, b = 0;
      if (!text || !it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) continue;
      const QString word = QString::fromUtf8(text.get()).trimmed();
      const float confidence = it->Confidence(tesseract::RIL_WORD);
      if (word.isEmpty() || confidence < 30) continue;
      if (confidence >= 80) ++sure;
      bool bold, italic, underlined, monospace, serif, smallcaps;
      int points = 0, font = 0;
      it->WordFontAttributes(&bold, &italic, &underlined, &monospace, &serif, &smallcaps, &points, &font);
      out.push_back(Word{QRectF(QPointF(l, t), QPointF(r, b)), word, points > 0 ? double(points) : (b - t) * 72.0 / kDpi});
    } while (it->Next(tesseract::RIL_WORD));
    return out;
  }

  tesseract::TessBaseAPI api_;
  bool started_ = false;
};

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
  Recogniser recogniser;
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
    // A scanned page, or one whose fonts do not say which letters they draw:
    // its words come from recognition.
    if (!Readable(words)) {
      if (QString e = recogniser.start(); !e.isEmpty()) return e;
      words = recogniser.words(rgb);
    }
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
  Recogniser recogniser;
  if (QString e = recogniser.start(); !e.isEmpty()) return e;
  std::vector<Word> words = recogniser.words(rgb);
  if (progress) progress(1, 1);
  if (!writer.add(rgb, kJpeg, std::move(words))) return QStringLiteral("Не удалось записать страницу");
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
