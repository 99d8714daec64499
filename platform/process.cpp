// Command-line splitting and fork/exec with an optional change of user.
#include "platform/process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Used as the child's environment when the request carries none.
extern char** environ;

namespace platform {

// Splits in a single pass. Example: "x y" a\\\"b gives two arguments, x y and a\"b. The three
// backslashes before the quote give one backslash, and because the count is odd, a literal quote
// follows.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (true) {
    while (i < n && blank(line[i])) ++i;
    // An argument starts at any non-blank character, so a bare "" still yields one empty argument.
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\') ++slashes, ++i;
        // Backslashes are halved only when a quote follows. With an even count the quote is left
        // in place for the next pass, where it toggles grouping.
        if (i < n && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (line[i] == '"') {
        // Inside quotes, "" gives one literal quote and grouping stays on. Anywhere else a quote
        // only toggles grouping.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(line[i++]);
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// An argument that is non-empty and has no blank or quote is returned as is. Otherwise it is
// wrapped in quotes. Example: a\"b becomes "a\\\"b": the single backslash is doubled and one more
// escapes the quote.
std::string quote_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\r\"") == std::string_view::npos) return std::string(arg);
  std::string q = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; others
    // stand as they are.
    q.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    q.push_back(c);
  }
  q.append(slashes * 2, '\\');
  q.push_back('"');
  return q;
}

// Groups and gid are set before uid, because after setuid to a non-root user those calls would be
// refused. Both real and effective ids are then checked. If setuid(0) or seteuid(0) still
// succeeds, the result is EPERM. That test is skipped when the target is root.
int become_user(const Identity& id) {
  if (::setgroups(id.groups.size(), id.groups.data()) != 0) return errno;
  if (::setgid(id.gid) != 0) return errno;
  if (::setuid(id.uid) != 0) return errno;
  if (::getuid() != id.uid || ::geteuid() != id.uid || ::getgid() != id.gid || ::getegid() != id.gid) return EPERM;
  if (id.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) return EPERM;
  return 0;
}

namespace {

// A missing home directory becomes "/", and a missing shell becomes /bin/sh.
std::optional<Identity> identity_of(const passwd* pw) {
  if (!pw || !pw->pw_name) return std::nullopt;
  Identity id;
  id.uid = pw->pw_uid;
  id.gid = pw->pw_gid;
  id.user = pw->pw_name;
  id.home = pw->pw_dir ? pw->pw_dir : "/";
  id.shell = pw->pw_shell ? pw->pw_shell : "/bin/sh";
  int count = 64;
  for (int tries = 0; tries < 4; ++tries) {
    id.groups.assign(size_t(count), 0);
    int c = count;
    // When the buffer is too small, getgrouplist returns -1 and may put the needed count in c. The
    // next try uses that count, or double the size if c did not grow. After four failed tries the
    // result is nullopt.
    if (::getgrouplist(pw->pw_name, pw->pw_gid, id.groups.data(), &c) >= 0) {
      id.groups.resize(size_t(c));
      return id;
    }
    count = c > count ? c : count * 2;
  }
  return std::nullopt;
}

std::optional<Identity> lookup(bool byName, const std::string& name, uid_t uid) {
  passwd pw{};
  passwd* found = nullptr;
  // A fixed 16384-byte buffer. An entry that does not fit makes the call fail, and the lookup
  // gives nullopt.
  std::vector<char> buf(16384);
  int rc = byName ? ::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found)
                  : ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
  if (rc != 0 || !found) return std::nullopt;
  return identity_of(found);
}

// Candidate paths of the program, in search order.
std::vector<std::string> candidates(const std::string& program, const std::vector<std::string>* env) {
  // A name containing '/' is used as given, without a search. PATH comes from the request's
  // environment (the last PATH= entry wins), otherwise from this process, otherwise the built-in
  // list. Empty parts become ".": "/bin::" gives /bin/p, ./p, ./p.
  if (program.find('/') != std::string::npos) return {program};
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  if (env) {
    for (const auto& e : *env)
      if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
  } else if (const char* p = std::getenv("PATH")) {
    path = p;
  }
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(':', pos);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(pos, end - pos);
    if (dir.empty()) dir = ".";
    out.push_back(dir + "/" + program);
    pos = end + 1;
  }
  return out;
}

// A fixed-size record written with one write call. The reader stops at any short read.
struct Report {
  int kind;  // 1: pid of the started process, 2: failure
  int stage;
  int value;
};

void send(int fd, Report r) {
  ssize_t w;
  do w = ::write(fd, &r, sizeof r);
  while (w < 0 && errno == EINTR);
}

[[noreturn]] void fail(int fd, LaunchStage stage, int err) {
  send(fd, Report{2, int(stage), err});
  ::_exit(127);
}

// Runs in the new process: only async-signal-safe calls from here on.
[[noreturn]] void become_program(int reportFd, int nullFd, const LaunchRequest& r, char* const* argv,
                                 char* const* envp, const std::vector<const char*>& paths) {
  // The child inherits the caller's signal mask and handlers; they are cleared so the program
  // starts with defaults.
  sigset_t all;
  sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
  if (r.detach) {
    ::setsid();
    ::dup2(nullFd, 0);
    ::dup2(nullFd, 1);
    ::dup2(nullFd, 2);
  }
  // No descriptor of the caller survives the exec but the standard ones.
  for (int fd = 3; fd < 4096; ++fd)
    if (fd != reportFd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // The limits are set while the caller's privileges are still held, so they may be raised. A
  // limit that fails to apply is ignored.
  for (const auto& [resource, value] : r.limits) ::setrlimit(resource, &value);
  if (r.identity)
    if (int e = become_user(*r.identity)) fail(reportFd, LaunchStage::Identity, e);
  if (r.umask) ::umask(*r.umask);
  // A later error replaces ENOENT, but a non-ENOENT error is kept over later ENOENTs. Example:
  // EACCES in /usr/local/bin, then ENOENT in /usr/bin, reports EACCES.
  int err = ENOENT;
  for (const char* p : paths) {
    ::execve(p, argv, envp);
    if (errno != ENOENT || err == ENOENT) err = errno;
  }
  // The report pipe was made with O_CLOEXEC, so a successful execve closes it. The parent then
  // sees end-of-file with no failure record.
  fail(reportFd, LaunchStage::Exec, err);
}

}  // namespace

std::optional<Identity> lookup_user(const std::string& name) {
  // An empty name gives nullopt without a lookup.
  if (name.empty()) return std::nullopt;
  return lookup(true, name, 0);
}

std::optional<Identity> lookup_uid(uid_t uid) { return lookup(false, {}, uid); }

LaunchResult launch(const LaunchRequest& r) {
  LaunchResult result;
  // An empty argv or program name fails at the Exec stage with ENOENT, and nothing is forked.
  if (r.argv.empty() || r.argv[0].empty()) {
    result.stage = LaunchStage::Exec;
    result.error = ENOENT;
    return result;
  }
  // Everything the child needs is prepared here: after fork only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const auto& a : r.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envv;
  if (r.env) {
    for (const auto& e : *r.env) envv.push_back(const_cast<char*>(e.c_str()));
    envv.push_back(nullptr);
  }
  char* const* envp = r.env ? envv.data() : environ;
  std::vector<std::string> paths = candidates(r.argv[0], r.env ? &*r.env : nullptr);
  std::vector<const char*> pathPtrs;
  for (const auto& p : paths) pathPtrs.push_back(p.c_str());

  int fds[2];
  // The write end closes on exec or exit. The parent's read therefore ends only once each process
  // holding it has exec'd or exited.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.stage = LaunchStage::Fork;
    result.error = errno;
    return result;
  }
  // If /dev/null cannot be opened, nullFd is -1 and the dup2 calls in the child fail without
  // effect.
  int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  pid_t first = ::fork();
  if (first < 0) {
    result.stage = LaunchStage::Fork;
    result.error = errno;
  } else if (first == 0) {
    ::close(fds[0]);
    // When not detached, the first child itself becomes the program and stays the caller's child.
    if (!r.detach) become_program(fds[1], nullFd, r, argv.data(), envp, pathPtrs);
    // The intermediate process hands the program to init and ends at once,
    // so no zombie is left behind and nobody has to wait.
    pid_t second = ::fork();
    if (second < 0) fail(fds[1], LaunchStage::Fork, errno);
    if (second == 0) become_program(fds[1], nullFd, r, argv.data(), envp, pathPtrs);
    // The intermediate process reports the grandchild's pid, then exits with 0.
    send(fds[1], Report{1, 0, int(second)});
    ::_exit(0);
  }
  ::close(fds[1]);
  if (nullFd >= 0) ::close(nullFd);

  // A detached launch learns its pid only from a kind-1 report. Without one, started stays 0.
  pid_t started = r.detach ? 0 : first;
  Report rep;
  ssize_t got;
  while ((got = ::read(fds[0], &rep, sizeof rep)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got != sizeof rep) break;
    if (rep.kind == 1) started = pid_t(rep.value);
    if (rep.kind == 2) {
      result.stage = LaunchStage(rep.stage);
      result.error = rep.value;
    }
  }
  ::close(fds[0]);
  // The intermediate process is reaped when detached. A child that failed exited with 127 and is
  // reaped here too. A non-detached child that started successfully is left for the caller to wait
  // for.
  if (first > 0 && (r.detach || result.stage != LaunchStage::None)) {
    int st;
    while (::waitpid(first, &st, 0) < 0 && errno == EINTR) {
    }
  }
  if (result.stage == LaunchStage::None && first > 0) result.pid = started;
  // A detached launch that got no pid report counts as a Fork failure.
  if (result.stage == LaunchStage::None && result.pid == 0) result.stage = LaunchStage::Fork;
  return result;
}

}  // namespace platform
