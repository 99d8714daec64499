// TIFF pages through libtiff: page facts (FaxPageInfo) and page bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "reading/fax_types.h"

namespace faxkit::reading {

// What the bitmap loaders take: the out bitmap first, then (with the flag
// 0x20000) the caller's bitmap as GetObject describes it, whose bits receive
// the page instead of a new bitmap.
struct FaxBitmapRecord {
  HBITMAP bitmap;
  BITMAP target;
};

// Most pages a document may have when all its pages are described at once.
constexpr int kMaxDescribedPages = 1024;
// Widest page and most rows a page bitmap may have.
constexpr int kMaxPageWidth = 20000;
constexpr int kMaxPageRows = 20000;

// GetTiffPageInfoW: fills info (zeroed first) for page 1... of the TIFF at
// path; page summary or a failure value.
int64_t tiff_page_info(const std::string& path, FaxPageInfo& info, int page);

// GetTiffInfoW / GetTiffInfo: with out, a LocalAlloc array of one record per
// page (caller frees with LocalFree). skipFailedPages: the wide form goes on
// after a page that fails, the ANSI form stops there.
int64_t tiff_info(const std::string& path, FaxPageInfo** out, bool skipFailedPages);

// HBitmapTiffPageLoadW: the page as a bottom-up DIB section (1, 8 or 24 bits)
// with the dimension tag. Result: rows in the low 32 bits; class, JPEG
// quality << 8 and coding kind << 16 in the upper 32 bits; or a failure value.
int64_t tiff_page_load(const std::string& path, FaxBitmapRecord* record, int page, uint32_t flags);

// Whether the rows of a page with these resolutions are written twice
// (a standard page becomes square-pixelled): |trunc((x/y - 1) * 10)| > 1.
bool doubles_rows(int xres, int yres);

// A one-strip JPEG page of 8-bit grey or YCbCr (2 x 2) samples as one whole
// JPEG stream: the page's JPEG tables (when it has them) spliced in front of
// its strip, the DCT data unchanged. False for other pages or when the page
// cannot be read.
bool tiff_jpeg_stream(const std::string& path, int page, std::vector<uint8_t>& out);

// The page's ICC profile (tag 34675, at most 4 MiB); empty when it has none.
std::vector<uint8_t> tiff_page_icc(const std::string& path, int page);

// Quality estimate of a JPEG stream or tables: 101 - 3 x the first entry of
// the first quantisation table, limited to 30...100; 75 without a table.
// height receives the stream's frame height when it has one (else 0).
int jpeg_quality(const uint8_t* data, size_t size, int* height);

}  // namespace faxkit::reading
