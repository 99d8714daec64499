// Printing to the queue "Pendrix": a 100-page PDF (60 lines of text a page,
// written by Ghostscript's pdfwrite) printed with `lp` to a CUPS scheduler
// of the benchmark's own until prnconv32 has renamed the fax TIFF into
// place, next to Ghostscript's tiffg3 device converting the same PDF at the
// same resolution (204 x 196 dpi). The job's owner is an account made for
// the benchmark with a stand-in desktop session (a process holding a
// display's environment); the title starts with "::", so the converter
// writes the document without starting Pendrix. The converter's own part is
// timed once more on a job stream rendered by the queue's renderer. Each
// figure is the best of several runs. Needs root.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "print_job_text.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "private_cupsd.h"
#include "throwaway_user.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 100;
constexpr int kLines = 60;
constexpr int kRuns = 3;

using bench::line_text;
using bench::now;

int run(std::vector<std::string> args, const std::vector<std::string>* env = nullptr) {
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy;
  if (env) {
    envCopy = *env;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  pid_t pid;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string output_of(const char* command) {
  std::string s;
  if (std::FILE* p = ::popen(command, "r")) {
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) s.append(buf, n);
    ::pclose(p);
  }
  return s;
}

// A process of the owner's, killed at the end: one that stands for the
// owner's desktop session (it only holds the session's environment, where
// the backend finds it), or the session's display.
struct Session {
  pid_t pid = 0;
  Session(const platform::Identity& owner, const std::vector<std::string>& env,
          std::vector<std::string> argv = {"/bin/sleep", "3600"}) {
    platform::LaunchRequest r;
    r.argv = std::move(argv);
    r.env = env;
    r.identity = owner;
    r.detach = false;
    pid = platform::launch(r).pid;
  }
  ~Session() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

template <typename F>
bool wait_until(F done, double seconds, double stepS = 0.002) {
  const double end = now() + seconds;
  while (now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::duration<double>(stepS));
  }
  return done();
}

}  // namespace

int main() {
  if (auto why = queue_testing::PrivateCupsd::unavailable(); !why.empty()) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  const std::string bin = PENDRIX_BIN_DIR;
  testing_support::ScratchDir scratch;
  const std::string dir = scratch.path();
  ::chmod(dir.c_str(), 0755);

  // The document.
  const std::string ps = dir + "doc.ps", pdf = dir + "doc.pdf";
  {
    std::ofstream f(ps);
    f << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n/Helvetica findfont 10 scalefont setfont\n";
    for (int p = 0; p < kPages; ++p) {
      for (int l = 0; l < kLines; ++l) f << "40 " << (842 - 50 - 12.5 * l) << " moveto (" << line_text(p, l) << ") show\n";
      f << "showpage\n";
    }
  }
  if (run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", pdf, ps}) != 0) {
    std::fprintf(stderr, "Ghostscript is missing\n");
    return 1;
  }

  // The scheduler with the queue as the set-up program installs it.
  queue_testing::PrivateCupsd cupsd;
  if (!cupsd.running()) {
    std::fprintf(stderr, "the private CUPS scheduler did not start\n%s", cupsd.errorLog().c_str());
    return 1;
  }
  const std::vector<std::string> toolEnv = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "CUPS_SERVER=" + cupsd.server(),
                                            "CUPS_SERVERBIN=" + cupsd.serverBin()};
  if (run({bin + "TLElevation", "tlprtstp.dll", "PrinterReInstall"}, &toolEnv) != 0) {
    std::fprintf(stderr, "the queue could not be installed\n");
    return 1;
  }

  // The owner's stand-in session on a display nobody uses; the converter
  // reads its folders from a registry of the benchmark's own.
  queue_testing::ThrowawayUser owner("bench");
  if (!owner.id()) {
    std::fprintf(stderr, "the benchmark's account could not be made: %s\n", owner.error().c_str());
    return 1;
  }
  int display = 190;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display)) || fs::exists("/tmp/.X" + std::to_string(display) + "-lock"))
    ++display;
  const std::string runtime = dir + "runtime", out = dir + "out/";
  fs::create_directories(runtime);
  fs::create_directories(out);
  ::chmod(runtime.c_str(), 0700);
  ::chown(runtime.c_str(), owner.id()->uid, owner.id()->gid);
  ::chown(out.c_str(), owner.id()->uid, owner.id()->gid);
  const std::string registry = dir + "registry.ini", machine = dir + "registry-machine.ini";
  setenv("CUPS_SERVER", cupsd.server().c_str(), 1);
  setenv("PENDRIX_REGISTRY_USER", registry.c_str(), 1);
  setenv("PENDRIX_REGISTRY_MACHINE", machine.c_str(), 1);
  const std::u16string key = u"SOFTWARE\\Zelmar\\Pendrix";
  platform::reg::set_string(platform::reg::Root::CurrentUser, key, u"Path", platform::utf8_to_u16(bin));
  platform::reg::set_string(platform::reg::Root::CurrentUser, key, u"DataPath", platform::utf8_to_u16(out));
  const std::vector<std::string> sessionEnv = {
      "DISPLAY=:" + std::to_string(display), "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus",
      "XDG_RUNTIME_DIR=" + runtime, "HOME=" + owner.id()->home, "PATH=/usr/bin:/bin", "PENDRIX_REGISTRY_USER=" + registry,
      "PENDRIX_REGISTRY_MACHINE=" + machine, "CUPS_SERVER=" + cupsd.server()};
  // The display exists (the backend takes no session whose display is
  // gone), though nothing is shown on it.
  Session xserver(*owner.id(), {"PATH=/usr/bin:/bin", "HOME=" + owner.id()->home},
                  {"Xvfb", ":" + std::to_string(display), "-screen", "0", "640x480x8", "-nolisten", "tcp"});
  if (!wait_until([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); }, 20, 0.05)) {
    std::fprintf(stderr, "the virtual display did not start\n");
    return 1;
  }
  Session session(*owner.id(), sessionEnv);
  if (session.pid <= 0) {
    std::fprintf(stderr, "the stand-in session did not start\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const std::string tif = out + "Bench.tif";
  double queue = 1e9, conv = 1e9, gs = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    fs::remove(tif);
    double t = now();
    if (queue_testing::run({"lp", "-d", "Pendrix", "-t", "::Bench", pdf}, sessionEnv, *owner.id()).code != 0) {
      std::fprintf(stderr, "lp failed\n");
      return 1;
    }
    if (!wait_until([&] { return fs::exists(tif); }, 600)) {
      std::fprintf(stderr, "no fax TIFF after 10 minutes\n%s", cupsd.errorLog().c_str());
      return 1;
    }
    queue = std::min(queue, now() - t);
    // The scheduler is idle again and the converter has ended before the
    // next run.
    wait_until([&] { return output_of("lpstat -o Pendrix").empty(); }, 60, 0.1);
    wait_until([&] { return output_of("pgrep -x prnconv32").empty(); }, 60, 0.05);

    // The converter alone on the job stream the queue's renderer writes.
    const std::string job = dir + "bench.job";
    if (run({"/bin/sh", "-c", "exec \"$0\" --render 196 ::Bench < \"$1\" > \"$2\"", bin + "pendrix-printjob", pdf, job}) ==
        0) {
      fs::remove(tif);
      t = now();
      if (run({bin + "prnconv32", job, "::Bench", "root", "Pendrix", "-"}, &sessionEnv) == 0 && fs::exists(tif))
        conv = std::min(conv, now() - t);
    }

    t = now();
    run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffg3", "-r204x196", "-o", dir + "gs.tif", pdf});
    gs = std::min(gs, now() - t);
  }
  std::printf("%d-page PDF of text (A4) to a fax TIFF at 204 x 196 dpi\n", kPages);
  std::printf("  lp to the queue Pendrix until the fax TIFF is written: %7.2f ms/page\n", 1000 * queue / kPages);
  if (conv < 1e9)
    std::printf("    of which prnconv32 (job stream to fax TIFF):          %7.2f ms/page\n", 1000 * conv / kPages);
  std::printf("  gs -sDEVICE=tiffg3 (PDF to fax TIFF):                  %7.2f ms/page\n", 1000 * gs / kPages);
  std::printf("  ratio queue / gs: %.2f\n", queue / gs);
  return 0;
}
