/*
 * Builds receiver settings for a soxr stretch buffer and drives any sync stretch buffer with mono
 * float frames. PushRamp numbers its samples and passes them on to Push, so what Pull returns can
 * be matched to the frame that went in, or given to IsSilent when no audio is expected. Push and
 * Pull pass the address of their own copy of the frame count, so a count changed by the buffer
 * does not reach the caller.
 */
#pragma once
// Settings and small drivers for the soxr stretch-buffer tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/AudioFormat.h"
#include "rtp/RtpStreamSettings.h"
#include "stretch_buf/SoxrStretchBuffer.h"

namespace SoxrTest {

inline Network::RtpReceiverInfo Settings(uint32_t rate, uint32_t channels, int32_t resampler, bool onPull,
                                         uint32_t delayMs = 20, uint32_t maxDelayMs = 60) {
  Network::RtpReceiverInfo s;
  s.Name = L"sb";
  s.Format = media::AudioFormat(media::AudioCodecType::PCM16Fixed, rate, channels);
  s.RecvDelay = delayMs;
  s.RecvDelayMax = maxDelayMs;
  // A negative resampler wraps in this cast: -1 arrives as 4294967295.
  s.ResamplerType = uint32_t(resampler);
  s.SoxrOnPull = onPull;
  s.StretchKind = Network::kStretchKindSoxr;
  s.LogSwitch = true;
  return s;
}

// Mono ramp frames first, first + 1, ...
inline std::vector<float> Ramp(float first, size_t frames) {
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) v[i] = first + float(i);
  return v;
}

inline bool Push(Media::ISyncStretchBuffer& b, const std::vector<float>& samples, size_t frames) {
  return b.PushSamples(samples.data(), &frames);
}

inline bool PushRamp(Media::ISyncStretchBuffer& b, float first, size_t frames) {
  return Push(b, Ramp(first, frames), frames);
}

// Pulls mono frames.
inline std::vector<float> Pull(Media::ISyncStretchBuffer& b, size_t frames, bool* ok) {
  // The filler is not zero, so samples the buffer leaves unwritten cannot pass IsSilent.
  std::vector<float> v(frames, 12345.0f);
  *ok = b.PullSamples(v.data(), &frames);
  return v;
}

inline size_t Size(Media::ISyncStretchBuffer& b) {
  size_t n = 0;
  b.GetSize(&n);
  return n;
}

inline bool IsSilent(const std::vector<float>& v) {
  for (float x : v) {
    if (x != 0.0f) return false;
  }
  return true;
}

}  // namespace SoxrTest
