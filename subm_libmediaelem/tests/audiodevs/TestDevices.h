/*
 * Lets audio system tests hold capture and playback devices that do no audio work. A shared
 * template implements the common interface: Init, Start, Stop and Deinit each just store a state,
 * which GetState and IsStarted read back. Two subclasses add the callback setters that differ by
 * direction.
 */
#pragma once
// Small stand-ins for tests of the audio system: devices that only keep
// their state, made through the driver table.

#include <cstdint>
#include <memory>

#include "audiodevs/IAudioDevice.h"

namespace TestSupport {

// No transition is checked: Start on a device that is still Created gives Started, and Stop gives
// Initialized from whatever state came before.
template <class Interface>
class StateOnlyDevice : public Interface {
 public:
  explicit StateOnlyDevice(int tag = 0) : tag_(tag) {}
  ErrInfo Init(const media::AudioDeviceInitSettings&) override {
    state_ = media::AudioDeviceState::Initialized;
    return ERRINFO_HERE();
  }
  void Deinit() override { state_ = media::AudioDeviceState::Created; }
  ErrInfo Start() override {
    state_ = media::AudioDeviceState::Started;
    return ERRINFO_HERE();
  }
  void Stop() override { state_ = media::AudioDeviceState::Initialized; }
  bool IsStarted() override { return state_ == media::AudioDeviceState::Started; }
  media::AudioDeviceState GetState() override { return state_; }
  uint32_t GetPeriodSizeSamples() override { return 0; }
  uint32_t GetSampleRate() override { return 0; }
  uint32_t GetBufferSizeSamples() override { return 0; }
  uint64_t GetSamplePosition() override { return 0; }
  // The callback is dropped, so a test must not wait for one.
  void SetBufferCallback(media::AudioBufferCallback) override {}
  void SetStateCallback(media::AudioDeviceStateCallback) override {}
  int tag() const { return tag_; }

 protected:
  media::AudioDeviceState state_ = media::AudioDeviceState::Created;
  int tag_;
};

// The inherited constructor takes the tag, so a device made with 3 returns 3 from tag().
class StateOnlyCaptureDevice : public StateOnlyDevice<media::IAudioCaptureDevice> {
 public:
  using StateOnlyDevice::StateOnlyDevice;
  void SetDataCallback(media::AudioCaptureDataCallback) override {}
};

class StateOnlyPlaybackDevice : public StateOnlyDevice<media::IAudioPlaybackDevice> {
 public:
  using StateOnlyDevice::StateOnlyDevice;
  void SetDataCallback(media::AudioPlaybackDataCallback) override {}
  void SetDrainedCallback(media::AudioDrainedCallback) override {}
};

}  // namespace TestSupport
