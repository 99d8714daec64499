// The PDF reader on signed PDFs with pictures over their pages: the page's
// picture list, the placements in its content stream, the pictures' colour
// and mask streams, and laying them over a page bitmap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/page_pictures.h"
#include "pdf/pdf_reader.h"
#include "platform/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace faxkit::pdf;
  auto src = memory_source(data, size);
  PdfReader r(*src);
  if (r.open() != 0) return 0;
  for (int n = 1; n <= r.page_count() && n <= 4; ++n) {
    PdfPage p;
    if (r.page(n, p) != 0) continue;
    faxkit::FaxPageInfo info;
    page_facts(r, p, info);
    std::vector<PagePicture> pictures;
    if (!r.page_pictures(n, p, 204, 196, pictures) || pictures.empty()) continue;
    // A page bitmap of at most a fax page's size: pictures beyond it are cut.
    HBITMAP page = platform::create_bitmap(std::clamp(p.width, 1, 1728), std::clamp(p.height * 2, 1, 2400), 1);
    for (const PagePicture& pic : pictures)
      if (page && !lay_picture(page, pic)) break;
    if (page) DeleteObject(page);
  }
  return 0;
}
