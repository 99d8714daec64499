// Text recognition with Tesseract through its C interface, loaded at the
// first use, its OpenMP parallel regions kept to the thread that runs them:
// on two cores the recogniser's own threads make a page about seven times
// slower, while pages recognised side by side keep every core busy.
#include "document/TextRecognition.h"

#include <dlfcn.h>
#include <tesseract/capi.h>

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The functions of the recogniser's C interface that are used here.
struct TTesseract {
  decltype(&TessBaseAPICreate) Create = nullptr;
  decltype(&TessBaseAPIDelete) Delete = nullptr;
  decltype(&TessBaseAPIInit3) Init = nullptr;
  decltype(&TessBaseAPISetVariable) SetVariable = nullptr;
  decltype(&TessBaseAPISetPageSegMode) SetPageSegMode = nullptr;
  decltype(&TessBaseAPISetImage) SetImage = nullptr;
  decltype(&TessBaseAPISetSourceResolution) SetSourceResolution = nullptr;
  decltype(&TessBaseAPIRecognize) Recognize = nullptr;
  decltype(&TessBaseAPIGetIterator) GetIterator = nullptr;
  decltype(&TessResultIteratorDelete) IteratorDelete = nullptr;
  decltype(&TessResultIteratorNext) Next = nullptr;
  decltype(&TessResultIteratorGetUTF8Text) Text = nullptr;
  decltype(&TessResultIteratorConfidence) Confidence = nullptr;
  decltype(&TessResultIteratorWordFontAttributes) FontAttributes = nullptr;
  decltype(&TessResultIteratorGetPageIteratorConst) PageIterator = nullptr;
  decltype(&TessPageIteratorBoundingBox) BoundingBox = nullptr;
  decltype(&TessPageIteratorOrientation) Orientation = nullptr;
  decltype(&TessDeleteText) DeleteText = nullptr;
  decltype(&TessMonitorCreate) MonitorCreate = nullptr;
  decltype(&TessMonitorDelete) MonitorDelete = nullptr;
  decltype(&TessMonitorSetCancelFunc) SetCancelFunc = nullptr;
  decltype(&TessMonitorSetCancelThis) SetCancelThis = nullptr;
  decltype(&TessBaseAPIGetLoadedLanguagesAsVector) LoadedLanguages = nullptr;
  decltype(&TessDeleteTextArray) DeleteTextArray = nullptr;
  void (*SetMaxActiveLevels)(int) = nullptr;  // OpenMP's, when it is there
  bool Loaded = false;
};

template <typename F>
bool Bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(library, name));
  return f != nullptr;
}

TTesseract LoadTesseract() {
  TTesseract t;
  // OpenMP reads its thread limit once, when it is loaded with the
  // recogniser; a limit the user set stays as it is.
  const bool set = std::getenv("OMP_THREAD_LIMIT") == nullptr;
  if (set) ::setenv("OMP_THREAD_LIMIT", "1", 1);
  void* library = ::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
  if (!library) library = ::dlopen("libtesseract.so", RTLD_NOW | RTLD_LOCAL);
  if (set) ::unsetenv("OMP_THREAD_LIMIT");  // programs we start keep their own threads
  if (!library) return t;
  // OpenMP may have been loaded with the program already (Qt's hashing
  // library uses it), its thread limit read long before: no parallel region
  // then gets more than one thread (see RecognisePages).
  t.SetMaxActiveLevels = reinterpret_cast<void (*)(int)>(::dlsym(library, "omp_set_max_active_levels"));
  t.Loaded = Bind(library, "TessBaseAPICreate", t.Create) && Bind(library, "TessBaseAPIDelete", t.Delete) &&
             Bind(library, "TessBaseAPIInit3", t.Init) && Bind(library, "TessBaseAPISetVariable", t.SetVariable) &&
             Bind(library, "TessBaseAPISetPageSegMode", t.SetPageSegMode) &&
             Bind(library, "TessBaseAPISetImage", t.SetImage) &&
             Bind(library, "TessBaseAPISetSourceResolution", t.SetSourceResolution) &&
             Bind(library, "TessBaseAPIRecognize", t.Recognize) &&
             Bind(library, "TessBaseAPIGetIterator", t.GetIterator) &&
             Bind(library, "TessResultIteratorDelete", t.IteratorDelete) &&
             Bind(library, "TessResultIteratorNext", t.Next) &&
             Bind(library, "TessResultIteratorGetUTF8Text", t.Text) &&
             Bind(library, "TessResultIteratorConfidence", t.Confidence) &&
             Bind(library, "TessResultIteratorWordFontAttributes", t.FontAttributes) &&
             Bind(library, "TessResultIteratorGetPageIteratorConst", t.PageIterator) &&
             Bind(library, "TessPageIteratorBoundingBox", t.BoundingBox) &&
             Bind(library, "TessPageIteratorOrientation", t.Orientation) &&
             Bind(library, "TessDeleteText", t.DeleteText) && Bind(library, "TessMonitorCreate", t.MonitorCreate) &&
             Bind(library, "TessMonitorDelete", t.MonitorDelete) &&
             Bind(library, "TessMonitorSetCancelFunc", t.SetCancelFunc) &&
             Bind(library, "TessMonitorSetCancelThis", t.SetCancelThis) &&
             Bind(library, "TessBaseAPIGetLoadedLanguagesAsVector", t.LoadedLanguages) &&
             Bind(library, "TessDeleteTextArray", t.DeleteTextArray);
  return t;
}

const TTesseract& Tesseract() {
  static const TTesseract t = LoadTesseract();
  return t;
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// One recogniser: used by one thread at a time.
class TEngine {
 public:
  ~TEngine() {
    if (FApi) Tesseract().Delete(FApi);
  }
  // False without the recogniser or its Russian and English data.
  bool Start() {
    const TTesseract& t = Tesseract();
    if (!t.Loaded) return false;
    FApi = t.Create();
    if (!FApi) return false;
    if (t.Init(FApi, nullptr, "rus+eng") != 0) return false;
    // The recogniser starts with the languages it found; both are needed.
    bool russian = false, english = false;
    if (char** languages = t.LoadedLanguages(FApi)) {
      for (char** l = languages; *l; ++l) {
        russian = russian || std::strcmp(*l, "rus") == 0;
        english = english || std::strcmp(*l, "eng") == 0;
      }
      t.DeleteTextArray(languages);
    }
    if (!russian || !english) return false;
    // Its remarks on lines it cannot read are not for the user.
    t.SetVariable(FApi, "debug_file", "/dev/null");
    t.SetPageSegMode(FApi, tesseract::PSM_AUTO);
    FStarted = true;
    return true;
  }

  // The words of a page. The recogniser finds the page's blocks itself and
  // reads a landscape page stored upright (text running downward) along its
  // columns: its words keep their boxes in page pixels with the angle 270,
  // as printed landscape pages do. A page read with little certainty and
  // mostly along rows is read once more turned a quarter turn back, and the
  // reading with more sure words wins.
  TPageWords Words(const TPagePicture& page, const std::atomic<bool>* cancel) {
    TPageWords out;
    if (!FStarted || page.image.isNull()) return out;
    const QImage grey = page.image.convertToFormat(QImage::Format_Grayscale8);
    int sure = 0;
    out = Read(grey, page.dpi, sure, cancel);
    const int downward =
        int(std::count_if(out.begin(), out.end(), [](const TRecognisedWord& w) { return w.angle == 270; }));
    // Fewer than half the words are sure, and most were read along rows.
    if (sure * 2 < int(out.size()) && downward * 2 < int(out.size()) && !Cancelled(cancel)) {
      int sureTurned = 0;
      TPageWords turned = Read(grey.transformed(QTransform().rotate(-90)), page.dpi, sureTurned, cancel);
      if (sureTurned > sure) {
        const double last = grey.width() - 1;
        for (TRecognisedWord& w : turned) {
          const QRectF b = w.box;
          w.box = QRectF(QPointF(last - b.bottom(), b.left()), QPointF(last - b.top(), b.right()));
          w.angle = 270;
        }
        out = std::move(turned);
      }
    }
    if (page.rowStep > 1)
      for (TRecognisedWord& w : out)
        w.box = QRectF(QPointF(w.box.left(), std::floor(w.box.top() / page.rowStep)),
                       QPointF(w.box.right(), std::ceil(w.box.bottom() / page.rowStep)));
    return out;
  }

 private:
  // Whether the box holds a dark pixel: a word read where the page has no
  // ink is noise.
  static bool Inked(const QImage& grey, int l, int t, int r, int b) {
    l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, grey.width()), b = std::min(b, grey.height());
    for (int y = t; y < b; ++y) {
      const uchar* row = grey.constScanLine(y);
      for (int x = l; x < r; ++x)
        if (row[x] < 128) return true;
    }
    return false;
  }

  static bool CancelRequested(void* cancel, int) { return Cancelled(static_cast<const std::atomic<bool>*>(cancel)); }

  // The words read with a confidence of 30 or more; sure: how many of them
  // with 80 or more.
  TPageWords Read(const QImage& grey, int dpi, int& sure, const std::atomic<bool>* cancel) {
    const TTesseract& t = Tesseract();
    TPageWords out;
    sure = 0;
    t.SetImage(FApi, grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    t.SetSourceResolution(FApi, dpi);
    ETEXT_DESC* monitor = t.MonitorCreate();
    if (monitor) {
      t.SetCancelFunc(monitor, &TEngine::CancelRequested);
      t.SetCancelThis(monitor, const_cast<std::atomic<bool>*>(cancel));
    }
    const int recognised = t.Recognize(FApi, monitor);
    if (monitor) t.MonitorDelete(monitor);
    if (recognised != 0 || Cancelled(cancel)) return out;
    TessResultIterator* it = t.GetIterator(FApi);
    if (!it) return out;
    do {
      char* text = t.Text(it, tesseract::RIL_WORD);
      int l = 0, top = 0, r = 0, b = 0;
      const bool boxed = t.BoundingBox(t.PageIterator(it), tesseract::RIL_WORD, &l, &top, &r, &b);
      const QString word = text ? QString::fromUtf8(text).trimmed() : QString();
      if (text) t.DeleteText(text);
      if (!boxed || word.isEmpty() || !Inked(grey, l, top, r, b)) continue;
      const float confidence = t.Confidence(it, tesseract::RIL_WORD);
      if (confidence < 30) continue;
      if (confidence >= 80) ++sure;
      BOOL bold, italic, underlined, monospace, serif, smallcaps;
      int points = 0, font = 0;
      t.FontAttributes(it, &bold, &italic, &underlined, &monospace, &serif, &smallcaps, &points, &font);
      // A column read from top to bottom is a line of a landscape page.
      TessOrientation orientation = tesseract::ORIENTATION_PAGE_UP;
      TessWritingDirection direction = tesseract::WRITING_DIRECTION_LEFT_TO_RIGHT;
      TessTextlineOrder order = tesseract::TEXTLINE_ORDER_TOP_TO_BOTTOM;
      float deskew = 0;
      t.Orientation(const_cast<TessPageIterator*>(t.PageIterator(it)), &orientation, &direction, &order, &deskew);
      const bool down = direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM;
      out.push_back(TRecognisedWord{QRectF(QPointF(l, top), QPointF(r, b)), word,
                                    points > 0 ? double(points) : ((down ? r - l : b - top) * 72.0 / std::max(dpi, 1)),
                                    uint16_t(down ? 270 : 0)});
    } while (t.Next(it, tesseract::RIL_WORD));
    t.IteratorDelete(it);
    return out;
  }

  TessBaseAPI* FApi = nullptr;
  bool FStarted = false;
};

}  // namespace

QString RecognitionUnavailable() {
  return QStringLiteral("Нет данных для распознавания текста. Установите пакеты tesseract-ocr-rus и tesseract-ocr-eng");
}

TRecognitionResult RecognisePages(int count, const std::function<TPagePicture(int)>& load,
                                  std::vector<TPageWords>& words, const TRecognitionProgress& progress,
                                  const std::atomic<bool>* cancel) {
  words.assign(size_t(std::max(count, 0)), TPageWords());
  if (count <= 0) return TRecognitionResult::Done;
  if (!Tesseract().Loaded) return TRecognitionResult::Unavailable;
  const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, count);
  std::mutex lock;
  int next = 0, done = 0;
  bool unavailable = false;
  auto work = [&] {
    // The recogniser's parallel regions run on this thread alone (set for
    // each thread: OpenMP keeps the setting per thread).
    if (Tesseract().SetMaxActiveLevels) Tesseract().SetMaxActiveLevels(0);
    TEngine engine;
    if (!engine.Start()) {
      std::lock_guard<std::mutex> g(lock);
      unavailable = true;
      return;
    }
    for (;;) {
      TPagePicture page;
      int index = 0;
      {
        std::lock_guard<std::mutex> g(lock);
        if (unavailable || next >= count || Cancelled(cancel)) return;
        index = next++;
        page = load(index);
      }
      TPageWords found = engine.Words(page, cancel);
      std::lock_guard<std::mutex> g(lock);
      if (Cancelled(cancel)) return;
      words[size_t(index)] = std::move(found);
      ++done;
      if (progress) progress(done, count);
    }
  };
  std::vector<std::thread> others;
  for (int i = 1; i < threads; ++i) others.emplace_back(work);
  work();
  for (std::thread& t : others) t.join();
  if (unavailable) return TRecognitionResult::Unavailable;
  return Cancelled(cancel) ? TRecognitionResult::Cancelled : TRecognitionResult::Done;
}

TRecognitionResult RecognisePicture(const TPagePicture& page, TPageWords& words) {
  std::vector<TPageWords> all;
  const TRecognitionResult r = RecognisePages(1, [&](int) { return page; }, all);
  words = all.empty() ? TPageWords() : std::move(all.front());
  return r;
}
