// Full redisplay of a 1728 x 2200 fax page in the page view: the page loaded,
// reduced for the screen, turned and painted, as a page change with a new
// zoom and orientation does in one batch. The budget is 50 ms a page; Qt's
// own smooth scaling and turning of the same picture is timed beside it.
#include <QApplication>
#include <QImage>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "store/faxkit32_common.h"
#include "workspace/FaxImage.h"

namespace {

// Processor time of the process: other work on a busy machine does not count.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  }
};

double ms_since(double t) { return Clock::now() - t; }

// A page with text-like strokes, so the coder and the reduction have work.
HBITMAP make_page() {
  HBITMAP bm = platform::create_bitmap(1728, 2200, 1);
  platform::BitmapView v;
  platform::bitmap_view(bm, v);
  std::memset(v.bits, 0xFF, size_t(v.stride) * size_t(v.height));
  for (int y = 100; y < 2100; ++y) {
    if (y % 40 > 24) continue;
    uint8_t* row = v.row_from_top(y);
    for (int x = 100; x < 1600; ++x)
      if ((x * 7 + y * 3) % 11 < 3) row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
  }
  SetBitmapDimensionEx(bm, 2040, 1960, nullptr);
  return bm;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  BindFaxkit();
  if (!Faxkit().GlueFaxsExExW || !Faxkit().HBitmapFaxPageLoadW) {
    std::fprintf(stderr, "libfaxkit32.so not found beside the benchmark\n");
    return 1;
  }
  std::string doc = "/tmp/pendrix-bench-pageview.tif";
  std::remove(doc.c_str());
  HBITMAP page = make_page();
  std::u16string path = platform::utf8_to_u16(doc);
  for (int i = 0; i < 4; ++i) {
    const void* in[] = {page, nullptr};
    Faxkit().GlueFaxsExExW(path.c_str(), in, nullptr, nullptr, nullptr, nullptr, 0, 0x4, nullptr);
  }

  QWidget window;
  window.resize(700, 900);
  TFaxImage view(&window);
  view.setGeometry(0, 25, 411, 700);
  window.show();
  view.LoadFromFile(QString::fromStdString(doc));

  const float zooms[] = {0.2378f, 0.5f, 0.75f, 0.3f};
  const TOrientation turns[] = {ar0, ar90, ar180, ar270};
  const int rounds = 20;
  double best = 1e9, total = 0;
  for (int i = 0; i < rounds; ++i) {
    auto t = Clock::now();
    view.BeginUpdate();
    view.SetPageIndex((i + 1) % 4 + 1);  // a new page every round
    view.SetScale(zooms[i % 4]);
    view.SetOrientation(turns[i % 4]);
    view.EndUpdate();
    view.repaint();
    double ms = ms_since(t);
    best = std::min(best, ms);
    total += ms;
  }

  // Qt on the same picture: smooth scaling to the same sizes and turning.
  QImage mono(1728, 2200, QImage::Format_Mono);
  platform::BitmapView v;
  platform::bitmap_view(page, v);
  for (int y = 0; y < 2200; ++y) std::memcpy(mono.scanLine(y), v.row_from_top(y), 216);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  double qtBest = 1e9, qtTotal = 0;
  for (int i = 0; i < rounds; ++i) {
    auto t = Clock::now();
    float z = zooms[i % 4];
    QImage s = mono.scaled(int(1728 * z), int(2200 * z), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage r = s.transformed(QTransform().rotate(90.0 * (i % 4)));
    double ms = ms_since(t);
    qtBest = std::min(qtBest, ms);
    qtTotal += ms;
  }
  std::printf("page view full redisplay (load, reduce, turn, paint) of a 1728x2200 page:\n");
  std::printf("  ours: %.1f ms mean, %.1f ms best | Qt scale+turn only: %.1f ms mean, %.1f ms best | "
              "ratio %.2f | budget 50 ms: %s\n",
              total / rounds, best, qtTotal / rounds, qtBest, (total / rounds) / (qtTotal / rounds),
              total / rounds < 50 ? "met" : "MISSED");
  DeleteObject(page);
  std::remove(doc.c_str());
  return 0;
}
