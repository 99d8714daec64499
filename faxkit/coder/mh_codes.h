// Modified Huffman code tables of ITU-T T.4 (one-dimensional coding).
#pragma once

#include <cstdint>

namespace faxkit::coder {

constexpr int kFaxWidth = 1728;  // pixels of a standard fax row
constexpr int kFaxRowBytes = kFaxWidth / 8;

// One code: its bits written first-bit-first in a string of '0' and '1'.
struct MhCode {
  const char* bits;
  int16_t run;
};

// Terminating codes (runs 0-63), make-up codes (64-1728) per colour, and the
// extended make-up codes (1792-2560) both colours share.
extern const MhCode kWhiteCodes[64 + 27];
extern const MhCode kBlackCodes[64 + 27];
extern const MhCode kExtendedMakeup[13];

// A code packed for writing least-significant-bit first: value holds the
// first code bit in bit 0.
struct PackedCode {
  uint16_t value;
  uint8_t length;
};

// Packed codes by run: terminating[0..63], makeup[k] for run 64*(k+1), k < 27.
struct PackedTable {
  PackedCode terminating[64];
  PackedCode makeup[27];
};
const PackedTable& packed_white();
const PackedTable& packed_black();

}  // namespace faxkit::coder
