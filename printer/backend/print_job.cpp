// Delivering a job: the root side. It checks the owner, finds their session
// among their own processes and hands the job to a fresh program running as
// the owner; nothing else is done as root.
#include "print_job.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "cups_status.h"
#include "owner_session.h"
#include "platform/session.h"
#include "platform/system.h"

namespace backend {
namespace {

constexpr auto kWallClock = std::chrono::minutes(15);  // the whole delivery
constexpr auto kGrace = std::chrono::seconds(10);      // for the owner's side to clean up after a cancel

volatile sig_atomic_t g_cancelled = 0;
void on_terminate(int) { g_cancelled = 1; }

bool private_folder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Ends the owner's side: asked first, so that it removes its files, then
// killed.
void stop(pid_t child, int& st) {
  ::kill(child, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + kGrace;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(child, &st, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &st, 0);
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

int deliver(const JobRequest& job) {
  // Status lines of this job name no account: CUPS shows them printer-wide.
  auto owner = platform::lookup_user(job.user);
  if (!owner) {
    error("владелец задания не найден среди пользователей; задание отменено");
    return kCancel;
  }
  if (owner->uid == 0 || owner->uid < first_user_id()) {
    error("задания от имени root и системных учётных записей не принимаются; задание отменено");
    return kCancel;
  }
  if (::geteuid() != 0 && ::geteuid() != owner->uid) {
    error("программа печати pendrix должна работать от имени root (права 0700)");
    return kFailed;
  }
  auto session = find_owner_session(owner->uid);
  if (!session) {
    error("у владельца задания нет открытого сеанса рабочего стола; задание отменено");
    return kCancel;
  }

  // The owner's side runs in the session's environment, with the account's
  // own names and home, the session's file mask and resource limits.
  std::map<std::string, std::string> env = session->env;
  env["HOME"] = owner->home;
  env["USER"] = owner->user;
  env["LOGNAME"] = owner->user;
  platform::LaunchRequest r;
  // The backend CUPS runs is a copy in its own folder: the program folder is
  // where the platform library came from.
  r.argv = {platform::library_folder() + "pendrix-printjob", job.jobId, std::to_string(job.resolution), job.title};
  r.env.emplace();
  for (const auto& [k, v] : env) r.env->push_back(k + "=" + v);
  if (::geteuid() == 0) r.identity = *owner;
  r.umask = platform::process_umask(DWORD(session->pid));
  r.limits = process_limits(session->pid);
  r.detach = false;
  if (job.inputFd != 0 && ::dup2(job.inputFd, 0) != 0) {
    error(std::string("не удалось открыть файл задания: ") + std::strerror(errno));
    return kCancel;
  }

  struct sigaction sa {};
  sa.sa_handler = on_terminate;
  ::sigaction(SIGTERM, &sa, nullptr);
  platform::LaunchResult started = platform::launch(r);
  if (started.stage != platform::LaunchStage::None) {
    error(std::string("не удалось запустить обработку задания: ") + std::strerror(started.error));
    return kFailed;
  }
  const pid_t child = started.pid;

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
      stop(child, st);
      if (!g_cancelled) error("задание обрабатывалось слишком долго и прервано");
      return kCancel;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  error("обработка задания прервана сигналом " + std::to_string(WTERMSIG(st)));
  return kCancel;
}

}  // namespace backend
