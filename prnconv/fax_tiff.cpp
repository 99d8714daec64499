/*
 * Builds the bytes of the converter's little-endian fax TIFF. head_bytes gives the fixed head with
 * the title and the first directory offset, and text_field prepares the description string.
 * directory_blocks lays out one directory per page from the PageFacts of pages already written,
 * chaining each block to the next by offset. Each block carries its entries, the next-block
 * offset, the two resolution rationals and, on the first page only, the strings, so every offset
 * inside a block is worked out from the entry count before any byte is emitted.
 */
#include "prnconv/fax_tiff.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace prnconv {

namespace {

enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // value or offset
};

// Little-endian writers, matching the "II" byte order set in the head.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Unlisted values give square pixels: r 300 gives 300 by 300, while 196 gives 204 by 196.
void resolution_pair(int r, uint32_t& x, uint32_t& y) {
  switch (r) {
    case 98: x = 204, y = 98; break;
    case 196: x = 204, y = 196; break;
    case 100: x = 200, y = 100; break;
    case 200: x = 200, y = 200; break;
    default: x = y = uint32_t(r); break;
  }
}

std::vector<uint8_t> head_bytes(uint32_t firstDirectory, const std::string& ansiTitle) {
  std::vector<uint8_t> h;
  // "II" and 42 form the little-endian TIFF signature; bytes 8 to 19 then hold one 12-byte entry
  // whose text is the 80-byte area at offset 20, which ends exactly at kHeadBytes.
  h.push_back('I');
  h.push_back('I');
  put16(h, 42);
  put32(h, firstDirectory);
  put16(h, 270);
  put16(h, kAscii);
  put32(h, 80);
  put32(h, 20);
  h.resize(kHeadBytes, 0);
  // At most 79 title bytes are copied, so byte 99, zeroed by the resize, terminates the text.
  std::memcpy(h.data() + 20, ansiTitle.data(), std::min<size_t>(ansiTitle.size(), 79));
  return h;
}

std::string text_field(const std::u16string& text) {
  bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; });
  std::string s = platform::u16_to_utf8(text);
  if (wide) s = "\xEF\xBB\xBF" + s;
  // 254 bytes leave room for the terminating zero; the mark counts toward them.
  if (s.size() > 254) {
    s.resize(254);
    while (!s.empty() && (uint8_t(s.back()) & 0xC0) == 0x80) s.pop_back();  // cut at a character
    // Once trailing continuation bytes are gone, a lead byte of 0xC0 or above would start a
    // character with no body, so it goes too; a cut in the middle of a three-byte character
    // removes all of it.
    if (!s.empty() && uint8_t(s.back()) >= 0xC0) s.pop_back();
  }
  return s;
}

std::vector<uint8_t> directory_blocks(const std::vector<PageFacts>& pages, uint32_t at, const std::string& software,
                                      const std::string& description) {
  std::vector<uint8_t> out;
  const uint32_t count = uint32_t(pages.size());
  for (uint32_t i = 0; i < count; ++i) {
    const PageFacts& p = pages[i];
    const bool colour = p.bits == 24;
    const bool first = i == 0;
    // A short with count 1 fills the first two value bytes; tag 297 packs two shorts, page i in
    // the low half and the page count in the high half, so page 2 of 5 is 2 | 5<<16.
    std::vector<Entry> e = {
        {254, kLong, 1, 0},
        {256, kLong, 1, p.width},
        {257, kLong, 1, p.rows},
        {258, kShort, 1, uint32_t(colour ? 8 : 1)},
        {259, kShort, 1, p.compression},
        {262, kShort, 1, p.photometric},
        {266, kShort, 1, uint32_t(colour ? 1 : 2)},
        {273, kLong, 1, p.dataStart},
        {277, kShort, 1, uint32_t(colour ? 3 : 1)},
        {278, kLong, 1, p.rows},
        {279, kLong, 1, p.dataEnd - p.dataStart},
        {282, kRational, 1, 0},
        {283, kRational, 1, 0},
        {colour ? uint16_t(284) : uint16_t(292), colour ? kShort : kLong, 1, colour ? 1u : 4u},
        {296, kShort, 1, 2},
        {297, kShort, 2, i | (count << 16)},
    };
    std::string sw, desc;
    if (first) {
      sw = software + '\0';
      e.push_back({305, kAscii, uint32_t(sw.size()), 0});
      if (!description.empty()) {
        desc = description + '\0';
        e.push_back({270, kAscii, uint32_t(desc.size()), 0});
      }
    }
    // Ascending tag order, so that strict readers accept the directory.
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // A block holds the entry count, 12 bytes per entry and the next offset, then 16 bytes for the
    // X and Y rationals, then the first page's strings. A later page has 16 entries, so blockBytes
    // is 198, the rationals sit at blockStart+198 and +206, and the next block starts at
    // blockStart+214.
    const uint32_t blockStart = at + uint32_t(out.size());
    const uint32_t blockBytes = 2 + 12 * uint32_t(e.size()) + 4;
    uint32_t valueAt = blockStart + blockBytes;
    const uint32_t xAt = valueAt, yAt = valueAt + 8;
    valueAt += 16;
    uint32_t swAt = 0, descAt = 0;
    if (first) {
      swAt = valueAt;
      valueAt += uint32_t(sw.size());
      if (!desc.empty()) {
        descAt = valueAt;
        valueAt += uint32_t(desc.size());
      }
    }
    if (valueAt & 1) ++valueAt;  // the next block starts on a word boundary
    // The last directory's next offset is 0, which ends the chain.
    const uint32_t next = i + 1 < count ? valueAt : 0;
    put16(out, uint16_t(e.size()));
    for (Entry& x : e) {
      if (x.tag == 282) x.value = xAt;
      if (x.tag == 283) x.value = yAt;
      if (x.tag == 305) x.value = sw.size() <= 4 ? 0 : swAt;
      if (x.tag == 270) x.value = descAt;
      put16(out, x.tag);
      put16(out, x.type);
      put32(out, x.count);
      // A Software string of up to 4 bytes including its zero fits in the value field itself, so
      // no offset is written for it.
      if (x.tag == 305 && sw.size() <= 4) {
        uint8_t v[4] = {};
        std::memcpy(v, sw.data(), sw.size());
        out.insert(out.end(), v, v + 4);
      } else if (x.type == kShort && x.count == 1) {
        put16(out, uint16_t(x.value));
        put16(out, 0);
      } else {
        put32(out, x.value);
      }
    }
    put32(out, next);
    uint32_t xr, yr;
    resolution_pair(p.resolution, xr, yr);
    put32(out, xr);
    put32(out, 1);
    put32(out, yr);
    put32(out, 1);
    // The strings follow the rationals in the order their offsets were assigned; zero padding
    // after them brings the output to valueAt, where the next block begins.
    if (first) {
      out.insert(out.end(), sw.begin(), sw.end());
      out.insert(out.end(), desc.begin(), desc.end());
    }
    while (at + out.size() < valueAt) out.push_back(0);
  }
  return out;
}

}  // namespace prnconv
