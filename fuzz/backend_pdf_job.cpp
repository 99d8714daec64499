// Fuzzes the print queue backend on the PDF a job arrives as: poppler reads
// and draws the pages, their words become glyph runs, and the driver core
// writes the job stream (to /dev/null). Pages are limited to a few of at most
// A4's size at fax standard resolution, so that each input ends quickly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "pdf_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> pdf(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  std::FILE* out = std::fopen("/dev/null", "wb");
  if (!out) return 0;
  backend::PdfLimits limits;
  limits.maxPages = 3;
  limits.maxSidePt = 842;
  backend::write_pdf_job(pdf, out, u"fuzz", 98, limits);
  std::fclose(out);
  return 0;
}
