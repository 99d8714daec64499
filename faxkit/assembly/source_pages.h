// Pages of source documents for the assembler, reached through the
// library's reading exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "reading/fax_types.h"

namespace faxkit::assembly {

// Page facts as the reading exports fill them.
using SourcePageInfo = FaxPageInfo;

enum class SourceKind { Pdf, Tiff, PageBlock, Other };
SourceKind source_kind(const std::u16string& path);

// Page count of a source document; 0 with status set on failure.
int source_page_count(const std::u16string& path, uint32_t& status);

// Facts of page (from 1) of a TIFF or PDF source; false with status on failure.
bool source_page_info(const std::u16string& path, int page, SourcePageInfo& info, uint32_t& status);

// Facts of every page of a TIFF source read in one pass, for callers that go
// through many pages; a page that could not be described has a zeroed record
// (ask source_page_info for its status). Empty for other sources or when the
// file cannot be read.
std::vector<SourcePageInfo> source_page_infos(const std::u16string& path);

// Loads a page as a bitmap (failed rows replaced by the previous one).
HBITMAP source_page_bitmap(const std::u16string& path, int page, uint32_t& status);

// The raw text tag (36004 or 36005) of a TIFF source page; tag 0 when none.
void source_page_text(const std::u16string& path, int page, uint16_t& tag, std::vector<uint8_t>& text);

}  // namespace faxkit::assembly
