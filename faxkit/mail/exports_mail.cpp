// Mail hand-off: the document goes to the mail program's compose window on a
// thread of its own, so the caller's window stays responsive.
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "faxkit_export.h"
#include "platform/codepage.h"
#include "platform/mail.h"

namespace {

// One request as the caller's thread hands it to the mail thread: fixed
// fields, zero-filled, each string cut to its field. The texts are ANSI; the
// attachment is a path of this file system (its bytes, UTF-8 here), which
// may hold any character a file name can and is never converted: a path
// through the ANSI code page would lose the characters it lacks.
struct TMailRequest {
  HWND window;
  char address[260];
  char name[260];
  char subject[260];
  char body[65536];
  char attachment[4096];
};

std::atomic<bool> g_busy{false};  // one request at a time
std::atomic<intptr_t> g_requests{0};

template <size_t N>
void CopyField(char (&field)[N], const char* s) {
  if (s) std::memcpy(field, s, strnlen(s, N - 1));
}

std::string Utf8(const char* field) { return platform::u16_to_utf8(platform::ansi_to_u16(field)); }

void MailThread(std::unique_ptr<TMailRequest> r, std::string command) {
  platform::MailRequest m{Utf8(r->address),  Utf8(r->name),           Utf8(r->subject),
                          Utf8(r->body),     r->attachment, std::move(command)};
  r.reset();
  // A missing or failing mail program ends the thread without a word.
  platform::compose_mail(m);
  g_busy = false;
}

// The mail thread runs the library's code for as long as the mail program
// takes; a caller that unloads the library in the meantime must not pull the
// code from under it. Once a thread was started, the library stays loaded
// for the life of the process.
void keep_library_loaded() {
  static std::once_flag once;
  std::call_once(once, [] {
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&keep_library_loaded), &self) && self.dli_fname)
      ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  });
}

}  // namespace

// Returns a handle of the started request (non-zero), or -1 when it cannot be
// started (also while a previous request is still running, or when the
// attachment's path is longer than a path can be: a cut path would name
// another file). What the mail program does afterwards is not reported.
FAXKIT_API intptr_t SendMailOutlookDialog(HWND window, const char* address, const char* name, const char* subject,
                                          const char* body, const char* attachment) {
  return faxkit::trap<intptr_t>(-1, [&]() -> intptr_t {
    auto r = std::make_unique<TMailRequest>();
    std::memset(r.get(), 0, sizeof(TMailRequest));
    r->window = window;
    CopyField(r->address, address);
    CopyField(r->name, name);
    CopyField(r->subject, subject);
    CopyField(r->body, body);
    if (attachment && strnlen(attachment, sizeof r->attachment) >= sizeof r->attachment) return -1;
    CopyField(r->attachment, attachment);
    bool expected = false;
    if (!g_busy.compare_exchange_strong(expected, true)) return -1;
    try {
      keep_library_loaded();
      // The command is looked up here, on the caller's thread.
      std::thread(MailThread, std::move(r), platform::mail_command()).detach();
    } catch (...) {
      g_busy = false;
      return -1;
    }
    return ++g_requests;
  });
}

// Mail profiles do not exist on this platform.
FAXKIT_API int GetMapiProfiles(int, char*) { return 0; }
