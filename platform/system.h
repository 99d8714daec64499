// Known folders, the running program, the event log and the system version.
//
// Folders always end with '/'. Every folder can be redirected by an
// environment variable, which tests use:
//   common application data  $PENDRIX_COMMON_APPDATA, else /var/lib/
//   user application data    $XDG_DATA_HOME, else ~/.local/share/
//   desktop                  $PENDRIX_DESKTOP, else `xdg-user-dir DESKTOP`'s
//                            answer from ~/.config/user-dirs.dirs, else ~/Desktop/
//   temporary files          $TMPDIR, else /tmp/
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace platform {

std::string common_appdata_folder();
std::string user_appdata_folder();
std::string desktop_folder();
std::string temp_folder();
std::string home_folder();

// Folder of the running executable, and full path of it.
std::string program_folder();
std::string program_path();
// Folder and path of the shared object (or program) containing `address`.
std::string module_path(const void* address);
// Folder of this platform library: the program folder for every program that
// finds it beside itself, and for one copied elsewhere that finds it through a
// fixed run path (the CUPS backend).
std::string library_folder();

// The calling thread's last error value, as the system keeps it per thread.
DWORD last_error();
void set_last_error(DWORD value);

// Event log: messages go to syslog under the source name.
enum class EventType { Error, Warning, Information };
void report_event(const std::string& source, EventType type, DWORD eventId, const std::string& message);

// The system version as the library's version exports report it on this
// platform: class 3 (NT 5 and later) and detail 11 (the newest workstation
// family); see the library's GetVer/GetVerEx.
int os_version_class();
int os_version_detail();

// Whether the process runs in a remote desktop session: true when $SSH_CONNECTION
// or $XRDP_SESSION is set.
bool remote_session();

// Named shared memory sections (POSIX shm). Names map to "/" + name with
// backslashes turned into '_'. Returns -1 when there is no such section.
int open_shared_section(const std::string& name);
// Maps the whole section read-write; null on failure.
void* map_shared_section(int fd, size_t* size);

}  // namespace platform
