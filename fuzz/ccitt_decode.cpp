// Fuzzes the strict Group 3/Group 4 decoder and, on what it accepts, the
// Group 4 coder: the first four bytes pick the coding, the width and the
// rows; the rest is the coded data. Accepted data coded again as Group 4
// must decode to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "coder/ccitt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  faxkit::coder::CcittLayout layout;
  layout.k = int(data[0] % 3) - 1;
  layout.alignedEols = (data[0] & 0x80) != 0;
  layout.columns = 1 + ((uint32_t(data[1]) << 8 | data[2]) % 3000);
  layout.rows = 1 + data[3] % 64;
  std::vector<std::vector<uint8_t>> rows;
  const size_t rowBytes = (layout.columns + 7) / 8;
  bool clean = faxkit::coder::ccitt_decode(data + 4, size - 4, layout,
                                           [&](const uint8_t* row) { rows.emplace_back(row, row + rowBytes); });
  if (!clean) return 0;
  if (rows.size() != layout.rows) std::abort();
  faxkit::coder::G4Coder coder(layout.columns);
  for (const auto& r : rows) coder.add_row(r.data());
  std::vector<uint8_t> coded = coder.finish();
  size_t y = 0;
  bool again = faxkit::coder::ccitt_decode(coded.data(), coded.size(), {-1, layout.columns, layout.rows},
                                           [&](const uint8_t* row) {
                                             for (size_t i = 0; i < rowBytes; ++i)
                                               if (row[i] != rows[y][i]) std::abort();
                                             ++y;
                                           });
  if (!again || y != layout.rows) std::abort();
  return 0;
}
