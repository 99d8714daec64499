// Renders a print job that arrives as PDF into the job stream: every page is
// drawn by poppler at the job's resolution, and its words, with their
// positions, sizes and fonts, go to the driver core as glyph runs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "printer/page_input.h"

namespace backend {

struct PdfLimits {
  int maxPages = 2000;        // more is not a fax document; refused before drawing
  double maxSidePt = 3600.0;  // 50 inches: bigger pages are refused (memory of one page)
};

struct PdfJobResult {
  bool ok = false;
  int pages = 0;
  std::string error;  // for the CUPS log
};

// Whether a page's words can be read: false when more than one character in
// twenty (and at least three) is one that no printed word holds, as with a
// font embedded without the map from its glyphs to characters.
bool words_readable(const std::vector<printer::GlyphRun>& runs);

// `resolution` is the job stream's: 196 fax fine (204 x 196 dots per inch),
// 98 fax standard (204 x 98).
PdfJobResult write_pdf_job(const std::vector<char>& pdf, std::FILE* out, const std::u16string& title,
                           int resolution = 196, const PdfLimits& limits = {});

}  // namespace backend
