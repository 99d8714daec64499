// Fuzzes the TIFF page readers: page facts of single pages and of the whole
// document, page bitmaps with the loader's flags, and a page's JPEG data
// with its tables joined and its ICC profile (what the assembler copies).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/memory.h"
#include "reading/tiff_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/dev/shm/pendrix-fuzz-tiff-" + std::to_string(getpid()) + ".tif";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  using namespace faxkit::reading;
  faxkit::FaxPageInfo info;
  for (int page = 0; page <= 2; ++page) tiff_page_info(path, info, page);
  std::vector<uint8_t> stream;
  for (int page = 1; page <= 2; ++page) {
    tiff_jpeg_stream(path, page, stream);
    tiff_page_icc(path, page);
  }
  faxkit::FaxPageInfo* records = nullptr;
  tiff_info(path, &records, true);
  if (records) LocalFree(records);
  // Page 1 plainly, page 2 past its length with failed rows replaced.
  for (int page = 1; page <= 2; ++page) {
    FaxBitmapRecord record{};
    tiff_page_load(path, &record, page, page == 1 ? 0u : 0x10000u | 0x0400u);
    if (record.bitmap) DeleteObject(record.bitmap);
  }
  return 0;
}
