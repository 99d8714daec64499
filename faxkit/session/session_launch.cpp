// Launch as a session's user; timed children.
#include "session/session_launch.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/codepage.h"
#include "platform/process.h"

namespace faxkit {

SessionLaunch launch_as_shell_user(const platform::ProcessInfo& shell, const std::vector<std::string>& argv) {
  SessionLaunch out;
  auto env = platform::process_environment(shell.pid);
  if (!env) {
    out.failure = LaunchFailure::NoEnvironment;
    out.error = ::access(("/proc/" + std::to_string(shell.pid)).c_str(), F_OK) == 0 ? EACCES : ESRCH;
    return out;
  }
  auto who = platform::lookup_uid(shell.uid);
  if (!who) {
    out.failure = LaunchFailure::NoUser;
    out.error = ENOENT;
    return out;
  }
  // The shell's environment, with the account's own names and home folder.
  (*env)["USER"] = who->user;
  (*env)["LOGNAME"] = who->user;
  (*env)["HOME"] = who->home;
  platform::LaunchRequest r;
  r.argv = argv;
  r.env.emplace();
  for (const auto& [k, v] : *env) r.env->push_back(k + "=" + v);
  // Only root can change users; a caller running as the user starts the
  // program as it is.
  if (::geteuid() == 0 || ::geteuid() != who->uid) r.identity = *who;
  r.umask = platform::process_umask(shell.pid);
  r.detach = true;
  platform::LaunchResult res = platform::launch(r);
  if (res.stage == platform::LaunchStage::None) {
    out.pid = uint32_t(res.pid);
    return out;
  }
  out.failure = res.stage == platform::LaunchStage::Identity ? LaunchFailure::Identity : LaunchFailure::Creation;
  out.error = res.error;
  return out;
}

int run_with_limit(const std::string& commandLine, uint32_t limitMs, uint32_t* exitCode, const int* stopFlag) {
  platform::LaunchRequest r;
  r.argv = platform::split_command_line(commandLine);
  r.detach = false;
  platform::LaunchResult res = platform::launch(r);
  if (res.stage != platform::LaunchStage::None) return res.error ? res.error : ENOENT;
  const pid_t child = res.pid;
  const auto start = std::chrono::steady_clock::now();
  auto finish = [&](int result) {
    ::kill(child, SIGKILL);
    int st;
    while (::waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
    return result;
  };
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(55));
    int st = 0;
    pid_t w = ::waitpid(child, &st, WNOHANG);
    if (w == child) {
      // A child that ended within the wait has run its course, even when the
      // limit passed meanwhile.
      if (exitCode) *exitCode = WIFEXITED(st) ? uint32_t(WEXITSTATUS(st)) : uint32_t(128 + WTERMSIG(st));
      return 0;
    }
    if (w < 0 && errno != EINTR) return errno;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (elapsed.count() > int64_t(limitMs)) return finish(-1);
    if (stopFlag && __atomic_load_n(stopFlag, __ATOMIC_ACQUIRE) == 2) return finish(-9999);
  }
}

}  // namespace faxkit
