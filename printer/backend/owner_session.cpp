/*
 * Finds a job owner's graphical session by walking a process folder: each of the user's processes
 * is rated by its environment, and the lowest pid with the best rating and a still-existing
 * display is returned with its environment. Also reads the first ordinary user id from a
 * login.defs-style file and a process's resource limits.
 */
#include "owner_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace backend {
namespace {

// A key set to an empty value counts as absent.
bool has(const std::map<std::string, std::string>& env, const char* key) {
  auto it = env.find(key);
  return it != env.end() && !it->second.empty();
}

// The environment of a process, read through its open folder.
std::optional<std::map<std::string, std::string>> environment_at(int procFd) {
  int fd = ::openat(procFd, "environ", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string all;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && all.size() < (1u << 20)) all.append(buf, size_t(n));
  ::close(fd);
  // A read error discards what was read.
  if (n < 0) return std::nullopt;
  std::map<std::string, std::string> env;
  // Entries are zero-separated "KEY=VALUE"; one without '=' or starting with '=' is skipped, and
  // emplace keeps a duplicate key's first value.
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find('\0', pos);
    if (end == std::string::npos) end = all.size();
    size_t eq = all.find('=', pos);
    if (eq != std::string::npos && eq > pos && eq < end) env.emplace(all.substr(pos, eq - pos), all.substr(eq + 1, end - eq - 1));
    pos = end + 1;
  }
  return env;
}

// Whether the X display of the environment has its socket here (a session
// that ended leaves processes with a display that is gone).
bool display_alive(const std::map<std::string, std::string>& env) {
  if (has(env, "WAYLAND_DISPLAY")) return true;
  // at() cannot throw here: it is called only for environments rated above 0, which without
  // WAYLAND_DISPLAY hold a non-empty DISPLAY.
  const std::string& d = env.at("DISPLAY");
  if (d.empty() || d[0] != ':') return true;  // a remote display: not ours to check
  // The screen suffix is cut off: ":1.0" gives "1", so the socket looked for is /tmp/.X11-unix/X1.
  std::string number = d.substr(1, d.find('.') == std::string::npos ? std::string::npos : d.find('.') - 1);
  struct stat st;
  return ::stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0;
}

}  // namespace

// Takes the first "UID_MIN <number>" line whose value is a whole decimal from 1 to 0x7ffffffe;
// else 1000, also for an unreadable file.
uid_t first_user_id(const std::string& loginDefs) {
  std::ifstream in(loginDefs);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value && key == "UID_MIN") {
      char* end = nullptr;
      unsigned long v = std::strtoul(value.c_str(), &end, 10);
      if (end && *end == '\0' && v > 0 && v < 0x7fffffff) return uid_t(v);
    }
  }
  return 1000;
}

// 2: a display, a session bus and a runtime folder; 1: an X display with XAUTHORITY only; 0:
// otherwise.
int session_quality(const std::map<std::string, std::string>& env) {
  const bool display = has(env, "DISPLAY") || has(env, "WAYLAND_DISPLAY");
  if (!display) return 0;
  if (has(env, "DBUS_SESSION_BUS_ADDRESS") && has(env, "XDG_RUNTIME_DIR")) return 2;
  if (has(env, "DISPLAY") && has(env, "XAUTHORITY")) return 1;
  return 0;
}

std::optional<OwnerSession> find_owner_session(uid_t uid, const std::string& procRoot) {
  std::optional<OwnerSession> best;
  int bestQuality = 0;
  DIR* d = ::opendir(procRoot.c_str());
  if (!d) return best;
  std::vector<pid_t> pids;
  while (dirent* e = ::readdir(d)) {
    // Only names made of digits and not starting with 0 are process ids.
    if (e->d_name[0] < '1' || e->d_name[0] > '9' || std::strspn(e->d_name, "0123456789") != std::strlen(e->d_name))
      continue;
    pids.push_back(pid_t(std::strtol(e->d_name, nullptr, 10)));
  }
  ::closedir(d);
  std::sort(pids.begin(), pids.end());
  for (pid_t pid : pids) {
    // The folder stays this process's while open: its owner is checked on
    // it, then the environment is read through it.
    int fd = ::open((procRoot + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != uid) {
      ::close(fd);
      continue;
    }
    auto env = environment_at(fd);
    ::close(fd);
    if (!env) continue;
    int quality = session_quality(*env);
    // display_alive is tried only on a better candidate; the first live quality 2 match ends the
    // search.
    if (quality > bestQuality && display_alive(*env)) {
      bestQuality = quality;
      best = OwnerSession{pid, std::move(*env)};
      if (quality == 2) break;
    }
  }
  return best;
}

std::vector<std::pair<int, rlimit>> process_limits(pid_t pid) {
  std::vector<std::pair<int, rlimit>> out;
  for (int resource : {RLIMIT_CPU, RLIMIT_FSIZE, RLIMIT_DATA, RLIMIT_STACK, RLIMIT_CORE, RLIMIT_NOFILE, RLIMIT_AS,
                       RLIMIT_NPROC, RLIMIT_MEMLOCK}) {
    rlimit value{};
    // Resources prlimit cannot report are left out of the list.
    if (::prlimit(pid, static_cast<enum __rlimit_resource>(resource), nullptr, &value) == 0)
      out.emplace_back(resource, value);
  }
  return out;
}

}  // namespace backend
