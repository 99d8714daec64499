// Dots per inch recorded in the header of a BMP, JPEG (JFIF) or PNG picture.
// Plain C++ so that the header reader can be fuzzed on its own.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace image_resolution {

constexpr int kDefaultDpi = 200;  // what a picture that tells nothing is taken to have

enum class Kind { Other, Bmp, Jpeg, Png };

// Reads n bytes at offset into buffer; false when the source ends first.
using ReadAt = std::function<bool(uint64_t offset, void* buffer, size_t n)>;

// round() with halves to the even neighbour; results that are not a positive
// int (a zero, negative or absurd header value) give the default.
inline int DpiOrDefault(double dpi) {
  if (!(dpi >= 0.5) || dpi > 1e9) return kDefaultDpi;
  int value = static_cast<int>(std::nearbyint(dpi));
  return value > 0 ? value : kDefaultDpi;
}

inline uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The resolution of a picture of the given kind; 200 for a wrong signature,
// a short file or a picture that records none.
inline int Resolution(Kind kind, const ReadAt& read) {
  switch (kind) {
    case Kind::Bmp: {
      // 14-byte file header, then the information header; its pixels per
      // metre (signed) are at offsets 24 and 28.
      uint8_t h[14 + 40];
      if (!read(0, h, sizeof h) || h[0] != 'B' || h[1] != 'M') return kDefaultDpi;
      double x = static_cast<int32_t>(Le32(h + 14 + 24)), y = static_cast<int32_t>(Le32(h + 14 + 28));
      return DpiOrDefault((x + y) * 0.5 * 0.0254);
    }
    case Kind::Jpeg: {
      uint8_t h[20];
      if (!read(0, h, sizeof h) || h[0] != 0xFF || h[1] != 0xD8 || h[2] != 0xFF || h[3] != 0xE0)
        return kDefaultDpi;
      double x = Be16(h + 14), y = Be16(h + 16);
      if (h[13] == 1) return DpiOrDefault((x + y) / 2);
      if (h[13] == 2) return DpiOrDefault((x + y) / 2 * 2.54);
      return kDefaultDpi;  // 0: only the aspect ratio is known
    }
    case Kind::Png: {
      static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
      uint8_t h[8];
      if (!read(0, h, 8) || std::memcmp(h, kSignature, 8) != 0) return kDefaultDpi;
      // Every chunk moves the offset on by at least 12 bytes, so the walk
      // ends at the end of the file.
      for (uint64_t offset = 8;;) {
        uint8_t chunk[8];
        if (!read(offset, chunk, 8)) return kDefaultDpi;
        uint32_t length = Be32(chunk);
        if (std::memcmp(chunk + 4, "pHYs", 4) == 0) {
          uint8_t d[9];
          if (!read(offset + 8, d, 9) || d[8] != 1) return kDefaultDpi;
          return DpiOrDefault((double(Be32(d)) + double(Be32(d + 4))) * 0.5 * 0.0254);
        }
        offset += 12 + uint64_t(length);
      }
    }
    case Kind::Other: break;
  }
  return kDefaultDpi;
}

// The same over a block of memory.
inline int Resolution(Kind kind, const uint8_t* data, size_t size) {
  return Resolution(kind, [data, size](uint64_t offset, void* buffer, size_t n) {
    if (offset > size || n > size - offset) return false;
    std::memcpy(buffer, data + offset, n);
    return true;
  });
}

}  // namespace image_resolution
