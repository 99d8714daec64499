// Fuzzes the page-block reader and loaders and the Modified Huffman decoder.
// The first byte picks the file kind, the second the reduction factor and
// flags; the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "coder/mh_decoder.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "reading/block_reader.h"
#include "reading/page_block_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char* kinds[] = {"tlx", "rec", "qfx", "tif"};
  static const int factors[] = {1, 2, 3, 4, 5, 6, 8, 16, 24, 32, 7};
  const std::string path = "/dev/shm/pendrix-fuzz-block-" + std::to_string(getpid()) + "." + kinds[data[0] & 3];
  const int factor = factors[(data[1] & 0x0F) % 11];
  const uint32_t flags = ((data[1] & 0x10) ? 0x2000u : 0u) | ((data[1] & 0x20) ? 0x2u : 0u) |
                         (static_cast<uint32_t>(data[1] >> 6) << 10);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 2, 1, size - 2, f);
  std::fclose(f);

  using namespace faxkit::reading;
  uint8_t work[kBlockWorkBuffer];
  BlockPage facts;
  std::FILE* file = nullptr;
  read_block_info(path, work, 1, data[1] >> 4, facts, &file);
  if (file) std::fclose(file);
  for (int page = 1; page <= 2; ++page) {
    HGLOBAL block = nullptr;
    blind_page_load(path, &block, page, factor, data[0] >> 2, flags);
    if (block) GlobalFree(block);
  }
  HBITMAP bitmap = nullptr;
  block_bitmap_load(path, &bitmap, 1, 0x0800);
  if (bitmap) DeleteObject(bitmap);
  uint8_t rows[8 * 432];
  page_load_into(path, rows, 1, factor, 8, 0, flags);

  // The decoder on the raw bytes, in both bit orders.
  for (bool msbFirst : {false, true}) {
    faxkit::coder::MemorySource source(data + 2, size - 2);
    faxkit::coder::MhDecoder decoder(source, msbFirst);
    uint8_t row[216];
    for (int i = 0; i < 4096 && decoder.next_row() != faxkit::coder::MhDecoder::kEndOfPage; ++i)
      decoder.render(row, true);
  }
  return 0;
}
