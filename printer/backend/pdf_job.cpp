// PDF pages through poppler into the driver core.
#include "pdf_job.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
// poppler's own renderer, beneath its C++ interface.
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "cups_status.h"
#include "platform/system.h"
#include "printer/page_input.h"

namespace backend {
namespace {

// Glyph runs of one page: poppler gives words with a box per character.
std::vector<printer::GlyphRun> page_runs(const poppler::page& page) {
  std::vector<printer::GlyphRun> runs;
  for (const poppler::text_box& word : page.text_list(poppler::page::text_list_include_font)) {
    // Words drawn across or upside down are not text a line of the page reads.
    if (word.rotation() != 0) continue;
    poppler::ustring text = word.text();
    if (text.empty()) continue;
    printer::GlyphRun run;
    run.text.assign(text.begin(), text.end());
    const poppler::rectf box = word.bbox();
    for (size_t i = 0; i < text.size(); ++i) {
      poppler::rectf c = word.char_bbox(i);
      run.x.push_back(c.left());
      run.advance.push_back(c.width());
    }
    double height = box.height();
    run.fontSize = word.get_font_size() > 0 ? word.get_font_size() : height;
    run.baseline = box.top() + run.ascent * height;
    const std::string font = word.get_font_name();
    run.fontName.assign(font.begin(), font.end());
    runs.push_back(std::move(run));
  }
  return runs;
}

// Characters no printed word is made of: control characters, the
// replacement character, private-use code points and combining marks
// standing for letters. A font embedded without a map to its characters
// (CUPS's text filter makes such PDFs) gives its glyph numbers as these.
bool unreadable(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD || (c >= 0xE000 && c <= 0xF8FF) ||
         (c >= 0x0300 && c <= 0x036F);
}

}  // namespace

bool words_readable(const std::vector<printer::GlyphRun>& runs) {
  size_t all = 0, bad = 0;
  for (const auto& run : runs)
    for (char16_t c : run.text) {
      ++all;
      bad += unreadable(c) ? 1 : 0;
    }
  return bad < 3 || bad * 20 < all;
}

namespace {

// Page size in points as the document shows it; false when the page
// cannot be a page of the job.
bool page_size(const poppler::page& page, const PdfLimits& limits, double& w, double& h) {
  poppler::rectf rect = page.page_rect(poppler::crop_box);
  w = rect.width();
  h = rect.height();
  auto o = page.orientation();
  if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(w, h);
  return w > 0 && h > 0 && w <= limits.maxSidePt && h <= limits.maxSidePt;
}

// Draws pages in grey onto opaque white paper, as a printer draws on paper.
// poppler's C++ renderer draws onto a transparent page and lays the paper
// under it afterwards, a pass over every pixel that costs more than drawing
// a page of text; drawing onto the paper itself gives the same picture
// (partly transparent areas may round one grey level the other way).
class GreyOnPaper : public SplashOutputDev {
 public:
  explicit GreyOnPaper(SplashColorPtr paper) : SplashOutputDev(splashModeMono8, 4, false, paper, true) {
    setFontAntialias(false);
    setVectorAntialias(false);
    setFreeTypeHinting(false, false);
  }
  void startPage(int pageNum, GfxState* state, XRef* xref) override {
    SplashOutputDev::startPage(pageNum, state, xref);
    SplashColor white{};
    white[0] = 255;
    getSplash()->clear(white, 255);
  }
  void endPage() override {}  // the paper is already there
};

// Draws the pages in order on a thread of its own, from a document of its
// own (poppler documents are not shared between threads), at most two pages
// ahead of the page the job is writing; the words are read meanwhile.
class PageRenderer {
 public:
  PageRenderer(const std::vector<char>& pdf, const printer::JobOptions& opt, const PdfLimits& limits, int count)
      : thread_([this, &pdf, opt, limits, count] { run(pdf, opt, limits, count); }) {}
  ~PageRenderer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;

  // The next page's picture, as the driver core takes it; false when it
  // could not be drawn.
  bool next(printer::Raster& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    Picture picture = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    out = std::move(picture.raster);
    return picture.ok;
  }

 private:
  static constexpr size_t kAhead = 2;

  struct Picture {
    bool ok = false;
    printer::Raster raster;
  };

  void run(const std::vector<char>& pdf, const printer::JobOptions& opt, const PdfLimits& limits, int count) {
    // The C++ document gives the page sizes (and keeps poppler's settings
    // alive); poppler's own document draws.
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(pdf.data(), int(pdf.size())));
    PDFDoc drawn(new MemStream(pdf.data(), 0, Goffset(pdf.size()), Object(objNull)));
    SplashColor paper{};
    paper[0] = 255;
    GreyOnPaper device(paper);
    if (drawn.isOk()) device.startDoc(&drawn);
    for (int i = 0; i < count; ++i) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || ready_.size() < kAhead; });
        if (stop_) return;
      }
      Picture picture;
      try {
        std::unique_ptr<poppler::page> page(doc && !doc->is_locked() ? doc->create_page(i) : nullptr);
        double w = 0, h = 0;
        if (page && drawn.isOk() && i < drawn.getNumPages() && page_size(*page, limits, w, h)) {
          printer::RasterSize size = printer::raster_size(opt, w, h);
          drawn.displayPageSlice(&device, i + 1, size.dpiAcross, size.dpiDown, 0, false, true, false, 0, 0,
                                 size.width, size.height, nullptr, nullptr, nullptr, nullptr, true);
          const SplashBitmap* bitmap = device.getBitmap();
          if (bitmap && bitmap->getWidth() > 0 && bitmap->getHeight() > 0 && bitmap->getRowSize() > 0) {
            printer::Raster& r = picture.raster;
            r.width = bitmap->getWidth();
            r.height = bitmap->getHeight();
            r.stride = bitmap->getRowSize();
            r.format = printer::RasterFormat::Grey;
            const auto* bytes = reinterpret_cast<const uint8_t*>(bitmap->getDataPtr());
            r.bytes.assign(bytes, bytes + size_t(r.stride) * size_t(r.height));
            picture.ok = true;
          }
        }
      } catch (const std::exception&) {
        picture = Picture();  // out of memory: the page is reported as not drawn
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.push_back(std::move(picture));
      }
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Picture> ready_;
  bool stop_ = false;
  std::thread thread_;  // last: starts when everything it uses exists
};

}  // namespace

PdfJobResult write_pdf_job(const std::vector<char>& pdf, std::FILE* out, const std::u16string& title,
                           int resolution, const PdfLimits& limits) {
  PdfJobResult r;
  // poppler's complaints about a damaged file go to the log as debug lines.
  poppler::set_debug_error_function([](const std::string& message, void*) { debug("poppler: " + message); }, nullptr);
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(pdf.data(), int(pdf.size())));
  if (!doc || doc->is_locked()) {
    r.error = "задание не является читаемым PDF";
    return r;
  }
  const int count = doc->pages();
  if (count <= 0 || count > limits.maxPages) {
    r.error = "в задании " + std::to_string(count) + " стр.; допускается от 1 до " + std::to_string(limits.maxPages);
    return r;
  }

  printer::JobOptions opt;
  opt.resolution = resolution;
  // CUPS runs a copy of the backend in its own folder: the plug-in is found
  // beside the platform library.
  opt.pluginPath = platform::library_folder() + "libprnplug.so";
  printer::JobWriter job(opt);
  if (!job.start(out, title)) {
    r.error = job.error();
    return r;
  }
  PageRenderer pictures(pdf, opt, limits, count);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) {
      r.error = "не удалось прочитать страницу " + std::to_string(i + 1);
      return r;
    }
    double w = 0, h = 0;
    if (!page_size(*page, limits, w, h)) {
      r.error = "страница " + std::to_string(i + 1) + " слишком велика или пуста";
      return r;
    }
    printer::Page p;
    p.widthPt = w;
    p.heightPt = h;
    p.runs = page_runs(*page);
    // Words that cannot be read are no text layer: the page is left without
    // one (and is read by recognition when the document is opened).
    if (!words_readable(p.runs)) p.runs.clear();
    if (!pictures.next(p.raster)) {
      r.error = "не удалось нарисовать страницу " + std::to_string(i + 1);
      return r;
    }
    if (!job.addPage(p)) {
      r.error = job.error();
      return r;
    }
    ++r.pages;
  }
  if (!job.finish()) {
    r.error = job.error();
    return r;
  }
  if (!job.pluginLoaded()) status("WARNING", "без текстового слоя: " + job.error());
  r.ok = true;
  return r;
}

}  // namespace backend
