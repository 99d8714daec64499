// The PDF reader on arbitrary bytes: cross-reference table, object
// dictionaries, page facts, the Subject and the text stream of every page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/pdf_reader.h"
#include "pdf/pdf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace faxkit::pdf;
  auto src = memory_source(data, size);
  PdfReader r(*src);
  if (r.open() == 0) {
    std::u16string subject;
    r.subject(subject);
    for (int n = 1; n <= r.page_count() && n <= 8; ++n) {
      PdfPage p;
      if (r.page(n, p) == 0) {
        faxkit::FaxPageInfo info;
        page_facts(r, p, info);
      }
      r.page_text(n);
    }
  }
  // The text stream parser also meets inflated streams of any content.
  parse_text_stream(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
