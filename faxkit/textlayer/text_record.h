// Records of the text layer: the words printed on a page with their boxes.
//
// The layouts are stored in files and passed across the library boundary, so
// they are fixed byte for byte (little-endian, no padding).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "platform/wintypes.h"

// TOCRPackWord (276 bytes, single-byte text: the plug-in writes these, the
// library stores them in TIFF tag 36005 and in the invisible text of PDF
// pages), TOCRPackWordW (536 bytes, UTF-16 text, tag 36004) and TOCRData
// (the head of one page as the read functions hand it out) are the public
// records of the library's header.

// Private TIFF tags holding a page's packed records.
constexpr uint32_t kTagTextAnsi = 36005;   // count, then 20-byte heads + NUL-terminated bytes
constexpr uint32_t kTagTextWide = 36004;   // count, then 24-byte heads + NUL-terminated UTF-16
constexpr uint32_t kMaxTextTagBytes = 131072;  // longer tag values are ignored when read

namespace faxkit::textlayer {

// Records of the invisible text of page (from 1) of a PDF the library wrote,
// read back by the PDF reader; empty when the page has none.
std::vector<TOCRPackWord> pdf_page_records(const std::string& path, int page);

}  // namespace faxkit::textlayer
