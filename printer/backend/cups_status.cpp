/*
 * Writes backend status lines to standard error, flushed at once so CUPS sees each line while the
 * job runs.
 */
#include "cups_status.h"

#include <cstdio>

namespace backend {

void status(const char* level, const std::string& message) {
  std::string line = std::string(level) + ": ";
  for (unsigned char c : message) line.push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
  line.push_back('\n');
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace backend
