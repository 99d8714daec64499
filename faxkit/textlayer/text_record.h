// Records of the text layer: the words printed on a page with their boxes.
//
// The layouts are stored in files and passed across the library boundary, so
// they are fixed byte for byte (little-endian, no padding).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

#pragma pack(push, 1)

// One printed word, single-byte text (276 bytes). The virtual printer's
// plug-in writes these, the library stores them in TIFF tag 36005 and in the
// invisible text of PDF pages.
struct TOCRPackWord {
  uint16_t LangId;      // code page (1250-1254 or >= 255) or language id (< 255: 9 English, 25 Russian)
  uint16_t Confidence;  // 0 for printed text
  int16_t Left;         // box in page pixels, top from the top of the page
  int16_t Top;
  int16_t Right;
  int16_t Bottom;
  uint16_t Angle;       // 0, or 270 for landscape text kept in portrait raster coordinates
  uint16_t FontSize;    // points
  uint16_t RegionId;    // 0
  uint16_t LineId;      // 0 (the PDF reader keeps the horizontal scale here)
  char Text[256];       // NUL-terminated
};

// The same word with UTF-16 text (536 bytes), stored in TIFF tag 36004.
struct TOCRPackWordW {
  uint16_t LangId;
  uint16_t Confidence;
  int16_t Left;
  int16_t Top;
  int16_t Right;
  int16_t Bottom;
  uint16_t Angle;
  uint16_t FontSize;
  uint16_t RegionId;
  uint16_t LineId;
  uint16_t reserv1;     // 0
  uint16_t reserv2;     // 0
  WCHAR Text[256];      // NUL-terminated
};

// Head of one page of the layer as the read functions return it; the records
// (TOCRPackWord or TOCRPackWordW) follow directly. The block comes from
// LocalAlloc and the caller frees it with LocalFree.
struct TOCRData {
  int32_t width;       // page image size and resolution
  int32_t height;
  int32_t xres;
  int32_t yres;
  int32_t Pages;       // pages of the document
  int32_t nPageWords;  // records that follow
};

#pragma pack(pop)

static_assert(sizeof(TOCRPackWord) == 276, "text record layout");
static_assert(sizeof(TOCRPackWordW) == 536, "wide text record layout");
static_assert(sizeof(TOCRData) == 24, "text layer page head layout");

// Private TIFF tags holding a page's packed records.
constexpr uint32_t kTagTextAnsi = 36005;   // count, then 20-byte heads + NUL-terminated bytes
constexpr uint32_t kTagTextWide = 36004;   // count, then 24-byte heads + NUL-terminated UTF-16
constexpr uint32_t kMaxTextTagBytes = 131072;  // longer tag values are ignored when read

namespace faxkit::textlayer {

// Records of the invisible text of page (from 1) of a PDF the library wrote,
// read back by the PDF reader; empty when the page has none.
std::vector<TOCRPackWord> pdf_page_records(const std::string& path, int page);

}  // namespace faxkit::textlayer
