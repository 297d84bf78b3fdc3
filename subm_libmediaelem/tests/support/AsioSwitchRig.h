#pragma once
// A capture and a playback ASIO device running on a fake driver that is
// switched by hand, for tests and benchmarks that look at one buffer switch:
// `channels` driver channels each way from 0, a period of `period` frames at
// 48000 Hz, the stream at `streamRate` (another rate makes the wrapper
// resample). The source plays a constant, the sink counts its calls.
// Header-only, beside FakeAsioDriver.h.
//
// Thread affinity: one thread makes, switches and destroys the rig.

#include <string>

#include "FakeAsioDriver.h"
#include "audiodevs/asio/AudioCaptureDeviceAsio.h"
#include "audiodevs/asio/AudioPlaybackDeviceAsio.h"

namespace TestSupport {

class AsioSwitchRig {
 public:
  AsioSwitchRig(const std::wstring& name, uint32_t channels, uint32_t period, uint32_t streamRate)
      : driver_(name, Config(channels)) {
    media::AudioDeviceInitSettingsASIO settings;
    settings.name = name;
    settings.format = media::AudioFormat(media::AudioCodecType::PCM32Float, streamRate, channels);
    settings.periodReqSizeSamples = period;
    settings.channels = {{0, int32_t(channels) - 1}};
    capture_.SetDataCallback([this](unsigned char*, unsigned long long) { ++captured_; });
    playback_.SetSourceCallback([](unsigned char* data, unsigned long long bytes) {
      auto* out = reinterpret_cast<float*>(data);
      for (unsigned long long i = 0; i < bytes / sizeof(float); ++i) out[i] = 0.25f;
      return bytes;
    });
    ok_ = capture_.Init(settings).IsOk() && playback_.Init(settings).IsOk() && capture_.Start().IsOk() &&
          playback_.Start().IsOk();
  }
  ~AsioSwitchRig() {
    capture_.Deinit();
    playback_.Deinit();
  }
  AsioSwitchRig(const AsioSwitchRig&) = delete;
  AsioSwitchRig& operator=(const AsioSwitchRig&) = delete;

  bool ok() const { return ok_; }
  void Switch() { driver_.record().driver.load()->Switch(); }
  long captured() const { return captured_; }
  uint64_t played() { return playback_.GetSamplePosition(); }

 private:
  static FakeAsioConfig Config(uint32_t channels) {
    FakeAsioConfig config;
    config.inputs = config.outputs = int32_t(channels);
    config.autoRun = false;
    return config;
  }

  ScopedFakeAsio driver_;
  media::AudioCaptureDeviceAsio capture_;
  media::AudioPlaybackDeviceAsio playback_;
  long captured_ = 0;
  bool ok_ = false;
};

}  // namespace TestSupport
