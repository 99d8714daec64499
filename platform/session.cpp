// Sessions from logind and from the displays of graphical processes;
// processes from /proc.
#include "platform/session.h"

#include "platform/codepage.h"

#include <dirent.h>
#include <pwd.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {
namespace {

// logind names sessions after their audit session number ("3"); sessions
// opened without one are named "c1", "c2", ... and numbered from 0x8000.
constexpr DWORD kLogindNamedBase = 0x8000;

// Example: "3" gives 3 and "c2" gives 0x8002. A bare "c", non-digits or more than five digits are
// rejected. Results at or above kXDisplaySessionBase are rejected as well, so logind numbers stay
// below the range used for display sessions.
std::optional<DWORD> logind_session_number(const char* name) {
  if (!name || !*name) return std::nullopt;
  const char* digits = name[0] == 'c' ? name + 1 : name;
  if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 5)
    return std::nullopt;
  DWORD n = DWORD(std::strtoul(digits, nullptr, 10));
  if (name[0] == 'c') n += kLogindNamedBase;
  return n < kXDisplaySessionBase ? std::optional<DWORD>(n) : std::nullopt;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Strips the " (deleted)" suffix that the exe link shows for a replaced binary, then keeps what
// follows the last slash.
std::string file_title(std::string path) {
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

std::string process_name(const std::string& dir) {
  char buf[4096];
  // readlink does not add a terminator; the returned length bounds the name. If the exe link
  // cannot be read, the first NUL-separated field of cmdline is used, then comm without its
  // newline.
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) return file_title(std::string(buf, size_t(n)));
  std::string cmd = read_file(dir + "/cmdline");
  if (!cmd.empty()) return file_title(cmd.substr(0, cmd.find('\0')));
  std::string comm = read_file(dir + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

std::optional<uid_t> process_uid(const std::string& dir) {
  std::istringstream status(read_file(dir + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Uid:", 0) == 0) return uid_t(std::strtoul(line.c_str() + 4, nullptr, 10));
  return std::nullopt;
}

// A variable counts only when it is present and non-empty.
bool has(const std::map<std::string, std::string>& env, const char* key) {
  auto it = env.find(key);
  return it != env.end() && !it->second.empty();
}

// Display a graphical process draws on: Wayland first (X clients of a
// Wayland session see both).
std::optional<DWORD> display_of(const std::map<std::string, std::string>& env) {
  if (has(env, "WAYLAND_DISPLAY")) return display_session_id(env.at("WAYLAND_DISPLAY"), true);
  if (has(env, "DISPLAY")) return display_session_id(env.at("DISPLAY"), false);
  return std::nullopt;
}

std::string display_name(DWORD id) {
  // Reverses display_session_id: ids at or above the Wayland base give "wayland-N", and lower ones
  // give ":N".
  if (id >= kWaylandSessionBase) return "wayland-" + std::to_string(id - kWaylandSessionBase);
  return ":" + std::to_string(id - kXDisplaySessionBase);
}

SessionInfo logind_session(const char* name, DWORD id) {
  SessionInfo s;
  s.id = id;
  uid_t uid = 0;
  if (sd_session_get_uid(name, &uid) >= 0) {
    s.uid = uid;
    s.user = user_name(uid);
  }
  char* state = nullptr;
  // "active" maps to active and "closing" to down. Every other logind state, such as "online",
  // counts as disconnected.
  if (sd_session_get_state(name, &state) >= 0 && state) {
    s.state = std::strcmp(state, "active") == 0    ? kSessionActive
              : std::strcmp(state, "closing") == 0 ? kSessionDown
                                                   : kSessionDisconnected;
  }
  std::free(state);
  char* seat = nullptr;
  bool onSeat0 = sd_session_get_seat(name, &seat) >= 0 && seat && std::strcmp(seat, "seat0") == 0;
  std::free(seat);
  // Station names: seat0 is the console; other sessions get Remote# or Session# followed by their
  // id.
  if (onSeat0)
    s.station = kConsoleStation;
  else if (sd_session_is_remote(name) > 0)
    s.station = "Remote#" + std::to_string(id);
  else
    s.station = "Session#" + std::to_string(id);
  return s;
}

}  // namespace

// Wayland names keep only the part after the last '/' and must be "wayland-N". X names take the
// digits after the last ':' up to any screen '.'. Example: "localhost:10.0" gives
// kXDisplaySessionBase + 10. At most four digits are accepted.
std::optional<DWORD> display_session_id(std::string_view display, bool wayland) {
  std::string_view digits;
  if (wayland) {
    size_t slash = display.find_last_of('/');
    if (slash != std::string_view::npos) display.remove_prefix(slash + 1);
    if (display.rfind("wayland-", 0) != 0) return std::nullopt;
    digits = display.substr(8);
  } else {
    size_t colon = display.find_last_of(':');
    if (colon == std::string_view::npos) return std::nullopt;
    digits = display.substr(colon + 1);
    digits = digits.substr(0, digits.find('.'));
  }
  if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  DWORD n = DWORD(std::strtoul(std::string(digits).c_str(), nullptr, 10));
  return (wayland ? kWaylandSessionBase : kXDisplaySessionBase) + n;
}

// Gives an empty string for an unknown uid.
std::string user_name(uid_t uid) {
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) != 0 || !found || !pw.pw_name) return {};
  return pw.pw_name;
}

std::optional<std::map<std::string, std::string>> process_environment(DWORD pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!in) return std::nullopt;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::map<std::string, std::string> env;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\0', pos);
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(pos, end - pos);
    size_t eq = entry.find('=');
    // Entries without '=', or starting with '=', are skipped. For duplicate names, emplace keeps
    // the first.
    if (eq != std::string::npos && eq > 0) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    pos = end + 1;
  }
  // An unreadable environment (another user's process) reads as empty.
  if (env.empty() && ::access(("/proc/" + std::to_string(pid) + "/environ").c_str(), R_OK) != 0)
    return std::nullopt;
  return env;
}

std::optional<mode_t> process_umask(DWORD pid) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  return std::nullopt;
}

const SessionInfo* SystemSnapshot::session(DWORD id) const {
  for (const auto& s : sessions)
    if (s.id == id) return &s;
  return nullptr;
}

const ProcessInfo* SystemSnapshot::process(DWORD pid) const {
  for (const auto& p : processes)
    if (p.pid == pid) return &p;
  return nullptr;
}

// Processes are kept in pid order, so the lowest-pid process in the session that is marked as a
// shell and owned by the session's user is chosen. The Services session never has a shell.
const ProcessInfo* SystemSnapshot::shell_of(DWORD sessionId) const {
  const SessionInfo* s = session(sessionId);
  if (!s || sessionId == kServicesSession) return nullptr;
  for (const auto& p : processes)
    if (p.shell && p.session == sessionId && p.uid == s->uid) return &p;
  return nullptr;
}

const ProcessInfo* SystemSnapshot::shell_of_user(std::u16string_view user) const {
  if (user.empty()) return nullptr;
  for (const auto& s : sessions) {
    if (s.user.empty() || !iequals(utf8_to_u16(s.user), user)) continue;
    if (const auto* p = shell_of(s.id)) return p;
  }
  return nullptr;
}

const ProcessInfo* SystemSnapshot::shell_of_station(std::u16string_view station) const {
  for (const auto& s : sessions)
    if (iequals(utf8_to_u16(s.station), station)) return shell_of(s.id);
  return nullptr;
}

SystemSnapshot take_snapshot() {
  SystemSnapshot snap;
  // The Services session is always present and holds every process without another session.
  snap.sessions.push_back(SessionInfo{kServicesSession, "Services", "", 0, kSessionDisconnected});

  char** names = nullptr;
  int count = sd_get_sessions(&names);
  for (int i = 0; i < count && names; ++i) {
    if (auto id = logind_session_number(names[i])) snap.sessions.push_back(logind_session(names[i], *id));
    std::free(names[i]);
  }
  std::free(names);

  std::vector<DWORD> pids;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      // Only names made wholly of digits and starting with 1 to 9 are taken as pids.
      if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
      if (std::strspn(e->d_name, "0123456789") != std::strlen(e->d_name)) continue;
      pids.push_back(DWORD(std::strtoul(e->d_name, nullptr, 10)));
    }
    ::closedir(d);
  }
  // Sorting by pid makes the shell lookups pick the oldest-numbered match.
  std::sort(pids.begin(), pids.end());

  std::vector<SessionInfo> displays;
  for (DWORD pid : pids) {
    std::string dir = "/proc/" + std::to_string(pid);
    auto uid = process_uid(dir);
    if (!uid) continue;  // ended meanwhile
    ProcessInfo p;
    p.pid = pid;
    p.uid = *uid;
    p.name = process_name(dir);
    auto env = process_environment(pid);
    // A process counts as a shell only when it has a display, a session bus address and a runtime
    // directory.
    if (env)
      p.shell = (has(*env, "DISPLAY") || has(*env, "WAYLAND_DISPLAY")) && has(*env, "DBUS_SESSION_BUS_ADDRESS") &&
                has(*env, "XDG_RUNTIME_DIR");

    char* name = nullptr;
    std::optional<DWORD> id;
    // The logind session of the process wins. Display-based guessing is used only when it has
    // none.
    if (sd_pid_get_session(pid_t(pid), &name) >= 0) id = logind_session_number(name);
    std::free(name);
    if (!id && env) {
      if (auto display = display_of(*env)) {
        // A graphical program started outside its user's session scope
        // (systemd user units) belongs to the user's graphical session.
        char* primary = nullptr;
        // The user's primary graphical logind session is preferred over a synthetic display
        // session.
        if (sd_uid_get_display(p.uid, &primary) >= 0) id = logind_session_number(primary);
        std::free(primary);
        if (!id) {
          id = display;
          // Each display id gets one synthetic session; the first process seen on it supplies the
          // uid and user.
          bool known = std::any_of(displays.begin(), displays.end(), [&](auto& s) { return s.id == *display; });
          if (!known) {
            SessionInfo s;
            s.id = *display;
            s.uid = p.uid;
            s.user = user_name(p.uid);
            std::string n = display_name(*display);
            // Display :0 and wayland-0 are treated as the console.
            s.station = (n == ":0" || n == "wayland-0") ? kConsoleStation : n;
            displays.push_back(s);
          }
        }
      }
    }
    p.session = id.value_or(kServicesSession);
    snap.processes.push_back(std::move(p));
  }
  snap.sessions.insert(snap.sessions.end(), displays.begin(), displays.end());
  // Sorted by id, so the Services session sits where its id falls among the others.
  std::sort(snap.sessions.begin(), snap.sessions.end(), [](auto& a, auto& b) { return a.id < b.id; });
  return snap;
}

}  // namespace platform
