// One page of the job at a time: geometry, page kind and coding into the
// output file (fax standard pages with the line coder, other pages through
// the TIFF library, grey pages dithered first).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "prnconv/fax_tiff.h"
#include "prnconv/faxkit_binding.h"
#include "prnconv/job_stream.h"

namespace prnconv {

constexpr int kMaxPages = 1024;
constexpr int kCriticalFailure = 10;

struct PageCoder {
  std::FILE* out = nullptr;   // the output file, positioned at its end
  uint32_t length = 0;        // bytes written so far
  bool fullPage = true;
  bool signingTarget = true;  // W and H count 600ths of an inch
  const Faxkit* fk = nullptr;
  std::vector<PageFacts> pages;
  std::string failure;        // why the last page failed critically (the event log's text)
  bool oldLibrary = false;    // the TIFF exports are missing
  std::vector<uint8_t> whiteCode;  // the line coder's code of a white fax line

  // Converts the next page; returns the stream status after it, kJobComplete
  // once 1024 pages exist, or kCriticalFailure.
  int convert_page(JobStream& s);

 private:
  bool write(const void* bytes, size_t n);
  int fax_standard(JobStream& s, PageFacts& f, const uint8_t* first, int rows, int r);
  int grey(JobStream& s, PageFacts& f, std::vector<uint8_t>& first, int rows, int width);
  int other(JobStream& s, PageFacts& f, std::vector<uint8_t> bitmap, long written, int rows, int width, int bits,
            uint16_t compression, int jpegQuality, uint16_t photometric, int r);
  void finish_page(JobStream& s, long& guard);
};

}  // namespace prnconv
