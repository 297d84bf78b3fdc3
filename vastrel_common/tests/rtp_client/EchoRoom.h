#pragma once
// A desk for the RTP audio client's echo tests: a loudspeaker and a
// microphone in one room, put in place of the Emulation driver's devices
// (the sound card and the air are what a real panel has outside the
// program). One sync manager ticks once per period. Each tick the
// loudspeaker asks its source for a period and plays it after the
// `latencyMs` of audio it holds (a device with that much buffering, which it
// reports as its output delay); what it plays reaches the microphone
// `acousticMs` later at `gain`, with the microphone's own faint noise
// (80 dB below full scale), and the microphone hands the period it picked
// up to its callback in the same tick. The room counts the energy the
// microphone delivered, so a test can compare what the client sent with
// what it would have sent without an echo canceller.
//
//   TestSupport::EchoRoom room({.latencyMs = 40, .acousticMs = 5, .gain = 0.5f});
//   auto installed = room.Install();   // Emulation devices are the room's now
//
// Devices take 32-bit float mono; the first Init sets the room's rate and
// period. Header-only; include it by path.
//
// Thread affinity: the devices' operations come from the owner's thread;
// the tick runs on the sync manager's thread and calls the callbacks with
// the room's mutex held. Stop never holds the mutex while it stops the sync
// manager. The output delay is an atomic, read from any thread.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/IAudioDevice.h"
#include "brain/SyncManager.h"

namespace TestSupport {

struct EchoRoomSettings {
  uint32_t latencyMs = 40;
  uint32_t acousticMs = 5;
  float gain = 0.5f;
};

class EchoRoom : public Network::ISyncTarget {
 public:
  explicit EchoRoom(EchoRoomSettings settings)
      : settings_(settings), sync_(Network::CreateSyncManager(L"EchoRoom.Sync", false)) {
    sync_->AddTarget(this);
  }
  ~EchoRoom() override {
    sync_->Stop().SetChecked();
    sync_->DelTarget(this).SetChecked();
  }
  EchoRoom(const EchoRoom&) = delete;
  EchoRoom& operator=(const EchoRoom&) = delete;

  // The Emulation driver makes the room's loudspeaker and microphone while
  // the result lives.
  std::unique_ptr<media::AudioDriverTable::Replacement> Install() {
    media::AudioDriverHooks hooks;
    hooks.createCaptureDevice = [this](media::IAudioSystemInternal&) -> std::unique_ptr<media::IAudioCaptureDevice> {
      return std::make_unique<Microphone>(*this);
    };
    hooks.createPlaybackDevice = [this](media::IAudioSystemInternal&) -> std::unique_ptr<media::IAudioPlaybackDevice> {
      return std::make_unique<Loudspeaker>(*this);
    };
    return std::make_unique<media::AudioDriverTable::Replacement>(media::AudioDriverType::Emulation, hooks);
  }

  // The energy (sum of squares) and the samples the microphone delivered
  // since the last reset.
  struct Energy {
    double sum = 0.0;
    uint64_t samples = 0;
  };
  Energy TakeEnergy() {
    std::lock_guard<std::mutex> lock(mutex_);
    const Energy energy = energy_;
    energy_ = Energy();
    return energy;
  }

  void OnSync(Network::ISyncSource*, int64_t, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (period_ == 0) return;
    block_.assign(period_, 0.0f);
    if (speaker_.running && speaker_.source) {
      speaker_.source(reinterpret_cast<unsigned char*>(block_.data()), block_.size() * sizeof(float));
    }
    // Through the loudspeaker's buffer into the air, and from the air into
    // the microphone.
    held_.insert(held_.end(), block_.begin(), block_.end());
    for (uint32_t i = 0; i < period_; ++i) {
      air_.push_back(held_.front());
      held_.pop_front();
      block_[i] = settings_.gain * air_.front() + 0.001f * noise_(generator_);
      air_.pop_front();
    }
    if (microphone_.running && microphone_.data) {
      // Counted first: the client works on the delivered block in place.
      for (float s : block_) energy_.sum += double(s) * s;
      energy_.samples += block_.size();
      microphone_.data(reinterpret_cast<unsigned char*>(block_.data()), block_.size() * sizeof(float));
    }
  }

 private:
  struct Side {
    media::AudioDeviceState state = media::AudioDeviceState::Created;
    bool running = false;
    media::AudioPlaybackDataCallback source;
    media::AudioCaptureDataCallback data;
  };

  ErrInfo Init(Side& side, const media::AudioDeviceInitSettings& settings) {
    ERRINFO(ei);
    const media::AudioFormat& format = settings.format;
    if (format.GetCodecType() != media::AudioCodecType::PCM32Float || format.GetNumChans() != 1 ||
        settings.periodReqSizeSamples == 0)
      return ei.SetAppError(L"The room takes mono 32-bit float periods");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (period_ != 0 && (period_ != settings.periodReqSizeSamples || rate_ != format.GetSampleFreq()))
        return ei.SetAppError(L"The room runs at another rate or period");
      if (period_ == 0) {
        period_ = settings.periodReqSizeSamples;
        rate_ = format.GetSampleFreq();
        held_.assign(size_t(rate_) * settings_.latencyMs / 1000, 0.0f);
        air_.assign(size_t(rate_) * settings_.acousticMs / 1000, 0.0f);
        delay_.store(uint32_t(held_.size()));
      }
      side.state = media::AudioDeviceState::Initialized;
    }
    return sync_->SetSyncFreq(rate_, period_);
  }

  ErrInfo Start(Side& side) {
    ERRINFO(ei);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (side.state != media::AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: not initialized");
      side.state = media::AudioDeviceState::Started;
      side.running = true;
    }
    return sync_->IsStarted() ? ei : sync_->Start();
  }

  void Stop(Side& side) {
    bool idle = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (side.state != media::AudioDeviceState::Started) return;
      side.state = media::AudioDeviceState::Initialized;
      side.running = false;
      idle = !speaker_.running && !microphone_.running;
    }
    if (idle) sync_->Stop().SetChecked();
  }

  void Deinit(Side& side) {
    Stop(side);
    std::lock_guard<std::mutex> lock(mutex_);
    side.state = media::AudioDeviceState::Created;
  }

  media::AudioDeviceState State(const Side& side) {
    std::lock_guard<std::mutex> lock(mutex_);
    return side.state;
  }

  template <class Interface>
  class Device : public Interface {
   public:
    Device(EchoRoom& room, Side& side) : room_(room), side_(side) {}
    ~Device() override { room_.Deinit(side_); }
    ErrInfo Init(const media::AudioDeviceInitSettings& settings) override { return room_.Init(side_, settings); }
    void Deinit() override { room_.Deinit(side_); }
    ErrInfo Start() override { return room_.Start(side_); }
    void Stop() override { room_.Stop(side_); }
    bool IsStarted() override { return room_.State(side_) == media::AudioDeviceState::Started; }
    media::AudioDeviceState GetState() override { return room_.State(side_); }
    uint32_t GetPeriodSizeSamples() override { return room_.period_; }
    uint32_t GetSampleRate() override { return room_.rate_; }
    void SetBufferCallback(media::AudioBufferCallback) override {}
    void SetStateCallback(media::AudioDeviceStateCallback) override {}
    uint32_t GetBufferSizeSamples() override { return room_.period_; }
    uint64_t GetSamplePosition() override { return 0; }

   protected:
    EchoRoom& room_;
    Side& side_;
  };

  class Loudspeaker : public Device<media::IAudioPlaybackDevice> {
   public:
    explicit Loudspeaker(EchoRoom& room) : Device(room, room.speaker_) {}
    void SetDataCallback(media::AudioPlaybackDataCallback callback) override {
      std::lock_guard<std::mutex> lock(room_.mutex_);
      side_.source = std::move(callback);
    }
    void SetDrainedCallback(media::AudioDrainedCallback) override {}
    uint32_t GetOutputDelaySamples() override { return room_.delay_.load(); }
  };

  class Microphone : public Device<media::IAudioCaptureDevice> {
   public:
    explicit Microphone(EchoRoom& room) : Device(room, room.microphone_) {}
    void SetDataCallback(media::AudioCaptureDataCallback callback) override {
      std::lock_guard<std::mutex> lock(room_.mutex_);
      side_.data = std::move(callback);
    }
  };

  const EchoRoomSettings settings_;
  std::unique_ptr<Network::SyncManager> sync_;
  std::mutex mutex_;
  Side speaker_;
  Side microphone_;
  uint32_t period_ = 0;
  uint32_t rate_ = 0;
  std::deque<float> held_;  // the loudspeaker's buffer
  std::deque<float> air_;   // on the way to the microphone
  std::vector<float> block_;
  std::atomic<uint32_t> delay_{0};
  std::mt19937 generator_{11};
  std::normal_distribution<float> noise_{0.0f, 0.1f};
  Energy energy_;
};

}  // namespace TestSupport
