// Records the relaunch request in $PENDRIX_TEST_SESSION_LOG: user, then the
// command line, both UTF-8, one a line.
#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"

extern "C" __attribute__((visibility("default"))) int ExecInUserSessionW2(const WCHAR* cmd, const WCHAR* user, int,
                                                                         DWORD* error) {
  const char* log = std::getenv("PENDRIX_TEST_SESSION_LOG");
  if (!log) return 0;
  std::FILE* f = std::fopen(log, "w");
  if (!f) return 0;
  std::fprintf(f, "%s\n%s\n", platform::u16_to_utf8(user).c_str(), platform::u16_to_utf8(cmd).c_str());
  std::fclose(f);
  if (error) *error = 0;
  return 1;
}
