#include "prnconv/launch.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace prnconv {
namespace {

constexpr char kSystemdRun[] = "/usr/bin/systemd-run";

// Whether the user has a service manager of their own to start programs
// through (its private socket in the session's runtime folder).
bool user_service_manager() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/' || ::access(kSystemdRun, X_OK) != 0) return false;
  struct stat st;
  return ::stat((std::string(runtime) + "/systemd/private").c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
         st.st_uid == ::getuid();
}

// Variables the service manager sets for each service itself.
bool managers_own(const char* entry) {
  for (const char* name : {"NOTIFY_SOCKET=", "LISTEN_", "INVOCATION_ID=", "JOURNAL_STREAM=", "SYSTEMD_EXEC_PID=",
                           "MANAGERPID=", "WATCHDOG_"})
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  return false;
}

// Runs argv and waits for it, at most limitMs; its exit code, -1 otherwise.
int run_and_wait(const std::vector<std::string>& args, int limitMs) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st = 0;
  for (int waited = 0; waited <= limitMs; waited += 20) {
    if (::waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &st, 0);
  return -1;
}

}  // namespace

bool start_program(const std::string& program, const std::vector<std::string>& args, int& error) {
  if (access(program.c_str(), X_OK) != 0) {
    error = errno;
    return false;
  }
  // Through the user's own service manager where there is one: the program
  // then belongs to the user's session (its control group and the user's
  // normal limits), not to whatever started the converter, such as the print
  // service, whose restart would otherwise close it.
  if (user_service_manager()) {
    std::vector<std::string> line = {kSystemdRun, "--user", "--quiet", "--collect", "--no-block"};
    for (char** e = environ; *e; ++e)
      if (!managers_own(*e) && std::strchr(*e, '=')) line.push_back(std::string("--setenv=") + *e);
    line.push_back("--");
    line.push_back(program);
    line.insert(line.end(), args.begin(), args.end());
    if (run_and_wait(line, 20000) == 0) {
      error = 0;
      return true;
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The program outlives the converter in a session of its own.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  error = rc;
  return rc == 0;
}

}  // namespace prnconv
