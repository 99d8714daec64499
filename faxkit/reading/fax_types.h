// Records, results and status codes of the document reading exports.
//
// A page summary is a 64-bit value: bits 0-15 rows, 16-23 page count (at
// most 255), 24-31 resolution class, 32-47 zero on success, 48-63 page count.
// A failure is a 32-bit status code whose low 16 bits are 0xFFFF (callers
// test bit 15) and whose high 16 bits are the one's complement of an error
// number; as a 64-bit result its upper half is all ones.
#pragma once

#include <cstdint>

#include "faxkit/include/faxkit32.h"
#include "platform/bitmap.h"

namespace faxkit {

// Status codes. Callers hard-code these numbers: never renumber.
enum Status : uint32_t {
  kCannotOpen = FAXKIT_E_CANNOT_OPEN,         // file cannot be opened
  kReadError = FAXKIT_E_READ,                 // read error, or a reduction factor not allowed
  kNotSupported = FAXKIT_E_NOT_SUPPORTED,     // format not supported
  kNoFaxPage = FAXKIT_E_NO_FAX_PAGE,          // block reader: no fax page of the expected form
  kNoSuchPage = FAXKIT_E_NO_SUCH_PAGE,        // the page does not exist
  kOutOfMemory = FAXKIT_E_NO_MEMORY,          // out of memory
  kLockFailed = FAXKIT_E_LOCK,                // memory block could not be locked
  kBitmapFailed = FAXKIT_E_BITMAP,            // the bitmap could not be created
  kTiffException = FAXKIT_E_TIFF_EXCEPTION,   // exception while decoding a TIFF page
  kBlockException = FAXKIT_E_BLOCK_EXCEPTION, // exception in the block reader
};

// 32-bit status as a 64-bit failed result (upper half all ones).
inline int64_t failure(uint32_t status) { return static_cast<int64_t>(static_cast<int32_t>(status)); }
inline bool is_failure(uint32_t low) { return (low & 0x8000u) != 0; }

// Facts about one page (the public record; 64 bytes, zero-filled before use).
using FaxPageInfo = ::FaxPageInfo;

// Coding kinds reported for a page.
enum CodingKind : int32_t {
  kCodingOther = 0,
  kCodingPackBits = 1,
  kCodingLzw = 2,
  kCodingG3OneD = 3,
  kCodingG3TwoD = 4,
  kCodingJpegYCbCr = 5,
  kCodingJpeg = 6,
  kCodingDeflate = 7,
  kCodingG4 = 8,
};

// Coding kind from compression, T4Options and photometric value.
int32_t coding_kind(int compression, uint32_t t4options, int photometric);

// Resolution class byte: 0/1/2 standard/fine/superfine below 240 dpi
// across, 4 or 8 above; or-ed with 0x40, 0x10 for 8-bit and 0x20 for 24-bit.
int32_t resolution_class(int xres, int yres, int bits);

// Page summary of a successful information call.
inline int64_t page_summary(uint32_t rows, uint32_t pages, uint32_t resclass) {
  uint64_t p = pages & 0xFFFFu;
  uint64_t v = (rows & 0xFFFFu) | ((p > 255 ? 255 : p) << 16) | (uint64_t{resclass & 0xFFu} << 24) |
               (p << 48);
  return static_cast<int64_t>(v);
}

// Flags of the page loaders.
constexpr uint32_t kLoadPastLength = 0x10000;   // take the page as ImageLength + 2000 rows
constexpr uint32_t kLoadIntoCallerDib = 0x20000;  // decode into the caller's DIB
constexpr uint32_t kLoadRepeatBadRows = 0x0400 | 0x0800;  // failed rows: previous good row
constexpr uint32_t kBlindBottomUp = 0x2000;     // rows delivered last row first
constexpr uint32_t kBlindGrey = 0x0002;         // 4-bit grey output
constexpr uint32_t kBlindKeptFlags = 0x2F02;    // the only bits the page-block loader keeps

}  // namespace faxkit
