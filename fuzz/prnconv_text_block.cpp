// The converter's text block reader and the text layer transforms on
// arbitrary blocks.
#include <cstdint>
#include <cstring>

#include "prnconv/text_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prnconv::TextLayer layer = prnconv::parse_text_block(data, size);
  prnconv::PageFacts facts;
  facts.resolution = size > 0 ? data[0] : 200;
  facts.nominalWidth = 1728;
  for (size_t i = 0; i < layer.pages.size(); ++i) {
    facts.landscape = i % 2 == 1;
    prnconv::transform_page(layer.pages[i], facts);
    for (const TOCRPackWord& w : layer.pages[i])
      if (std::strlen(w.Text) > 255) __builtin_trap();
  }
  return 0;
}
