// The fax TIFF layout the assembler writes: a 100-byte head with the title,
// the coded data of each page (one strip per page), then one directory block
// per page. Classic little-endian TIFF; directory entries in ascending tag
// order so that strict readers accept the files too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace faxkit::assembly {

constexpr uint32_t kHeadSize = 100;
constexpr uint32_t kTagPageCountPrivate = 32934;  // value offset + 8 holds the page count
constexpr uint16_t kTagCoverPage = 36000;         // cover-page data of the fax program

// Facts of one page as written into its directory.
struct PageEntry {
  uint32_t width = 1728;
  uint32_t rows = 0;
  uint16_t bits = 1;              // 1, 8 or 24
  uint16_t compression = 3;
  uint16_t photometric = 0;
  uint16_t fillOrder = 2;
  uint32_t t4options = 4;
  uint32_t xres = 204;
  uint32_t yres = 196;
  uint64_t dataOffset = 0;
  uint32_t dataSize = 0;
  uint16_t textTag = 0;           // 36004 or 36005 when the page carries text
  std::vector<uint8_t> text;      // packed records
  std::vector<uint8_t> cover;     // cover-page data (tag 36000), stored as given
  std::vector<uint8_t> icc;       // the page's ICC profile (tag 34675), stored as given
};

// The description entries, as stored bytes without the terminating zero.
struct DescriptionEntries {
  std::string artist;            // 315
  std::string software;          // 305
  std::string documentName;      // 269
  std::string imageDescription;  // 270
  bool empty() const {
    return artist.empty() && software.empty() && documentName.empty() && imageDescription.empty();
  }
};

// The 100 bytes at the start of a new fax TIFF (first directory offset 0).
std::vector<uint8_t> fax_tiff_head(std::string_view title = "Telvora Document");

// One directory block located at blockOffset; value data follows the block.
std::vector<uint8_t> directory_block(const PageEntry& page, uint32_t pageIndex, uint32_t pageCount,
                                     const DescriptionEntries* description, uint32_t blockOffset,
                                     uint32_t nextOffset);

// A description value as stored: UTF-8, with the EF BB BF mark when any
// character is U+0080 or above, at most 254 bytes (cut at a character).
std::string description_bytes(std::u16string_view value);
// Reads a stored value back: without the mark the bytes are ANSI.
std::u16string description_text(std::string_view stored);

}  // namespace faxkit::assembly
