#pragma once
// Pushes frames whose every sample carries the frame's number, and reads
// back which frame each push delivered. Frame k (from 1) holds k + 0.25 x c
// in channel c; an engine that negates shows its frames as negative. Every
// delivered output frame must be one whole frame: the same value throughout
// each channel and the channel pattern intact (0 for silence). Header-only.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "TestEngines.h"
#include "aec/IAudioProcessor.h"

namespace AecTest {

inline float TagValue(int frame, uint32_t channel) { return float(frame) + 0.25f * float(channel); }

// The frame number one pushed output frame carries (negative: processed by
// a negating engine, 0: silence); adds a test failure for a torn frame.
inline int ReadTag(const ChannelArrays& output, size_t frames) {
  const float first = output.data[0][0];
  const float sign = first < 0 ? -1.0f : 1.0f;
  for (size_t c = 0; c < output.data.size(); ++c) {
    const float expected = first == 0.0f ? 0.0f : sign * (std::fabs(first) + 0.25f * float(c));
    for (size_t i = 0; i < frames; ++i) {
      if (output.data[c][i] != expected) {
        ADD_FAILURE() << "torn output frame: channel " << c << " sample " << i << " holds " << output.data[c][i]
                      << ", expected " << expected;
        return 0;
      }
    }
  }
  return int(first);
}

// Pushes frames first..last (numbers from 1), each in pieces of `pieces`
// milliseconds (summing to 10), and returns the tag each push delivered.
inline std::vector<int> PushTaggedFrames(Media::AudioProcessing::IAudioProcessor& processor, int first, int last,
                                         uint32_t rate, uint32_t channels,
                                         const std::vector<uint32_t>& pieces = {10}) {
  const size_t frames = rate / 100;
  const size_t perMs = rate / 1000;
  ChannelArrays capture(channels, frames), render(channels, frames), output(channels, frames);
  std::vector<int> delivered;
  for (int frame = first; frame <= last; ++frame) {
    for (uint32_t c = 0; c < channels; ++c) std::fill(capture.data[c].begin(), capture.data[c].end(), TagValue(frame, c));
    output.Fill(123.0f);
    size_t offset = 0;
    for (uint32_t piece : pieces) {
      std::vector<const float*> in(channels), ren(channels);
      std::vector<float*> out(channels);
      for (uint32_t c = 0; c < channels; ++c) {
        in[c] = capture.data[c].data() + offset;
        ren[c] = render.data[c].data() + offset;
        out[c] = output.data[c].data() + offset;
      }
      const uint32_t taken =
          processor.PushSamples(in.data(), channels, ren.data(), channels, out.data(), channels, piece);
      EXPECT_EQ(taken, piece);
      offset += taken * perMs;
    }
    delivered.push_back(ReadTag(output, frames));
  }
  return delivered;
}

}  // namespace AecTest
