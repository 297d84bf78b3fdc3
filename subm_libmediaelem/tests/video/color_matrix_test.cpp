// The colour matrices of the four colour spaces against their fixed-point
// rows and inverse coefficients, and the 3 x 3 helpers.

#include <gtest/gtest.h>

#include <cmath>

#include "media/video/ColorMatrix.h"
#include "media/video/VideoTypes.h"

namespace {

using media::ColorMatrix;
using media::ColorSpace;

// Compares GetColorMatrix and the 3 x 3 helpers with known numbers. The lookup tests fetch a
// matrix by colour space, stop at a null pointer, then read its coefficients, indexed row * 3 +
// column. The fixed-point rows carry the limited or full range, scaled by 65536; the double
// coefficients do not, which is why BT_601 and JPEG share 1.402. The helper test needs no colour
// space and works on plain arrays.
TEST(ColorMatrix, LimitedBt601FixedPointRows) {
  const ColorMatrix* m = media::GetColorMatrix(ColorSpace::BT_601);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->lumaOffset, 16);
  EXPECT_EQ(m->lumaRange, 219);
  EXPECT_EQ(m->chromaRange, 224);
  // Fixed-point values are cut, not rounded: 0.299 x 219 / 255 x 65536 = 16828.87 gives 16828.
  EXPECT_EQ(m->forwardFixed[0], 16828);
  EXPECT_EQ(m->forwardFixed[1], 33038);
  EXPECT_EQ(m->forwardFixed[2], 6416);
  // 255 / 219 x 65536 = 76309.04, cut to 76309: the gain that stretches limited luma back to
  // 0..255, equal in the three output rows.
  const int32_t lumaGain = int32_t(255.0 / 219 * 65536);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(m->inverseFixed[row * 3], lumaGain) << row;
}

TEST(ColorMatrix, FullRangeJpegFixedPointRows) {
  const ColorMatrix* m = media::GetColorMatrix(ColorSpace::JPEG);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->lumaOffset, 0);
  EXPECT_EQ(m->forwardFixed[0], 19595);
  EXPECT_EQ(m->forwardFixed[1], int32_t(0.587 * 65536));
  EXPECT_EQ(m->forwardFixed[2], int32_t(0.114 * 65536));
  EXPECT_EQ(m->forwardFixed[5], 32768) << "Cb row ends with one half";
  EXPECT_EQ(m->forwardFixed[6], 32768) << "Cr row starts with one half";
  // One less than 65536, which would be exactly 1.0.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(m->inverseFixed[row * 3], 65535) << row;
}

TEST(ColorMatrix, InverseCoefficientsOfEachSpace) {
  const struct Row {
    ColorSpace space;
    // Twice one minus the weight of red: for BT_709, 2 x (1 - 0.2126) = 1.5748.
    double crToRed;
  } rows[] = {{ColorSpace::BT_601, 1.402}, {ColorSpace::BT_709, 1.5748}, {ColorSpace::BT_2020, 1.4746},
              {ColorSpace::JPEG, 1.402}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.space));
    const ColorMatrix* m = media::GetColorMatrix(r.space);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->inverse[1], 0.0, 1e-12) << "Cb feeds no red";
    EXPECT_NEAR(m->inverse[8], 0.0, 1e-12) << "Cr feeds no blue";
    EXPECT_NEAR(m->inverse[2], r.crToRed, 1e-9);
    // Forward times inverse is the identity.
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (int j = 0; j < 3; ++j) sum += m->forward[i * 3 + j] * m->inverse[j * 3 + k];
        EXPECT_NEAR(sum, i == k ? 1.0 : 0.0, 1e-12);
      }
  }
  // FCC and SMPTE240 are named spaces, yet they have no matrix either, so callers must expect null
  // for more than bad casts.
  for (ColorSpace none : {ColorSpace::Undefined, ColorSpace::RGB, ColorSpace::FCC, ColorSpace::SMPTE240,
                          ColorSpace(8), ColorSpace(-1)})
    EXPECT_EQ(media::GetColorMatrix(none), nullptr);
}

TEST(ColorMatrix, Helpers) {
  const double m[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
  EXPECT_EQ(media::impl::Cofactor3(m, 0, 0), 4.0);
  EXPECT_EQ(media::impl::Cofactor3(m, 0, 2), -4.0);  // 0 x 0 - 4 x 1
  // In m the minor at (0, 1) is zero, so a lost minus sign would not show there.
  const double odd[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  EXPECT_EQ(media::impl::Cofactor3(odd, 0, 1), 2.0);  // -(4 x 10 - 6 x 7)
  EXPECT_EQ(media::impl::Cofactor3(m, 3, 0), 0.0);
  EXPECT_EQ(media::impl::Cofactor3(m, 0, 3), 0.0);
  double inverse[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  ASSERT_TRUE(media::impl::Invert3(inverse, m));
  EXPECT_DOUBLE_EQ(inverse[0], 0.5);
  EXPECT_DOUBLE_EQ(inverse[4], 0.25);
  // The determinant is 8 and the inverse is the transposed cofactors over it: element (2, 0) is
  // cofactor (0, 2), -4 / 8. Without the transpose it would be 0.
  EXPECT_DOUBLE_EQ(inverse[6], -0.5);
  // Row 1 is twice row 0, so the determinant is 0 and the destination must stay as it was.
  const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(media::impl::Invert3(untouched, singular));
  for (double v : untouched) EXPECT_EQ(v, 7.0);
  double s[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  media::impl::ScaleRow3(s, 1, 2);
  media::impl::ScaleColumn3(s, 2, 3);
  // Element 5 lies in both the scaled row and the scaled column: 2 x 3 = 6.
  const double expected[9] = {1, 1, 3, 2, 2, 6, 1, 1, 3};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s[i], expected[i]) << i;
}

}  // namespace
