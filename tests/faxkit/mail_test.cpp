// The mail hand-off runs the mail command on its own thread with the fields given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "faxkit/include/faxkit32.h"
#include "platform/fileio.h"
#include "platform/wintypes.h"
#include "support/testing.h"

namespace {

using Send = SendMailOutlookDialog_fn*;

TEST(Mail, AttachmentOnlyRequestReachesTheMailCommand) {
  testing_support::ScratchDir dir;
  std::string script = dir.file("mail.sh"), log = dir.file("args.txt");
  platform::write_file_atomic(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + log + "'\n");
  chmod(script.c_str(), 0755);
  testing_support::ScopedEnv env("PENDRIX_MAIL_COMMAND", script);
  testing_support::Faxkit fk;
  auto send = fk.get<Send>("SendMailOutlookDialog");
  ASSERT_NE(send, nullptr);
  // The subject is ANSI (code page 1251): "Счет".
  intptr_t h = send(nullptr, nullptr, nullptr, "\xD1\xF7\xE5\xF2", nullptr, "/tmp/signed.pdf");
  EXPECT_GT(h, 0);
  std::string args;
  for (int i = 0; i < 200 && !platform::read_file(log, args); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(args, "--utf8\n--subject\nСчет\n--attach\n/tmp/signed.pdf\n");
  // The next request starts once this one ended, and reaches the command too.
  intptr_t next = -1;
  for (int i = 0; i < 100 && (next = send(nullptr, nullptr, nullptr, nullptr, nullptr, "/tmp/x.pdf")) <= 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(next, 0);
  for (int i = 0; i < 200 && !(platform::read_file(log, args) && args.find("/tmp/x.pdf") != args.npos); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(args, "--utf8\n--attach\n/tmp/x.pdf\n");
}

TEST(Mail, LongFieldsAreCutAndAMissingMailProgramEndsQuietly) {
  testing_support::ScratchDir dir;
  std::string script = dir.file("mail.sh"), log = dir.file("args.txt");
  platform::write_file_atomic(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + log + "'\n");
  chmod(script.c_str(), 0755);
  testing_support::Faxkit fk;
  auto send = fk.get<Send>("SendMailOutlookDialog");
  ASSERT_NE(send, nullptr);
  auto started = [&](const char* subject, const char* attachment) {
    intptr_t h = -1;
    for (int i = 0; i < 200 && (h = send(nullptr, nullptr, nullptr, subject, nullptr, attachment)) == -1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return h;
  };
  {
    // No such program: the call still returns a handle, and the next request can start.
    testing_support::ScopedEnv env("PENDRIX_MAIL_COMMAND", dir.file("no-such-mail-program"));
    EXPECT_GT(started(nullptr, "/tmp/a.pdf"), 0);
  }
  testing_support::ScopedEnv env("PENDRIX_MAIL_COMMAND", script);
  // Texts are cut to their fields; the attachment is a path, which a cut
  // would turn into another file's: a long one arrives whole (with its
  // characters outside the ANSI code page), one longer than any path is refused.
  const std::string subject(300, 'S'), attachment = "/Zürich-" + std::string(299, 'a') + "/счёт №1 中.pdf";
  EXPECT_GT(started(subject.c_str(), attachment.c_str()), 0);
  std::string args;
  for (int i = 0; i < 200 && !(platform::read_file(log, args) && args.find(attachment) != args.npos); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(args, "--utf8\n--subject\n" + subject.substr(0, 259) + "\n--attach\n" + attachment + "\n");
  const std::string tooLong = "/" + std::string(5000, 'a');
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(send(nullptr, nullptr, nullptr, nullptr, nullptr, tooLong.c_str()), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The library was idle by then: the refusals were for the length.
  EXPECT_GT(send(nullptr, nullptr, nullptr, nullptr, nullptr, "/tmp/b.pdf"), 0);
}

}  // namespace
