// Where the reading exports hand PDF documents to the PDF reader.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"
#include "reading/fax_types.h"

namespace faxkit::reading {

// Page facts of a PDF page (page summary or a failure value).
int64_t pdf_page_info(const std::string& path, FaxPageInfo& info, int page);

// A PDF page as a page bitmap, with the bitmap loader's result layout.
int64_t pdf_page_load(const std::string& path, HBITMAP* out, int page, uint32_t flags);

}  // namespace faxkit::reading
