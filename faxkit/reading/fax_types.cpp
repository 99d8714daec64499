// Coding kinds and resolution classes of pages.
#include "reading/fax_types.h"

namespace faxkit {

int32_t coding_kind(int compression, uint32_t t4options, int photometric) {
  switch (compression) {
    case 32773: return kCodingPackBits;
    case 5: return kCodingLzw;
    // Bit 0 of T4Options marks 2-D coding. Compression 8 and 32946 both count as deflate, and JPEG
    // splits on photometric 8.
    case 3: return (t4options & 1) ? kCodingG3TwoD : kCodingG3OneD;
    case 7: return photometric == 8 ? kCodingJpegYCbCr : kCodingJpeg;
    case 8:
    case 32946: return kCodingDeflate;
    case 4: return kCodingG4;
    default: return kCodingOther;
  }
}

int32_t resolution_class(int xres, int yres, int bits) {
  int c;
  // Example: 204 by 196 dpi at 1 bit gives 1 | 0x40 = 0x41, and 300 by 300 gives 4 | 0x40 = 0x44.
  if (xres < 240) c = yres <= 150 ? 0 : (yres <= 249 ? 1 : 2);
  else if (xres < 340) c = yres < 350 ? 4 : 8;
  else c = 8;
  c |= 0x40;
  if (bits == 8) c |= 0x10;
  if (bits == 24) c |= 0x20;
  return c;
}

}  // namespace faxkit
