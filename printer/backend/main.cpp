// CUPS backend of the printer "Pendrix" (device URI pendrix:/), see
// backend(7). Without arguments it names its device; with
//   job-id user title copies options [file]
// it delivers the job (PDF, from the file or standard input) to the job's
// owner: the printed document opens in Pendrix on their desktop. CUPS runs
// it as root because only root may read and run it (mode 0700).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cups_status.h"
#include "print_job.h"

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc == 1) {
    std::puts("direct pendrix:/ \"Pendrix\" \"Pendrix\" \"MFG:Pendrix;MDL:Pendrix;CLS:PRINTER;\" \"\"");
    return backend::kOk;
  }
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return backend::kFailed;
  }
  backend::JobRequest job;
  job.jobId = argv[1];
  job.user = argv[2];
  job.title = argv[3];
  job.resolution = backend::resolution_of_options(argv[5]);
  if (job.jobId.empty() || job.jobId.size() > 10 || job.jobId.find_first_not_of("0123456789") != std::string::npos) {
    backend::error("неверный номер задания");
    return backend::kCancel;
  }
  if (job.user.empty()) {
    backend::error("у задания нет владельца; задание отменено");
    return backend::kCancel;
  }
  if (argc == 7) {
    job.inputFd = ::open(argv[6], O_RDONLY | O_CLOEXEC);
    if (job.inputFd < 0) {
      backend::error(std::string("не удалось открыть файл задания: ") + std::strerror(errno));
      return backend::kCancel;
    }
  }
  return backend::deliver(job);
}
