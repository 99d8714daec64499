// The assembler: appends pages from documents or bitmaps to a new or existing
// fax TIFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembly/fax_tiff_layout.h"
#include "platform/wintypes.h"

namespace faxkit::assembly {

// Flags of the assembler.
constexpr uint32_t kFlagCombine = 0x2;
constexpr uint32_t kFlagBitmaps = 0x4;
constexpr uint32_t kFlagNoCopy = 0x400;
constexpr uint32_t kFlagText = 0x800;
constexpr uint32_t kFlagsOverlay = 0x10 | 0x20 | 0x40;

// Failure results (both 16-bit halves).
constexpr uint32_t kDamagedOutput = 0xFFF7FFF7;
constexpr uint32_t kCannotCreate = 0xFFF3FFF3;
constexpr uint32_t kCannotOpen = 0xFFFFFFFF;
constexpr uint32_t kNoWorkArea = 0xFFF5FFF5;
constexpr uint32_t kPageFailed = 0xFFC6FFC6;

struct GlueInput {
  std::vector<std::u16string> paths;  // documents, or
  std::vector<HBITMAP> bitmaps;       // page bitmaps (kFlagBitmaps)
};

// Appends the inputs' pages to output. Returns the output's page count << 16,
// or a failure value with bit 15 set; the output is then as it was before
// (cut back to its old length and its patched fields restored, or deleted
// when it was new).
uint32_t glue(const std::u16string& output, const GlueInput& input, const DescriptionEntries* description,
              uint32_t flags);

// Compression and options for a bitmap page of the given depth under flags.
struct Compression {
  uint16_t compression;
  uint32_t t4options;
  uint16_t jpegPhotometric;
  int jpegQuality;
};
Compression compression_for(int bitsPerPixel, uint32_t flags);

}  // namespace faxkit::assembly
