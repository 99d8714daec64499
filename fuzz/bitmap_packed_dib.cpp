// Packed DIBs from callers (clipboard pictures): the header check and the
// scaled copy into a bitmap must hold for any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/dib.h"
#include "bitmap/stretch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace faxkit::bitmap;
  // Copy into an aligned buffer of exactly the input's size.
  std::vector<uint8_t> bytes(data, data + size);
  PackedDib p;
  if (!parse_packed_dib(bytes.data(), bytes.size(), p)) return 0;
  if (int64_t(p.pixels.width) * p.pixels.height > 4000000) return 0;  // keep runs short
  HBITMAP target = create_standard_bitmap(37, 23, 8);
  stretch_into_bitmap(target, 0, 0, 37, 23, nullptr, reinterpret_cast<const BITMAPINFO*>(bytes.data()), 0, 0,
                      p.pixels.width, p.pixels.height, HALFTONE);
  stretch_into_bitmap(target, 3, 2, 5, 5, nullptr, reinterpret_cast<const BITMAPINFO*>(bytes.data()), 1, 1, 9, 2,
                      COLORONCOLOR);
  DeleteObject(target);
  return 0;
}
