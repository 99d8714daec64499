// Session and process search.
#include "session/session_search.h"

#include "platform/codepage.h"

namespace faxkit {
namespace {

std::u16string u16(const std::string& s) { return platform::utf8_to_u16(s); }

// Cuts the path after its last slash or backslash, so "C:\Programs\viewer.exe" gives "viewer.exe"
// and a name without a separator comes back whole; a path ending in a separator gives an empty
// title, which program_matches then rejects.
std::u16string title_of(const std::u16string& path) {
  size_t s = path.find_last_of(u"/\\");
  return s == std::u16string::npos ? path : path.substr(s + 1);
}

// First session whose window-station name equals the name without regard to case; each station
// name is converted from UTF-8 for the comparison.
const platform::SessionInfo* by_station(const platform::SystemSnapshot& snap, const std::u16string& name) {
  for (const auto& s : snap.sessions)
    if (platform::iequals(u16(s.station), name)) return &s;
  return nullptr;
}

// Sessions without a user are skipped, so an empty name never finds a session.
const platform::SessionInfo* by_user(const platform::SystemSnapshot& snap, const std::u16string& name) {
  for (const auto& s : snap.sessions)
    if (!s.user.empty() && platform::iequals(u16(s.user), name)) return &s;
  return nullptr;
}

// First process of the program in the session, never the caller.
const platform::ProcessInfo* program_in(const platform::SystemSnapshot& snap, const std::u16string& program,
                                        uint32_t sessionId, uint32_t self) {
  for (const auto& p : snap.processes)
    if (p.pid != self && p.session == sessionId && program_matches(snap, p, program)) return &p;
  return nullptr;
}

}  // namespace

bool program_matches(const platform::SystemSnapshot& snap, const platform::ProcessInfo& p,
                     const std::u16string& program) {
  std::u16string title = title_of(program);
  // For the shell name the process name itself is not compared: the process must carry the shell
  // flag, run under the same uid as its session, and lie outside the services session.
  if (platform::iequals(title, kShellProgram)) {
    const platform::SessionInfo* s = snap.session(p.session);
    return p.shell && s && s->uid == p.uid && p.session != platform::kServicesSession;
  }
  // An empty title never matches, even a process with an empty name.
  return !title.empty() && platform::iequals(u16(p.name), title);
}

FindAnswer find_wts_id(const platform::SystemSnapshot& snap, const FindQuery& q, uint32_t self) {
  FindAnswer a;
  // Marks the output as set even when the string is empty, so callers copy an empty name rather
  // than leaving their buffer untouched.
  auto set = [&](const std::string& s) {
    a.output = u16(s);
    a.hasOutput = true;
  };
  switch (q.mode) {
    case kFindByStationProcess:
    case kFindByStationProcess2: {
      const auto* s = by_station(snap, q.text);
      const auto* p = s ? program_in(snap, q.program, s->id, self) : nullptr;
      if (p) {
        a.result = p->pid;
        set(s->user);
      }
      return a;
    }
    case kFindStation: {
      const auto* s = by_station(snap, q.text);
      // The session id, or -1 when no station has that name; output holds the session's user.
      a.result = s ? int64_t(s->id) : -1;
      if (s) set(s->user);
      return a;
    }
    case kFindByUserProcess: {
      const auto* s = by_user(snap, q.text);
      // Unknown user: result 0 and no output. Known user without the program: result 0, output the
      // station name. Program found: result its pid, output overwritten with the user name.
      if (!s) return a;
      set(s->station);
      if (const auto* p = program_in(snap, q.program, s->id, self)) {
        a.result = p->pid;
        set(s->user);
      }
      return a;
    }
    case kFindUser: {
      const auto* s = by_user(snap, q.text);
      a.result = s ? int64_t(s->id) : -1;
      if (s) set(s->station);
      return a;
    }
    case kFindProcessSession: {
      const auto* p = snap.process(q.pid);
      a.result = p ? int64_t(p->session) : -1;
      if (p) {
        // The account name comes from the process's uid; only when that lookup gives nothing is
        // the session's user used instead.
        std::string account = platform::user_name(p->uid);
        if (account.empty())
          if (const auto* s = snap.session(p->session)) account = s->user;
        set(account);
      }
      return a;
    }
    case kFindActivePrefix: {
      // Processes are tried in snapshot order and the first match wins; the caller is skipped, and
      // an empty prefix accepts every active session.
      for (const auto& p : snap.processes) {
        if (p.pid == self) continue;
        const auto* s = snap.session(p.session);
        if (!s || s->state != platform::kSessionActive) continue;
        std::u16string station = u16(s->station);
        if (station.size() < q.text.size() || !platform::iequals(station.substr(0, q.text.size()), q.text)) continue;
        if (!program_matches(snap, p, q.program)) continue;
        a.result = p.pid;
        set(s->user);
        return a;
      }
      return a;
    }
    case kFindSessionState: {
      const auto* s = snap.session(q.sessionId);
      // Only the result is set here (state or -1); the output stays unset.
      a.result = s ? int64_t(s->state) : -1;
      return a;
    }
    // Unknown modes, mode 7 among them, give result 0 and no output.
    default:
      return a;
  }
}

}  // namespace faxkit
