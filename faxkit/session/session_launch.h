// Starting a command line as the user of a desktop session, with the
// environment of that session's shell, and running a child with a time limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/session.h"

namespace faxkit {

enum class LaunchFailure {
  None,
  NoEnvironment,  // the shell's environment cannot be read (it ended, or no rights)
  NoUser,         // the shell's user has no account entry
  Identity,       // the user's groups or ids could not be taken
  Creation,       // the program could not be started
};

struct SessionLaunch {
  uint32_t pid = 0;  // started process, 0 on failure
  LaunchFailure failure = LaunchFailure::None;
  int error = 0;     // errno of the failure
};

// Starts the program (UTF-8 arguments, never given to a shell) as the
// shell's user, with the shell's environment and file-creation
// mask, in the caller's current folder. Nothing waits for the program.
SessionLaunch launch_as_shell_user(const platform::ProcessInfo& shell, const std::vector<std::string>& argv);

// Runs the command line as a child of the caller and waits for it, checking
// every 55 ms: 0 when it ended (exit code stored; 128 + signal number when a
// signal ended it), -1 when it ran past the limit, -9999 when the stop flag
// turned 2 (in both cases the child is killed), errno when it could not be
// started.
int run_with_limit(const std::string& commandLine, uint32_t limitMs, uint32_t* exitCode, const int* stopFlag);

}  // namespace faxkit
