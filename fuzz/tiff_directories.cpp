// Fuzzes the direct TIFF directory reader as the assembler and the text
// layer use it: the chain walk, entry values, and text tags of every page.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "assembly/tiff_raw.h"
#include "textlayer/ocr_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("tiff", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  {
    faxkit::assembly::RawTiff t;
    if (t.open(path)) {
      for (const auto& d : t.chain(64)) {
        for (const auto& e : d.entries) {
          t.number(e, 0);
          t.number(e, 1);
          t.bytes(e, 4096);
        }
      }
    }
  }
  for (int page = 1; page <= 3; ++page) {
    faxkit::textlayer::read_tiff_page_words(path, page, false);
    faxkit::textlayer::read_tiff_page_words(path, page, true);
  }
  close(fd);
  return 0;
}
