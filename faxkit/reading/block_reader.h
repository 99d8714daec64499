// The page-block reader: finds a page's raw Modified Huffman data in the fax
// program's page-block files (.tlx, older .qfx), in fax TIFFs read without
// libtiff (.rec, .qfx starting with "II*", .tif/.tlc) and reports its facts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace faxkit::reading {

constexpr int kBlockWorkBuffer = 2048;   // size of the caller's work buffer
constexpr int kUnknownPageLength = 16384;  // data length taken when a page's end is unknown
constexpr int kBlockCodingLsbFirst = 3;    // data with the first pixel in bit 0
constexpr int kBlockCodingMsbFirst = 2;    // data the caller bit-reverses

struct BlockPage {
  int rows = 0;        // rows of the page, 0 when unknown
  int pages = 0;       // pages of the document
  bool fine = false;   // 196 lines per inch
  int coding = kBlockCodingLsbFirst;
  int64_t dataLength = 0;  // bytes of coded data from the data start, never negative
  bool endKnown = false;   // false: dataLength is the 16384 taken for an unknown end
  bool exists = false;     // false for a page beyond the page count
};

// Reads the facts of page (1 ...) of the file at path (a file system path).
// blockOffset moves the data start by 16-byte units. work is a 2048-byte
// buffer (null: a private one). With file non-null, the open file is
// handed out positioned at the data start and the caller closes it with
// fclose; otherwise the file is closed. Returns the page summary (rows, page
// count, fine flag in bits 24-31) or a failure value; a page beyond the count
// gives 0 with all facts zero and coding 3.
int64_t read_block_info(const std::string& path, uint8_t* work, int page, int blockOffset,
                        BlockPage& facts, std::FILE** file);

// Lower-case extension: the text after the last '.' of the path (without
// the dot), empty when there is none.
std::string extension_of(const std::string& path);

}  // namespace faxkit::reading
