// 8-bit CIELab pixels as TIFF stores them (photometric 8: L* scaled to
// 0-255, a* and b* as signed bytes), converted the way libtiff converts them
// back to RGB: its sRGB display (gamma 2.4, residual black 1 %) and the
// reference white of the page's WhitePoint tag.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>

namespace faxkit::bitmap {

// The white point written with our CIELab pages (D65 chromaticities), so
// that white stays white in every reader.
constexpr float kLabWhitePoint[2] = {0.3127f, 0.3290f};

// RGB triples to Lab triples, for a page carrying kLabWhitePoint.
void rgb_to_cielab(const uint8_t* rgb, uint8_t* lab, size_t pixels);

// Lab triples to RGB triples as libtiff's picture reader gives them.
class CielabToRgb {
 public:
  // whitePoint: the page's WhitePoint chromaticities (x, y).
  explicit CielabToRgb(const float* whitePoint);
  ~CielabToRgb();
  CielabToRgb(const CielabToRgb&) = delete;
  CielabToRgb& operator=(const CielabToRgb&) = delete;
  bool ok() const { return state_ != nullptr; }
  void convert(const uint8_t* lab, uint8_t* rgb, size_t pixels) const;

 private:
  TIFFCIELabToRGB* state_ = nullptr;
};

}  // namespace faxkit::bitmap
