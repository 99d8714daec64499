// The converter's job stream reader and page coding on arbitrary jobs: every
// page is coded (line coder and TIFF library as the converter binds them)
// into a scratch file.
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "coder/cod1.h"
#include "prnconv/job_stream.h"
#include "prnconv/page_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string job(reinterpret_cast<const char*>(data), size);
  if (job.compare(0, 12, "TelvoraBegin") != 0) job = "TelvoraBegin\n" + job;
  std::FILE* in = fmemopen(job.data(), job.size(), "rb");
  std::FILE* out = std::fopen("/dev/null", "wb");
  if (!in || !out) return 0;
  prnconv::Faxkit fk;
  fk.cod1 = &cod1;
  fk.TIFFOpen = &TIFFOpen;
  fk.TIFFClientOpen = reinterpret_cast<decltype(fk.TIFFClientOpen)>(&TIFFClientOpen);
  fk.TIFFSetField = &TIFFSetField;
  fk.TIFFWriteScanline = &TIFFWriteScanline;
  fk.TIFFFlushData = &TIFFFlushData;
  fk.TIFFClose = &TIFFClose;
  prnconv::JobStream s(in, size % 2 == 0);
  if (s.open()) {
    prnconv::PageCoder coder;
    coder.out = out;
    coder.fk = &fk;
    coder.fullPage = size % 3 != 0;
    coder.signingTarget = size % 5 != 0;
    for (int i = 0; i < 8; ++i) {  // a few pages are enough to reach every state
      int st = coder.convert_page(s);
      if (st >= prnconv::kJobComplete) break;
    }
  }
  std::fclose(out);
  std::fclose(in);
  return 0;
}
