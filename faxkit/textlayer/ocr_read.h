// Reading a page's text layer from a TIFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textlayer/text_tags.h"

namespace faxkit::textlayer {

// Stored words of page (from 1) of a TIFF: the page's directory is found by
// its PageNumber (a document without PageNumber tags has only page 1). The
// wide reader prefers tag 36004, the ANSI reader 36005 (taking 36004 when
// 36005 is missing or holds 20 bytes or fewer).
std::vector<StoredWord> read_tiff_page_words(const std::string& path, int page, bool wide);

}  // namespace faxkit::textlayer
