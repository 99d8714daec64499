// Turning speed of the workspace: our pixel-moving quarter turn and our
// parallelogram resampler against Qt's QImage::transformed on the same
// pictures.
//
// 1. A 1728 x 2292 fax page at 8, 24 and 32 bits turned by 90 and 270
//    degrees (the page view's display orientations), against Qt's quarter
//    turn of the same QImage.
// 2. A 600 x 600 24-bit stamp picture turned by 30 degrees (a turned stamp on
//    screen), against Qt's smooth transformation.
#include <QGuiApplication>
#include <QImage>
#include <QTransform>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

#include "document/RotateImage.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of a few runs, in milliseconds.
double best_ms(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double start = now();
    work();
    best = std::min(best, (now() - start) * 1000);
  }
  return best;
}

QImage noise(int w, int h, QImage::Format format) {
  QImage image(w, h, QImage::Format_RGB32);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (rng() & 0xFFFFFF);
  }
  return image.convertToFormat(format);
}

void report(const char* what, double ours, double theirs) {
  std::printf("%-44s ours %8.2f ms   Qt transformed %8.2f ms   ratio %.2f\n", what, ours, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  struct Depth {
    const char* name;
    QImage::Format format;
  } depths[] = {{"8-bit", QImage::Format_Indexed8}, {"24-bit", QImage::Format_BGR888}, {"32-bit", QImage::Format_RGB32}};
  for (const Depth& d : depths) {
    const QImage page = noise(1728, 2292, d.format);
    for (int angle : {90, 270}) {
      QImage ours(1, 1, d.format);
      if (d.format == QImage::Format_Indexed8) ours.setColorTable(page.colorTable());
      TFrameRect frame;
      const double a = best_ms(9, [&] { RotateBitmap(page, ours, angle, frame, 0xFFFFFF); });
      QImage theirs;
      // Qt turns clockwise for positive angles on screen.
      const double b = best_ms(9, [&] { theirs = page.transformed(QTransform().rotate(-angle)); });
      if (ours != theirs) std::printf("  (results differ)\n");
      char label[80];
      std::snprintf(label, sizeof label, "1728x2292 %s page by %d", d.name, angle);
      report(label, a, b);
    }
  }
  const QImage stamp = noise(600, 600, QImage::Format_BGR888);
  QImage ours;
  TFrameRect frame;
  const double a = best_ms(9, [&] { RotateBitmap(stamp, ours, 30, frame, 0xFFFFFF); });
  const double b = best_ms(9, [&] { (void)stamp.transformed(QTransform().rotate(-30), Qt::SmoothTransformation); });
  report("600x600 24-bit stamp by 30, resampled", a, b);
  return 0;
}
