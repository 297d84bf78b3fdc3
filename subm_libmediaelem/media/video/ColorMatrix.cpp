/*
 * Derives the RGB to Y'CbCr matrix from two luma coefficients, inverts it by cofactors, and scales
 * copies of both into truncated 16.16 integers. The unscaled doubles stay as they are, and the
 * luma offset is not folded into any matrix.
 */
#include "media/video/ColorMatrix.h"

#include <cstring>

namespace media {

namespace impl {

double Cofactor3(const double* m, int row, int column) {
  // An outside index would leave three entries for the two-element arrays below.
  if (row < 0 || row > 2 || column < 0 || column > 2) return 0;
  int rows[2], columns[2];
  for (int i = 0, n = 0; i < 3; ++i)
    if (i != row) rows[n++] = i;
  for (int i = 0, n = 0; i < 3; ++i)
    if (i != column) columns[n++] = i;
  // For row 0, column 1 this is m[3] * m[8] - m[5] * m[6], and the odd index sum negates it.
  const double minor = m[rows[0] * 3 + columns[0]] * m[rows[1] * 3 + columns[1]] -
                       m[rows[0] * 3 + columns[1]] * m[rows[1] * 3 + columns[0]];
  return (row + column) % 2 == 1 ? -minor : minor;
}

bool Invert3(double* out, const double* m) {
  const double determinant = (m[4] * m[8] - m[5] * m[7]) * m[0] - (m[3] * m[8] - m[6] * m[5]) * m[1] +
                             (m[3] * m[7] - m[6] * m[4]) * m[2];
  if (determinant == 0) return false;
  // The swapped indices transpose the cofactors, as an inverse needs. The input is read while the
  // output is written, so the two must not be the same array.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) out[i * 3 + k] = Cofactor3(m, k, i) / determinant;
  return true;
}

void ScaleRow3(double* m, int row, double factor) {
  for (int k = 0; k < 3; ++k) m[row * 3 + k] *= factor;
}

void ScaleColumn3(double* m, int column, double factor) {
  for (int i = 0; i < 3; ++i) m[i * 3 + column] *= factor;
}

}  // namespace impl

ColorMatrix::ColorMatrix(double kr_, double kb_, bool fullRange)
    : kr(kr_),
      kb(kb_),
      lumaOffset(fullRange ? 0 : 16),
      lumaRange(fullRange ? 255 : 219),
      chromaRange(fullRange ? 255 : 224) {
  const double kg = (1 - kr) - kb;
  // Divided, not multiplied by the reciprocal: the truncated fixed-point
  // inverse depends on the last bit (full-range luma gives 65535, not 65536).
  const double cbScale = (1 - kb) * 2;
  const double crScale = (1 - kr) * 2;
  // The luma row sums to 1 and each chroma row to 0, so grey input gives no chroma.
  const double rows[9] = {kr, kg, kb, -kr / cbScale, -kg / cbScale, 0.5, 0.5, -kg / crScale, -kb / crScale};
  std::memcpy(forward, rows, sizeof(forward));
  // A singular matrix (no coefficient pair in use gives one) leaves the
  // identity as its inverse.
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (!impl::Invert3(inverse, forward)) std::memcpy(inverse, identity, sizeof(inverse));

  double scaled[9];
  std::memcpy(scaled, forward, sizeof(scaled));
  // Rows are the outputs here, so each is scaled to its component's range. Limited luma has the
  // factor 56283.86, and a Kr of 0.299 becomes 16828.
  impl::ScaleRow3(scaled, 0, (lumaRange * 65536.0) / 255);
  impl::ScaleRow3(scaled, 1, (chromaRange * 65536.0) / 255);
  impl::ScaleRow3(scaled, 2, (chromaRange * 65536.0) / 255);
  for (int i = 0; i < 9; ++i) forwardFixed[i] = int32_t(scaled[i]);

  std::memcpy(scaled, inverse, sizeof(scaled));
  // Columns are the inputs of the inverse, so the range is undone per column. 16711680 is 255 *
  // 65536; limited luma gets a factor of about 76309.04.
  impl::ScaleColumn3(scaled, 0, 16711680.0 / lumaRange);
  impl::ScaleColumn3(scaled, 1, 16711680.0 / chromaRange);
  impl::ScaleColumn3(scaled, 2, 16711680.0 / chromaRange);
  for (int i = 0; i < 9; ++i) inverseFixed[i] = int32_t(scaled[i]);
}

}  // namespace media
