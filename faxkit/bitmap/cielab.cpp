// CIELab conversion matching libtiff's (tif_color.c and tif_getimage.c).
#include "bitmap/cielab.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace faxkit::bitmap {
namespace {

// libtiff's display for CIELab pictures: sRGB primaries, 100 % light for
// white, 1 % for black, gamma 2.4.
const TIFFDisplay kSrgbDisplay = {
    {{3.2410f, -1.5374f, -0.4986f}, {-0.9692f, 1.8760f, 0.0416f}, {0.0556f, -0.2040f, 1.0570f}},
    100.0f, 100.0f, 100.0f,
    255, 255, 255,
    1.0f, 1.0f, 1.0f,
    2.4f, 2.4f, 2.4f,
};

// White's XYZ from its chromaticities with Y fixed at 100: X = x / y * 100, Z = (1 - x - y) / y *
// 100. For kLabWhitePoint that gives about 95.05, 100, 108.91. wp[1] must not be zero.
void reference_white(const float* wp, float* white) {
  white[1] = 100.0f;
  white[0] = wp[0] / wp[1] * white[1];
  white[2] = (1.0f - wp[0] - wp[1]) / wp[1] * white[1];
}

struct Forward {
  double inverse[3][3];
  double white[3];
  double linear[256];  // light output of a channel value, 1 ... 100
};

// Built once, on the first call, and shared by every later conversion. The cyclic cofactor formula
// inverts the display matrix, so linear display light maps back to XYZ.
const Forward& forward() {
  static const Forward f = [] {
    Forward r{};
    const auto& m = kSrgbDisplay.d_mat;
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
        r.inverse[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
      }
    float white[3];
    reference_white(kLabWhitePoint, white);
    for (int i = 0; i < 3; ++i) r.white[i] = white[i];
    // The reader truncates its table index, so aim half a step into the value.
    for (int v = 0; v < 256; ++v) r.linear[v] = 1.0 + 99.0 * std::pow(std::min(255.0, v + 0.25) / 255.0, 2.4);
    return r;
  }();
  return f;
}

double lab_f(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

// Rounds to nearest, clamps to -128..127 and keeps the two's-complement byte: -3.6 becomes -4,
// stored as 0xFC.
uint8_t signed_byte(double v) { return uint8_t(int8_t(std::clamp(std::lround(v), -128L, 127L))); }

}  // namespace

void rgb_to_cielab(const uint8_t* rgb, uint8_t* lab, size_t pixels) {
  const Forward& f = forward();
  for (size_t i = 0; i < pixels; ++i, rgb += 3, lab += 3) {
    double lin[3] = {f.linear[rgb[0]], f.linear[rgb[1]], f.linear[rgb[2]]};
    double xyz[3];
    for (int k = 0; k < 3; ++k) xyz[k] = f.inverse[k][0] * lin[0] + f.inverse[k][1] * lin[1] + f.inverse[k][2] * lin[2];
    // Ratios below 0 are clamped to 0 before the cube root.
    double fx = lab_f(std::max(0.0, xyz[0] / f.white[0]));
    double ty = std::max(0.0, xyz[1] / f.white[1]);
    double fy = lab_f(ty);
    double fz = lab_f(std::max(0.0, xyz[2] / f.white[2]));
    double L = ty > 0.008856 ? 116.0 * fy - 16.0 : 903.292 * ty;
    // L* 0..100 is scaled to 0..255 and clamped, so L* 50 stores 128 (127.5 rounded away from
    // zero).
    lab[0] = uint8_t(std::clamp(std::lround(L * 255.0 / 100.0), 0L, 255L));
    lab[1] = signed_byte(500.0 * (fx - fy));
    lab[2] = signed_byte(200.0 * (fy - fz));
  }
}

CielabToRgb::CielabToRgb(const float* whitePoint) {
  // A missing white point, or a y of zero or below, leaves state_ null and ok() false. Convert
  // passes state_ to libtiff as it stands, so callers test ok() first.
  if (!whitePoint || !(whitePoint[1] > 0)) return;
  state_ = static_cast<TIFFCIELabToRGB*>(std::malloc(sizeof(TIFFCIELabToRGB)));
  if (!state_) return;
  float white[3];
  reference_white(whitePoint, white);
  // A failed init frees the block and nulls state_, so the destructor's free sees null.
  if (TIFFCIELabToRGBInit(state_, &kSrgbDisplay, white) < 0) {
    std::free(state_);
    state_ = nullptr;
  }
}

CielabToRgb::~CielabToRgb() { std::free(state_); }

void CielabToRgb::convert(const uint8_t* lab, uint8_t* rgb, size_t pixels) const {
  for (size_t i = 0; i < pixels; ++i, lab += 3, rgb += 3) {
    float X, Y, Z;
    uint32_t r, g, b;
    // The a* and b* bytes are read back as signed values, the reverse of signed_byte.
    TIFFCIELabToXYZ(state_, lab[0], int8_t(lab[1]), int8_t(lab[2]), &X, &Y, &Z);
    TIFFXYZToRGB(state_, X, Y, Z, &r, &g, &b);
    rgb[0] = uint8_t(r);
    rgb[1] = uint8_t(g);
    rgb[2] = uint8_t(b);
  }
}

}  // namespace faxkit::bitmap
