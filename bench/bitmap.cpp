// Page view work per repaint: reducing a 1728 x 2200 fax page to a 411-pixel
// wide grey picture, and the quarter turn of a page, next to Qt's smooth
// scaling and transformation of the same page in the same run.
#include <QImage>
#include <QTransform>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "bitmap/dib.h"
#include "bitmap/reduce.h"
#include "bitmap/rotate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Processor time of the whole process (all threads, so Qt's worker threads
// count too), which stays comparable when other jobs share the machine.
double process_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename F>
double ms_per_call(F&& f) {
  f();  // warm up
  int n = 0;
  const auto start = Clock::now();
  const double cpuStart = process_ms();
  do {
    f();
    ++n;
  } while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < 1500 && n < 2000);
  return (process_ms() - cpuStart) / n;
}

void report(const char* what, double ours, double qt) {
  std::printf("%-44s ours %8.3f ms   Qt %8.3f ms   ratio Qt/ours %6.2f   (processor time a call)\n", what, ours,
              qt, qt / ours);
}

}  // namespace

int main() {
  using namespace faxkit::bitmap;
  const int W = 1728, H = 2200;
  // A page of text-like strokes: lines of short black runs on white.
  HBITMAP page = create_need_bitmap(W, H, 1, 2040, 1960);
  platform::BitmapView v;
  platform::bitmap_view(page, v);
  std::mt19937 rng(1);
  for (int y = 200; y < H - 200; ++y) {
    if ((y / 24) % 2) continue;  // blank line gaps
    uint8_t* row = v.row_from_top(y);
    for (int x = 100; x < W - 100; x += 1 + int(rng() % 12)) {
      int run = 1 + int(rng() % 4);
      for (int k = 0; k < run && x + k < W; ++k) row[(x + k) >> 3] &= uint8_t(~(0x80 >> ((x + k) & 7)));
    }
  }
  QImage qpage(W, H, QImage::Format_Mono);
  qpage.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < H; ++y) std::memcpy(qpage.scanLine(y), v.row_from_top(y), size_t(W / 8));

  double ours = ms_per_call([&] {
    HBITMAP out = nullptr;
    mash_bitmap(411, 0, page, &out, 2, 3);
    DeleteObject(out);
  });
  double qt = ms_per_call([&] {
    QImage small = qpage.scaled(411, 523, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    (void)small;
  });
  report("HBitmapMash 1728x2200 1-bit -> 411 grey", ours, qt);

  // At zoom 75 % the page is reduced less than twice: the stretched path.
  ours = ms_per_call([&] {
    HBITMAP out = nullptr;
    mash_bitmap(1296, 0, page, &out, 2, 3);
    DeleteObject(out);
  });
  qt = ms_per_call([&] {
    QImage small = qpage.scaled(1296, 1650, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    (void)small;
  });
  report("HBitmapMash 1728x2200 1-bit -> 1296 grey", ours, qt);

  ours = ms_per_call([&] {
    HBITMAP out = nullptr;
    rotate_bitmap(page, &out, kQuarterClockwise);
    DeleteObject(out);
  });
  qt = ms_per_call([&] {
    QImage turned = qpage.transformed(QTransform().rotate(90));
    (void)turned;
  });
  report("HBitmapRotate quarter turn 1728x2200 1-bit", ours, qt);
  DeleteObject(page);
  return 0;
}
