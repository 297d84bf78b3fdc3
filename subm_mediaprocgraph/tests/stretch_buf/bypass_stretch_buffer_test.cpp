/*
 * Checks a bypass stretch buffer at its limits: the silence it starts with, refusal, underflow,
 * overflow, sample conversion, its statistic and use from two threads. Tests mostly pull first to
 * bring the initial 240 silent frames down to a chosen level, then push numbered frames and read
 * them back to see what was kept, dropped or padded. A false result from a push does not by itself
 * mean the frames were lost: an oversized push stores nothing, while a push into an empty or
 * overfull buffer returns false and still stores its frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "media/AudioBuffer.h"
#include "media/AudioFormat.h"
#include "metrics/MetricFamily.h"
#include "metrics/Registry.h"
#include "stretch_buf/BypassStretchBuffer.h"

namespace {

using Media::BypassStretchBuffer;
using Media::BypassStretchBufferParams;
using TestSupport::LogCapture;

constexpr size_t kT = 240;  // 5 ms at 48 kHz
// A new buffer already holds kT frames, so 432 - 240 = 192 more fit before it overflows.
constexpr size_t kS = 432;  // 9 ms

BypassStretchBufferParams Params(const wchar_t* name, uint32_t rate = 48000, uint32_t channels = 2,
                                 bool logSwitch = true) {
  BypassStretchBufferParams p;
  p.Name = name;
  p.SampleRate = rate;
  p.Channels = channels;
  p.TargetMs = 5;
  p.SizeMs = 9;
  p.LogSwitch = logSwitch;
  return p;
}

// Stereo frames numbered from `first`: channel 0 holds n, channel 1 -n.
std::vector<float> PlanarFrames(float first, size_t frames) {
  std::vector<float> v(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    v[i] = first + float(i);
    // Planar layout puts the whole of channel 0 before channel 1: first 7 with 48 frames gives
    // 7..54, then -7..-54. The opposite signs let a pull reveal swapped or shifted channels.
    v[frames + i] = -(first + float(i));
  }
  return v;
}

class BypassTest : public ::testing::Test {
 protected:
  bool Push(BypassStretchBuffer& b, float first, size_t frames) {
    const auto v = PlanarFrames(first, frames);
    return b.PushSamples(v.data(), &frames);
  }
  // Pulls planar channel 0 (and checks channel 1 mirrors it).
  std::vector<float> Pull(BypassStretchBuffer& b, size_t frames, bool* ok) {
    // The filler also catches a pull that writes nothing: 12345 is not -12345, so the mirror check
    // below fails, while silence passes because 0 equals -0. Use this helper only where the
    // destination is expected to be filled.
    std::vector<float> v(frames * 2, 12345.0f);
    *ok = b.PullSamples(v.data(), &frames);
    for (size_t i = 0; i < frames; ++i) EXPECT_EQ(v[frames + i], -v[i]) << i;
    return std::vector<float>(v.begin(), v.begin() + long(frames));
  }
  size_t Size(BypassStretchBuffer& b) {
    // The odd start value shows whether GetSize wrote a result at all; the check below also pins
    // that it returns the pointer it was given.
    size_t n = 99999;
    EXPECT_EQ(b.GetSize(&n), &n);
    return n;
  }

  LogCapture log_{LogCapture::Filters::kLift};
  // Outlives the buffers that use it, since they are locals of the test bodies and are destroyed
  // before the fixture's members.
  metrics::Registry registry_;
  metrics::LabelSet labels_{{"comp_id", "bypass_stretch_buffer"}, {"device_id", "dev"}};
};

TEST_F(BypassTest, NewBufferHoldsTargetFramesOfSilence) {
  BypassStretchBuffer b(registry_, labels_, Params(L"new"));
  EXPECT_EQ(b.TargetFrames(), kT);
  EXPECT_EQ(b.SizeFrames(), kS);
  EXPECT_EQ(Size(b), kT);
  bool ok = false;
  // Taking exactly what is held counts as success, even though it leaves the buffer empty.
  const auto pulled = Pull(b, kT, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pulled, std::vector<float>(kT, 0.0f));
  EXPECT_EQ(Size(b), 0u);
  EXPECT_EQ(b.GetIoRatio(), 1.0);
  double r = 3.0;
  EXPECT_EQ(b.SetIoRatio(r), 1.0);
  std::wostringstream text;
  EXPECT_FALSE(b.DumpStatistics(text));
  EXPECT_TRUE(text.str().empty());
  ASSERT_TRUE(log_.Flush(L"--new--"));
  EXPECT_EQ(log_.Count(L"new.Bypass: Creating BP stretch buffer "), 1u);
}

TEST_F(BypassTest, PushAboveTargetIsRefusedAndTargetIsAccepted) {
  BypassStretchBuffer b(registry_, labels_, Params(L"big", 48000, 2, false));
  // A single push is limited by the target of 240 frames, not by the capacity of 432 that the
  // message quotes. The message is expected even with the log switch off.
  EXPECT_FALSE(Push(b, 1, kT + 1));
  EXPECT_EQ(Size(b), kT);
  ASSERT_TRUE(log_.WaitFor(L"big.Bypass: Trying to push 241 samples with max capacity of 432 samples."));

  bool ok = false;
  Pull(b, kT - 1, &ok);  // one frame left: room for T more
  // 1 + 240 = 241 frames stay below 432, so nothing is trimmed and the leftover silent frame comes
  // out ahead of the ramp.
  EXPECT_TRUE(Push(b, 1, kT));
  EXPECT_EQ(Size(b), kT + 1);
  const auto pulled = Pull(b, kT + 1, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pulled[0], 0.0f);
  EXPECT_EQ(pulled[1], 1.0f);
  EXPECT_EQ(pulled[kT], float(kT));
}

TEST_F(BypassTest, AfterUnderflowTheNextPushIsBufferedBehindTargetSilence) {
  BypassStretchBuffer b(registry_, labels_, Params(L"under"));
  bool ok = true;
  const auto pulled = Pull(b, kT + 10, &ok);  // more than held, less than the capacity
  EXPECT_FALSE(ok);
  // All 250 frames are zero, so the 10 that were not held are written as silence rather than left
  // alone.
  EXPECT_EQ(pulled, std::vector<float>(kT + 10, 0.0f));
  EXPECT_EQ(Size(b), 0u);
  ASSERT_TRUE(log_.WaitFor(L"under.Bypass: Total underflow"));

  // Returns false although the 48 frames are stored: the empty buffer first gets 240 silent frames
  // again, so frame 7 comes out at index 240 and 7 + 47 = 54 at index 287.
  EXPECT_FALSE(Push(b, 7, 48));
  EXPECT_EQ(Size(b), kT + 48);
  const auto after = Pull(b, kT + 48, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(after[kT - 1], 0.0f);
  EXPECT_EQ(after[kT], 7.0f);
  EXPECT_EQ(after[kT + 47], 54.0f);
}

TEST_F(BypassTest, OverflowTrimsTheOldestDownToTarget) {
  BypassStretchBuffer b(registry_, labels_, Params(L"over"));
  bool ok = false;
  Pull(b, kT - 1, &ok);
  ASSERT_TRUE(Push(b, 1, kT));      // 1 silent frame + frames 1..240
  EXPECT_FALSE(Push(b, 1000, kT));  // 241 + 240 > 432: keep the newest 240, then append
  // Trimming happens before the append, so the result is 240 + 240 = 480 frames, more than
  // SizeFrames reports.
  EXPECT_EQ(Size(b), 2 * kT);
  ASSERT_TRUE(log_.WaitFor(L"over.Bypass: Total overflow"));
  const auto pulled = Pull(b, 2 * kT, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pulled[0], 1.0f);  // the silent frame was dropped
  EXPECT_EQ(pulled[kT - 1], float(kT));
  EXPECT_EQ(pulled[kT], 1000.0f);
}

TEST_F(BypassTest, PullAboveCapacityIsRefusedAndLeavesTheDestination) {
  BypassStretchBuffer b(registry_, labels_, Params(L"refuse", 48000, 2, false));
  media::AudioFormat format;
  format.Set(media::AudioCodecType::PCM32Float, 48000, 2, nullptr);
  auto dst = media::AudioBuffer::CreateForFormatSized(format, kS + 1);
  ASSERT_TRUE(dst);
  float* data = reinterpret_cast<float*>(dst->GetData());
  // Every sample of both channels is set, so checking the first and the last shows that a refused
  // pull does not pad with silence as an underflow does.
  for (size_t i = 0; i < (kS + 1) * 2; ++i) data[i] = 5.0f;
  EXPECT_FALSE(b.PullBuffer(dst));
  EXPECT_EQ(data[0], 5.0f);
  EXPECT_EQ(data[(kS + 1) * 2 - 1], 5.0f);
  EXPECT_EQ(Size(b), kT);
  ASSERT_TRUE(log_.WaitFor(L"refuse.Bypass: Trying to pull 433 samples with max capacity of 432 samples."));

  // PullBuffer alone never writes the underflow line; PullSamples does only
  // with the log switch.
  auto small = media::AudioBuffer::CreateForFormatSized(format, kT + 1);
  // 241 frames are one more than the buffer holds but within its capacity, so this is an underflow
  // and not a refusal.
  EXPECT_FALSE(b.PullBuffer(small));
  size_t frames = kT + 1;
  std::vector<float> room(frames * 2);
  EXPECT_FALSE(b.PullSamples(room.data(), &frames));
  ASSERT_TRUE(log_.Flush(L"--refuse--"));
  EXPECT_EQ(log_.Count(L"refuse.Bypass: Total underflow"), 0u);
}

TEST_F(BypassTest, BuffersOfOtherTypesAreConvertedBothWays) {
  BypassStretchBuffer b(registry_, labels_, Params(L"conv"));
  bool ok = false;
  Pull(b, kT, &ok);
  media::AudioFormat pcm16;
  pcm16.Set(media::AudioCodecType::PCM16Fixed, 48000, 2, nullptr);
  auto in = media::AudioBuffer::CreateForFormatSized(pcm16, 4);
  int16_t* s = reinterpret_cast<int16_t*>(in->GetData());
  // Four interleaved stereo frames that include both ends of the int16 range, where scaling to
  // float and back could clip or be off by one.
  const int16_t values[8] = {16384, -16384, 8192, -8192, 0, 0, -32768, 32767};
  std::copy(values, values + 8, s);
  EXPECT_FALSE(b.PushBuffer(in));  // into an empty buffer: behind the silence
  EXPECT_EQ(Size(b), kT + 4);

  media::AudioFormat f32;
  f32.Set(media::AudioCodecType::PCM32Float, 48000, 2, nullptr);
  auto skip = media::AudioBuffer::CreateForFormatSized(f32, kT);
  // Removes exactly the 240 silent frames, so the next pull starts at the first converted frame.
  EXPECT_TRUE(b.PullBuffer(skip));
  auto out = media::AudioBuffer::CreateForFormatSized(pcm16, 4);
  EXPECT_TRUE(b.PullBuffer(out));
  const int16_t* o = reinterpret_cast<const int16_t*>(out->GetData());
  EXPECT_EQ(std::vector<int16_t>(o, o + 8), std::vector<int16_t>(values, values + 8));

  EXPECT_FALSE(b.PushBuffer(media::AudioBuffer::CreateNull()));
}

TEST_F(BypassTest, PushFromGivesFramesAndOffsetsInterleaved) {
  BypassStretchBuffer b(registry_, labels_, Params(L"from"));
  bool ok = false;
  // Leaves 4 silent frames, because a push into an empty buffer would return false and add the
  // target silence.
  Pull(b, kT - 4, &ok);
  std::vector<std::pair<int64_t, int64_t>> calls;
  size_t frames = 100;
  EXPECT_TRUE(b.PushFrom(
      [&](float* dst, const media::SampleCounter& count, const media::SampleCounter& offset,
          dsp::AudioChannelPlacement placement, std::optional<size_t> channel) {
        EXPECT_EQ(placement, dsp::AudioChannelPlacement::Interleaved);
        EXPECT_FALSE(channel.has_value());
        calls.emplace_back(count.GetCount(), offset.GetCount());
        for (int64_t i = 0; i < count.GetCount(); ++i) {
          // The destination pointer starts at the current piece, while the offset counts from the
          // start of the push; adding the two numbers the frames 1..100 however they are split.
          dst[2 * i] = float(offset.GetCount() + i + 1);
          dst[2 * i + 1] = -float(offset.GetCount() + i + 1);
        }
      },
      &frames));
  // The ring of 432 frames held 4 from index 236: 192 frames to its end, the rest wraps.
  ASSERT_FALSE(calls.empty());
  int64_t total = 0;
  for (const auto& c : calls) {
    // Any split is accepted as long as the pieces follow each other without gap or overlap, each
    // offset being the number of frames already handed over.
    EXPECT_EQ(c.second, total);
    total += c.first;
  }
  EXPECT_EQ(total, 100);
  const auto pulled = Pull(b, 104, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pulled[3], 0.0f);
  EXPECT_EQ(pulled[4], 1.0f);
  EXPECT_EQ(pulled[103], 100.0f);
}

TEST_F(BypassTest, SizeStatisticAppearsInTheRegistry) {
  BypassStretchBuffer b(registry_, labels_, Params(L"stat", 48000, 2, false));
  bool ok = false;
  Pull(b, 48, &ok);
  Pull(b, 48, &ok);
  const auto families = registry_.Collect();
  const metrics::MetricFamily* family = nullptr;
  for (const auto& f : families) {
    if (f.name == "buffer_size") family = &f;
  }
  // Must stop the test here, since the pointer is dereferenced next; it refers into the collected
  // families, which have to stay in scope.
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->help, "Stretch buffer size statistics (ms)");
  EXPECT_EQ(family->kind, metrics::MetricKind::ValueStat);
  ASSERT_EQ(family->metrics.size(), 1u);
  const auto& m = family->metrics[0];
  std::vector<std::pair<std::string, std::string>> labels;
  for (const auto& l : m.labels) labels.emplace_back(l.name, l.value);
  EXPECT_EQ(labels, (std::vector<std::pair<std::string, std::string>>{
                        {"comp_id", "bypass_stretch_buffer"}, {"device_id", "dev"}, {"param_id", "buffer_size"}}));
  const auto& value = std::get<metrics::ClientMetric::ValueStat>(m.value);
  // Each pull adds one step and creating the buffer adds none: the levels after the two pulls, 192
  // and 144, become the maximum and minimum.
  EXPECT_EQ(value.steps, 2u);
  EXPECT_EQ(value.max, double(kT - 48));
  EXPECT_EQ(value.min, double(kT - 96));
}

TEST_F(BypassTest, UnusableParametersRefuseEverythingWithoutCrashing) {
  const struct {
    const char* name;
    uint32_t rate;
    uint32_t channels;
    bool usable;
  } rows[] = {
      {"no channels", 48000, 0, false},
      {"no rate", 0, 2, false},
      {"too large", 4000000, 1000, false},
      {"below 1000 Hz keeps no statistic", 800, 1, true},
  };
  for (const auto& row : rows) {
    BypassStretchBuffer b(registry_, labels_, Params(L"odd", row.rate, row.channels, false));
    const size_t frames = 2;
    // At least one channel's worth of samples is allocated, so the row without channels still
    // passes a pointer to real data.
    std::vector<float> v(frames * std::max<uint32_t>(row.channels, 1), 1.0f);
    size_t n = frames;
    EXPECT_EQ(b.PushSamples(v.data(), &n), row.usable) << row.name;
    n = frames;
    EXPECT_EQ(b.PullSamples(v.data(), &n), row.usable) << row.name;
    size_t size = 7;
    b.GetSize(&size);
    // Unusable parameters must still write a size of 0 over the 7. In the 800 Hz row the target is
    // 800 * 5 / 1000 = 4 frames, and pushing 2 and pulling 2 brings the level back to it.
    EXPECT_EQ(size, row.usable ? b.TargetFrames() : 0u) << row.name;
  }
}

}  // namespace

namespace {

// One thread pushes while another pulls, as the receiver and the playback
// device do; every frame that comes out is silence or a frame that went in,
// whole (both channels of one push).
TEST_F(BypassTest, PushAndPullFromTwoThreads) {
  BypassStretchBuffer b(registry_, labels_, Params(L"threads", 48000, 2, false));
  constexpr int kBlocks = 400;
  constexpr size_t kBlock = 48;
  std::thread pusher([&] {
    for (int i = 0; i < kBlocks; ++i) {
      std::vector<float> v(kBlock * 2);
      for (size_t f = 0; f < kBlock; ++f) {
        // Blocks are numbered from 1 because 0 has to mean silence on the pulling side.
        v[f] = float(i + 1);
        v[kBlock + f] = -float(i + 1);
      }
      size_t frames = kBlock;
      // The result is ignored, as it is for the pulls, since thread timing decides whether a call
      // meets an empty or an overfull buffer.
      b.PushSamples(v.data(), &frames);
      if (i % 8 == 0) std::this_thread::yield();
    }
  });
  float last = 0;
  for (int i = 0; i < kBlocks; ++i) {
    std::vector<float> room(kBlock * 2);
    size_t frames = kBlock;
    b.PullSamples(room.data(), &frames);
    for (size_t f = 0; f < kBlock; ++f) {
      ASSERT_EQ(room[kBlock + f], -room[f]);
      if (room[f] != 0) {
        // Equal values are normal, as a block has 48 identical frames, and gaps are allowed
        // because overflow drops old frames; only a step back to an earlier block fails.
        EXPECT_GE(room[f], last);  // blocks come out in order
        last = room[f];
      }
    }
  }
  pusher.join();
  size_t size = 0;
  b.GetSize(&size);
  // Read after the join, when no push can change the level any more. The bound is loose on purpose
  // of timing: an append after trimming or onto fresh silence gives just 240 + 48 = 288.
  EXPECT_LE(size, b.SizeFrames() + kBlock);
}

}  // namespace
