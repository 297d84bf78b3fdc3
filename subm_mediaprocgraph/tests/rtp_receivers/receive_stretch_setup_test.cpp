/*
 * Checks how receiver settings become a stretch buffer: first the adaptation of delays and
 * switches, then the choice of buffer with its metrics and description. The tests call the
 * receiver's buffer set-up step directly, without starting the receiver. A successful call
 * replaces the buffer of the call before, and a failed one leaves none. Results are read back
 * through the receiver and through the metrics registry that the fixture shares with it.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "core/HighResClock.h"
#include "media/AudioCodecParameters.h"
#include "metrics/MetricFamily.h"
#include "metrics/Registry.h"
#include "rtp/receivers/ReceiveStretchBufferSetup.h"
#include "rtp/receivers/RtpAudioStretchReceiver.h"
#include "sockets/NetManager.h"
#include "stretch_buf/BypassStretchBuffer.h"
#include "stretch_buf/RtpChannelsStretchBuffer.h"
#include "stretch_buf/SoxrStretchBuffer.h"

namespace {

using Network::ReceiverLogSwitches;
using Network::RtpReceiverInfo;
using TestSupport::LogCapture;

media::AudioFormat Opus(media::OpusFrameSize frame) {
  auto params = std::make_shared<media::OpusAudioCodecParameters>();
  params->frameSize = frame;
  return media::AudioFormat(media::AudioCodecType::OPUS, 48000, 2, params);
}

media::AudioFormat G726(uint32_t rate, uint32_t frameSamples) {
  auto params = std::make_shared<media::G726AudioCodecParameters>();
  params->frameSizeSamples = frameSamples;
  return media::AudioFormat(media::AudioCodecType::G726, rate, 1, params);
}

// Kind 1 gives the soxr buffer, so tests that are not about the choice of buffer can leave `kind`
// out. The log switches and the sync scheme are not set here; tests that need them set them or let
// the receiver supply them.
RtpReceiverInfo Receive(const media::AudioFormat& format, uint32_t delay, uint32_t maxDelay, uint32_t kind = 1) {
  RtpReceiverInfo s;
  s.Name = L"rx";
  s.Format = format;
  s.RecvDelay = delay;
  s.RecvDelayMax = maxDelay;
  s.StretchKind = kind;
  s.SoxrOnPull = true;
  s.ResamplerType = 5;
  return s;
}

std::string Description(const metrics::Registry& registry, const std::string& component) {
  // Taken by value, because RebuildIndex changes the family and Find is called on the rebuilt
  // copy.
  for (metrics::MetricFamily f : registry.Collect()) {
    if (f.name != "info") continue;
    f.RebuildIndex();
    const auto* m = f.Find({{"comp_id", component}, {"param_id", "description"}});
    if (m) return std::get<metrics::ClientMetric::Info>(m->value).value;
  }
  return "(none)";
}

class ReceiveSetupTest : public ::testing::Test {
 protected:
  // A receiver of the stream "rx" (not started: the set-up needs no socket).
  std::shared_ptr<Network::RtpStretchReceiver> Receiver() {
    auto receiver = Network::RtpStretchReceiver::Create(registry_, {{"device_id", "rx"}}, {L"rx"}, net_);
    EXPECT_NE(receiver, nullptr);
    return receiver;
  }

  LogCapture log_{LogCapture::Filters::kLift};
  metrics::Registry registry_;
  Network::NetManager net_{L"ReceiveSetupTest", false, false};
};

// Frames of 20 ms raise a delay of 5 to 60, three frames, and the maximum to 120, twice that
// delay. A delay of 80 is long enough and stays, yet its maximum still rises from 100 to 160. For
// PCM, or when the frame length is unknown, 5 and 9 remain although 9 is less than twice 5.
TEST_F(ReceiveSetupTest, DelaysCoverThreeCodecFramesForCompressedFormatsOnly) {
  const media::AudioFormat pcm(media::AudioCodecType::PCM16Fixed, 48000, 2);
  const struct {
    const char* name;
    media::AudioFormat format;
    uint32_t delay, maxDelay;
    uint32_t frameMs, wantDelay, wantMax;
  } rows[] = {
      {"opus 20 ms, 5/9", Opus(media::OpusFrameSize::Ms20), 5, 9, 20, 60, 120},
      {"opus 20 ms, 80/100", Opus(media::OpusFrameSize::Ms20), 80, 100, 20, 80, 160},
      {"opus 2.5 ms counts 2", Opus(media::OpusFrameSize::Ms2_5), 5, 9, 2, 6, 12},
      {"opus without a frame size", Opus(media::OpusFrameSize::Default), 5, 9, 0, 5, 9},
      {"g726 160 samples at 8 kHz", G726(8000, 160), 5, 9, 20, 60, 120},
      {"g726 without a rate", G726(0, 160), 5, 9, 0, 5, 9},
      {"g726 frame of 2^32 - 1 samples", G726(8000, 0xFFFFFFFFu), 5, 9, 536870911, 1610612733, 3221225466u},
      {"pcm", pcm, 5, 9, 0, 5, 9},
  };
  for (const auto& row : rows) {
    // Lengths are cut to whole milliseconds, so 2.5 counts as 2. The huge frame needs (2^32 - 1) *
    // 1000 / 8000 = 536870911, which comes out right only if the product is wider than 32 bits. A
    // rate of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(Network::CodecFrameLengthMs(row.format), row.frameMs) << row.name;
    const RtpReceiverInfo adapted =
        Network::AdaptStretchBufferSettings(Receive(row.format, row.delay, row.maxDelay), {});
    EXPECT_EQ(adapted.RecvDelay, row.wantDelay) << row.name;
    EXPECT_EQ(adapted.RecvDelayMax, row.wantMax) << row.name;
  }
}

TEST_F(ReceiveSetupTest, SwitchesAndRealRatioEstimationFromTheSyncScheme) {
  const struct {
    uint32_t scheme;
    bool estimation;
  } rows[] = {{0, false}, {1, false}, {2, true}, {6, false}, {10, true}};
  // The exact value decides, not a single bit: 2, 6 and 10 share a bit, yet 6 leaves the
  // estimation off.
  for (const auto& row : rows) {
    RtpReceiverInfo s = Receive(media::AudioFormat(media::AudioCodecType::PCM16Fixed, 48000, 1), 20, 60);
    s.SyncScheme = row.scheme;
    s.InitialRatio = 1.25;
    const RtpReceiverInfo adapted = Network::AdaptStretchBufferSettings(s, ReceiverLogSwitches{true, false, true});
    EXPECT_EQ(adapted.RealRatioEstimation, row.estimation) << row.scheme;
    EXPECT_TRUE(adapted.LogSwitch);
    EXPECT_FALSE(adapted.StateSwitch);
    EXPECT_TRUE(adapted.TraceSwitch);
    EXPECT_EQ(adapted.InitialRatio, 1.25);
  }
}

TEST_F(ReceiveSetupTest, StretchKindPicksTheBufferItsLabelsAndDescription) {
  const media::AudioFormat pcm(media::AudioCodecType::PCM16Fixed, 48000, 2);
  auto receiver = Receiver();
  ErrInfo opus = receiver->_initStretchBuffer(Receive(Opus(media::OpusFrameSize::Ms20), 5, 9));
  ASSERT_TRUE(opus.IsOk()) << opus.ToString();
  auto* soxr = dynamic_cast<Media::SoxrStretchBuffer*>(receiver->GetStretchBuffer().get());
  ASSERT_NE(soxr, nullptr);
  EXPECT_TRUE(soxr->IsInitialised());
  // The adapted delay of 60 ms counts, not the requested 5: at 48 frames per millisecond that is
  // 2880 frames.
  EXPECT_EQ(soxr->TargetFrames(), 60u * 48);
  ASSERT_NE(receiver->GetStretchBufferMetrics(), nullptr);
  EXPECT_EQ(Description(registry_, "rx.Receiver.StretchBuffer"), "Soxr.OnPull[60:120]");

  ASSERT_TRUE(receiver->_initStretchBuffer(Receive(pcm, 5, 9, 2)).IsOk());
  EXPECT_NE(dynamic_cast<Media::BypassStretchBuffer*>(receiver->GetStretchBuffer().get()), nullptr);
  // The same component now carries the new buffer's text, which ends in the delay and its maximum.
  // PCM keeps the requested 5 and 9.
  EXPECT_EQ(Description(registry_, "rx.Receiver.StretchBuffer"), "Bypass.OnPull[5:9]");

  ASSERT_TRUE(receiver->_initStretchBuffer(Receive(pcm, 20, 60, 3)).IsOk());
  auto* channels = dynamic_cast<Media::RtpChannelsStretchBuffer*>(receiver->GetStretchBuffer().get());
  ASSERT_NE(channels, nullptr);
  // One child for each channel of the stereo format.
  EXPECT_EQ(channels->Children().size(), 2u);

  // Every buffer's family carries the stream name and its component.
  std::map<std::string, int> components;
  for (const metrics::MetricFamily& f : registry_.Collect()) {
    for (const auto& m : f.metrics) {
      std::map<std::string, std::string> labels;
      for (const auto& label : m.labels) labels[label.name] = label.value;
      // A label that is absent reads as an empty string here, so metrics carrying the stream name
      // without a component are counted under the empty key.
      if (labels["device_id"] == "rx") ++components[labels["comp_id"]];
    }
  }
  EXPECT_GT(components["soxr_stretch_buffer"], 0);
  EXPECT_GT(components["bypass_stretch_buffer"], 0);
  EXPECT_GT(components[""], 0);  // the receiver's statistics: the stream name only
}

TEST_F(ReceiveSetupTest, AKindWithoutBufferFailsAndEmptiesTheSlot) {
  const media::AudioFormat pcm(media::AudioCodecType::PCM16Fixed, 48000, 1);
  auto receiver = Receiver();
  // A working buffer goes in first, so the first failure has something to remove; the later kinds
  // then fail on a slot that is already empty.
  ASSERT_TRUE(receiver->_initStretchBuffer(Receive(pcm, 20, 60, 1)).IsOk());
  for (uint32_t kind : {0u, 4u, 99u}) {
    ErrInfo ei = receiver->_initStretchBuffer(Receive(pcm, 20, 60, kind));
    EXPECT_FALSE(ei.IsOk()) << kind;
    EXPECT_EQ(ei.GetText(), L"Can't create stretch buffer. CreateAndInitSyncStretchBuffer returned null") << kind;
    EXPECT_STREQ(ei.GetMethod(), "Network::RtpStretchReceiver::_initStretchBuffer");
    ei.SetChecked();
    // The statistics that measured the released buffer go with it.
    EXPECT_EQ(receiver->GetStretchBuffer(), nullptr) << kind;
    EXPECT_EQ(receiver->GetStretchBufferMetrics(), nullptr) << kind;
  }
  // Each function refuses the other's kind, while the receiver's own set-up step accepts both 1
  // and 3, so the choice between the two has to be made before they are called.
  EXPECT_EQ(Network::CreateAndInitSyncStretchBuffer(registry_, Receive(pcm, 20, 60, 3)), nullptr);
  EXPECT_EQ(Network::CreateChannelsStretchBuffer(registry_, Receive(pcm, 20, 60, 1)), nullptr);
}

TEST_F(ReceiveSetupTest, BufferErrorTextsReachTheReceiverLog) {
  const media::AudioFormat pcm(media::AudioCodecType::PCM16Fixed, 48000, 1);
  // The receiver's own switches, from the log settings.
  auto log = log_.Log();
  for (const wchar_t* id : {L"rx.Receiver.Log", L"rx.Receiver.State", L"rx.Receiver.Trace"}) {
    log->SetLogStreamState(id, true);
  }
  auto receiver = Receiver();
  // Switched off before the buffer is made: the checks below hold because the receiver took the
  // switches at its creation and passes them on to the buffer.
  for (const wchar_t* id : {L"rx.Receiver.Log", L"rx.Receiver.State", L"rx.Receiver.Trace"}) {
    log->SetLogStreamState(id, false);
  }
  ASSERT_TRUE(receiver->_initStretchBuffer(Receive(pcm, 20, 60, 1)).IsOk());
  auto* soxr = dynamic_cast<Media::SoxrStretchBuffer*>(receiver->GetStretchBuffer().get());
  ASSERT_NE(soxr, nullptr);
  EXPECT_TRUE(soxr->Params().LogSwitch);
  EXPECT_TRUE(soxr->Params().StateSwitch);
  // The receiver reports its pulls and pushes to the statistics it was given.
  receiver->GetStretchBufferMetrics()->OnPull(os::GetTimeUs(), false);
  std::wostringstream text;
  receiver->GetStretchBufferMetrics()->WriteStatistics(text);
  // The `false` given to OnPull reports a failed pull, hence one error in one pull.
  EXPECT_NE(text.str().find(L"pull_errors=1/1("), std::wstring::npos) << text.str();
}

}  // namespace
