// Fuzzes the PDF writer on the TIFF it converts: page planning, the strips
// of fax pages joined and checked before they are copied, pages decoded and
// coded again, the text layer read from the file. The PDF goes to a scratch
// file that is replaced each time.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pdf/pdf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/dev/shm/pendrix-fuzz-pdfw-" + std::to_string(getpid());
  static const std::string tiff = base + ".tif", pdf = base + ".pdf";
  std::FILE* f = std::fopen(tiff.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  faxkit::pdf::ConvertOptions options;
  options.flags = faxkit::pdf::kFlagTextFromTiff;
  faxkit::pdf::convert_tiff_to_pdf(pdf, tiff, options);
  return 0;
}
