// One-dimensional line coder (the converter codes standard pages with it).
#include "coder/cod1.h"

#include <algorithm>
#include <bit>

#include "coder/mh_codes.h"

namespace faxkit::coder {
namespace {

// Packs codes least significant bit first and writes whole bytes as they fill.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  void put(uint32_t value, int length) {
    acc_ |= static_cast<uint64_t>(value) << fill_;
    fill_ += length;
    written_ += length;
    while (fill_ >= 8) {
      *out_++ = static_cast<uint8_t>(acc_);
      acc_ >>= 8;
      fill_ -= 8;
    }
  }
  void zeros(int count) {
    while (count > 0) {
      int n = std::min(count, 24);
      put(0, n);
      count -= n;
    }
  }
  int fill() const { return fill_; }
  long written() const { return written_; }
  uint8_t* end() const { return out_; }

 private:
  uint8_t* out_;
  uint64_t acc_ = 0;
  int fill_ = 0;       // bits waiting in acc_
  long written_ = 0;   // bits of this line
};

void put_run(BitWriter& w, const PackedTable& t, int run) {
  while (run >= 64) {
    int chunk = std::min(run, kFaxWidth) / 64;  // make-up codes go up to 1728
    const PackedCode& m = t.makeup[chunk - 1];
    w.put(m.value, m.length);
    run -= chunk * 64;
  }
  const PackedCode& c = t.terminating[run];
  w.put(c.value, c.length);
}

// Pixel x of the row: 1 for black; pixels past the input are white.
inline int pixel(const uint8_t* line, int bytes, int x) {
  int b = x >> 3;
  return b < bytes ? (line[b] >> (7 - (x & 7))) & 1 : 0;
}

}  // namespace

uint8_t* code_line(const uint8_t* line, int inputBytes, uint8_t* out, int minimumBits) {
  int bytes = std::clamp(inputBytes, 0, kCod1MaxInputBytes);
  if (!line) bytes = 0;
  int minimum = std::clamp(minimumBits, 0, kCod1MaxMinimumBits);
  BitWriter w(out);
  if (bytes > 0) {
    const PackedTable& white = packed_white();
    const PackedTable& black = packed_black();
    int x = 0;
    int colour = 0;
    while (x < kFaxWidth) {
      int start = x;
      // Whole bytes of the run's colour are skipped at once.
      while (x < kFaxWidth) {
        if ((x & 7) == 0 && (x >> 3) < bytes) {
          uint8_t all = colour ? 0xFF : 0x00;
          if (line[x >> 3] == all) {
            x += 8;
            continue;
          }
        } else if ((x >> 3) >= bytes && colour == 0) {
          x = kFaxWidth;  // white to the end of the line
          break;
        }
        if (pixel(line, bytes, x) != colour) break;
        ++x;
      }
      put_run(w, colour ? black : white, x - start);
      colour ^= 1;
    }
  }
  if (w.written() < minimum) w.zeros(static_cast<int>(minimum - w.written()));
  // EOL: eleven zeros, then zero fill so that the closing 1 lands in bit 7.
  w.zeros(11);
  w.zeros(7 - w.fill());
  w.put(1, 1);
  return w.end();
}

}  // namespace faxkit::coder

FAXKIT_API BYTE* cod1(const BYTE* line, int inputBytes, BYTE* out, int minimumBits) {
  return faxkit::trap<BYTE*>(out, [&] {
    if (!out) return out;
    return faxkit::coder::code_line(line, inputBytes, out, minimumBits);
  });
}
