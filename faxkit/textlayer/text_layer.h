// Reading the text layer of a document page by page, shared by the exports.
#pragma once

#include <string>
#include <vector>

#include "textlayer/ocr_search.h"
#include "textlayer/text_record.h"

namespace faxkit::textlayer {

constexpr int kMaxPageRecords = 4096;  // records used of one page
constexpr int kMaxTextPages = 1024;    // pages joined into the whole text

// Pages of TOCRData blocks (ANSI or wide records) as searchable pages.
template <typename Record>
std::vector<Page> pages_from_blocks(const TOCRData* const* blocks, int count);

}  // namespace faxkit::textlayer
