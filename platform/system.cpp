// Known folders, the running program, syslog and the system version.
#include "platform/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/fileio.h"

namespace platform {
namespace {

// Empty when the variable is unset or empty, so callers fall back to their defaults.
std::string env_folder(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? with_slash(v) : std::string();
}

// "/opt/x/bin/tool" gives "/opt/x/bin/"; a path without '/', such as the empty path of a failed
// program_path, gives "./".
std::string parent(const std::string& path) {
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? std::string("./") : path.substr(0, s + 1);
}

}  // namespace

// Falls back from $HOME to the real user's password entry, then to /tmp/.
std::string home_folder() {
  if (auto h = env_folder("HOME"); !h.empty()) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return with_slash(pw->pw_dir);
  return "/tmp/";
}

std::string common_appdata_folder() {
  if (auto f = env_folder("PENDRIX_COMMON_APPDATA"); !f.empty()) return f;
  return "/var/lib/";
}

std::string user_appdata_folder() {
  if (auto f = env_folder("XDG_DATA_HOME"); !f.empty()) return f;
  return home_folder() + ".local/share/";
}

std::string desktop_folder() {
  if (auto f = env_folder("PENDRIX_DESKTOP"); !f.empty()) return f;
  std::string home = home_folder();
  std::string config = env_folder("XDG_CONFIG_HOME");
  if (config.empty()) config = home + ".config/";
  std::ifstream dirs(config + "user-dirs.dirs");
  std::string line;
  // The first line starting with XDG_DESKTOP_DIR=" wins; the closing quote is dropped and a
  // leading "$HOME/" (six characters) becomes the home folder, so "$HOME/Desk" gives home +
  // "Desk/".
  while (std::getline(dirs, line)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (!v.empty() && v.back() == '"') v.pop_back();
    if (v.rfind("$HOME/", 0) == 0) v = home + v.substr(6);
    if (!v.empty()) return with_slash(v);
  }
  return home + "Desktop/";
}

std::string temp_folder() {
  if (auto f = env_folder("TMPDIR"); !f.empty()) return f;
  return "/tmp/";
}

std::string program_path() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the returned length bounds the string.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

std::string program_folder() { return parent(program_path()); }

std::string module_path(const void* address) {
  Dl_info info{};
  // realpath makes the file dladdr names absolute; when that fails the name is returned as dladdr
  // gave it.
  if (::dladdr(address, &info) && info.dli_fname && *info.dli_fname) {
    char buf[PATH_MAX];
    if (::realpath(info.dli_fname, buf)) return buf;
    return info.dli_fname;
  }
  return program_path();
}

std::string library_folder() {
  // A static of this library makes dladdr report the object this code is linked into.
  static const char anchor = 0;
  return parent(module_path(&anchor));
}

namespace {
// Each thread keeps its own value.
thread_local DWORD t_lastError = 0;
}  // namespace

DWORD last_error() { return t_lastError; }
void set_last_error(DWORD value) { t_lastError = value; }

void report_event(const std::string& source, EventType type, DWORD eventId, const std::string& message) {
  // The log is opened per message so each carries its own source name; event 7 is logged as "[7]
  // message".
  int prio = type == EventType::Error ? LOG_ERR : type == EventType::Warning ? LOG_WARNING : LOG_INFO;
  ::openlog(source.c_str(), LOG_PID, LOG_USER);
  ::syslog(prio, "[%u] %s", unsigned(eventId), message.c_str());
  ::closelog();
}

int os_version_class() { return 3; }
int os_version_detail() { return 11; }

bool remote_session() {
  const char* a = std::getenv("SSH_CONNECTION");
  const char* b = std::getenv("XRDP_SESSION");
  return (a && *a) || (b && *b);
}

int open_shared_section(const std::string& name) {
  // Opens existing sections only (no O_CREAT); "a\b" opens "/a_b".
  std::string n = "/";
  for (char c : name) n.push_back(c == '\\' || c == '/' ? '_' : c);
  return ::shm_open(n.c_str(), O_RDWR | O_CLOEXEC, 0);
}

void* map_shared_section(int fd, size_t* size) {
  struct stat st;
  // A bad descriptor or an empty section gives null; *size is set only on success, and only when
  // size is not null.
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
  void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  if (size) *size = size_t(st.st_size);
  return p;
}

}  // namespace platform
