// Modified Huffman (ITU-T T.4 one-dimensional) decoder for 1728-pixel rows.
//
// Coded data is read least significant bit first; a source whose data is
// most significant bit first is bit-reversed byte by byte as it is read.
// EOL codes (eleven or more zeros and a one, fill included) separate rows;
// a row need not be preceded by one. Two EOLs with no row between them (the
// start of the end-of-page sequence) or the end of the data end the page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coder/mh_codes.h"

namespace faxkit::coder {

// Supplies coded bytes block by block.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Points data at the next block and returns its size; 0 at the end.
  virtual size_t next_block(const uint8_t** data) = 0;
};

// A source over bytes in memory.
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t next_block(const uint8_t** data) override {
    *data = data_;
    size_t n = size_;
    size_ = 0;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Sets pixels [a, b) of a row of 1728 pixels (most significant bit first)
// to one or zero.
void set_range(uint8_t* row, int a, int b, bool one);
// Renders runs (ends as MhDecoder gives them, white first) into a 216-byte row.
void render_runs(const uint16_t* ends, int count, uint8_t* row, bool whiteIsOne);

// 256-entry table that reverses the bit order of a byte.
const uint8_t* bit_reverse_table();

class MhDecoder {
 public:
  enum Result {
    kRow,        // a complete row of 1728 pixels
    kBadRow,     // a row that failed to decode: the runs hold what was decoded
    kEndOfPage,  // end of the page or of the data; no row
  };

  MhDecoder(ByteSource& source, bool msbFirst);

  // Decodes the next row. ends[0..count) receive the positions where the
  // runs end, starting with a white run (a row beginning with black has a
  // first run of length 0); the last end is the decoded width (1728 for a
  // complete row, at most 1728 for a bad one).
  Result next_row();
  const uint16_t* run_ends() const { return ends_; }
  int run_count() const { return count_; }
  int decoded_width() const { return count_ ? ends_[count_ - 1] : 0; }

  // Counting mode: the rows of the page up to the end, at most limit.
  int count_rows(int limit);

  // The decoded runs as a 1-bit row of 216 bytes, most significant bit
  // first, with the given bit value for white (the rest is black). Pixels
  // past the decoded width are white.
  void render(uint8_t* row, bool whiteIsOne) const;

 private:
  void refill();
  void consume(int n) {
    acc_ = n < 64 ? acc_ >> n : 0;
    bits_ -= n;
  }
  bool skip_to_eol();
  bool skip_zeros_and_one();

  ByteSource& source_;
  const uint8_t* reverse_;  // bit-reversal table or null
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool sourceDone_ = false;
  const uint8_t* src_ = nullptr;  // most-significant-bit-first block not yet reversed
  size_t srcLeft_ = 0;
  uint8_t reversed_[16384];
  uint64_t acc_ = 0;  // bits not yet consumed, next bit in bit 0
  int bits_ = 0;      // valid bits in acc_
  bool resync_ = false;  // after a bad row: skip to the next EOL first
  bool ended_ = false;
  uint16_t ends_[kFaxWidth + 2];
  int count_ = 0;
};

}  // namespace faxkit::coder
