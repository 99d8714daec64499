// The root side of a print job: which account the job may be delivered to,
// and the desktop session of that account, found among the account's own
// processes only.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace backend {

// First user id of a person's account: UID_MIN of `loginDefs` (1000 when
// it names none). Accounts below it, and root, are the system's own.
uid_t first_user_id(const std::string& loginDefs = "/etc/login.defs");

// A desktop session of the owner: one of their processes and the
// environment it was started with.
struct OwnerSession {
  pid_t pid = 0;
  std::map<std::string, std::string> env;
};

// Looks at the processes of the account `uid` alone (each process's owner is
// checked on the open process folder before anything of it is read) for one
// that draws on a display: the display with its session bus and runtime
// folder is taken first, a display with its X authority alone (an X session
// without a session bus) next. `procRoot` is "/proc" but for tests.
std::optional<OwnerSession> find_owner_session(uid_t uid, const std::string& procRoot = "/proc");

// Whether the environment holds a desktop session one can open a window in.
// 2: display, session bus and runtime folder; 1: an X display and its
// authority file; 0: none.
int session_quality(const std::map<std::string, std::string>& env);

// The resource limits of a process, to start the owner's programs with
// the limits of their own session rather than the print service's.
std::vector<std::pair<int, rlimit>> process_limits(pid_t pid);

}  // namespace backend
