#pragma once
// Signals and measures shared by the codec tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "media/AudioBuffer.h"
#include "media/AudioCodecParameters.h"

namespace codec_test {

inline constexpr double kPi = 3.14159265358979323846;

// Interleaved float samples: a sine of `hz` at `amplitude` in every channel,
// channel c shifted by c x 0.3 rad.
inline std::vector<float> Sine(double hz, double amplitude, uint32_t rate, uint32_t channels, uint64_t frames) {
  std::vector<float> s(frames * channels);
  for (uint64_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      s[f * channels + c] = float(amplitude * std::sin(2 * kPi * hz * double(f) / rate + 0.3 * c));
    }
  }
  return s;
}

// RMS of channel c of interleaved samples from frame `first` on.
inline double Rms(const std::vector<float>& s, uint32_t channels, uint32_t c, uint64_t first) {
  double sum = 0;
  uint64_t n = 0;
  for (uint64_t f = first; f * channels + c < s.size(); ++f, ++n) sum += double(s[f * channels + c]) * s[f * channels + c];
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Frequency of channel c from its rising zero crossings (linear
// interpolation between samples), from frame `first` on.
inline double ZeroCrossingHz(const std::vector<float>& s, uint32_t channels, uint32_t c, uint64_t first,
                             uint32_t rate) {
  double firstCrossing = -1, lastCrossing = -1;
  int crossings = 0;
  const uint64_t frames = s.size() / channels;
  for (uint64_t f = first + 1; f < frames; ++f) {
    const double a = s[(f - 1) * channels + c], b = s[f * channels + c];
    if (a < 0 && b >= 0) {
      const double at = double(f - 1) + a / (a - b);
      if (firstCrossing < 0) firstCrossing = at;
      lastCrossing = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return double(crossings - 1) * rate / (lastCrossing - firstCrossing);
}

inline double ToDb(double ratio) { return 20.0 * std::log10(ratio); }

inline media::AudioFormat OpusFormat(uint32_t channels, media::OpusFrameSize frameSize, uint32_t rate = 48000) {
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  pars->frameSize = frameSize;
  return media::AudioFormat(media::AudioCodecType::OPUS, rate, channels, pars);
}

inline media::AudioBufferPtr FloatBuffer(const std::vector<float>& samples, uint32_t rate, uint32_t channels) {
  auto b = media::AudioBuffer::CreateForFormatSized(
      media::AudioFormat(media::AudioCodecType::PCM32Float, rate, channels), samples.size() / channels);
  std::memcpy(b->GetData(), samples.data(), samples.size() * sizeof(float));
  return b;
}

inline std::vector<float> FloatsOf(const media::AudioBuffer& b) {
  std::vector<float> out(b.GetSampleCount() * b.GetChannelCount());
  b.ReadFloat(out.data(), b.GetChannelCount(), false);
  return out;
}

}  // namespace codec_test
