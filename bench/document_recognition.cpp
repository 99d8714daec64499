// Text recognition of fax pages: the four pages of the demo documents (two
// fine, two standard read with their rows doubled; Russian and English) and
// the landscape VAT invoice as a standard received fax would bring it, each
// recognised by us on one core beside the `tesseract` command on the same
// picture with one thread (OMP_THREAD_LIMIT=1), then all four pages by us
// side by side on every core. Each figure is the best of two runs.
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "document/BitmapImage.h"
#include "document/FaxDocument.h"
#include "document/TextRecognition.h"
#include "platform/bitmap.h"
#include "store/faxkit32_common.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename F>
double best_of_two(F&& f) {
  double best = 1e30;
  for (int i = 0; i < 2; ++i) {
    const double t0 = now();
    if (!f()) return -1;
    best = std::min(best, now() - t0);
  }
  return best;
}

// The tesseract command on a picture, one thread; false when it fails.
bool tesseract_command(const std::string& png, int dpi) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    const std::string d = std::to_string(dpi);
    execlp("tesseract", "tesseract", png.c_str(), "stdout", "-l", "rus+eng", "--dpi", d.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  static char platformArg[] = "-platform", offscreen[] = "offscreen";
  char* qtArgs[] = {argv[0], platformArg, offscreen, nullptr};
  int qtArgc = 3;
  (void)argc;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as soon as it is measured
  QGuiApplication app(qtArgc, qtArgs);
  BindFaxkit();
  if (!FaxkitLoaded()) {
    std::fprintf(stderr, "faxkit32: %s\n", FaxkitError().toUtf8().constData());
    return 1;
  }
  char tmpl[] = "/tmp/bench-recognition-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const QString dir = QString::fromLocal8Bit(tmpl) + "/";

  // The pages as recognition reads them, also as PNG files for the command.
  std::vector<TPagePicture> pages;
  std::vector<std::string> pngs;
  std::vector<QString> names;
  auto add = [&](TPagePicture page, const QString& name) {
    QImage png = page.image;
    png.setDotsPerMeterX(int(page.dpi / 0.0254 + 0.5));
    png.setDotsPerMeterY(int(page.dpi / 0.0254 + 0.5));
    const QString file = dir + QStringLiteral("page%1.png").arg(pages.size() + 1);
    if (!png.save(file)) return false;
    pngs.push_back(file.toStdString());
    names.push_back(QStringLiteral("%1 (%2 x %3%4)")
                        .arg(name)
                        .arg(page.image.width())
                        .arg(page.image.height())
                        .arg(page.rowStep == 2 ? QStringLiteral(", rows doubled") : QString()));
    pages.push_back(page);
    return true;
  };
  for (const char* demo : {"счет.tif", "накладная.tif", "счет-фактура.tif"}) {
    TFaxDocument doc;
    doc.Open(QStringLiteral(PENDRIX_SOURCE_DATA "Demo/") + QString::fromUtf8(demo));
    for (int p = 1; p <= doc.PageCount(); ++p) {
      HBITMAP bm = doc.LoadPage(p);
      if (!bm) return 1;
      SIZE tag{};
      GetBitmapDimensionEx(bm, &tag);
      TPagePicture page;
      page.image = ImageFromBitmap(bm).convertToFormat(QImage::Format_Grayscale8);
      page.dpi = int(tag.cx / 10);
      page.rowStep = (tag.cy & kRowsDoubled) ? 2 : 1;
      DeleteObject(bm);
      const QString name = QStringLiteral("%1 p.%2").arg(QString::fromUtf8(demo)).arg(p);
      if (!add(page, name)) return 1;
      if (page.rowStep == 1 && std::strcmp(demo, "счет-фактура.tif") == 0) {
        // Received at standard resolution: every other row, read doubled.
        for (int y = 1; y < page.image.height(); y += 2)
          std::memcpy(page.image.scanLine(y), page.image.constScanLine(y - 1), size_t(page.image.bytesPerLine()));
        page.rowStep = 2;
        if (!add(page, name + QStringLiteral(" standard"))) return 1;
      }
    }
  }
  std::printf("Recognition (rus+eng) of %zu demo pages on %u cores\n", pages.size(),
              std::thread::hardware_concurrency());
  std::printf("  %-52s %9s %12s %7s\n", "page", "ours", "tesseract", "ratio");
  double oursSum = 0, theirsSum = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const double ours = best_of_two([&] {
      std::vector<TPageWords> words;
      return RecognisePages(1, [&](int) { return pages[i]; }, words) == TRecognitionResult::Done && !words[0].empty();
    });
    const double theirs = best_of_two([&] { return tesseract_command(pngs[i], pages[i].dpi); });
    if (ours < 0 || theirs < 0) {
      std::printf("  %-52s failed\n", names[i].toUtf8().constData());
      return 1;
    }
    oursSum += ours;
    theirsSum += theirs;
    std::printf("  %-52s %8.2fs %11.2fs %7.2f\n", names[i].toUtf8().constData(), ours, theirs, ours / theirs);
  }
  std::printf("  %-52s %8.2fs %11.2fs %7.2f\n", "all pages one after another", oursSum, theirsSum,
              oursSum / theirsSum);
  const double side = best_of_two([&] {
    std::vector<TPageWords> words;
    return RecognisePages(int(pages.size()), [&](int i) { return pages[size_t(i)]; }, words) ==
           TRecognitionResult::Done;
  });
  std::printf("  %-52s %8.2fs %11.2fs %7.2f\n", "all pages, ours side by side on every core", side, theirsSum,
              side / theirsSum);
  QDir(dir).removeRecursively();
  return 0;
}
