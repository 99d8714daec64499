// A local account made for a test and removed with everything of theirs.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/process.h"
#include "platform/session.h"
#include "private_cupsd.h"

namespace queue_testing {

class ThrowawayUser {
 public:
  // `role` tells the accounts of one test apart ("alice", "mallory").
  explicit ThrowawayUser(const std::string& role = "print") {
    name_ = "pdx" + role.substr(0, 8) + std::to_string(::getpid() % 100000);
    auto r = run({"useradd", "-m", "-s", "/bin/sh", name_}, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    if (r.code == 0) id_ = platform::lookup_user(name_);
    error_ = r.output;
  }
  ~ThrowawayUser() {
    if (!id_) return;
    // Everything the user still runs (the session's programs) ends first.
    for (const auto& p : platform::take_snapshot().processes)
      if (p.uid == id_->uid) ::kill(pid_t(p.pid), SIGKILL);
    run({"userdel", "-r", "-f", name_}, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  }
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;
  const std::optional<platform::Identity>& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  std::string name_, error_;
  std::optional<platform::Identity> id_;
};

}  // namespace queue_testing
