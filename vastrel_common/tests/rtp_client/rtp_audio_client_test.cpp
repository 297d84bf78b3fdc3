// The RTP audio client with the emulated devices ("Sinus" captures a tone,
// "Null" plays into nothing), ALSA devices of the test's own configuration,
// and a UDP peer on 127.0.0.1 standing in for the server's media side.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../../../subm_common/tests/support/UdpPeer.h"
#include "../../../subm_libmediaelem/tests/wave/AlsaTestConfig.h"
#include "RtpPcm16.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchTransceiver.h"
#include "vastrel_common/rtp/RtpAudioClient.h"

// One ALSA configuration for the whole program, made before anything asks
// ALSA (the two-process test uses it too).
TestSupport::AlsaTestConfig g_clientAlsa;

namespace {

TestSupport::AlsaTestConfig& alsaConfig = g_clientAlsa;

using namespace std::chrono_literals;
namespace ap = Media::AudioProcessing;
using media::AudioDeviceRef;
using media::AudioDeviceType;
using media::AudioDriverType;

const AudioDeviceRef kSinus{L"Sinus", AudioDeviceType::Capture, AudioDriverType::Emulation};
const AudioDeviceRef kNull{L"Null", AudioDeviceType::Playback, AudioDriverType::Emulation};
const char kIncomplete[] = "Can't reset RTP: got incomplete ClientRtpParams from server";

template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string Utf8(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The largest absolute 16-bit sample of an RTP packet's PCM payload, as a
// fraction of full scale.
float PacketPeak(const std::string& packet) {
  int peak = 0;
  for (int16_t s : TestSupport::Pcm16Samples(packet)) peak = std::max(peak, std::abs(int(s)));
  return float(peak) / 32768.0f;
}

// 10 ms of 16-bit mono PCM at 48 kHz, every sample `value`.
std::string PcmPacket(uint16_t sequence, int16_t value) {
  return TestSupport::Pcm16Packet(sequence, std::vector<int16_t>(480, value));
}

class RtpAudioClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = std::make_unique<Media::RtpAudioClient>(registry_);
    client_->SetCaptureStateCallback([this](bool ok, const std::wstring& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      captureStates_.emplace_back(ok, Utf8(text));
    });
    client_->SetPlaybackStateCallback([this](bool ok, const std::wstring& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      playbackStates_.emplace_back(ok, Utf8(text));
    });
    client_->SetInputLevelCallback([this](float level) {
      std::lock_guard<std::mutex> lock(mutex_);
      inputLevels_.push_back(level);
    });
    client_->SetOutputLevelCallback([this](float level) {
      std::lock_guard<std::mutex> lock(mutex_);
      outputLevels_.push_back(level);
    });
  }
  void TearDown() override { client_.reset(); }

  // 16-bit mono PCM at 48 kHz in 10 ms packets, received on 127.0.0.1 (port
  // chosen by the system) and sent to the peer.
  Vastrel::Core::ClientRtpParams Params() {
    Vastrel::Core::ClientRtpParams p;
    p.Format.Set(media::AudioCodecType::PCM16Fixed, 48000, 1, nullptr);
    p.AudioDataLength = 10;
    p.RecvDelay = 20;
    p.RecvDelayMax = 200;
    p.ClientTransport.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
    p.ServerTransport.Addr1 = peer_.Address();
    return p;
  }
  void UseEmulatedDevices() {
    client_->SetCaptureDevice(kSinus).SetChecked();
    client_->SetPlaybackDevice(kNull).SetChecked();
  }
  // The peak of the next packet that reaches the peer.
  std::optional<float> NextPeak() {
    const std::optional<std::string> packet = peer_.Receive(20s);
    if (!packet) return std::nullopt;
    return PacketPeak(*packet);
  }
  // Drops what the peer received so far, then the peak of a later packet.
  std::optional<float> FreshPeak() {
    while (peer_.Receive(0ms)) {
    }
    NextPeak();  // may have been captured before the change
    NextPeak();
    return NextPeak();
  }
  Network::SockAddr ClientInput() {
    auto* io = dynamic_cast<Network::RtpStretchTransceiver*>(&client_->GetRtpIo());
    return io && io->GetReceiver() ? io->GetReceiver()->GetInputAddress(0) : Network::SockAddr();
  }
  template <class T>
  std::vector<T> Copy(const std::vector<T>& v) {
    std::lock_guard<std::mutex> lock(mutex_);
    return v;
  }
  void ClearLevels() {
    std::lock_guard<std::mutex> lock(mutex_);
    inputLevels_.clear();
    outputLevels_.clear();
  }

  metrics::Registry registry_;
  TestSupport::UdpPeer peer_;
  std::unique_ptr<Media::RtpAudioClient> client_;
  std::mutex mutex_;
  std::vector<std::pair<bool, std::string>> captureStates_;
  std::vector<std::pair<bool, std::string>> playbackStates_;
  std::vector<float> inputLevels_;
  std::vector<float> outputLevels_;
};

TEST_F(RtpAudioClientTest, SettersBeforeResetRtpOnlyStore) {
  client_->SetAudioParams(40, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  EXPECT_EQ(Utf8(client_->SetCaptureDevice(kSinus).GetText()),
            "SetCaptureDevice error: audio format is not specified yet");
  EXPECT_EQ(Utf8(client_->SetPlaybackDevice(kNull).GetText()),
            "SetPlaybackDevice error: audio format is not specified yet");
  // The same reference again: success, nothing done.
  EXPECT_TRUE(client_->SetCaptureDevice(kSinus).IsOk());
  EXPECT_EQ(client_->GetCaptureDevice(), nullptr);
  EXPECT_EQ(client_->GetPlaybackDevice(), nullptr);
  EXPECT_EQ(client_->GetCaptureInitCount() + client_->GetPlaybackInitCount(), 0u);
  EXPECT_TRUE(Copy(captureStates_).empty());

  // Parameters without queue sizes: the transceiver comes up, no device.
  client_->SetAudioParams(0, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  EXPECT_TRUE(client_->GetRtpIo().IsStarted());
  EXPECT_EQ(client_->GetCaptureDevice(), nullptr);
  EXPECT_EQ(client_->GetInputGains(), std::vector<float>{1.0f});
}

TEST_F(RtpAudioClientTest, ResetRtpRefusesFormatsOutsideTheBounds) {
  struct Row {
    media::AudioCodecType codec;
    uint32_t rate;
    uint32_t channels;
    bool ok;
    std::string error;  // a rate or channel count out of bounds is named
  };
  const std::string bounds = " is outside 1000-384000 Hz, 1-128 channels";
  const Row rows[] = {
      {media::AudioCodecType::Undefined, 48000, 1, false, kIncomplete},
      {media::AudioCodecType::PCM16Fixed, 0, 1, false, kIncomplete},
      {media::AudioCodecType::PCM16Fixed, 999, 1, false, "Can't reset RTP: the server's rate 999 Hz or channel count 1" + bounds},
      {media::AudioCodecType::PCM16Fixed, 384001, 2, false,
       "Can't reset RTP: the server's rate 384001 Hz or channel count 2" + bounds},
      {media::AudioCodecType::PCM16Fixed, 48000, 129, false,
       "Can't reset RTP: the server's rate 48000 Hz or channel count 129" + bounds},
      {media::AudioCodecType::PCM16Fixed, 1000, 1, true, ""},
      {media::AudioCodecType::PCM16Fixed, 384000, 128, true, ""}};
  for (const Row& row : rows) {
    const std::string name = std::to_string(row.rate) + " Hz, " + std::to_string(row.channels) + " channels";
    Vastrel::Core::ClientRtpParams p = Params();
    p.Format.Set(row.codec, row.rate, row.channels, nullptr);
    const std::optional<Vastrel::Core::ClientRtpParams> before = client_->GetRtpParams();
    ErrInfo ei = client_->ResetRtp(p);
    EXPECT_EQ(ei.IsOk(), row.ok) << name;
    if (!row.ok) {
      EXPECT_EQ(Utf8(ei.GetText()), row.error) << name;
      EXPECT_EQ(client_->GetRtpParams().has_value(), before.has_value()) << name;
      if (before) {
        EXPECT_FALSE(*client_->GetRtpParams() != *before) << name;
      }
    } else {
      ASSERT_TRUE(client_->GetRtpParams()) << name;
      EXPECT_EQ(client_->GetRtpParams()->Format.GetNumChans(), row.channels) << name;
    }
  }
  // The gains took the channel count of the first valid format and kept it.
  EXPECT_EQ(client_->GetInputGains().size(), 1u);
}

// The same parameters again only restart the devices (the emulated devices
// drop their callbacks when stopped, so audio must flow again); changed
// ones initialise both directions anew.
TEST_F(RtpAudioClientTest, SameParametersRestartOnlyChangedOnesInitialise) {
  client_->SetAudioParams(40, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  UseEmulatedDevices();
  ASSERT_TRUE(client_->IsCaptureInitialized() && client_->IsPlaybackInitialized());
  ASSERT_TRUE(WaitUntil([&] { return client_->GetCaptureDevice()->IsStarted(); }));
  ASSERT_TRUE(NextPeak());
  const uint32_t captureInits = client_->GetCaptureInitCount();
  const uint32_t playbackInits = client_->GetPlaybackInitCount();

  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  EXPECT_EQ(client_->GetCaptureInitCount(), captureInits);
  EXPECT_EQ(client_->GetPlaybackInitCount(), playbackInits);
  EXPECT_TRUE(client_->GetCaptureDevice()->IsStarted());
  EXPECT_TRUE(client_->GetPlaybackDevice()->IsStarted());
  EXPECT_TRUE(FreshPeak()) << "no audio after the restart";

  Vastrel::Core::ClientRtpParams changed = Params();
  changed.RecvDelay = 30;
  ASSERT_TRUE(client_->ResetRtp(changed).IsOk());
  EXPECT_EQ(client_->GetCaptureInitCount(), captureInits + 1);
  EXPECT_EQ(client_->GetPlaybackInitCount(), playbackInits + 1);
  EXPECT_TRUE(FreshPeak());

  // An invalid format stops audio and keeps the parameters.
  Vastrel::Core::ClientRtpParams invalid = Params();
  invalid.Format.Set(media::AudioCodecType::PCM16Fixed, 48000, 0, nullptr);
  EXPECT_EQ(Utf8(client_->ResetRtp(invalid).GetText()), kIncomplete);
  EXPECT_FALSE(client_->GetCaptureDevice()->IsStarted());
  EXPECT_FALSE(client_->GetPlaybackDevice()->IsStarted());
  EXPECT_EQ(client_->GetRtpParams()->RecvDelay, 30u);
  client_->CheckStart();
  EXPECT_TRUE(client_->GetCaptureDevice()->IsStarted());
}

TEST_F(RtpAudioClientTest, AudioParamsThatChangeNothingDoNothing) {
  client_->SetAudioParams(40, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  UseEmulatedDevices();
  const uint32_t inits = client_->GetCaptureInitCount() + client_->GetPlaybackInitCount();
  client_->SetAudioParams(40, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  EXPECT_EQ(client_->GetCaptureInitCount() + client_->GetPlaybackInitCount(), inits);
  // A new playback queue initialises playback alone.
  client_->SetAudioParams(40, 60, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  EXPECT_EQ(client_->GetPlaybackInitCount() + client_->GetCaptureInitCount(), inits + 1);
  EXPECT_EQ(client_->GetPlaybackSettings()->bufferSizeSamples, 48u * 60);
  EXPECT_TRUE(client_->GetPlaybackDevice()->IsStarted());
  EXPECT_TRUE(client_->GetCaptureDevice()->IsStarted());
}

// A capture device that takes only 16-bit samples (a file of a steady
// quarter of full scale behind a 16-bit plug): the client converts, the
// processing side stays 32-bit float in the stream's rate and channels.
TEST_F(RtpAudioClientTest, SixteenBitOnlyCaptureDeviceConverts) {
  ASSERT_TRUE(alsaConfig.ok());
  {
    std::ofstream tone(alsaConfig.Path("tone16.raw"), std::ios::binary);
    const std::vector<int16_t> samples(48000 * 20, 8192);
    tone.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
  }
  client_->SetAudioParams(40, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  ErrInfo ei = client_->SetCaptureDevice({L"tonein16", AudioDeviceType::Capture, AudioDriverType::Platform});
  ASSERT_TRUE(ei.IsOk()) << Utf8(ei.ToString());
  EXPECT_TRUE(client_->IsCaptureConverting());
  EXPECT_EQ(client_->GetCaptureSettings()->format.GetCodecType(), media::AudioCodecType::PCM16Fixed);
  EXPECT_EQ(client_->GetCaptureSettings()->periodReqSizeSamples, 480u);
  EXPECT_EQ(client_->GetCaptureSettings()->bufferSizeSamples, 48u * 40);
  EXPECT_EQ(client_->GetRtpIo().GetInfo().Format.GetCodecType(), media::AudioCodecType::PCM16Fixed);
  const std::optional<float> peak = FreshPeak();
  ASSERT_TRUE(peak);
  EXPECT_NEAR(*peak, 0.25f, 0.001f);
  ASSERT_TRUE(WaitUntil([&] { return !Copy(inputLevels_).empty(); }));
  EXPECT_NEAR(Copy(inputLevels_).back(), 0.25f, 0.001f);

  ASSERT_TRUE(client_->SetCaptureDevice(kSinus).IsOk());
  EXPECT_FALSE(client_->IsCaptureConverting());
}

TEST_F(RtpAudioClientTest, InputMuteAndGainShapeWhatIsSent) {
  client_->SetAudioParams(40, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  UseEmulatedDevices();
  const std::optional<float> full = FreshPeak();
  ASSERT_TRUE(full);
  ASSERT_GT(*full, 0.1f);

  // One dB value in two entries on a mono stream changes the one factor.
  client_->SetInputGain({-6.0f, -6.0f}, false);
  ASSERT_EQ(client_->GetInputGains().size(), 1u);
  EXPECT_NEAR(client_->GetInputGains()[0], 0.501187f, 1e-5);
  const std::optional<float> half = FreshPeak();
  ASSERT_TRUE(half);
  EXPECT_NEAR(*half / *full, 0.501187f, 0.01f);
  client_->SetInputGain({0.25f}, true);
  EXPECT_NEAR(*FreshPeak() / *full, 0.25f, 0.01f);

  client_->SetInputMuted(true);
  EXPECT_EQ(*FreshPeak(), 0.0f);
  ClearLevels();
  ASSERT_TRUE(WaitUntil([&] { return Copy(inputLevels_).size() >= 2; }));
  EXPECT_EQ(Copy(inputLevels_).back(), 0.0f);
  client_->SetInputMuted(false);
  EXPECT_GT(*FreshPeak(), 0.1f);
}

// Received audio played through a 16-bit-only ALSA device (converted) into
// a file: the level and the file follow the output gain; muted, nothing is
// read from the stream, the level rests, and the device plays silence.
TEST_F(RtpAudioClientTest, ReceivedAudioReachesThePlaybackLevelWithItsGain) {
  ASSERT_TRUE(alsaConfig.ok());
  client_->SetAudioParams(40, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  client_->SetCaptureDevice(kSinus).SetChecked();
  ErrInfo ei = client_->SetPlaybackDevice({L"recorder16", AudioDeviceType::Playback, AudioDriverType::Platform});
  ASSERT_TRUE(ei.IsOk()) << Utf8(ei.ToString());
  EXPECT_TRUE(client_->IsPlaybackConverting());
  const Network::SockAddr input = ClientInput();
  ASSERT_TRUE(input.IsValid());

  // The peer keeps a steady stream of half full scale going.
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    uint16_t sequence = 0;
    auto next = std::chrono::steady_clock::now();
    while (sending.load()) {
      peer_.SendTo(input, PcmPacket(sequence++, 16384));
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });
  auto levelNear = [&](float expected) {
    return WaitUntil([&] {
      const std::vector<float> levels = Copy(outputLevels_);
      return !levels.empty() && std::fabs(levels.back() - expected) < 0.01f;
    });
  };
  // The last `count` samples the recorder wrote.
  auto playedTail = [&](size_t count) {
    std::ifstream file(alsaConfig.Path("played16.raw"), std::ios::binary | std::ios::ate);
    const std::streamoff size = file.tellg();
    std::vector<int16_t> tail(count);
    if (size < std::streamoff(count * 2)) return std::vector<int16_t>();
    file.seekg(size - std::streamoff(count * 2));
    file.read(reinterpret_cast<char*>(tail.data()), std::streamsize(count * 2));
    return tail;
  };
  EXPECT_TRUE(levelNear(0.5f));
  client_->SetOutputGain({-6.0206f, -6.0206f}, false);
  EXPECT_TRUE(levelNear(0.25f));
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<int16_t> tail = playedTail(480);
    return !tail.empty() && std::abs(tail.front() - 8192) <= 2 && std::abs(tail.back() - 8192) <= 2;
  }));

  // Muted: the transceiver is not read, the level rests, the device gets
  // silence although it converts.
  client_->SetOutputMuted(true);
  std::this_thread::sleep_for(100ms);  // let a buffer in flight finish
  ClearLevels();
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<int16_t> tail = playedTail(4800);
    return !tail.empty() && std::all_of(tail.begin(), tail.end(), [](int16_t s) { return s == 0; });
  }));
  EXPECT_TRUE(Copy(outputLevels_).empty());
  client_->SetOutputMuted(false);
  EXPECT_TRUE(levelNear(0.25f));
  sending.store(false);
  sender.join();
}

// A direction that fails to initialise reports the error through its state
// callback and keeps it: a later CheckStart succeeds without reporting ok.
// A good device then reports ok with an empty text.
TEST_F(RtpAudioClientTest, StateCallbacksReportFailuresUntilAnInitialisationSucceeds) {
  client_->SetAudioParams(40, 40, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  const AudioDeviceRef none{L"nothing", AudioDeviceType::Capture, AudioDriverType::NullDevice};
  EXPECT_EQ(Utf8(client_->SetCaptureDevice(none).GetText()), "InitCapture error: capture device object not created");
  ASSERT_FALSE(Copy(captureStates_).empty());
  EXPECT_EQ(Copy(captureStates_).back(),
            std::make_pair(false, std::string("InitCapture error: capture device object not created")));
  const size_t reported = Copy(captureStates_).size();
  EXPECT_EQ(Utf8(client_->CheckStartCapture().GetText()), "CheckStartCapture error: capture device object not created");
  // The same error again is not reported twice.
  EXPECT_EQ(Copy(captureStates_).size(), reported + 1);

  ASSERT_TRUE(client_->SetCaptureDevice(kSinus).IsOk());
  EXPECT_EQ(Copy(captureStates_).back(), std::make_pair(true, std::string()));

  // An ALSA device that cannot open: Init's error is reported, CheckStart
  // then succeeds without a start and without an ok report.
  const AudioDeviceRef broken{L"Default", AudioDeviceType::Capture, AudioDriverType::Platform};
  ErrInfo failed = client_->SetCaptureDevice(broken);
  ASSERT_FALSE(failed.IsOk());
  EXPECT_EQ(Copy(captureStates_).back().first, false);
  const size_t afterFailure = Copy(captureStates_).size();
  EXPECT_TRUE(client_->CheckStartCapture().IsOk());
  EXPECT_EQ(Copy(captureStates_).size(), afterFailure);
  EXPECT_FALSE(client_->IsCaptureInitialized());
}

// The echo reference joins the directions: with the processor on, capture
// buffers are processed once played audio filled the reference; with output
// muted the reference stays empty and capture goes out unprocessed.
TEST_F(RtpAudioClientTest, EchoReferenceFeedsTheProcessorOnlyFromPlayedAudio) {
  ap::AudioProcessorInfo info;
  info.echoCanceller = true;
  client_->SetOutputMuted(true);
  client_->SetAudioParams(40, 40, ap::EngineType::Bypass, &info, ap::ProcessorMode::Sync);
  EXPECT_TRUE(client_->IsProcessingActive());
  EXPECT_FALSE(client_->HasAudioProcessor());  // nothing before the devices
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  UseEmulatedDevices();
  client_->RestartAudio();
  ASSERT_TRUE(client_->HasAudioProcessor());
  EXPECT_EQ(client_->GetEchoQueueCapacity(), 1u * 48 * 40);

  ASSERT_TRUE(WaitUntil([&] { return client_->GetEchoSkippedCount() >= 5; }));
  EXPECT_EQ(client_->GetEchoProcessedCount(), 0u);
  ASSERT_TRUE(NextPeak());

  client_->SetOutputMuted(false);
  EXPECT_TRUE(WaitUntil([&] { return client_->GetEchoProcessedCount() >= 5; }));

  // Engine None with the options still on: processing inactive, the
  // existing processor stays.
  client_->SetAudioParams(40, 40, ap::EngineType::None, &info, ap::ProcessorMode::Sync);
  EXPECT_FALSE(client_->IsProcessingActive());
  EXPECT_TRUE(client_->HasAudioProcessor());
  EXPECT_TRUE(client_->GetCaptureDevice()->IsStarted());
}

// Opus at 44.1 kHz, a rate libopus does not run at (a server may set it up:
// the panel offers Opus). ResetRtp still succeeds and the devices run, on
// silence; the stream is reported lost through the RTP input event
// callback, and its failure is written once. The server's switch to 48 kHz
// plays again. The peer sends every packet back as it came.
TEST_F(RtpAudioClientTest, AStreamItsCodecCannotRunIsReportedLostAndPlaysAgainAt48kHz) {
  std::vector<Network::RtpInputEvent> events;
  client_->SetRtpInputEventCallback([&](Network::RtpInputEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events.push_back(event);
  });
  auto opus = [&](uint32_t rate) {
    Vastrel::Core::ClientRtpParams p = Params();
    p.Name = L"panel";
    p.Format.Set(media::AudioCodecType::OPUS, rate, 1, std::make_shared<media::OpusAudioCodecParameters>());
    return p;
  };
  // Where the echo goes: the receiver's port changes with every reset.
  std::mutex targetMutex;
  Network::SockAddr target;
  auto aim = [&] {
    const Network::SockAddr input = ClientInput();
    std::lock_guard<std::mutex> lock(targetMutex);
    target = input;
  };
  std::atomic<bool> echoing{true};
  std::thread echo([&] {
    while (echoing.load()) {
      const std::optional<std::string> packet = peer_.Receive(10ms);
      if (!packet) continue;
      std::lock_guard<std::mutex> lock(targetMutex);
      if (target.IsValid()) peer_.SendTo(target, *packet);
    }
  });
  // However the case ends: the echo stops and the client goes before what
  // its callback writes to.
  struct Finish {
    std::function<void()> run;
    ~Finish() { run(); }
  } finish{[&] {
    echoing.store(false);
    echo.join();
    client_.reset();
  }};
  auto eventsSince = [&](size_t from) {
    const std::vector<Network::RtpInputEvent> all = Copy(events);
    return std::vector<Network::RtpInputEvent>(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end());
  };
  auto activeSince = [&](size_t from) {
    const std::vector<Network::RtpInputEvent> later = eventsSince(from);
    return std::find(later.begin(), later.end(), Network::RtpInputEvent::StreamActive) != later.end();
  };
  auto plays = [&] {
    ClearLevels();
    return WaitUntil([&] {
      const std::vector<float> levels = Copy(outputLevels_);
      return !levels.empty() && levels.back() > 0.1f;
    });
  };

  client_->SetAudioParams(40, 40, ap::EngineType::None, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(opus(48000)).IsOk());
  UseEmulatedDevices();
  aim();
  ASSERT_TRUE(WaitUntil([&] { return activeSince(0); })) << "Opus at 48 kHz comes back";
  ASSERT_TRUE(plays());

  TestSupport::LogCapture log;
  const size_t before = Copy(events).size();
  ErrInfo reset = client_->ResetRtp(opus(44100));
  EXPECT_TRUE(reset.IsOk()) << Utf8(reset.ToString());
  aim();
  EXPECT_FALSE(client_->GetRtpIo().IsStarted());
  EXPECT_TRUE(client_->GetCaptureDevice()->IsStarted());
  EXPECT_TRUE(client_->GetPlaybackDevice()->IsStarted());
  const std::vector<Network::RtpInputEvent> lost = eventsSince(before);
  ASSERT_FALSE(lost.empty()) << "no RTP input event: the stream looks as if it ran";
  EXPECT_EQ(lost.back(), Network::RtpInputEvent::StreamLost);
  log.Flush(L"the 44.1 kHz reset is done");
  EXPECT_EQ(log.Count(L" does not run at 44100 Hz"), 1u) << "said once, not also as an unchecked result";
  EXPECT_EQ(log.Count(L"RtpAudioClient \"panel\": the RTP stream does not start: OPUS does not run at 44100 Hz, "
                      L"only at 8000, 12000, 16000, 24000 or 48000 Hz"),
            1u);

  const size_t lostAt = Copy(events).size();
  ASSERT_TRUE(client_->ResetRtp(opus(48000)).IsOk());
  aim();
  EXPECT_TRUE(client_->GetRtpIo().IsStarted());
  EXPECT_TRUE(WaitUntil([&] { return activeSince(lostAt); })) << "48 kHz on the same client is active again";
  EXPECT_TRUE(plays()) << "48 kHz plays again";
}

// Parameters without both transports are no stream: the emulator hands
// them at rest and before a server has answered. The devices run; nothing
// is said at level 0 and no stream is reported lost. Once a stream ran,
// parameters without transports end it, and that is reported.
TEST_F(RtpAudioClientTest, ParametersWithoutTransportsAreNoStreamAndNoFailure) {
  std::vector<Network::RtpInputEvent> events;
  client_->SetRtpInputEventCallback([&](Network::RtpInputEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events.push_back(event);
  });
  struct Row {
    const char* name;
    bool client;
    bool server;
  };
  const Row rows[] = {{"no transport at all", false, false},
                      {"no receiver transport (at rest)", false, true},
                      {"no sender transport", true, false}};
  client_->SetAudioParams(40, 40, ap::EngineType::None, nullptr, ap::ProcessorMode::Sync);
  UseEmulatedDevices();
  TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);
  for (const Row& row : rows) {
    Vastrel::Core::ClientRtpParams p = Params();
    p.Name = L"panel";
    if (!row.client) p.ClientTransport.Addr1.Clear();
    if (!row.server) p.ServerTransport.Addr1.Clear();
    ErrInfo reset = client_->ResetRtp(p);
    EXPECT_TRUE(reset.IsOk()) << row.name;
    EXPECT_FALSE(client_->GetRtpIo().IsStarted()) << row.name;
    ASSERT_TRUE(client_->GetCaptureDevice()) << row.name;
    EXPECT_TRUE(client_->GetCaptureDevice()->IsStarted()) << row.name;
    EXPECT_TRUE(client_->GetPlaybackDevice()->IsStarted()) << row.name;
  }
  log.Flush(L"the resets without a stream are done");
  EXPECT_EQ(log.Count(L"does not start"), 0u);
  EXPECT_EQ(log.Count(L"transport params are not valid"), 3u) << "said at level 2 only, once a reset";
  EXPECT_TRUE(Copy(events).empty()) << "no stream ran, none was lost";

  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  ASSERT_TRUE(client_->GetRtpIo().IsStarted());
  Vastrel::Core::ClientRtpParams none = Params();
  none.ClientTransport.Addr1.Clear();
  ASSERT_TRUE(client_->ResetRtp(none).IsOk());
  EXPECT_FALSE(client_->GetRtpIo().IsStarted());
  const std::vector<Network::RtpInputEvent> after = Copy(events);
  ASSERT_FALSE(after.empty()) << "the stream that ran has ended: reported";
  EXPECT_EQ(after.back(), Network::RtpInputEvent::StreamLost);
}

// A set-up ResetRtp refuses after a running stream (a rate or channel count
// out of bounds) leaves the client in one state: devices and transceiver
// stopped, the stream reported lost. The server's set-up of the stream
// before starts it all again.
TEST_F(RtpAudioClientTest, ARefusedSetUpAfterARunningStreamStopsItAndReportsItLost) {
  std::vector<Network::RtpInputEvent> events;
  client_->SetRtpInputEventCallback([&](Network::RtpInputEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events.push_back(event);
  });
  struct Row {
    uint32_t rate;
    uint32_t channels;
  };
  const Row rows[] = {{500, 1}, {800, 1}, {500000, 1}, {48000, 200}};
  client_->SetAudioParams(40, 40, ap::EngineType::None, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client_->ResetRtp(Params()).IsOk());
  UseEmulatedDevices();
  ASSERT_TRUE(NextPeak()) << "PCM16 48 kHz runs";
  for (const Row& row : rows) {
    const std::string name = std::to_string(row.rate) + " Hz, " + std::to_string(row.channels) + " channels";
    ASSERT_TRUE(client_->GetRtpIo().IsStarted()) << name;
    const size_t before = Copy(events).size();
    Vastrel::Core::ClientRtpParams refused = Params();
    refused.Format.Set(media::AudioCodecType::PCM16Fixed, row.rate, row.channels, nullptr);
    ErrInfo reset = client_->ResetRtp(refused);
    EXPECT_EQ(Utf8(reset.GetText()), "Can't reset RTP: the server's rate " + std::to_string(row.rate) +
                                         " Hz or channel count " + std::to_string(row.channels) +
                                         " is outside 1000-384000 Hz, 1-128 channels")
        << name;
    EXPECT_FALSE(client_->GetRtpIo().IsStarted()) << name << ": the transceiver stays started";
    EXPECT_FALSE(client_->GetCaptureDevice()->IsStarted()) << name;
    EXPECT_FALSE(client_->GetPlaybackDevice()->IsStarted()) << name;
    const std::vector<Network::RtpInputEvent> all = Copy(events);
    ASSERT_GT(all.size(), before) << name << ": no RTP input event, the stream looks as if it ran";
    EXPECT_EQ(all.back(), Network::RtpInputEvent::StreamLost) << name;

    // A second refusal has nothing more to stop or report.
    ErrInfo again = client_->ResetRtp(refused);
    EXPECT_FALSE(again.IsOk()) << name;
    EXPECT_EQ(Copy(events).size(), all.size()) << name;

    ASSERT_TRUE(client_->ResetRtp(Params()).IsOk()) << name;
    EXPECT_TRUE(client_->GetRtpIo().IsStarted()) << name;
    EXPECT_TRUE(client_->GetCaptureDevice()->IsStarted()) << name;
    EXPECT_TRUE(FreshPeak()) << name << ": the stream before plays again";
  }
}

}  // namespace
