// What the stand-in library's last calls received; the test reads it through
// the library's FakeFaxkitCalls entry.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

struct FakeCalls {
  char pdfAnsiPath[512];
  int32_t tiffPageInfoCalls;
  int32_t blockInfoCalls;
  uint32_t pdfFlags;
  int32_t pdfInfoOne;
  WCHAR pdfSubject[64], pdfCreator[64], pdfProducer[64], pdfAuthor[64], pdfTitle[64];
  const void* pdfCounts;
  const void* pdfWords;
};
