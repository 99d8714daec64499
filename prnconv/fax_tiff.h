// The converter's own fax TIFF layout: a 100-byte head with the title, the
// data of every page as one strip, then one directory block per page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prnconv {

constexpr uint32_t kHeadBytes = 100;

// Facts of one written page.
struct PageFacts {
  uint32_t dataStart = 0;  // offset of the page's strip in the output
  uint32_t dataEnd = 0;
  uint32_t rows = 0;
  uint32_t width = 0;        // pixels of a row
  uint32_t nominalWidth = 0; // width the text layer turns landscape words with
  int resolution = 0;        // r of the job stream
  bool landscape = false;
  int bits = 1;              // 1 or 24
  uint16_t compression = 3;
  uint16_t photometric = 0;
};

// XResolution and YResolution for the stream's resolution r.
void resolution_pair(int r, uint32_t& x, uint32_t& y);

// The 100-byte head: first directory offset and the ANSI title (79 bytes).
std::vector<uint8_t> head_bytes(uint32_t firstDirectory, const std::string& ansiTitle);

// A text field as stored: UTF-8 with the EF BB BF mark when any character is
// U+0080 or above, at most 255 bytes with the terminating zero.
std::string text_field(const std::u16string& text);

// The directory blocks of all pages, to be written at offset `at` (even).
// The first page also carries Software (printer word) and, when the title is
// not empty, ImageDescription.
std::vector<uint8_t> directory_blocks(const std::vector<PageFacts>& pages, uint32_t at, const std::string& software,
                                      const std::string& description);

}  // namespace prnconv
