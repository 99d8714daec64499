// The mail program's compose window through xdg-email.
#include "platform/mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace platform {

bool compose_mail(const MailRequest& r) {
  const char* cmd = std::getenv("PENDRIX_MAIL_COMMAND");
  std::string program = cmd && *cmd ? cmd : "xdg-email";
  std::vector<std::string> args = {program, "--utf8"};
  if (!r.subject.empty()) args.insert(args.end(), {"--subject", r.subject});
  if (!r.body.empty()) args.insert(args.end(), {"--body", r.body});
  if (!r.attachment.empty()) args.insert(args.end(), {"--attach", r.attachment});
  if (!r.address.empty()) args.push_back(r.name.empty() ? r.address : r.name + " <" + r.address + ">");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
