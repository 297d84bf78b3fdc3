#pragma once
// The conversion between non-linear RGB and Y'CbCr of one colour space: the
// normalised forward (RGB -> Y', Cb, Cr) and inverse 3 x 3 matrices from the
// luma coefficients Kr and Kb, and their 16.16 fixed-point forms for 8-bit
// samples, in the limited (studio) range of ITU-R BT.601/709/2020 or the full
// range of JPEG. The media library keeps one set for each of BT_601, BT_709,
// BT_2020 and JPEG (see GetColorMatrix in VideoTypes.h); nothing in the
// system converts pixels with them yet.
//
// The construction follows a fixed order of double operations, so the
// truncated fixed-point entries are reproducible.
//
// Thread affinity: none; built once, then only read.

#include <cstdint>

namespace media {

class ColorMatrix {
 public:
  ColorMatrix(double kr, double kb, bool fullRange);

  double kr;
  double kb;
  int32_t lumaOffset;   // 16 limited, 0 full
  int32_t lumaRange;    // 219 limited, 255 full
  int32_t chromaRange;  // 224 limited, 255 full
  double forward[9];    // row-major: Y', Cb, Cr from R, G, B
  double inverse[9];    // row-major: R, G, B from Y', Cb, Cr
  int32_t forwardFixed[9];
  int32_t inverseFixed[9];
};

namespace impl {
// Cofactor of element (row, column) of a row-major 3 x 3 matrix; 0 for a
// row or column above 2.
double Cofactor3(const double* m, int row, int column);
// Writes the inverse of `in` into `out`; false, nothing written, when the
// determinant is exactly 0.
bool Invert3(double* out, const double* in);
void ScaleRow3(double* m, int row, double factor);
void ScaleColumn3(double* m, int column, double factor);
}  // namespace impl

}  // namespace media
