// Whole-file reads and safe replacement of files.
#include "platform/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace platform {

// Reads regular files only and retries interrupted reads. On a read error it returns false with
// the bytes read so far; if open or fstat fails, bytes is left untouched.
bool read_file(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  bytes.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return true;
}

// Writes in a loop until everything is out, retrying interruptions; a write of zero bytes counts
// as failure.
static bool write_all(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Writes a hidden temporary file in the same directory and renames it over path, so path holds
// either its old contents or the new ones. The file keeps the existing mode, or 0644 for a new
// file, and is synced before the rename.
bool write_file_atomic(const std::string& path, const std::string& bytes) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp = make_temp_file(dir, "." + name + ".");
  if (tmp.empty()) return false;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0 && write_all(fd, bytes.data(), bytes.size());
  if (ok) {
    struct stat st;
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0644);
    ::fchmod(fd, mode);
    ok = ::fsync(fd) == 0;
  }
  // A failed close also fails the write, since buffered data may be lost there.
  if (fd >= 0) ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  // On any failure the temporary file is removed and path is left as it was.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Appends six random characters from 36 and creates the file exclusively. It retries up to 100
// times on a name clash, returns an empty string on any other error, and leaves the new file empty
// and closed.
std::string make_temp_file(const std::string& dir, const std::string& prefix, const std::string& suffix) {
  static thread_local std::mt19937_64 rng{std::random_device{}() ^ uint64_t(::getpid())};
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = with_slash(dir) + prefix;
    for (int i = 0; i < 6; ++i) name.push_back(alphabet[rng() % 36]);
    name += suffix;
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dir_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates each prefix ending at a slash, then the full path: "a/b/c" makes "a", "a/b" and "a/b/c".
// The empty prefix before a leading slash is skipped, and an existing directory is not an error.
bool make_dirs(const std::string& path) {
  if (path.empty()) return false;
  std::string p;
  size_t i = 0;
  while (i <= path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    p = path.substr(0, next);
    if (!p.empty() && !dir_exists(p)) {
      if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    i = next + 1;
  }
  return dir_exists(path);
}

std::string with_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

// The part after the last slash, which is empty for a path ending in a slash.
std::string file_title(const std::string& path) {
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

}  // namespace platform
