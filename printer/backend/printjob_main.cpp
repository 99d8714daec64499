// The owner's side of a print job to the queue "Pendrix", started by the
// backend as the job's owner in their desktop session's environment:
//   pendrix-printjob job-id resolution title     (the job's PDF on standard input)
// renders the job, converts it with prnconv32 and opens it in Pendrix;
//   pendrix-printjob --render resolution title
// is its renderer: PDF on standard input, job stream on standard output.
// Status lines for CUPS go to standard error; the exit code is the backend's.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cups_status.h"
#include "platform/process.h"
#include "platform/system.h"
#include "print_job.h"

namespace {

int resolution(const char* text) { return std::string(text) == "98" ? 98 : 196; }

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc == 4 && std::string(argv[1]) == "--render") return backend::render_job(resolution(argv[2]), argv[3]);
  if (argc != 4) {
    std::fprintf(stderr, "Usage: %s job-id resolution title\n", argv[0]);
    return backend::kFailed;
  }
  backend::JobRequest job;
  job.jobId = argv[1];
  job.resolution = resolution(argv[2]);
  job.title = argv[3];
  if (job.jobId.empty() || job.jobId.size() > 10 || job.jobId.find_first_not_of("0123456789") != std::string::npos) {
    backend::error("неверный номер задания");
    return backend::kCancel;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const auto self = platform::lookup_uid(::getuid());
  const std::string folder = backend::owner_job_folder(runtime ? runtime : "", self ? self->home : std::string());
  if (folder.empty()) {
    backend::error("нет личной папки для файла задания");
    return backend::kFailed;
  }
  return backend::deliver_as_owner(job, folder, platform::program_folder());
}
