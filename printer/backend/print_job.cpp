// Delivering a job: checks as root, the work as the job's owner.
#include "print_job.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "cups_status.h"
#include "pdf_job.h"
#include "platform/codepage.h"
#include "platform/session.h"
#include "platform/system.h"

namespace backend {
namespace {

// Bounds of one job's work as the owner: a hostile PDF must end, and must
// not take the machine's memory with it.
constexpr size_t kMaxPdfBytes = size_t(1) << 30;      // 1 GiB of PDF
constexpr rlim_t kCpuSeconds = 600;                    // CPU time of the rendering process
constexpr rlim_t kAddressSpace = rlim_t(4) << 30;      // 4 GiB of address space
constexpr rlim_t kJobFileBytes = rlim_t(2) << 30;      // 2 GiB of job stream
constexpr auto kWallClock = std::chrono::minutes(15);  // the whole delivery

using ExecInUserSessionW2Fn = DWORD (*)(const WCHAR*, const WCHAR*, int, DWORD*);

volatile sig_atomic_t g_cancelled = 0;
void on_terminate(int) { g_cancelled = 1; }

bool read_all(int fd, std::vector<char>& out) {
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (out.size() + size_t(n) > kMaxPdfBytes) return false;
    out.insert(out.end(), buf, buf + n);
  }
}

bool private_folder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

void set_limit(int resource, rlim_t value) {
  rlimit l{value, value};
  ::setrlimit(resource, &l);
}

}  // namespace

int resolution_of_options(const std::string& options) {
  size_t at = 0;
  while (at < options.size()) {
    size_t end = options.find(' ', at);
    if (end == std::string::npos) end = options.size();
    if (options.compare(at, end - at, "Resolution=204x98dpi") == 0) return 98;
    at = end + 1;
  }
  return 196;
}

std::string owner_job_folder(const std::string& runtimeDir, const std::string& home) {
  std::string base;
  if (!runtimeDir.empty() && runtimeDir[0] == '/' && private_folder(runtimeDir)) {
    base = runtimeDir;
  } else {
    if (home.empty() || home[0] != '/') return {};
    base = home + "/.cache";
    ::mkdir(base.c_str(), 0700);
    struct stat st;
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
  }
  std::string folder = base + "/pendrix";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return private_folder(folder) ? folder : std::string();
}

int deliver_as_owner(const JobRequest& job, const std::string& jobFolder, const std::string& programFolder) {
  std::vector<char> pdf;
  if (!read_all(job.inputFd, pdf)) {
    error("не удалось прочитать задание (или оно больше 1 ГБ)");
    return kCancel;
  }
  std::string path = jobFolder + "/job-" + job.jobId + "-XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    error("не удалось создать файл задания в " + jobFolder + ": " + std::strerror(errno));
    return kFailed;
  }
  ::fchmod(fd, 0600);
  std::FILE* out = ::fdopen(fd, "wb");
  std::u16string title = platform::utf8_to_u16(job.title);
  PdfJobResult r = out ? write_pdf_job(pdf, out, title, job.resolution) : PdfJobResult{false, 0, "нет памяти"};
  bool closed = out && std::fclose(out) == 0;
  if (!out) ::close(fd);
  if (!r.ok || !closed) {
    ::unlink(path.c_str());
    error(r.ok ? std::string("не удалось записать файл задания") : r.error);
    return kCancel;
  }

  void* faxkit = ::dlopen((programFolder + "libfaxkit32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto exec = faxkit ? reinterpret_cast<ExecInUserSessionW2Fn>(::dlsym(faxkit, "ExecInUserSessionW2")) : nullptr;
  if (!exec) {
    ::unlink(path.c_str());
    error("не удалось загрузить " + programFolder + "libfaxkit32.so");
    if (faxkit) ::dlclose(faxkit);
    return kFailed;
  }
  // The converter's command line: job file, title, owner, printer, and "-"
  // for a converter that already runs in the owner's session.
  std::string line = platform::quote_argument(programFolder + "prnconv32") + " " + platform::quote_argument(path) + " " +
                     platform::quote_argument(job.title) + " " + platform::quote_argument(job.user) + " Pendrix -";
  DWORD err = 0;
  DWORD pid = exec(platform::utf8_to_u16(line).c_str(), platform::utf8_to_u16(job.user).c_str(), 1, &err);
  ::dlclose(faxkit);
  if (!pid) {
    ::unlink(path.c_str());
    error("не удалось запустить prnconv32 в сеансе пользователя " + job.user + " (ошибка " + std::to_string(err) + ")");
    return kFailed;
  }
  info("задание (" + std::to_string(r.pages) + " стр.) передано в Pendrix");
  return kOk;
}

int deliver(const JobRequest& job) {
  auto owner = platform::lookup_user(job.user);
  if (!owner) {
    error("пользователь «" + job.user + "» не существует; задание отменено");
    return kCancel;
  }
  if (::geteuid() != 0 && ::geteuid() != owner->uid) {
    error("программа печати pendrix должна работать от имени root (права 0700)");
    return kFailed;
  }
  platform::SystemSnapshot snap = platform::take_snapshot();
  const platform::ProcessInfo* shell = snap.shell_of_user(platform::utf8_to_u16(job.user));
  if (!shell) {
    error("у пользователя «" + job.user + "» нет открытого сеанса рабочего стола; задание отменено");
    return kCancel;
  }
  auto env = platform::process_environment(shell->pid);
  std::string runtimeDir = env && env->count("XDG_RUNTIME_DIR") ? env->at("XDG_RUNTIME_DIR") : std::string();
  // The program folder is where the platform library came from: the backend
  // CUPS runs is a copy in CUPS's own folder.
  const std::string programFolder = platform::library_folder();

  struct sigaction sa {};
  sa.sa_handler = on_terminate;
  ::sigaction(SIGTERM, &sa, nullptr);

  pid_t child = ::fork();
  if (child < 0) {
    error(std::string("fork: ") + std::strerror(errno));
    return kFailed;
  }
  if (child == 0) {
    // The owner from here on: nothing of theirs is touched as root.
    ::signal(SIGTERM, SIG_DFL);
    if (int e = platform::become_user(*owner)) {
      error(std::string("не удалось перейти к пользователю: ") + std::strerror(e));
      ::_exit(kFailed);
    }
    ::setenv("HOME", owner->home.c_str(), 1);
    ::setenv("USER", owner->user.c_str(), 1);
    ::setenv("LOGNAME", owner->user.c_str(), 1);
    set_limit(RLIMIT_CPU, kCpuSeconds);
    set_limit(RLIMIT_FSIZE, kJobFileBytes);
#if !defined(__SANITIZE_ADDRESS__)
    set_limit(RLIMIT_AS, kAddressSpace);
#endif
    std::string folder = owner_job_folder(runtimeDir, owner->home);
    if (folder.empty()) {
      error("нет личной папки для файла задания пользователя " + job.user);
      ::_exit(kFailed);
    }
    ::_exit(deliver_as_owner(job, folder, programFolder));
  }

  const auto start = std::chrono::steady_clock::now();
  int st = 0;
  while (true) {
    pid_t w = ::waitpid(child, &st, WNOHANG);
    if (w == child) break;
    if (w < 0 && errno != EINTR) {
      error(std::string("waitpid: ") + std::strerror(errno));
      return kFailed;
    }
    if (g_cancelled || std::chrono::steady_clock::now() - start > kWallClock) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &st, 0);
      if (!g_cancelled) error("задание обрабатывалось слишком долго и прервано");
      return kCancel;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  error("обработка задания прервана сигналом " + std::to_string(WTERMSIG(st)) +
        " (превышены пределы времени или памяти)");
  return kCancel;
}

}  // namespace backend
