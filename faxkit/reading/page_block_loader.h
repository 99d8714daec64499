// Decoding page-block pages (Modified Huffman data located by the block
// reader) into rows of 1728 pixels, optionally reduced by a factor of 2-32
// into 1-bit or 4-bit grey rows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace faxkit::reading {

// Whether factor is one of 1, 2, 3, 4, 5, 6, 8, 16, 24, 32.
bool valid_reduction(int factor);
// Bytes of one output row for the factor (1-bit or 4-bit grey).
int reduced_row_bytes(int factor, bool grey);
// Output width in pixels: 1728 divided by the factor, rounded up.
int reduced_width(int factor);

// BlindFaxPageLoadW: decodes the page into a new movable global memory block
// (out; the caller frees it with GlobalFree). Result: rows produced in the
// low 16 bits and 1 in the upper 32 bits for a fine page, or a failure value.
int64_t blind_page_load(const std::string& path, HGLOBAL* out, int page, int factor, int firstRow,
                        uint32_t flags);

// FaxPageLoadW: decodes at most `rows` rows into the caller's buffer (rows of
// reduced_row_bytes each). Result: rows decoded or a status code.
int32_t page_load_into(const std::string& path, uint8_t* buffer, int page, int factor, int rows,
                       int firstRow, uint32_t flags);

// HBitmapFaxPageLoadW for page-block files: a 1-bit DIB section of 1728
// pixels with the dimension tag 2040 x 1960 (| doubled flag for a standard
// page). Result as the bitmap loader's: rows, and the fine flag as class.
int64_t block_bitmap_load(const std::string& path, HBITMAP* out, int page, uint32_t flags);

}  // namespace faxkit::reading
