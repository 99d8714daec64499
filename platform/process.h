// Starting programs from a command line, optionally as another user.
//
// Command lines are split into arguments as programs of the Windows design
// split theirs (CommandLineToArgvW rules): blanks separate arguments, double
// quotes group, 2n backslashes before a quote give n backslashes and a
// grouping quote, 2n+1 give n backslashes and a literal quote, and "" inside
// quotes is a literal quote. No shell ever sees a command line.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

std::vector<std::string> split_command_line(std::string_view line);
// Quotes one argument so that split_command_line gives it back unchanged.
std::string quote_argument(std::string_view arg);

// A user to run as: ids and the supplementary groups of the account.
struct Identity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string user;
  std::string home;
  std::string shell;
  std::vector<gid_t> groups;
};
std::optional<Identity> lookup_user(const std::string& name);
std::optional<Identity> lookup_uid(uid_t uid);

struct LaunchRequest {
  std::vector<std::string> argv;                // argv[0] is the program; searched in PATH without '/'
  std::optional<std::vector<std::string>> env;  // "NAME=value" entries; nullopt: the caller's environment
  std::optional<Identity> identity;             // nullopt: the caller's identity
  std::optional<mode_t> umask;                  // nullopt: the caller's mask
  // Resource limits (setrlimit resource, soft and hard value) set before the
  // identity is taken, so that they may be raised; others stay the caller's.
  std::vector<std::pair<int, rlimit>> limits;
  // Detached: the program runs in a session of its own with standard handles
  // on /dev/null and is nobody's child (no one waits for it). Otherwise it is
  // the caller's child with the caller's standard handles, to be waited for.
  bool detach = true;
};

enum class LaunchStage {
  None,      // started
  Fork,      // the process could not be made
  Identity,  // taking the user's groups or ids failed (setgroups, setgid, setuid)
  Exec,      // the program could not be run
};

struct LaunchResult {
  pid_t pid = 0;    // the started process; 0 on failure
  int error = 0;    // errno of the failed stage
  LaunchStage stage = LaunchStage::None;
};

// Takes the account's supplementary groups, group id and user id, in this
// order, each checked, and makes sure root cannot be regained. Returns 0 or
// the errno of the step that failed. Only async-signal-safe calls: usable
// between fork and exec.
int become_user(const Identity& id);

// Starts the program. The identity is taken in the child in this order,
// each step checked: supplementary groups, group id, user id; then the
// child makes sure it cannot regain root. Only after a successful exec does
// the call report success, so a failure always names its stage and errno.
LaunchResult launch(const LaunchRequest& request);

}  // namespace platform
