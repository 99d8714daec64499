/*
 * Builds the escape commands of the virtual printer's job stream and PackBits-encodes raster rows,
 * appending each encoded row to the caller's string.
 */
#include "printer/stream_commands.h"

namespace printer {

std::string command(const char* group, long n, char letter) {
  std::string s = "\x1b";
  s += group;
  s += std::to_string(n);
  s += letter;
  return s;
}

void packbits(const uint8_t* row, size_t n, std::string& out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      // A run is written as count byte 1 - run, e.g. 5 equal bytes give -4, followed by the byte
      // once.
      out += char(int8_t(1 - int(run)));
      out += char(row[i]);
      i += run;
      continue;
    }
    // Literal up to the next run of at least 3 equal bytes (or 128 bytes).
    size_t start = i, len = 0;
    while (i < n && len < 128) {
      if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
      ++len;
    }
    // A literal header is its length minus one: 3 bytes give 2, 128 give 127.
    out += char(len - 1);
    out.append(reinterpret_cast<const char*>(row + start), len);
  }
}

}  // namespace printer
