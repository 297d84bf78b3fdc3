// The RTP audio client with the real echo canceller (engine WebRTC3) in a
// room: a UDP peer on 127.0.0.1 sends noise, the client plays it through the
// room's loudspeaker, the microphone picks up its echo, and the client sends
// what it captured back to the peer. The echo in what the peer receives must
// lie at least 20 dB below what the microphone picked up, which is what the
// client sends with the engine off (the control row shows it). An echo just
// past what the canceller covers is not removed, and the log says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../../../subm_common/tests/support/UdpPeer.h"
#include "EchoRoom.h"
#include "RtpPcm16.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchTransceiver.h"
#include "vastrel_common/rtp/RtpAudioClient.h"

namespace {

using namespace std::chrono_literals;
namespace ap = Media::AudioProcessing;
using media::AudioDeviceType;
using media::AudioDriverType;

// The room's devices stand in for the emulated ones.
const media::AudioDeviceRef kMicrophone{L"Sinus", AudioDeviceType::Capture, AudioDriverType::Emulation};
const media::AudioDeviceRef kLoudspeaker{L"Null", AudioDeviceType::Playback, AudioDriverType::Emulation};

constexpr uint32_t kPacketMs = 10;
// The canceller converges within a few seconds of the first echo; the echo
// is measured over the seconds after.
constexpr auto kConvergence = 4s;
constexpr auto kMeasured = 3s;

// One packet of 16-bit PCM noise.
std::string NoisePacket(uint16_t sequence, uint32_t frames, std::mt19937& generator) {
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<int16_t> samples(frames);
  for (int16_t& s : samples) s = int16_t(std::clamp(noise(generator) * 32767.0f, -32767.0f, 32767.0f));
  return TestSupport::Pcm16Packet(sequence, samples);
}

// The energy of what reaches the peer, with the sender of the noise.
class NoisePeer {
 public:
  NoisePeer() = default;
  ~NoisePeer() { Stop(); }

  Network::SockAddr Address() const { return peer_.Address(); }

  void Start(const Network::SockAddr& client, uint32_t rate) {
    running_ = true;
    sender_ = std::thread([this, client, rate] {
      std::mt19937 generator(5);
      uint16_t sequence = 0;
      auto next = std::chrono::steady_clock::now();
      while (running_) {
        peer_.SendTo(client, NoisePacket(sequence++, rate / 1000 * kPacketMs, generator));
        next += std::chrono::milliseconds(kPacketMs);
        std::this_thread::sleep_until(next);
      }
    });
    receiver_ = std::thread([this] {
      while (running_) {
        const std::optional<std::string> packet = peer_.Receive(100ms);
        if (!packet) continue;
        const std::vector<int16_t> samples = TestSupport::Pcm16Samples(*packet);
        double sum = 0.0;
        for (int16_t s : samples) sum += double(s) * s / (32768.0 * 32768.0);
        std::lock_guard<std::mutex> lock(mutex_);
        energy_.sum += sum;
        energy_.samples += samples.size();
      }
    });
  }

  void Stop() {
    running_ = false;
    if (sender_.joinable()) sender_.join();
    if (receiver_.joinable()) receiver_.join();
  }

  TestSupport::EchoRoom::Energy TakeEnergy() {
    std::lock_guard<std::mutex> lock(mutex_);
    const TestSupport::EchoRoom::Energy energy = energy_;
    energy_ = TestSupport::EchoRoom::Energy();
    return energy;
  }

 private:
  TestSupport::UdpPeer peer_;
  std::atomic<bool> running_{false};
  std::thread sender_;
  std::thread receiver_;
  std::mutex mutex_;
  TestSupport::EchoRoom::Energy energy_;
};

double MeanPower(const TestSupport::EchoRoom::Energy& energy) {
  return energy.samples == 0 ? 0.0 : energy.sum / double(energy.samples);
}

struct RoomRow {
  uint32_t rate;
  uint32_t latencyMs;
  ap::EngineType engine;
  uint32_t acousticMs = 5;
};

struct RoomOutcome {
  double removedDb = 0.0;
  int32_t hint = 0;
  int32_t unseen = 0;     // the margin the client gave with the hint
  size_t rangeLines = 0;  // the engine's line of an echo past its range
  size_t namedLines = 0;  // of those, the ones that name the stream
};

// The client in the room: the peer's noise played, its echo picked up and
// sent back; what the canceller removed once it converged.
RoomOutcome RunRoom(const RoomRow& row) {
  RoomOutcome outcome;
  TestSupport::LogCapture log;
  TestSupport::EchoRoom room({.latencyMs = row.latencyMs, .acousticMs = row.acousticMs, .gain = 0.5f});
  const auto installed = room.Install();
  metrics::Registry registry;
  NoisePeer peer;
  auto client = std::make_unique<Media::RtpAudioClient>(registry);
  // Before any RTP parameters the setters only keep the references.
  client->SetCaptureDevice(kMicrophone).SetChecked();
  client->SetPlaybackDevice(kLoudspeaker).SetChecked();
  ap::AudioProcessorInfo info;  // the echo canceller and detector on
  client->SetAudioParams(100, 100, row.engine, &info, ap::ProcessorMode::Sync);

  Vastrel::Core::ClientRtpParams params;
  params.Name = L"room";
  params.Format.Set(media::AudioCodecType::PCM16Fixed, row.rate, 1, nullptr);
  params.AudioDataLength = kPacketMs;
  params.RecvDelay = 20;
  params.RecvDelayMax = 200;
  params.ClientTransport.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
  params.ServerTransport.Addr1 = peer.Address();
  EXPECT_TRUE(client->ResetRtp(params).IsOk());
  EXPECT_TRUE(client->GetCaptureDevice() && client->GetCaptureDevice()->IsStarted());
  EXPECT_TRUE(client->GetPlaybackDevice() && client->GetPlaybackDevice()->IsStarted());
  auto* io = dynamic_cast<Network::RtpStretchTransceiver*>(&client->GetRtpIo());
  if (!io || !io->GetReceiver()) {
    ADD_FAILURE() << "no transceiver";
    return outcome;
  }
  peer.Start(io->GetReceiver()->GetInputAddress(0), row.rate);

  std::this_thread::sleep_for(kConvergence);
  room.TakeEnergy();
  peer.TakeEnergy();
  std::this_thread::sleep_for(kMeasured);
  const double picked = MeanPower(room.TakeEnergy());
  const double sent = MeanPower(peer.TakeEnergy());
  peer.Stop();
  outcome.hint = client->GetEchoDelayHintMs();
  outcome.unseen = client->GetEchoDelayUnseenMs();
  client.reset();
  EXPECT_GT(picked, 1e-4) << "no echo reached the microphone";
  outcome.removedDb = 10.0 * std::log10(picked / std::max(sent, 1e-12));
  log.Flush(L"echo room row done");
  outcome.rangeLines = log.Count(L"the echo canceller covers");
  // The engine keeps its name ("WebRTC_APM_" and the processor settings'
  // name, none here); the line's text names the stream.
  outcome.namedLines = log.Count(L"WebRTC_APM_: The echo delay of the stream \"room\" is about ");
  return outcome;
}

// With the default queues (100 ms each) and a loudspeaker of low latency
// (40 ms) or one that holds a playback queue (100 ms), 5 ms of air between
// it and the microphone: the client's old delay hint (200 ms, the sum of the
// queues) lay above the true delay of about 45 ms by more than library 0.3
// forgives, and it removed about 4 dB.
TEST(RtpAudioClientEcho, EchoCancellerRemovesTheRoomsEcho) {
  const RoomRow rows[] = {{16000, 40, ap::EngineType::WebRTC3},
                          {48000, 40, ap::EngineType::WebRTC3},
                          {16000, 100, ap::EngineType::WebRTC3},
                          {16000, 40, ap::EngineType::None}};
  for (const RoomRow& row : rows) {
    const bool cancelling = row.engine == ap::EngineType::WebRTC3;
    const std::string name = std::to_string(row.rate) + " Hz, loudspeaker " + std::to_string(row.latencyMs) +
                             " ms, " + (cancelling ? "canceller" : "no engine");
    SCOPED_TRACE(name);
    const RoomOutcome outcome = RunRoom(row);
    ::testing::Test::RecordProperty("removed_db_" + std::to_string(row.rate) + "_" + std::to_string(row.latencyMs) +
                                        (cancelling ? "" : "_off"),
                                    std::to_string(outcome.removedDb));
    EXPECT_EQ(outcome.rangeLines, 0u);
    if (cancelling) {
      ::testing::Test::RecordProperty("hint_ms_" + std::to_string(row.rate) + "_" + std::to_string(row.latencyMs),
                                      std::to_string(outcome.hint));
      EXPECT_GE(outcome.removedDb, 20.0);
      // Never above the true delay: the loudspeaker's latency and the air.
      EXPECT_LE(outcome.hint, int32_t(row.latencyMs + 5));
    } else {
      EXPECT_LT(std::fabs(outcome.removedDb), 1.0);
    }
  }
}

// An echo just past what the canceller covers (365 ms: a loudspeaker that
// holds 360 ms, 5 ms of air) comes with a hint a few ms below it (360 ms),
// within the range: the canceller drops it, and the log says so once. (Now
// and then the room's echo comes a period early, the canceller removes it
// whole, and nothing need be said; a dropped echo is always said.)
TEST(RtpAudioClientEcho, AnEchoJustPastTheCancellersRangeIsSaid) {
  const RoomOutcome outcome = RunRoom({16000, 360, ap::EngineType::WebRTC3});
  ::testing::Test::RecordProperty("removed_db_16000_360", std::to_string(outcome.removedDb));
  ::testing::Test::RecordProperty("hint_ms_16000_360", std::to_string(outcome.hint));
  EXPECT_LE(outcome.hint, 365);
  // The margin is what the hint cannot see: one playback period (10 ms
  // packets) and the emulated microphone's delay, which it does not report.
  EXPECT_EQ(outcome.unseen, int32_t(kPacketMs));
  EXPECT_LE(outcome.rangeLines, 1u) << "once for the stream";
  EXPECT_EQ(outcome.namedLines, outcome.rangeLines) << "the line names its stream";
  if (outcome.removedDb < 20.0) {
    EXPECT_EQ(outcome.rangeLines, 1u) << "hint " << outcome.hint << " ms, " << outcome.removedDb
                                      << " dB removed, and nothing said";
  }
}

}  // namespace
