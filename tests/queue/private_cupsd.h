// A CUPS scheduler of the test's own: configuration, spool and logs in a
// scratch folder, listening on a free port of 127.0.0.1, started by the test
// and stopped when the object goes. Its program folder holds CUPS's own
// filters and helpers and a backend folder the test fills. Clients reach it
// through CUPS_SERVER (env()).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/testing.h"

namespace queue_testing {

namespace fs = std::filesystem;

inline int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

inline bool port_open(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The <Policy> blocks of the machine's scheduler configuration; a policy
// that lets everyone do everything when it has none.
inline std::string system_policies() {
  std::ifstream in("/etc/cups/cupsd.conf");
  std::string line, out;
  bool inside = false;
  while (std::getline(in, line)) {
    size_t at = line.find_first_not_of(" \t");
    std::string_view l = at == std::string::npos ? std::string_view() : std::string_view(line).substr(at);
    if (l.rfind("<Policy ", 0) == 0) inside = true;
    if (inside) out += line + "\n";
    if (l.rfind("</Policy>", 0) == 0) inside = false;
  }
  if (out.find("<Policy default>") != std::string::npos) return out;
  return "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n";
}

class PrivateCupsd {
 public:
  // Why the scheduler cannot run here; empty when it can.
  static std::string unavailable() {
    if (::geteuid() != 0) return "a CUPS scheduler with a root backend needs root";
    if (!fs::exists("/usr/sbin/cupsd")) return "cupsd is not installed (package cups-daemon)";
    if (!fs::exists("/usr/lib/cups/filter/pdftopdf")) return "CUPS filters are not installed (package cups-filters)";
    return {};
  }

  PrivateCupsd() {
    root_ = dir_.path();
    // CUPS's helpers run as "lp" and must reach the spool and the PPDs.
    ::chmod(root_.c_str(), 0755);
    for (const char* d : {"conf", "conf/ppd", "serverbin", "serverbin/backend", "state", "cache", "spool", "tmp", "log"})
      fs::create_directories(root_ + d);
    // Filters (running as "lp") write their temporary files here.
    ::chmod((root_ + "tmp").c_str(), 01777);
    for (const char* d : {"filter", "daemon", "driver", "notifier", "monitor", "cgi-bin"})
      if (fs::exists(std::string("/usr/lib/cups/") + d))
        fs::create_directory_symlink(std::string("/usr/lib/cups/") + d, root_ + "serverbin/" + d);
    for (const char* f : {"mime.types", "mime.convs"})
      if (fs::exists(std::string("/etc/cups/") + f)) fs::copy_file(std::string("/etc/cups/") + f, root_ + "conf/" + f);
    port_ = free_port();
    // The policies of the machine's own scheduler (Debian's stock file holds
    // "default", "authenticated" and "kerberos"), with its authentication
    // type, so the queue's operation policy is tried as it works there.
    std::ofstream(root_ + "conf/cupsd.conf") << "Listen 127.0.0.1:" << port_ << "\n"
                                              << "Listen " << socket() << "\n"
                                              << "LogLevel debug\nBrowsing No\nErrorPolicy abort-job\n"
                                              << "MaxJobTime 300\nDefaultAuthType Basic\n"
                                              << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                              << system_policies();
    std::ofstream(root_ + "conf/cups-files.conf")
        << "ServerRoot " << root_ << "conf\nServerBin " << root_ << "serverbin\nStateDir " << root_ << "state\n"
        << "CacheDir " << root_ << "cache\nRequestRoot " << root_ << "spool\nTempDir " << root_ << "tmp\n"
        << "AccessLog " << root_ << "log/access_log\nErrorLog " << root_ << "log/error_log\n"
        << "PageLog " << root_ << "log/page_log\nUser lp\nGroup lp\nSystemGroup root\nPeerCred on\nFileDevice No\n"
        << "Sandboxing Relaxed\n";
    platform::LaunchRequest r;
    r.argv = {"/usr/sbin/cupsd", "-f", "-c", root_ + "conf/cupsd.conf", "-s", root_ + "conf/cups-files.conf"};
    r.detach = false;
    auto res = platform::launch(r);
    pid_ = res.pid;
    for (int i = 0; i < 200 && pid_ > 0 && !port_open(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running_ = pid_ > 0 && port_open(port_);
    for (int i = 0; i < 100 && running_ && !fs::exists(socket()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~PrivateCupsd() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  bool running() const { return running_; }
  // Where clients reach the scheduler: its local socket, over which the
  // scheduler knows each client's account (a local user's own print needs
  // no password there, and cannot claim another name).
  std::string server() const { return socket(); }
  std::string socket() const { return root_ + "cups.sock"; }
  int port() const { return port_; }
  std::string serverBin() const { return root_ + "serverbin"; }
  std::string errorLog() const {
    std::ifstream in(root_ + "log/error_log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The client environment: the caller's, pointed at this scheduler.
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> e;
    for (char** p = environ; *p; ++p) {
      std::string v = *p;
      if (v.rfind("CUPS_", 0) != 0) e.push_back(v);
    }
    e.push_back("CUPS_SERVER=" + server());
    e.push_back("CUPS_SERVERBIN=" + serverBin());
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }

 private:
  testing_support::ScratchDir dir_;
  std::string root_;
  int port_ = 0;
  pid_t pid_ = 0;
  bool running_ = false;
};

// Runs a program to its end (at most timeoutS seconds) and returns its exit
// code and output; -1 when it could not run or was killed.
struct RunResult {
  int code = -1;
  std::string output;
};

inline RunResult run(std::vector<std::string> argv, const std::vector<std::string>& env,
                     std::optional<platform::Identity> as = std::nullopt, int timeoutS = 120) {
  testing_support::ScratchDir tmp;
  ::chmod(tmp.path().c_str(), 0777);
  std::string out = tmp.file("out");
  std::vector<std::string> sh = {"/bin/sh", "-c", "exec \"$@\" > \"$0\" 2>&1", out};
  sh.insert(sh.end(), argv.begin(), argv.end());
  platform::LaunchRequest r;
  r.argv = sh;
  r.env = env;
  r.identity = as;
  r.detach = false;
  auto res = platform::launch(r);
  RunResult rr;
  if (res.pid <= 0) return rr;
  int st = 0;
  for (int i = 0; i < timeoutS * 20; ++i) {
    if (::waitpid(res.pid, &st, WNOHANG) == res.pid) {
      rr.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (rr.code == -1 && ::kill(res.pid, 0) == 0) {
    ::kill(res.pid, SIGKILL);
    ::waitpid(res.pid, nullptr, 0);
  }
  std::ifstream in(out);
  rr.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return rr;
}

}  // namespace queue_testing
