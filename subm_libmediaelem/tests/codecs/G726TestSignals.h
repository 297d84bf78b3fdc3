#pragma once
// A speech-like test signal for the G.726 tests and the signal-to-noise
// ratio they measure.

#include <cmath>
#include <cstdint>
#include <vector>

namespace codec_test {

// Voiced speech at 8000 Hz: a 120 Hz fundamental with a slow vibrato, 30
// harmonics shaped by three formants (500, 1500, 2500 Hz), a 4 Hz syllable
// envelope, peaks near a third of full scale.
inline std::vector<int16_t> SpeechLike(size_t samples) {
  std::vector<int16_t> out(samples);
  const double pi = 3.14159265358979323846;
  const double formants[3] = {500, 1500, 2500};
  double phase = 0;
  for (size_t n = 0; n < samples; ++n) {
    const double t = double(n) / 8000.0;
    const double f0 = 120.0 + 8.0 * std::sin(2 * pi * 3.0 * t);
    phase += 2 * pi * f0 / 8000.0;
    double v = 0;
    for (int k = 1; k <= 30; ++k) {
      const double f = k * f0;
      if (f >= 3800) break;
      double gain = 0;
      for (double formant : formants) gain += 1.0 / (1.0 + std::pow((f - formant) / 150.0, 2));
      v += gain * std::sin(k * phase) / std::sqrt(double(k));
    }
    const double envelope = 0.55 + 0.45 * std::sin(2 * pi * 4.0 * t);
    out[n] = int16_t(std::lround(2200.0 * envelope * v));
  }
  return out;
}

// 10 log10(signal energy / error energy) from sample `first` on.
inline double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, size_t first) {
  double signal = 0, error = 0;
  for (size_t i = first; i < reference.size() && i < decoded.size(); ++i) {
    signal += double(reference[i]) * reference[i];
    const double e = double(decoded[i]) - reference[i];
    error += e * e;
  }
  return error == 0 ? 200.0 : 10.0 * std::log10(signal / error);
}

}  // namespace codec_test
