// Sessions and processes of this machine, and starting programs as another
// user inside that user's desktop session.
//
// A session is a logind session (its numeric id, as `loginctl` shows it) or,
// for graphical processes outside every logind session (a display server
// started by hand, by a remote-desktop service or by a test), the display
// session of their X or Wayland display: id 0x10000 + display number for X,
// 0x20000 + number for Wayland. Every other process (daemons, print and mail
// services, cron jobs) belongs to session 0, named "Services".
//
// Session names (window stations): "Console" for sessions on seat0 and for
// display :0 or wayland-0; "Remote#<id>" for remote logind sessions; the
// display name (":99", "wayland-1") for other display sessions;
// "Session#<id>" for the rest.
//
// A session's desktop shell is the first process, in process-id order, of the
// session's user in that session whose environment holds DISPLAY or
// WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR. Environments
// of other users' processes are private, so only root sees their shells and
// display sessions.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

// Connection states, numbered as terminal-session states are.
enum SessionState : DWORD {
  kSessionActive = 0,        // in the foreground of its seat, or a running display
  kSessionDisconnected = 4,  // logged on, not in the foreground
  kSessionDown = 8,          // closing: the user logged out, processes remain
};

inline constexpr DWORD kServicesSession = 0;
inline constexpr DWORD kXDisplaySessionBase = 0x10000;
inline constexpr DWORD kWaylandSessionBase = 0x20000;
inline constexpr char kConsoleStation[] = "Console";

struct SessionInfo {
  DWORD id = 0;
  std::string station;  // window-station name
  std::string user;     // account name; empty for session 0
  uid_t uid = 0;
  DWORD state = kSessionActive;
};

struct ProcessInfo {
  DWORD pid = 0;
  DWORD session = kServicesSession;
  uid_t uid = 0;          // real user id
  std::string name;       // file title of the executable
  bool shell = false;     // holds a desktop session's environment
};

// One consistent look at the sessions (in id order, session 0 first) and the
// processes (in process-id order).
struct SystemSnapshot {
  std::vector<SessionInfo> sessions;
  std::vector<ProcessInfo> processes;
  const SessionInfo* session(DWORD id) const;
  const ProcessInfo* process(DWORD pid) const;
  // First shell process of the session that belongs to the session's user;
  // null when there is none.
  const ProcessInfo* shell_of(DWORD sessionId) const;
  // Shell of the first session of the user (name compared without regard to
  // case) that has one: a user's text-only sessions, for example a remote
  // shell opened before the desktop, have nobody to show a window to.
  const ProcessInfo* shell_of_user(std::u16string_view user) const;
  // Shell of the first session with this window-station name (any case).
  const ProcessInfo* shell_of_station(std::u16string_view station) const;
};
SystemSnapshot take_snapshot();

// The environment a process was started with; nullopt when it cannot be read
// (no such process, or another user's process without root rights).
std::optional<std::map<std::string, std::string>> process_environment(DWORD pid);
// The process's file-creation mask, when the system reports it.
std::optional<mode_t> process_umask(DWORD pid);

// Session number of a display name: ":5", ":5.0", "host:5" -> 0x10005;
// "wayland-1" -> 0x20001; nullopt for anything else.
std::optional<DWORD> display_session_id(std::string_view display, bool wayland);

// Account name of a user id; empty when unknown.
std::string user_name(uid_t uid);

}  // namespace platform
