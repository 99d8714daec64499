// PDF documents go to the PDF reader.
#include "reading/pdf_branch.h"

#include "pdf/pdf_reader.h"

namespace faxkit::reading {

int64_t pdf_page_info(const std::string& path, FaxPageInfo& info, int page) {
  return pdf::pdf_page_facts(path, info, page);
}

int64_t pdf_page_load(const std::string& path, HBITMAP* out, int page, uint32_t flags) {
  return pdf::pdf_page_bitmap(path, out, page, flags);
}

}  // namespace faxkit::reading
