// Header reader of picture files (BMP, JFIF, PNG chunk walk): any bytes give a
// resolution, never a fault.
#include <cstddef>
#include <cstdint>

#include "pendrix/document/ImageResolution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using image_resolution::Kind;
  for (Kind kind : {Kind::Bmp, Kind::Jpeg, Kind::Png, Kind::Other}) {
    int dpi = image_resolution::Resolution(kind, data, size);
    if (dpi <= 0) __builtin_trap();
  }
  return 0;
}
