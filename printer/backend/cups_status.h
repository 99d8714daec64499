// What a CUPS backend reports: status lines on standard error and its exit
// code (see backend(7)).
#pragma once

#include <string>

namespace backend {

enum Exit : int {
  kOk = 0,            // the job was delivered
  kFailed = 1,        // failed; the queue's error policy decides what follows
  kAuthRequired = 2,  // (not used) credentials needed
  kHold = 3,          // (not used) hold the job
  kStop = 4,          // (not used) stop the queue
  kCancel = 5,        // this job cannot be delivered: cancel it, keep the queue going
};

// Writes "LEVEL: message" as one line (line breaks and other control
// characters of the message become spaces, so nothing printed by a job can
// forge a status line of its own).
void status(const char* level, const std::string& message);
inline void info(const std::string& m) { status("INFO", m); }
inline void error(const std::string& m) { status("ERROR", m); }
inline void debug(const std::string& m) { status("DEBUG", m); }

}  // namespace backend
