// One-dimensional line coder (the converter codes standard pages with it).
#include "coder/cod1.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// The first pixel at or after x whose colour is not `colour`, found 64
// pixels at a time; kFaxWidth when the run reaches the end of the line.
// row holds the line completed with white and 8 spare white bytes.
inline int next_change(const uint8_t* row, int x, int colour) {
  while (x < kFaxWidth) {
    uint64_t w;
    std::memcpy(&w, row + (x >> 3), 8);
    w = __builtin_bswap64(w);  // leftmost pixel in the top bit
    if (colour) w = ~w;
    w <<= (x & 7);             // pixels before x drop out; zeros fill in as "same colour"
    if (w) return std::min(kFaxWidth, x + std::countl_zero(w));
    x += 64 - (x & 7);
  }
  return kFaxWidth;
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
    uint8_t row[kCod1MaxInputBytes + 8] = {};  // completed with white
    std::memcpy(row, line, size_t(bytes));
    int x = 0;
    int colour = 0;
    while (x < kFaxWidth) {
      int end = next_change(row, x, colour);
      put_run(w, colour ? black : white, end - x);
      x = end;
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
