// The one-dimensional fax line coder: one bilevel row of up to 1728 pixels
// (8 per byte, leftmost pixel in the most significant bit, 1 = black) becomes
// a Modified Huffman line followed by EOL, packed least significant bit first
// and ending on a byte boundary. A shorter row is completed with white.
#pragma once

#include <cstdint>

#include "faxkit_export.h"

namespace faxkit::coder {

constexpr int kCod1MaxInputBytes = 216;
constexpr int kCod1MaxMinimumBits = 400;
// Worst case bytes one coded line takes (every pixel its own run, the
// minimum, EOL and its alignment).
constexpr int kCod1MaxOutputBytes = 1100;

// Codes the row at out and returns the byte after the last one written.
// inputBytes is capped at 216 and minimumBits at 400 (negative values count
// as 0). With 0 input bytes only the zero fill and EOL are written, which is
// how a page's leading EOL is made.
uint8_t* code_line(const uint8_t* line, int inputBytes, uint8_t* out, int minimumBits);

}  // namespace faxkit::coder

FAXKIT_API BYTE* cod1(const BYTE* line, int inputBytes, BYTE* out, int minimumBits);
