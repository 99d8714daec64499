// Renders a print job that arrives as PDF into the job stream: every page is
// drawn by poppler at the job's resolution, and its words, with their
// positions, sizes and fonts, go to the driver core as glyph runs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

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

// `resolution` is the job stream's: 196 fax fine (204 x 196 dots per inch),
// 98 fax standard (204 x 98).
PdfJobResult write_pdf_job(const std::vector<char>& pdf, std::FILE* out, const std::u16string& title,
                           int resolution = 196, const PdfLimits& limits = {});

}  // namespace backend
