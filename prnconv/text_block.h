// The text block of a job: the words the rendering plug-in recorded per
// page, read with every count checked against the bytes present, then
// turned into the text layer of the fax pages (landscape words turned,
// missing font sizes taken from the box, boxes centred on the font height).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "prnconv/fax_tiff.h"

namespace prnconv {

constexpr size_t kTextBlockMinTail = 284;  // bytes a job needs behind the marker to carry text

struct TextLayer {
  std::vector<std::vector<TOCRPackWord>> pages;  // index 0 = page 1
  bool empty() const;
};

// Parses the block's bytes (everything behind the marker): page count,
// per-page counts, records. A page whose records start beyond the data gets
// no records, and so does every later page; a page whose records run past
// the end keeps the whole ones that fit. At most `maxPages` pages.
TextLayer parse_text_block(const uint8_t* data, size_t size, size_t maxPages = 1024);

// Applies the page facts: landscape turn and font size / centring.
void transform_page(std::vector<TOCRPackWord>& records, const PageFacts& page);

}  // namespace prnconv
