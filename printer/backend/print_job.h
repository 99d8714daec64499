// One print job as CUPS gives it to the backend, and its delivery to the
// job's owner.
#pragma once

#include <string>

#include "platform/process.h"

namespace backend {

struct JobRequest {
  std::string jobId;   // decimal digits
  std::string user;    // the job's owner as CUPS names them
  std::string title;   // document title; never a path, never given to a shell
  int inputFd = 0;     // the job's PDF: the named file, or standard input
  int resolution = 196;  // the job stream's: 196 fax fine, 98 fax standard
};

// The job stream resolution the job's options ask for (CUPS's option text,
// for example "Resolution=204x98dpi"): 98 for fax standard, else 196.
int resolution_of_options(const std::string& options);

// Runs as root. Checks the owner (an account that exists and has a running
// desktop session), then does the rest in a child process that has become
// the owner: it reads and renders the PDF under limits of time and memory,
// writes the job stream into a folder only the owner can read, and starts
// prnconv32 with it in the owner's session. Returns the backend's exit code.
int deliver(const JobRequest& job);

// The part that runs as the owner (exposed for tests): renders the job into
// a new job file in jobFolder and starts prnconv32 from programFolder with
// it in the session. Returns the backend's exit code; on failure no job file
// is left behind.
int deliver_as_owner(const JobRequest& job, const std::string& jobFolder, const std::string& programFolder);

// Folder for the owner's job files: "pendrix" in the session's runtime folder
// when that is the owner's private folder, else ~/.cache/pendrix. Created
// with mode 0700 when missing; refused (empty result) when it exists as
// anything but a folder of the owner's alone.
std::string owner_job_folder(const std::string& runtimeDir, const std::string& home);

}  // namespace backend
