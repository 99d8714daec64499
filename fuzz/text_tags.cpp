// Fuzzes the parser of text-layer tag values (both tag forms) and the query
// language over the words it produced.
#include <cstddef>
#include <cstdint>
#include <string>

#include "textlayer/ocr_search.h"
#include "textlayer/text_tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace faxkit::textlayer;
  for (bool wide : {false, true}) {
    auto words = parse_tag(data, size, wide);
    Page page;
    page.present = true;
    for (const auto& w : words) {
      to_ansi_record(w);
      to_wide_record(w);
      page.words.push_back(Word{w.text, w.head.Left, w.head.Bottom});
    }
    std::u16string query;
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) query.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    find_texts({page}, 1, query);
    join_text({page});
  }
  return 0;
}
