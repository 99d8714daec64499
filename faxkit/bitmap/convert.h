// Grey and black-and-white conversions of pictures.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace faxkit::bitmap {

// grey = (9799 R + 19236 G + 3737 B) / 32768.
int grey_of(int r, int g, int b);
// The stretched grey used by error diffusion: 265 (g - 1) / 255 in 0..255.
int stretched_grey(int g);

// Black-and-white methods.
constexpr int kErrorDiffusion = 1;
constexpr int kOrderedDither = 2;

// Threshold matrix of the ordered dither, [y mod 4][x mod 4].
extern const uint8_t kDitherMatrix[4][4];

// Converts rows of 8-bit grey (top row first, `greyStride` apart) into 1-bit
// rows (MSB first, 1 = white, `outStride` apart, top row first), xor-ing
// every output byte with xorMask. Error diffusion works on the stretched
// grey; ordered dither on the plain grey. Returns false for an unknown method.
bool grey_to_bw(const uint8_t* grey, int greyStride, int width, int rows, uint8_t* out, int outStride,
                int method, uint8_t xorMask);

// The smoothing filter over an 8-bit grey plane given top row first (see
// convert.cpp for the edge rules).
void smooth_grey(uint8_t* rows, int stride, int width, int height);

// ConvertBitmap: 0 copy, 1 error diffusion, 2 ordered dither (8- and 24-bit
// sources), 4 smoothed 8-bit grey; null otherwise.
HBITMAP convert_bitmap(HBITMAP src, int type);

}  // namespace faxkit::bitmap
