// Finding sessions and processes: the search behind FindWTSId and its
// wrappers, on one snapshot of the machine.
#pragma once

#include <cstdint>
#include <string>

#include "platform/session.h"

namespace faxkit {

// The program name under which callers ask for a session's desktop shell.
inline constexpr char16_t kShellProgram[] = u"explorer.exe";

enum FindMode : int {
  kFindByStationProcess = 0,  // session by window-station name, then the program in it
  kFindStation = 1,           // session by window-station name
  kFindByUserProcess = 2,     // first session of the user, then the program in it
  kFindUser = 3,              // first session of the user
  kFindProcessSession = 4,    // session of a process id
  kFindActivePrefix = 5,      // the program in an active session whose name begins with the text
  kFindByStationProcess2 = 6, // as mode 0
  kFindAllSessions = 7,       // list of all sessions
  kFindSessionState = 8,      // connection state of a session id
};

// Session list entry of mode 7.
#pragma pack(push, 1)
struct WtsSessionEntry {
  uint32_t SessionId;
  char WinStationName[64];  // NUL-terminated, at most 63 characters (ANSI code page)
  uint32_t State;           // connection state; 0 = active
};
#pragma pack(pop)
static_assert(sizeof(WtsSessionEntry) == 72, "session list entry layout");

struct FindQuery {
  int mode = 0;
  std::u16string program;  // modes 0, 2, 5, 6
  uint32_t pid = 0;        // mode 4
  std::u16string text;     // window-station name, user name or prefix
  uint32_t sessionId = 0;  // mode 8
};

struct FindAnswer {
  int64_t result = 0;        // the mode's result
  bool hasOutput = false;    // whether the output text was set
  std::u16string output;     // user or window-station name
};

// Answers one query on a snapshot; modes 0-6 and 8 (mode 7 is a plain copy
// of the session list).
FindAnswer find_wts_id(const platform::SystemSnapshot& snap, const FindQuery& q, uint32_t self);

// Whether a process matches a program file name: the same file title,
// without regard to case; kShellProgram matches the session's shell.
bool program_matches(const platform::SystemSnapshot& snap, const platform::ProcessInfo& p,
                     const std::u16string& program);

}  // namespace faxkit
