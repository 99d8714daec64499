// The mail program's compose window through xdg-email.
#include "platform/mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/codepage.h"
#include "platform/registry.h"

// The program's environment, handed to posix_spawnp so the mail command runs with the same
// variables.
extern char** environ;

namespace platform {

std::string mail_command() {
  const char* cmd = std::getenv("PENDRIX_MAIL_COMMAND");
  // A nonempty environment value wins over the registry; an empty one counts as unset.
  if (cmd && *cmd) return cmd;
  const auto configured = reg::get_string(reg::Root::CurrentUser, u"SOFTWARE\\Zelmar\\Pendrix", u"MailCommand");
  if (configured && !configured->empty()) return u16_to_utf8(*configured);
  return "xdg-email";
}

bool compose_mail(const MailRequest& r) {
  std::string program = r.command.empty() ? mail_command() : r.command;
  std::vector<std::string> args = {program, "--utf8"};
  // Fields are added only when nonempty, options first and the recipient last as the one plain
  // argument.
  if (!r.subject.empty()) args.insert(args.end(), {"--subject", r.subject});
  if (!r.body.empty()) args.insert(args.end(), {"--body", r.body});
  if (!r.attachment.empty()) args.insert(args.end(), {"--attach", r.attachment});
  // A name without an address is dropped; with both the recipient reads "Name <address>".
  if (!r.address.empty()) args.push_back(r.name.empty() ? r.address : r.name + " <" + r.address + ">");
  std::vector<char*> argv;
  // argv points into args' strings, so args must live until the spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks the program up on PATH; a failed start returns false without waiting.
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Retries only when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal or any nonzero exit status gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
