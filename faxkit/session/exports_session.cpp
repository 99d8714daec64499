// Session exports: finding sessions and processes, starting programs in a
// user's desktop session, a message on the console's desktop, and children
// with a time limit. The show-window values are accepted and not used: a
// program on this platform opens its windows as it likes.
#include <unistd.h>

#include <cstring>

#include "faxkit_export.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/system.h"
#include "session/session_launch.h"
#include "session/session_search.h"

namespace {

constexpr size_t kNameBuffer = 256;       // characters of the callers' name buffers
constexpr size_t kAnsiCommandLine = 511;  // characters kept of an ANSI command line
constexpr DWORD kIdAsync = 32001;         // response of a message not waited for

// Diagnostic codes of ExecInSession, left in the thread's last error.
constexpr DWORD kDiagNoProcess = 900000;
constexpr DWORD kDiagNoFunctions = 800000;
constexpr DWORD kDiagOpenProcess = 300000;
constexpr DWORD kDiagIdentity = 100000;

std::u16string wide(const WCHAR* s) { return s ? std::u16string(s, platform::wstrlen(s)) : std::u16string(); }
std::u16string ansi(const char* s) { return s ? platform::ansi_to_u16(s) : std::u16string(); }
std::u16string ansi_line(const char* s) {
  return s ? platform::ansi_to_u16(std::string_view(s, strnlen(s, kAnsiCommandLine))) : std::u16string();
}
std::vector<std::string> arguments(const std::u16string& commandLine) {
  return platform::split_command_line(platform::u16_to_utf8(commandLine));
}

int find(const void* subject, int mode, const std::u16string& program, const std::u16string& text,
         uintptr_t rawText, std::u16string* output, bool* hasOutput, void** listOut) {
  platform::SystemSnapshot snap = platform::take_snapshot();
  if (mode == faxkit::kFindAllSessions) {
    if (!listOut) return 0;
    size_t n = snap.sessions.size();
    auto* list = static_cast<faxkit::WtsSessionEntry*>(LocalAlloc(LPTR, n * sizeof(faxkit::WtsSessionEntry)));
    *listOut = list;
    if (!list) return 0;
    for (size_t i = 0; i < n; ++i) {
      list[i].SessionId = snap.sessions[i].id;
      std::string name = platform::u16_to_ansi(platform::utf8_to_u16(snap.sessions[i].station));
      platform::strcpy_n(list[i].WinStationName, sizeof list[i].WinStationName, name);
      list[i].State = snap.sessions[i].state;
    }
    return int(n);
  }
  faxkit::FindQuery q;
  q.mode = mode;
  q.program = program;
  q.text = text;
  if (mode == faxkit::kFindProcessSession) {
    if (!subject) return -1;
    q.pid = *static_cast<const DWORD*>(subject);
  }
  if (mode == faxkit::kFindSessionState) q.sessionId = uint32_t(rawText);
  faxkit::FindAnswer a = faxkit::find_wts_id(snap, q, uint32_t(::getpid()));
  *output = a.output;
  *hasOutput = a.hasOutput;
  return int(a.result);
}

int find_failure(int mode) {
  return mode == faxkit::kFindStation || mode == faxkit::kFindUser || mode == faxkit::kFindProcessSession ||
                 mode == faxkit::kFindSessionState
             ? -1
             : 0;
}

DWORD start_for_user(const std::u16string& commandLine, const std::u16string& user, DWORD* error) {
  platform::SystemSnapshot snap = platform::take_snapshot();
  const platform::ProcessInfo* shell = snap.shell_of_user(user);
  if (!shell) return 0;
  faxkit::SessionLaunch l = faxkit::launch_as_shell_user(*shell, arguments(commandLine));
  if (error && (l.failure == faxkit::LaunchFailure::Identity || l.failure == faxkit::LaunchFailure::Creation))
    *error = DWORD(l.error);
  if (error && l.pid) *error = 0;
  return l.pid;
}

DWORD start_on_console(const std::u16string& commandLine) {
  platform::SystemSnapshot snap = platform::take_snapshot();
  const platform::ProcessInfo* shell = snap.shell_of_station(u"Console");
  return shell ? faxkit::launch_as_shell_user(*shell, arguments(commandLine)).pid : 0;
}

BOOL message_to_console(const std::u16string& title, const std::u16string& message, DWORD* response) {
  platform::SystemSnapshot snap = platform::take_snapshot();
  bool console = false;
  for (const auto& s : snap.sessions) console |= platform::iequals(platform::utf8_to_u16(s.station), u"Console");
  if (!console) return 1;  // the session list was read and holds no console
  const platform::ProcessInfo* shell = snap.shell_of_station(u"Console");
  if (!shell) return 0;
  // The desktop's notification service shows the message; it has no buttons,
  // so the answer is that of a message nobody waits for.
  std::vector<std::string> argv = {"notify-send", "--", platform::u16_to_utf8(title), platform::u16_to_utf8(message)};
  if (!faxkit::launch_as_shell_user(*shell, argv).pid) return 0;
  if (response) *response = kIdAsync;
  return 1;
}

}  // namespace

// Modes: see the session search. In mode 4 subject points to a process id;
// in mode 7 output is a pointer to a pointer that receives a LocalAlloc'ed
// array of 72-byte entries; in mode 8 text carries the session id itself.
// Otherwise output, when given, holds 256 characters.
FAXKIT_API int FindWTSIdW(const WCHAR* subject, int mode, const WCHAR* text, WCHAR* output) {
  return faxkit::trap(find_failure(mode), [&] {
    std::u16string out;
    bool has = false;
    bool strings = mode != faxkit::kFindProcessSession && mode != faxkit::kFindSessionState;
    int r = find(subject, mode, strings ? wide(subject) : std::u16string(),
                 mode == faxkit::kFindSessionState ? std::u16string() : wide(text), reinterpret_cast<uintptr_t>(text),
                 &out, &has, reinterpret_cast<void**>(output));
    if (has && output && mode != faxkit::kFindAllSessions) platform::wstrcpy_n(output, kNameBuffer, out);
    return r;
  });
}

FAXKIT_API int FindWTSId(const char* subject, int mode, const char* text, char* output) {
  return faxkit::trap(find_failure(mode), [&] {
    std::u16string out;
    bool has = false;
    bool strings = mode != faxkit::kFindProcessSession && mode != faxkit::kFindSessionState;
    int r = find(subject, mode, strings ? ansi(subject) : std::u16string(),
                 mode == faxkit::kFindSessionState ? std::u16string() : ansi(text), reinterpret_cast<uintptr_t>(text),
                 &out, &has, reinterpret_cast<void**>(output));
    if (has && output && mode != faxkit::kFindAllSessions)
      platform::strcpy_n(output, kNameBuffer, platform::u16_to_ansi(out));
    return r;
  });
}

FAXKIT_API DWORD GetUserProcessIdW(const WCHAR* program, const WCHAR* user) {
  return DWORD(FindWTSIdW(program, faxkit::kFindByUserProcess, user, nullptr));
}
FAXKIT_API DWORD GetUserProcessId(const char* program, const char* user) {
  return DWORD(FindWTSId(program, faxkit::kFindByUserProcess, user, nullptr));
}
FAXKIT_API DWORD GetConsoleProcessIdW(const WCHAR* program) {
  return DWORD(FindWTSIdW(program, faxkit::kFindByStationProcess, u"console", nullptr));
}
FAXKIT_API DWORD GetConsoleProcessId(const char* program) {
  return DWORD(FindWTSId(program, faxkit::kFindByStationProcess, "console", nullptr));
}

// First process of the program in any session, skipping the caller when
// skipSelf is set; 0 when none.
FAXKIT_API DWORD TestProcessExecW(BOOL skipSelf, const WCHAR* program) {
  return faxkit::trap<DWORD>(0, [&]() -> DWORD {
    platform::SystemSnapshot snap = platform::take_snapshot();
    std::u16string name = wide(program);
    for (const auto& p : snap.processes)
      if ((!skipSelf || p.pid != DWORD(::getpid())) && faxkit::program_matches(snap, p, name)) return p.pid;
    return 0;
  });
}
FAXKIT_API DWORD TestProcessExec(BOOL skipSelf, const char* program) {
  return faxkit::trap<DWORD>(0, [&] { return TestProcessExecW(skipSelf, ansi(program).c_str()); });
}

// Starts the command line as the user, in that user's desktop session.
// error (optional): 0 on success, the system error when the program could
// not be started as the user; untouched when the user has no session.
FAXKIT_API DWORD ExecInUserSessionW2(const WCHAR* commandLine, const WCHAR* user, int /*show*/, DWORD* error) {
  return faxkit::trap<DWORD>(0, [&] { return start_for_user(wide(commandLine), wide(user), error); });
}
FAXKIT_API DWORD ExecInUserSessionW(const WCHAR* commandLine, const char* user, int /*show*/) {
  return faxkit::trap<DWORD>(0, [&] { return start_for_user(wide(commandLine), ansi(user), nullptr); });
}
FAXKIT_API DWORD ExecInUserSession(const char* commandLine, const char* user, int /*show*/) {
  return faxkit::trap<DWORD>(0, [&] { return start_for_user(ansi_line(commandLine), ansi(user), nullptr); });
}

// Starts the command line as the user of the console session.
FAXKIT_API DWORD ExecAsCurrentUserW(const WCHAR* commandLine, int /*show*/) {
  return faxkit::trap<DWORD>(0, [&] { return start_on_console(wide(commandLine)); });
}
FAXKIT_API DWORD ExecAsCurrentUser(const char* commandLine, int /*show*/) {
  return faxkit::trap<DWORD>(0, [&] { return start_on_console(ansi_line(commandLine)); });
}

// Starts the command line in the session with this window-station name. On
// failure the thread's last error holds 900000 (no shell in such a session),
// 800000 (the process list cannot be read), 300000 + system error (the
// shell's environment cannot be read), 100000 + system error (the user's
// identity cannot be taken) or the system error of the start.
FAXKIT_API DWORD ExecInSession(const char* commandLine, const char* station, int /*show*/) {
  return faxkit::trap<DWORD>(0, [&]() -> DWORD {
    platform::SystemSnapshot snap = platform::take_snapshot();
    if (snap.processes.empty()) {
      platform::set_last_error(kDiagNoFunctions);
      return 0;
    }
    const platform::ProcessInfo* shell = snap.shell_of_station(ansi(station));
    if (!shell) {
      platform::set_last_error(kDiagNoProcess);
      return 0;
    }
    faxkit::SessionLaunch l = faxkit::launch_as_shell_user(*shell, arguments(ansi_line(commandLine)));
    switch (l.failure) {
      case faxkit::LaunchFailure::None: return l.pid;
      case faxkit::LaunchFailure::NoEnvironment:
      case faxkit::LaunchFailure::NoUser: platform::set_last_error(kDiagOpenProcess + DWORD(l.error)); break;
      case faxkit::LaunchFailure::Identity: platform::set_last_error(kDiagIdentity + DWORD(l.error)); break;
      case faxkit::LaunchFailure::Creation: platform::set_last_error(DWORD(l.error)); break;
    }
    return 0;
  });
}

// Shows the message on the console session's desktop. Returns non-zero when
// it was shown, or when the session list holds no console session; 0 when the
// console's desktop cannot be reached. response receives 32001 (not waited
// for): the desktop's notifications have no buttons.
FAXKIT_API BOOL SendMessage2ConcoleW(const WCHAR* title, const WCHAR* message, DWORD /*style*/, DWORD /*timeout*/,
                                     DWORD* response, BOOL /*wait*/) {
  return faxkit::trap<BOOL>(0, [&] { return message_to_console(wide(title), wide(message), response); });
}
FAXKIT_API BOOL SendMessage2Concole(const char* title, const char* message, DWORD /*style*/, DWORD /*timeout*/,
                                    DWORD* response, BOOL /*wait*/) {
  return faxkit::trap<BOOL>(0, [&] { return message_to_console(ansi(title), ansi(message), response); });
}

// Runs the command line and waits for it: 0 when it ended by itself (exit
// code stored), -1 when it ran past the limit, -9999 when *stop turned 2
// (the child is killed in both cases), the system error when it could not be
// started.
FAXKIT_API int CreateProcessAndWaitStoppedItW(const WCHAR* commandLine, int /*show*/, DWORD limitMs, DWORD* exitCode,
                                              int* stop) {
  return faxkit::trap(-1, [&] {
    return faxkit::run_with_limit(platform::u16_to_utf8(wide(commandLine)), limitMs, exitCode, stop);
  });
}
FAXKIT_API int CreateProcessAndWaitStoppedIt(const char* commandLine, int /*show*/, DWORD limitMs, DWORD* exitCode,
                                             int* stop) {
  return faxkit::trap(-1, [&] {
    return faxkit::run_with_limit(platform::u16_to_utf8(ansi_line(commandLine)), limitMs, exitCode, stop);
  });
}
