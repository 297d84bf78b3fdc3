/*
 * Follows float audio through the stretching sender: it is interleaved where needed, resampled,
 * and passed to an inner PCM sender whose packets arrive at a UDP peer. A recording wrapper around
 * the real resampler is handed in at construction, so the tests can see both ends of that path.
 * Make builds the sender and must run before resampler_ or sender_ is used; the resampler belongs
 * to the sender, and the fixture only keeps a plain pointer to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "../../../subm_common/tests/support/UdpPeer.h"
#include "metrics/Registry.h"
#include "rtp/send/RtpSoxrStretchSender.h"
#include "sockets/NetManager.h"

namespace {

// The real six-point resampler with a record of what reaches it.
class RecordingResampler : public dsp::IAudioResamplerDirect {
 public:
  RecordingResampler() : inner_(dsp::CreateStretchResampler(0)) {}

  bool Init(double inputRate, double outputRate, uint64_t channels, bool variableRate, uint64_t quality) override {
    ++inits;
    return inner_->Init(inputRate, outputRate, channels, variableRate, quality);
  }
  bool Process(const float* input, uint64_t inputFrames, uint64_t* inputUsed, float* output, uint64_t outputFrames,
               uint64_t* outputDone) override {
    // Kept for comparing addresses only; the memory behind it may be gone after the call.
    inputs.push_back(input);
    // Holds at most four frames, and those of the latest call only, since assign replaces the
    // earlier content. For stereo that is 8 floats.
    firstSamples.assign(input, input + std::min<uint64_t>(inputFrames, 4) * channels);
    const bool ok = inner_->Process(input, inputFrames, inputUsed, output, outputFrames, outputDone);
    // The count is added after the inner call has filled it in, and a null pointer adds nothing.
    produced += outputDone ? *outputDone : 0;
    return ok;
  }
  void SetIoRatio(double ratio, uint64_t transitionFrames) override {
    ratios.emplace_back(ratio, transitionFrames);
    inner_->SetIoRatio(ratio, transitionFrames);
  }
  void Clear() override {
    ++clears;
    inner_->Clear();
  }

  // Must match the sender's channel count, as it decides how many floats are read from the input.
  // Make sets it; Init doesn't.
  uint64_t channels = 2;
  int inits = 0;
  int clears = 0;
  uint64_t produced = 0;
  std::vector<const float*> inputs;
  std::vector<float> firstSamples;
  std::vector<std::pair<double, uint64_t>> ratios;

 private:
  std::unique_ptr<dsp::IAudioResamplerDirect> inner_;
};

class StretchSenderTest : public ::testing::Test {
 protected:
  void SetUp() override { net_ = std::make_shared<Network::NetManager>(L"StretchSenderTest", true, false); }

  // A sender over 16-bit PCM at 48 kHz, 5 ms packets, to the peer.
  void Make(uint32_t channels) {
    auto resampler = std::make_unique<RecordingResampler>();
    resampler->channels = channels;
    // Taken before the move below, which leaves the local pointer empty. It stays valid as long as
    // this sender lives, and a second Make replaces both.
    resampler_ = resampler.get();
    sender_ = std::make_unique<Network::RtpSoxrStretchSender>(&registry_, metrics::LabelSet{{"device_id", "test"}},
                                                              L"Test", net_.get(), std::move(resampler));
    Network::RtpSenderInfo info;
    info.Format.Set(media::AudioCodecType::PCM16Fixed, 48000, channels, nullptr);
    // 5 ms at 48 kHz are 240 frames a packet.
    info.AudioDataLength = 5;
    info.Name = L"Test";
    info.Addr1 = peer_.Address();
    ErrInfo ei = sender_->Init(info);
    // A failure here only leaves Make; the calling test runs on.
    ASSERT_TRUE(ei.IsOk()) << ei.ToString();
  }

  metrics::Registry registry_;
  std::shared_ptr<Network::NetManager> net_;
  TestSupport::UdpPeer peer_;
  RecordingResampler* resampler_ = nullptr;
  std::unique_ptr<Network::RtpSoxrStretchSender> sender_;
};

TEST_F(StretchSenderTest, AtRatioOneAboutEveryFrameReachesTheInnerSender) {
  Make(2);
  EXPECT_EQ(resampler_->inits, 1);
  EXPECT_EQ(sender_->GetInnerSender()->GetSenderName(), L"Test.Sender.Sender");
  std::vector<float> left(480, 0.25f), right(480, -0.25f);
  for (int i = 0; i < 10; ++i) sender_->SendRaw({left.data(), right.data()}, media::SampleCounter(480, 48000));
  // A ratio of one is the starting state, so the resampler isn't told about it.
  EXPECT_TRUE(resampler_->ratios.empty());
  // The resampler holds back a few frames of history at most.
  EXPECT_GE(resampler_->produced, 4800u - 8);
  EXPECT_LE(resampler_->produced, 4800u);
  // Only full packets are expected: between 4792 and 4800 frames give 19 or 20 of them, and a
  // remainder stays in the inner sender.
  for (uint64_t k = 0; k < resampler_->produced / 240; ++k) {
    auto d = peer_.Receive();
    ASSERT_TRUE(d) << k;
    EXPECT_EQ(d->size(), 12u + 240 * 4);
  }
}

TEST_F(StretchSenderTest, ANewRatioReachesTheResamplerOnce) {
  Make(1);
  std::vector<float> mono(480, 0.1f);
  sender_->SetRatio(1.0005);
  for (int i = 0; i < 3; ++i) sender_->SendRaw({mono.data()}, media::SampleCounter(480, 48000));
  // Three pushes follow one change, yet the ratio is passed on once; repeating it would restart
  // the transition each time.
  ASSERT_EQ(resampler_->ratios.size(), 1u);
  EXPECT_EQ(resampler_->ratios[0], std::make_pair(1.0005, uint64_t(32)));
  sender_->SetRatio(1.0);
  sender_->SendRaw({mono.data()}, media::SampleCounter(480, 48000));
  // Going back to 1.0 is a change like any other and reaches the resampler too.
  EXPECT_EQ(resampler_->ratios.size(), 2u);
}

TEST_F(StretchSenderTest, MonoIsResampledInPlaceAndStereoInterleavedFirst) {
  Make(1);
  std::vector<float> mono(480, 0.1f);
  sender_->SendRaw({mono.data()}, media::SampleCounter(480, 48000));
  ASSERT_FALSE(resampler_->inputs.empty());
  // The same address shows that mono isn't copied, as a single plane is already in interleaved
  // order.
  EXPECT_EQ(resampler_->inputs.front(), mono.data());

  // Starts over with a new sender and a new recorder, so inputs is empty again.
  Make(2);
  std::vector<float> left(480, 0.25f), right(480, -0.5f);
  sender_->SendRaw({left.data(), right.data()}, media::SampleCounter(480, 48000));
  ASSERT_FALSE(resampler_->inputs.empty());
  EXPECT_NE(resampler_->inputs.front(), left.data());
  EXPECT_EQ(resampler_->firstSamples, (std::vector<float>{0.25f, -0.5f, 0.25f, -0.5f, 0.25f, -0.5f, 0.25f, -0.5f}));
}

TEST_F(StretchSenderTest, BuffersAreConvertedAndWrongChannelCountsIgnored) {
  Make(2);
  media::AudioFormat pcm16(media::AudioCodecType::PCM16Fixed, 48000, 2);
  auto buffer = media::AudioBuffer::CreateForFormatSized(pcm16, 480);
  auto* s = reinterpret_cast<int16_t*>(buffer->GetData());
  // Even positions are the left channel: 16384 / 32768 = 0.5 and -8192 / 32768 = -0.25. The
  // tolerance below also admits a divisor of 32767.
  for (int i = 0; i < 960; ++i) s[i] = int16_t(i % 2 == 0 ? 16384 : -8192);
  sender_->Send(*buffer);
  ASSERT_EQ(resampler_->inputs.size(), 1u);
  ASSERT_EQ(resampler_->firstSamples.size(), 8u);
  EXPECT_NEAR(resampler_->firstSamples[0], 0.5f, 1e-4);
  EXPECT_NEAR(resampler_->firstSamples[1], -0.25f, 1e-4);

  // Only the channel count is wrong; the rate matches, and float is the resampler's own sample
  // type.
  auto mono = media::AudioBuffer::CreateForFormatSized(media::AudioFormat(media::AudioCodecType::PCM32Float, 48000, 1),
                                                       480);
  sender_->Send(*mono);
  std::vector<float> one(480);
  sender_->SendRaw({one.data()}, media::SampleCounter(480, 48000));
  // Still the one call from the stereo buffer, while each of the two mono inputs, one per entry
  // point, was counted as dropped.
  EXPECT_EQ(resampler_->inputs.size(), 1u);
  EXPECT_EQ(sender_->GetDroppedInputs(), 2u);
}

TEST_F(StretchSenderTest, InitFailuresAndPushesWithoutInit) {
  // No resampler is passed, so the sender has to do without an injected one.
  auto sender = std::make_unique<Network::RtpSoxrStretchSender>(&registry_, metrics::LabelSet{{"device_id", "t"}},
                                                                L"T", net_.get());
  std::vector<float> mono(480);
  sender->SendRaw({mono.data()}, media::SampleCounter(480, 48000));
  // A push before Init is counted and dropped, and doesn't fail.
  EXPECT_EQ(sender->GetDroppedInputs(), 1u);

  Network::RtpSenderInfo info;
  EXPECT_EQ(sender->Init(info).GetText(), L"Invalid audio format");
  // The same record is filled in step by step, so each Init gets past the previous failure and
  // stops at the next.
  info.Format.Set(media::AudioCodecType::PCM16Fixed, 48000, 1, nullptr);
  EXPECT_EQ(sender->Init(info).GetText(), L"Init: the stream has no packet length");
  info.AudioDataLength = 10;
  // No destination: the inner sender's failure comes back unchanged.
  EXPECT_EQ(sender->Init(info).GetText(), L"Couldn't open any of the requested sockets");
  sender->Deinit();
  sender->SendRaw({mono.data()}, media::SampleCounter(480, 48000));
  // The count continues from the first push; neither the failed Inits nor Deinit set it back.
  EXPECT_EQ(sender->GetDroppedInputs(), 2u);
}

}  // namespace
