// Records, results and status codes of the document reading exports.
//
// A page summary is a 64-bit value: bits 0-15 rows, 16-23 page count (at
// most 255), 24-31 resolution class, 32-47 zero on success, 48-63 page count.
// A failure is a 32-bit status code whose low 16 bits are 0xFFFF (callers
// test bit 15) and whose high 16 bits are the one's complement of an error
// number; as a 64-bit result its upper half is all ones.
#pragma once

#include <cstdint>

namespace faxkit {

// Status codes. Callers hard-code these numbers: never renumber.
enum Status : uint32_t {
  kCannotOpen = 0xFFFFFFFFu,       // file cannot be opened
  kReadError = 0xFFFEFFFFu,        // read error, or a reduction factor not allowed
  kNotSupported = 0xFFF7FFFFu,     // format not supported
  kNoFaxPage = 0xFFF7FFF7u,        // block reader: no fax page of the expected form
  kNoSuchPage = 0xFFF6FFFFu,       // the page does not exist
  kOutOfMemory = 0xFFF5FFFFu,      // out of memory
  kLockFailed = 0xFFF4FFFFu,       // memory block could not be locked
  kBitmapFailed = 0xFFC6FFFFu,     // the bitmap could not be created
  kTiffException = 0xFFC5FFFFu,    // exception while decoding a TIFF page
  kBlockException = 0xFFF7FFC5u,   // exception in the block reader
};

// 32-bit status as a 64-bit failed result (upper half all ones).
inline int64_t failure(uint32_t status) { return static_cast<int64_t>(static_cast<int32_t>(status)); }
inline bool is_failure(uint32_t low) { return (low & 0x8000u) != 0; }

// Facts about one page: sixteen 32-bit integers, zero-filled before use. The
// same layout serves TIFF and PDF pages.
struct FaxPageInfo {
  int32_t width;        // ImageWidth in pixels
  int32_t length;       // ImageLength in rows
  int32_t xres;         // dots per inch, truncated; 200 when absent
  int32_t yres;
  int32_t bits;         // BitsPerSample x SamplesPerPixel: 1, 8 or 24
  int32_t resClass;     // resolution class, low byte only
  int32_t compression;  // TIFF Compression value
  int32_t t4options;    // T4Options, read only for compression 3
  int32_t photometric;  // PhotometricInterpretation
  int32_t dataoffset;   // file offset of the single strip when it can be copied unchanged
  int32_t datasize;     // byte count of that strip
  int32_t pages;        // pages in the document
  int32_t coding;       // coding kind (CodingKind)
  int32_t fillorder;    // FillOrder, default 1
  int32_t reserved[2];  // zero
};
static_assert(sizeof(FaxPageInfo) == 64, "FaxPageInfo is 64 bytes");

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
inline int64_t page_summary(uint32_t rows, uint32_t pages, uint32_t resClass) {
  uint64_t p = pages & 0xFFFFu;
  uint64_t v = (rows & 0xFFFFu) | ((p > 255 ? 255 : p) << 16) | (uint64_t{resClass & 0xFFu} << 24) |
               (p << 48);
  return static_cast<int64_t>(v);
}

// Bitmap dimension tag: dots per inch x 10 in the dimension pair, with this
// bit or-ed into the vertical value when the rows of the page were doubled.
constexpr int32_t kRowsDoubledFlag = 0x01000000;

// Flags of the page loaders.
constexpr uint32_t kLoadPastLength = 0x10000;   // take the page as ImageLength + 2000 rows
constexpr uint32_t kLoadIntoCallerDib = 0x20000;  // decode into the caller's DIB
constexpr uint32_t kLoadRepeatBadRows = 0x0400 | 0x0800;  // failed rows: previous good row
constexpr uint32_t kBlindBottomUp = 0x2000;     // rows delivered last row first
constexpr uint32_t kBlindGrey = 0x0002;         // 4-bit grey output
constexpr uint32_t kBlindKeptFlags = 0x2F02;    // the only bits the page-block loader keeps

}  // namespace faxkit
