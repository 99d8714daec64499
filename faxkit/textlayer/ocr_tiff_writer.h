// Writing a fax TIFF whose pages carry their text layer.
#pragma once

#include "faxkit/include/faxkit32.h"
#include <cstdint>
#include <string>
#include <vector>

namespace faxkit::textlayer {

// Results of the writers.
constexpr int kSourceUnreadable = FAXKIT_WRITE_SOURCE_UNREADABLE;
constexpr int kOutputNotCreated = FAXKIT_WRITE_NOT_CREATED;
constexpr int kNotNormalised = FAXKIT_WRITE_NOT_NORMALISED;

struct PageText {
  uint16_t tag = 0;           // 36004 or 36005; 0: no text
  std::vector<uint8_t> packed;
};

// Copies every page of source into output (one directory block before each
// page's data) with the given text per page (missing entries: no text). The
// head carries title. Returns 0 or one of the results above.
int write_tiff_with_text(const std::u16string& output, const std::u16string& source,
                         const std::vector<PageText>& texts, const std::string& title);

}  // namespace faxkit::textlayer
