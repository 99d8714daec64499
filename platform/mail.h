// Handing a message to the user's mail program: its compose window opens with
// the fields filled in, and the user sends the message there.
//
// The command is the one named by $PENDRIX_MAIL_COMMAND (tests point it at a
// script), else the value "MailCommand" of the user's registry key
// SOFTWARE\Zelmar\Pendrix, else xdg-email. It gets xdg-email's arguments:
// --utf8, --subject, --body, --attach and the recipient, each only when given.
#pragma once

#include <string>

namespace platform {

struct MailRequest {
  std::string address;     // UTF-8
  std::string name;        // display name of the recipient
  std::string subject;
  std::string body;
  std::string attachment;  // full path
  std::string command;     // the mail command; empty: mail_command()
};

// The mail command as configured now.
std::string mail_command();

// Runs the mail command and waits for it; true when it ran and exited with 0.
bool compose_mail(const MailRequest& request);

}  // namespace platform
