// main() of the X11 window tests: starts a private Xvfb display (unless the
// tests are only listed) and runs the tests on Qt's xcb platform. Called
// with "--drop-target FILE" it is instead a small program of its own: a
// window that accepts drops and writes what a drop delivered into FILE.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstring>
#include <string>

#include "x11_display.h"

namespace {

pid_t g_xvfb = 0;

// Xvfb on the first free display; its number, -1 when it cannot start.
int StartXvfb() {
  if (access("/usr/bin/Xvfb", X_OK) != 0) return -1;
  int fds[2];
  if (pipe(fds) != 0) return -1;
  g_xvfb = fork();
  if (g_xvfb == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return -1;
  return std::stoi(number);
}

void StopXvfb() {
  if (g_xvfb <= 0) return;
  kill(g_xvfb, SIGTERM);
  waitpid(g_xvfb, nullptr, 0);
}

class TDropTarget : public QWidget {
 public:
  explicit TDropTarget(QString file) : FFile(std::move(file)) { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    fprintf(stderr, "enter\n");
    e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    fprintf(stderr, "move %d\n", int(e->proposedAction()));
    e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    e->acceptProposedAction();
    QStringList urls;
    for (const QUrl& u : e->mimeData()->urls()) urls << u.toString();
    QFile f(FFile + ".part");
    if (f.open(QIODevice::WriteOnly)) {
      f.write(("formats: " + e->mimeData()->formats().join(' ') + "\nurls: " + urls.join(' ') + "\ntext: " +
               e->mimeData()->text() + "\n")
                  .toUtf8());
      f.close();
      f.rename(FFile);
    }
    QApplication::quit();
  }

 private:
  QString FFile;
};

int DropTargetMain(int argc, char** argv) {
  QApplication app(argc, argv);
  TDropTarget target(QString::fromLocal8Bit(argv[2]));
  target.setGeometry(x11_display::kDropTarget);
  target.setWindowTitle(QStringLiteral("drop target"));
  target.show();
  QApplication::processEvents();
  printf("ready\n");
  fflush(stdout);
  return app.exec();
}

}  // namespace

namespace x11_display {
bool Running() { return g_xvfb > 0; }
}  // namespace x11_display

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--drop-target") == 0) return DropTargetMain(argc, argv);
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  const int display = listing ? -1 : StartXvfb();
  if (display >= 0) {
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else {
    g_xvfb = 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int result = 1;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  StopXvfb();
  return result;
}
