// The PDF reader is not wired in yet: PDF documents are answered with
// "format not supported" until it is.
#include "reading/pdf_branch.h"

#include <cstring>

namespace faxkit::reading {

int64_t pdf_page_info(const std::string&, FaxPageInfo& info, int) {
  std::memset(&info, 0, sizeof(info));
  return failure(kNotSupported);
}

int64_t pdf_page_load(const std::string&, HBITMAP* out, int, uint32_t) {
  if (out) *out = nullptr;
  return failure(kNotSupported);
}

}  // namespace faxkit::reading
