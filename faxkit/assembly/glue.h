// The assembler: appends pages from documents or bitmaps to a new or existing
// fax TIFF.
#pragma once

#include "faxkit/include/faxkit32.h"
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
constexpr uint32_t kFlagPictureAbove = 0x10;      // picture 1 at the top of each page
constexpr uint32_t kFlagPictureOver = 0x20;       // picture 2 with its top at the offset
constexpr uint32_t kFlagPictureBelow = 0x40;      // picture 3 at the bottom of each page
constexpr uint32_t kFlagPicturesFirstPage = 0x80; // pictures on the call's first page only
constexpr uint32_t kFlagPicturesPageWidth = 0x100;  // pictures stretched to the page's width
constexpr uint32_t kFlagCoverData = 0x200;        // cover-page data with the call's first page

// Failure results (both 16-bit halves).
constexpr uint32_t kDamagedOutput = FAXKIT_GLUE_DAMAGED_OUTPUT;
constexpr uint32_t kCannotCreate = FAXKIT_GLUE_NOT_CREATED;
constexpr uint32_t kCannotOpen = FAXKIT_GLUE_CANNOT_OPEN;
constexpr uint32_t kNoWorkArea = FAXKIT_GLUE_NO_MEMORY;
constexpr uint32_t kPageFailed = FAXKIT_GLUE_PAGE_FAILED;
constexpr uint32_t kNothingToWrite = FAXKIT_GLUE_NOTHING;  // no page in the input list

struct GlueInput {
  std::vector<std::u16string> paths;  // documents, or
  std::vector<HBITMAP> bitmaps;       // page bitmaps (kFlagBitmaps)
  int firstPage = 1;                  // pages taken from each document
  int lastPage = 0;                   // 0: to its last page
};

// Appends the inputs' pages to output. Returns the output's page count << 16,
// or a failure value with bit 15 set; the output is then as it was before
// (cut back to its old length and its patched fields restored, or deleted
// when it was new). errno then holds the system's reason when the output
// could not be created or written (ENOSPC, EACCES, ...), and 0 when the
// failure lies elsewhere (a source page, an encoding).
// The fax program's additions to an assembler call.
struct GlueExtras {
  std::u16string pictures[3];  // above, over, below (empty: none)
  int offset = 0;              // page row of the top of the picture placed over the page
  std::vector<uint8_t> cover;  // cover-page data (tag 36000), with kFlagCoverData
};

uint32_t glue(const std::u16string& output, const GlueInput& input, const DescriptionEntries* description,
              uint32_t flags, const GlueExtras* extras = nullptr);

// Compression and options for a bitmap page of the given depth under flags.
struct Compression {
  uint16_t compression;
  uint32_t t4options;
  uint16_t jpegPhotometric;
  int jpegQuality;
};
Compression compression_for(int bitsPerPixel, uint32_t flags);

}  // namespace faxkit::assembly
