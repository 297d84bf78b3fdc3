/*
 * Drives a stretch buffer that keeps one single-channel Soxr buffer per audio channel, through its
 * per-channel, raw sample, audio buffer and callback entry points. The tests pull once before they
 * push, because a child drops pushed audio until it has seen a pull. After that, a child starts
 * running on the push that already finds the 320 target frames in it, so the tests push about
 * three blocks before expecting audio. Raw sample blocks are planar: the second channel starts
 * right after the frames of the first.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "SoxrTestSupport.h"
#include "media/AudioBuffer.h"
#include "metrics/MetricFamily.h"
#include "metrics/Registry.h"
#include "stretch_buf/RtpChannelsStretchBuffer.h"

namespace {

using Media::RtpChannelsStretchBuffer;
using State = Media::SoxrStretchBuffer::State;
using TestSupport::LogCapture;
using namespace SoxrTest;

// Push-side settings with a target of 20 ms, which is 320 frames at 16 kHz, and a size of 60 ms.
// The state and trace switches are on so that a child which has them turned off can be told from
// one that keeps them.
Network::RtpReceiverInfo Stereo(const wchar_t* name, uint32_t channels = 2) {
  auto s = Settings(16000, channels, -1, false, 20, 60);  // no resampler: exact frames
  s.Name = name;
  s.StateSwitch = true;
  s.TraceSwitch = true;
  return s;
}

// GoogleTest builds a new fixture for each test. The buffers are locals of the test bodies, so
// they are gone before the registry they were created with.
class ChannelsBufferTest : public ::testing::Test {
 protected:
  LogCapture log_{LogCapture::Filters::kLift};
  metrics::Registry registry_;
};

TEST_F(ChannelsBufferTest, ChildrenAreNamedLabelledAndOnlyTheFirstLogs) {
  RtpChannelsStretchBuffer b(registry_, {{"device_id", "ignored"}}, Stereo(L"st"), L"st");
  ASSERT_EQ(b.Children().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(b.Children()[i]->Channels(), 1u);
    EXPECT_TRUE(b.Children()[i]->IsInitialised());
  }
  EXPECT_TRUE(b.Children()[0]->Params().LogSwitch);
  EXPECT_FALSE(b.Children()[1]->Params().LogSwitch);
  EXPECT_FALSE(b.Children()[1]->Params().TraceSwitch);
  // Both children get the error, yet only the first may write a line about it.
  b.Children()[0]->OnSyncError();
  b.Children()[1]->OnSyncError();
  // The counts wait for the flush: a count of zero for the second child proves something only once
  // the earlier lines have arrived.
  ASSERT_TRUE(log_.Flush(L"--st--"));
  EXPECT_EQ(log_.Count(L"Creating channels stretch buffer: st"), 1u);
  EXPECT_EQ(log_.Count(L"Multichannel Duplicate-Delete StretchBuffer created (st)"), 1u);
  EXPECT_EQ(log_.Count(L"st #0.Soxr: Soxr StretchBuffer init OK."), 1u);
  EXPECT_EQ(log_.Count(L"st #0.Soxr: OnSyncError"), 1u);
  EXPECT_EQ(log_.Count(L"st #1.Soxr"), 0u);

  // Each child has statistics of its own, under its own name.
  std::map<std::string, int> devices;
  // Counts the metrics per device_id value, which shows both the names in use and how many
  // statistics each child registered.
  for (const metrics::MetricFamily& f : registry_.Collect()) {
    for (const auto& m : f.metrics) {
      for (const auto& label : m.labels) {
        if (label.name == "device_id") ++devices[label.value];
      }
    }
  }
  EXPECT_GT(devices["st #0"], 0);
  EXPECT_GT(devices["st #1"], 0);
  // Uses count() because operator[] would insert the name it looks for. The label passed in has to
  // give way to the names of the children.
  EXPECT_EQ(devices.count("ignored"), 0u);
  // Only channel 0 keeps the optional statistics (io ratio with the trace switch).
  EXPECT_GT(devices["st #0"], devices["st #1"]);
}

TEST_F(ChannelsBufferTest, ChannelFacesSizeRangeAndIndexBounds) {
  // Runs with sizes 7/5 and then 5/7, so the minimum and the maximum each come from either channel
  // once.
  for (bool firstLarger : {true, false}) {
    RtpChannelsStretchBuffer b(registry_, {}, Stereo(L"range"), L"range");
    const size_t sizes[2] = {firstLarger ? size_t(7) : size_t(5), firstLarger ? size_t(5) : size_t(7)};
    for (size_t i = 0; i < 2; ++i) {
      std::vector<float> block(8, 1.0f);
      size_t one = 1;
      EXPECT_TRUE(b.PullChannel(i, block.data(), &one));  // seen a pull: pushes count
      size_t frames = sizes[i];
      EXPECT_TRUE(b.PushChannel(i, block.data(), &frames));
    }
    EXPECT_EQ(b.GetSizeRange(), std::make_pair(size_t(5), size_t(7)));
    size_t n = 0;
    // The plain size is that of channel 0, not the minimum or maximum: 7 in the first round, 5 in
    // the second.
    EXPECT_EQ(*b.GetSize(&n), sizes[0]);
    std::vector<float> block(8);
    size_t frames = 1;
    // With two children, 2 is the first index out of range.
    EXPECT_FALSE(b.PullChannel(2, block.data(), &frames));
    EXPECT_FALSE(b.PushChannel(2, block.data(), &frames));
    EXPECT_EQ(b.GetIoRatio(), 1.0);
    EXPECT_EQ(b.SetIoRatio(1.5), 1.0);
  }
  RtpChannelsStretchBuffer none(registry_, {}, Stereo(L"none", 0), L"none");
  // Without children the pair is inverted, the minimum being the largest size_t and the maximum 0.
  // Code that subtracts the two has to expect this.
  EXPECT_EQ(none.GetSizeRange(), std::make_pair(std::numeric_limits<size_t>::max(), size_t(0)));
  std::wostringstream text;
  EXPECT_FALSE(none.DumpStatistics(text));
}

TEST_F(ChannelsBufferTest, BufferFacesConvertInterleavedAndUsePlanarInPlace) {
  RtpChannelsStretchBuffer b(registry_, {}, Stereo(L"conv"), L"conv");
  media::AudioFormat pcm16(media::AudioCodecType::PCM16Fixed, 16000, 2);
  media::AudioFormat planar(media::AudioCodecType::PCM32FloatP, 16000, 2);
  auto in16 = media::AudioBuffer::CreateForFormatSized(pcm16, 160);
  auto* s16 = reinterpret_cast<int16_t*>(in16->GetData());
  for (int i = 0; i < 160; ++i) {
    // Full scale is 32768, so 8192 / 32768 gives exactly 0.25 and the comparisons below need no
    // allowance for rounding.
    s16[2 * i] = 8192;       // left 0.25
    s16[2 * i + 1] = -8192;  // right -0.25
  }
  auto inPlanar = media::AudioBuffer::CreateForFormatSized(planar, 160);
  auto* sp = reinterpret_cast<float*>(inPlanar->GetData());
  for (int i = 0; i < 160; ++i) {
    sp[i] = 0.5f;
    sp[160 + i] = -0.5f;
  }
  auto out = media::AudioBuffer::CreateForFormatSized(planar, 160);
  EXPECT_TRUE(b.PullBuffer(out));  // both sides seen from here on
  EXPECT_TRUE(b.PushBuffer(in16));
  EXPECT_TRUE(b.PushBuffer(inPlanar));
  EXPECT_TRUE(b.PushBuffer(in16));  // the children run: 320 frames before it
  for (const auto& child : b.Children()) EXPECT_EQ(child->GetState(), State::Running);
  const float expected[3][2] = {{0.25f, -0.25f}, {0.5f, -0.5f}, {0.25f, -0.25f}};
  for (const auto& pair : expected) {
    ASSERT_TRUE(b.PullBuffer(out));
    const float* got = reinterpret_cast<const float*>(out->GetData());
    // Samples 0 and 159 are the ends of the left plane, 160 and 319 those of the right one, so a
    // block shifted by one frame would show.
    EXPECT_FLOAT_EQ(got[0], pair[0]);
    EXPECT_FLOAT_EQ(got[159], pair[0]);
    EXPECT_FLOAT_EQ(got[160], pair[1]);
    EXPECT_FLOAT_EQ(got[319], pair[1]);
  }
  // An interleaved destination is converted into.
  auto out16 = media::AudioBuffer::CreateForFormatSized(pcm16, 160);
  // The three pulls took all 480 frames pushed so far; this push supplies the 160 that the next
  // pull reads.
  EXPECT_TRUE(b.PushBuffer(in16));
  ASSERT_TRUE(b.PullBuffer(out16));
  EXPECT_EQ(reinterpret_cast<int16_t*>(out16->GetData())[0], 8192);
  EXPECT_EQ(reinterpret_cast<int16_t*>(out16->GetData())[1], -8192);
}

// Called on a child directly, OnSyncError leads to a re-initialisation. Called on the channels
// buffer, it must leave the children running.
TEST_F(ChannelsBufferTest, SyncErrorLeavesEveryChildRunning) {
  RtpChannelsStretchBuffer b(registry_, {}, Stereo(L"sync"), L"sync");
  std::vector<float> block(2 * 480, 0.25f);
  size_t frames = 1;
  b.PullSamples(block.data(), &frames);
  frames = 480;
  ASSERT_TRUE(b.PushSamples(block.data(), &frames));
  frames = 160;
  // The push of 480 found an empty buffer and left it filling; this one finds 480, above the
  // target of 320, and starts it. All samples are equal, so rereading the block as 160 frames per
  // channel does no harm.
  b.PushSamples(block.data(), &frames);
  for (const auto& child : b.Children()) ASSERT_EQ(child->GetState(), State::Running);
  b.OnSyncError();
  for (const auto& child : b.Children()) EXPECT_EQ(child->GetState(), State::Running);
}

TEST_F(ChannelsBufferTest, PushFromHandsEachChildItsChannel) {
  RtpChannelsStretchBuffer b(registry_, {}, Stereo(L"from"), L"from");
  std::vector<float> block(2 * 160);
  size_t frames = 1;
  b.PullSamples(block.data(), &frames);
  std::vector<std::pair<dsp::AudioChannelPlacement, size_t>> calls;
  const Media::SamplePullCallback fill = [&](float* dst, const media::SampleCounter& count,
                                             const media::SampleCounter& offset, dsp::AudioChannelPlacement placement,
                                             std::optional<size_t> channel) {
    // A missing channel would be recorded as 99. Samples are the channel index plus 1, so that
    // channel 0 differs from silence.
    calls.emplace_back(placement, channel.value_or(99));
    EXPECT_EQ(offset.GetCount(), 0);
    for (int64_t i = 0; i < count.GetCount(); ++i) dst[i] = float(channel.value_or(99)) + 1.0f;
  };
  for (int i = 0; i < 3; ++i) {
    frames = 160;
    EXPECT_TRUE(b.PushFrom(fill, &frames));
  }
  // Three pushes times two children, so no push was split into several parts.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], std::make_pair(dsp::AudioChannelPlacement::SingleChannel, size_t(0)));
  EXPECT_EQ(calls[1], std::make_pair(dsp::AudioChannelPlacement::SingleChannel, size_t(1)));
  frames = 160;
  ASSERT_TRUE(b.PullSamples(block.data(), &frames));
  EXPECT_EQ(block[0], 1.0f);
  EXPECT_EQ(block[160], 2.0f);
}

TEST_F(ChannelsBufferTest, AChannelCountBeyondTheBoundMakesNoChildren) {
  RtpChannelsStretchBuffer b(registry_, {}, Stereo(L"wide", 100000), L"wide");
  EXPECT_TRUE(b.Children().empty());
  std::vector<float> block(4);
  size_t frames = 1;
  // Having no children must count as failure, not as success with nothing to do.
  EXPECT_FALSE(b.PushSamples(block.data(), &frames));
  EXPECT_FALSE(b.PullSamples(block.data(), &frames));
  ASSERT_TRUE(log_.WaitFor(L"wide: 100000 channels refused (at most 256)"));
}

}  // namespace
