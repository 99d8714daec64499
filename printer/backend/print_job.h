// One print job as CUPS gives it to the backend, and its delivery to the
// job's owner.
#pragma once

#include <string>

#include "platform/process.h"

namespace backend {

// The most pages a print job may have: a fax document holds no more, and a
// longer job is refused as a whole rather than cut short.
constexpr int kMaxJobPages = 1024;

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

// Runs as root, and only for this: checks the owner (a person's account,
// not root or a system account, with a running desktop session found among
// their own processes), then starts the owner's side of the job,
// `pendrix-printjob`, as the owner in that session's environment, with the
// session's resource limits and the job on its standard input, and waits
// for it (forwarding a cancel). Returns the backend's exit code.
int deliver(const JobRequest& job);

// The owner's side (the program `pendrix-printjob`; exposed for tests):
// sweeps stale job files from jobFolder, renders the job into a new job file
// there by a renderer program of its own under limits of time and memory,
// runs prnconv32 from programFolder on it and waits for its result. The job
// file is removed on every path. Failures end in an error status line (the
// job's message) and a notification on the owner's desktop. Returns the
// backend's exit code.
int deliver_as_owner(const JobRequest& job, const std::string& jobFolder, const std::string& programFolder);

// The renderer (`pendrix-printjob --render`): the PDF on standard input
// becomes the job stream on standard output. Returns the backend's exit code.
int render_job(int resolution, const std::string& title);

// Folder for the owner's job files: "pendrix" in the session's runtime folder
// when that is the owner's private folder, else ~/.cache/pendrix. Created
// with mode 0700 when missing; refused (empty result) when it exists as
// anything but a folder of the owner's alone.
std::string owner_job_folder(const std::string& runtimeDir, const std::string& home);

// Removes job files ("job-*") older than maxAgeSeconds from the folder: the
// leftovers of a job whose delivery was killed.
void sweep_job_folder(const std::string& jobFolder, long maxAgeSeconds);

}  // namespace backend
