#pragma once
// media::AudioRoutingDriver: one real multichannel device (or, for a loopback
// driver, a clock of its own) shared by the virtual devices of its two
// routers. The playback router mixes what its devices play into each block
// of the real device; the capture router splits each captured block among
// its devices. A loopback driver hands, once per period (OnSync), the mix of
// its playback devices to its capture devices.
//
// The driver has no public life cycle: it follows its routers. Each router
// reports the changes of its state (first device initialised, first started,
// last stopped, last released) to _OnRouterStateChanged, which combines both
// routers' states (Started when either is Started, Initialized when either
// is Initialized, else Created) and moves the driver there by its steps
// _Init, _Start, _Stop and _Deinit, two at a time when needed. The steps
// here keep the driver's state and check its settings; opening the real
// device or the loopback clock belongs to the routing devices' side.
//
// Made by the audio system (CreateRoutingDriver) under shared ownership and
// kept as long as the audio system lives.
//
// Thread affinity: the state callback runs on the thread that controls a
// virtual device, under the router's operation lock; the driver's mutex
// serialises the steps. OnSync runs on the loopback clock's thread and reads
// the state without the mutex. The settings and routers are fixed after
// construction.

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

class AudioRoutingDriver : public Network::ISyncTarget {
 public:
  explicit AudioRoutingDriver(const AudioRoutingSettings& settings);
  ~AudioRoutingDriver() override;
  AudioRoutingDriver(const AudioRoutingDriver&) = delete;
  AudioRoutingDriver& operator=(const AudioRoutingDriver&) = delete;

  // The loopback tick: in state Started, clears the sample buffer, mixes the
  // playback devices into it for one period and splits it to the capture
  // devices.
  void OnSync(Network::ISyncSource* source, int64_t position, uint32_t frequency) override;

  AudioPlaybackRouter& GetPlaybackRouter() { return playbackRouter_; }
  AudioCaptureRouter& GetCaptureRouter() { return captureRouter_; }
  AudioDeviceState GetState() const { return state_.load(std::memory_order_acquire); }
  const std::wstring& GetRouterName() const { return routerName_; }
  const std::wstring& GetDeviceName() const { return deviceName_; }
  AudioDeviceType GetDirection() const { return direction_; }

 private:
  ErrInfo _OnRouterStateChanged();
  ErrInfo _Init();
  ErrInfo _Start();
  void _Stop();
  void _Deinit();

  const uint32_t channels_;
  const uint32_t sampleRate_;
  const uint32_t periodSizeSamples_;
  const uint32_t bufferSizeSamples_;
  const AudioDeviceType direction_;
  const AudioRouterConfig playbackConfig_;
  const AudioRouterConfig captureConfig_;
  const std::wstring deviceName_;
  const std::wstring routerName_;
  const bool taggedSamples_;
  AudioPlaybackRouter playbackRouter_;
  AudioCaptureRouter captureRouter_;
  std::atomic<AudioDeviceState> state_{AudioDeviceState::Created};
  std::vector<float> sampleBuffer_;
  std::mutex mutex_;
};

}  // namespace media
