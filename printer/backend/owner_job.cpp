// Delivering a job: the owner's side. Renders the job by a program of its
// own under limits, runs the converter, waits for both and reports.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "cups_status.h"
#include "pdf_job.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "print_job.h"

namespace backend {
namespace {

// Bounds of the renderer alone: a hostile PDF must end, and must not take
// the machine's memory with it. The converter and the programs it starts
// keep the limits of the owner's session.
constexpr size_t kMaxPdfBytes = size_t(1) << 30;   // 1 GiB of PDF
constexpr rlim_t kCpuSeconds = 600;                 // CPU time of the renderer
constexpr rlim_t kAddressSpace = rlim_t(4) << 30;   // 4 GiB of address space
constexpr rlim_t kJobFileBytes = rlim_t(2) << 30;   // 2 GiB of job stream
constexpr long kStaleJobSeconds = 2 * 3600;         // a delivery takes at most 15 minutes

// Converter exit codes (its own numbering).
constexpr int kConverterIncomplete = 3;
constexpr int kConverterNoLibrary = -2;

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

// A child's standard error, passed on line by line as it comes; the last
// error line is kept for the desktop notification.
struct ErrorPipe {
  int fd = -1;
  std::string pending, lastError;
  void pass_on(bool all) {
    char buf[4096];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0) pending.append(buf, size_t(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos || (all && !pending.empty())) {
      if (end == std::string::npos) end = pending.size();
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::fputs((line + "\n").c_str(), stderr);
      if (line.rfind("ERROR: ", 0) == 0) lastError = line.substr(7);
    }
    std::fflush(stderr);
  }
};

// Waits for the child, passing on its error lines; a cancel kills it. The
// wait status, or -1 when cancelled.
int wait_child(pid_t child, ErrorPipe* errors) {
  int st = 0;
  while (true) {
    if (errors && errors->fd >= 0) {
      pollfd p{errors->fd, POLLIN, 0};
      ::poll(&p, 1, 100);
      errors->pass_on(false);
    } else {
      ::usleep(50000);
    }
    pid_t w = ::waitpid(child, &st, WNOHANG);
    if (w == child) break;
    if (w < 0 && errno != EINTR) return -1;
    if (g_cancelled) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &st, 0);
      return -1;
    }
  }
  if (errors) errors->pass_on(true);
  return st;
}

// Starts a program with standard input and output as given and standard
// error into `errors`; the rest of the environment is this process's.
pid_t start(const std::vector<std::string>& argv, int in, int out, ErrorPipe* errors, bool limited) {
  int pipeFds[2] = {-1, -1};
  if (errors && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTERM, SIG_DFL);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1);
    if (errors) ::dup2(pipeFds[1], 2);
    if (limited) {
      rlimit cpu{kCpuSeconds, kCpuSeconds}, size{kJobFileBytes, kJobFileBytes};
      ::setrlimit(RLIMIT_CPU, &cpu);
      ::setrlimit(RLIMIT_FSIZE, &size);
#if !defined(__SANITIZE_ADDRESS__)
      rlimit as{kAddressSpace, kAddressSpace};
      ::setrlimit(RLIMIT_AS, &as);
#endif
    }
    ::execv(args[0], args.data());
    const char message[] = "ERROR: не удалось запустить программу обработки задания\n";
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    ::_exit(kFailed);
  }
  if (errors) {
    ::close(pipeFds[1]);
    if (pid < 0) {
      ::close(pipeFds[0]);
    } else {
      errors->fd = pipeFds[0];
      ::fcntl(errors->fd, F_SETFL, O_NONBLOCK);
    }
  }
  return pid;
}

// Shows the failure on the owner's desktop through the session bus, when
// there is one with a notification service.
void notify_desktop(const std::string& title, const std::string& message) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return;
  sd_bus_set_method_call_timeout(bus, 3 * 1000 * 1000);
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const std::string summary = title.empty() ? std::string("Pendrix: документ не получен")
                                            : "Pendrix: документ «" + title + "» не получен";
  sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                     "org.freedesktop.Notifications", "Notify", &err, &reply, "susssasa{sv}i", "Pendrix", 0u,
                     "printer-error", summary.c_str(), message.c_str(), 0, 0, -1);
  sd_bus_error_free(&err);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
}

int failed(const JobRequest& job, const std::string& message, int code) {
  error(message);
  notify_desktop(job.title, message);
  return code;
}

}  // namespace

void sweep_job_folder(const std::string& jobFolder, long maxAgeSeconds) {
  DIR* d = ::opendir(jobFolder.c_str());
  if (!d) return;
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, "job-", 4) != 0) continue;
    struct stat st;
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (now - st.st_mtime > maxAgeSeconds) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

int render_job(int resolution, const std::string& title) {
  std::vector<char> pdf;
  if (!read_all(0, pdf)) {
    error("не удалось прочитать задание (или оно больше 1 ГБ)");
    return kCancel;
  }
  std::FILE* out = ::fdopen(1, "wb");
  PdfLimits limits;
  limits.maxPages = kMaxJobPages;
  PdfJobResult r = out ? write_pdf_job(pdf, out, platform::utf8_to_u16(title), resolution, limits)
                       : PdfJobResult{false, 0, "нет памяти"};
  bool closed = out && std::fclose(out) == 0;
  if (!r.ok || !closed) {
    error(r.ok ? std::string("не удалось записать файл задания") : r.error);
    return kCancel;
  }
  info("задание: " + std::to_string(r.pages) + " стр.");
  return kOk;
}

int deliver_as_owner(const JobRequest& job, const std::string& jobFolder, const std::string& programFolder) {
  struct sigaction sa {}, old {};
  sa.sa_handler = on_terminate;
  ::sigaction(SIGTERM, &sa, &old);
  struct Restore {
    struct sigaction old;
    ~Restore() { ::sigaction(SIGTERM, &old, nullptr); }
  } restore{old};

  sweep_job_folder(jobFolder, kStaleJobSeconds);
  std::string path = jobFolder + "/job-" + job.jobId + "-XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return failed(job, "не удалось создать файл задания: " + std::string(std::strerror(errno)), kFailed);
  ::fchmod(fd, 0600);
  struct Remove {
    const std::string& path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove{path};

  ErrorPipe renderErrors;
  pid_t renderer = start({programFolder + "pendrix-printjob", "--render", std::to_string(job.resolution), job.title},
                         job.inputFd, fd, &renderErrors, true);
  ::close(fd);
  if (renderer < 0) return failed(job, "не удалось запустить обработку задания", kFailed);
  int st = wait_child(renderer, &renderErrors);
  if (renderErrors.fd >= 0) ::close(renderErrors.fd);
  if (st == -1) return kCancel;
  if (WIFSIGNALED(st))
    return failed(job,
                  "обработка задания прервана сигналом " + std::to_string(WTERMSIG(st)) +
                      " (превышены пределы времени или памяти)",
                  kCancel);
  if (WEXITSTATUS(st) != kOk) {
    // The renderer has told CUPS why; the desktop is told the same.
    notify_desktop(job.title, renderErrors.lastError.empty() ? "задание не напечатано" : renderErrors.lastError);
    return WEXITSTATUS(st);
  }

  // The converter, in the owner's session as it stands: it writes the
  // document and opens it in Pendrix.
  const auto self = platform::lookup_uid(::getuid());
  const std::string user = self ? self->user : job.user;
  pid_t converter = start({programFolder + "prnconv32", path, job.title, user, "Pendrix", "-"}, -1, -1, nullptr, false);
  if (converter < 0) return failed(job, "не удалось запустить prnconv32", kFailed);
  st = wait_child(converter, nullptr);
  if (st == -1) return kCancel;
  const int code = WIFEXITED(st) ? int(int8_t(WEXITSTATUS(st))) : -1;
  switch (code) {
    case kOk: info("документ передан в Pendrix"); return kOk;
    case kConverterIncomplete:
      status("WARNING", "задание пришло не полностью: в Pendrix открыты полученные страницы");
      return kOk;
    case kConverterNoLibrary:
      return failed(job, "не удалось загрузить библиотеку Pendrix (libfaxkit32.so)", kFailed);
    default:
      return failed(job, "не удалось записать документ Pendrix (подробности в системном журнале)", kFailed);
  }
}

}  // namespace backend
