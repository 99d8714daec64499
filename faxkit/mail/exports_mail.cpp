// Mail hand-off: the document goes to the mail program's compose window on a
// thread of its own, so the caller's window stays responsive.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "faxkit_export.h"
#include "platform/codepage.h"
#include "platform/mail.h"

namespace {

constexpr size_t kField = 259;      // bytes kept of address, name, subject, attachment
constexpr size_t kBody = 65535;     // bytes kept of the body
std::atomic<bool> g_busy{false};    // one request at a time
std::atomic<uintptr_t> g_requests{0};

std::string field(const char* s, size_t limit) {
  if (!s) return {};
  return platform::u16_to_utf8(platform::ansi_to_u16(std::string(s, strnlen(s, limit))));
}

}  // namespace

// Returns a handle of the started request (non-zero), or -1 when it cannot be
// started (also while a previous request is still running). What the mail
// program does afterwards is not reported.
FAXKIT_API intptr_t SendMailOutlookDialog(HWND, const char* address, const char* name, const char* subject,
                                          const char* body, const char* attachment) {
  return faxkit::trap<intptr_t>(-1, [&]() -> intptr_t {
    platform::MailRequest r{field(address, kField), field(name, kField), field(subject, kField),
                            field(body, kBody), field(attachment, kField)};
    bool expected = false;
    if (!g_busy.compare_exchange_strong(expected, true)) return -1;
    try {
      std::thread([r] {
        platform::compose_mail(r);
        g_busy = false;
      }).detach();
    } catch (...) {
      g_busy = false;
      return -1;
    }
    return intptr_t(++g_requests);
  });
}

// Mail profiles do not exist on this platform.
FAXKIT_API int GetMapiProfiles(int, char*) { return 0; }
