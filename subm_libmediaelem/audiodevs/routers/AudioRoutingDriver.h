#pragma once
// media::AudioRoutingDriver: one real multichannel device (or, for a loopback
// driver, a clock of its own) shared by the virtual devices of its two
// routers. The playback router mixes what its devices play into each block
// of the real device; the capture router distributes each captured block
// among its devices.
//
// Two modes, by the settings' direction:
// - device mode (Capture or Playback): one real wave device of the Platform
//   driver, named by the settings, runs the data path on its own thread. A
//   playback driver hands each played block to its capture devices too.
//   A channel-tagged driver opens the real device with a quarter of the
//   channels at four times the rate as 32-bit integers whose low byte names
//   the routed channel (twice the channel number);
// - loopback mode (Undefined): a sync manager of its own,
//   "AudioLoopbackDriver.Sync", ticks once per period (OnSync) and each tick
//   hands the mix of the playback devices to the capture devices.
//
// The driver has no public life cycle: it follows its routers. Each router
// reports the changes of its state (first device initialised, first started,
// last stopped, last removed) to _OnRouterStateChanged, which combines both
// routers' states (Started when either is Started, Initialized when either
// is Initialized, else Created) and moves the driver there by its steps
// _Init (opens the real device or makes the sync manager), _Start, _Stop and
// _Deinit (closes and deletes them), two at a time when needed.
//
// Made by the audio system (CreateRoutingDriver) under shared ownership and
// kept as long as the audio system lives. Failures of _Init and _Start are
// ErrInfo values that reach the routing device whose Init or Start caused
// the step; a failed _Init leaves the driver Created with no device.
//
// Thread affinity: the steps run on the thread that controls a virtual
// device, under the router's operation lock and the driver's mutex. The
// data callbacks and OnSync run on the real device's data thread or the
// sync manager's thread, take neither and rely on the routers' locks; _Stop
// stops the real device or the sync manager (joining its thread) before
// _Deinit deletes it. The settings and routers are fixed after construction;
// the mix buffer is resized only while no data thread runs, and only grows.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audiodevs/AudioDeviceTypes.h"
#include "audiodevs/IAudioDevice.h"
#include "audiodevs/routers/AudioRouter.h"
#include "core/ErrInfo.h"
#include "core/SyncInterfaces.h"

namespace media {

class IAudioSystemInternal;

class AudioRoutingDriver : public Network::ISyncTarget {
 public:
  // The value of one tagged integer's upper 24 bits: the float just above
  // 2^-23.
  static constexpr float kTaggedSampleScale = 1.192093e-7f;

  // `system` makes the real device (device mode); null uses the process-wide
  // audio system.
  explicit AudioRoutingDriver(const AudioRoutingSettings& settings, IAudioSystemInternal* system = nullptr);
  ~AudioRoutingDriver() override;
  AudioRoutingDriver(const AudioRoutingDriver&) = delete;
  AudioRoutingDriver& operator=(const AudioRoutingDriver&) = delete;

  // The loopback tick: in state Started, clears the mix buffer, mixes the
  // playback devices into it for one period and distributes it to the
  // capture devices.
  void OnSync(Network::ISyncSource* source, int64_t position, uint32_t frequency) override;

  AudioPlaybackRouter& GetPlaybackRouter() { return playbackRouter_; }
  AudioCaptureRouter& GetCaptureRouter() { return captureRouter_; }
  AudioDeviceState GetState() const { return state_.load(std::memory_order_acquire); }
  const std::wstring& GetRouterName() const { return routerName_; }
  const std::wstring& GetDeviceName() const { return deviceName_; }
  AudioDeviceType GetDirection() const { return direction_; }
  uint32_t GetChannels() const { return channels_; }
  uint32_t GetSampleRate() const { return sampleRate_; }
  uint32_t GetPeriodSizeSamples() const { return periodSizeSamples_; }
  uint32_t GetBufferSizeSamples() const { return bufferSizeSamples_; }

  // Playback device mode: the delay the real device reports for the block it
  // is asking for, in the routers' frames; 0 otherwise (a loopback hands
  // each block on at once). Only from the data path, while the real device
  // asks for a block.
  uint32_t GetOutputDelaySamples() const;

  // The real device in device mode while the driver is Initialized or
  // Started; null otherwise. For tests and diagnostics.
  IAudioDevice* GetActiveDevice() const { return activeDevice_; }

  // The data paths of the real device, public for tests that feed them
  // blocks directly. Capture: `bytes` of captured samples. Playback: fills
  // `bytes` of output and returns `bytes`.
  void OnCaptureData(unsigned char* data, unsigned long long bytes);
  unsigned long long OnPlaybackData(unsigned char* data, unsigned long long bytes);

 private:
  ErrInfo _OnRouterStateChanged();
  ErrInfo _Init();
  ErrInfo _InitDevice();
  ErrInfo _Start();
  void _Stop();
  void _Deinit();
  void ForgetDevices();
  bool IsLoopback() const { return direction_ == AudioDeviceType::Undefined; }
  void GrowMixBuffer(size_t samples);

  const uint32_t channels_;
  const uint32_t sampleRate_;
  const uint32_t periodSizeSamples_;
  const uint32_t bufferSizeSamples_;
  const AudioDeviceType direction_;
  const AudioRouterConfig playbackConfig_;
  const AudioRouterConfig captureConfig_;
  const std::wstring deviceName_;
  const std::wstring routerName_;
  const bool channelTagged_;
  AudioPlaybackRouter playbackRouter_;
  AudioCaptureRouter captureRouter_;
  std::unique_ptr<Network::ISyncManager> loopbackSync_;
  std::atomic<AudioDeviceState> state_{AudioDeviceState::Created};
  std::vector<float> mixBuffer_;
  IAudioDevice* activeDevice_ = nullptr;
  std::unique_ptr<IAudioPlaybackDevice> playbackDevice_;
  std::unique_ptr<IAudioCaptureDevice> captureDevice_;
  IAudioSystemInternal* const system_;
  std::mutex mutex_;
};

}  // namespace media
