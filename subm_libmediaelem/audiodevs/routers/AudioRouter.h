#pragma once
// media::AudioRouter<Device>: one direction of a routing driver. It offers a
// fixed set of virtual devices (named after the router: "<router>:bypass",
// "<router>:stereo(01:02)", "<router>:mono(01)" and the configured ones), keeps
// the ones that are initialised ("active") with their started marks, and
// moves each period between the real device's block and the active devices
// through their channel routes: the capture router splits a captured block
// into its devices' blocks (Distribute), the playback router mixes its devices'
// blocks into the block to play (Mix).
//
// Its state is Created with no active device, Started when one is started,
// else Initialized. Each change of that state made by InitDevice, StartDevice,
// StopDevice or RemoveDevice is reported to the state callback (the routing
// driver), which opens, starts, stops and closes the real device. A failure
// of the callback on Initialized forgets every active device (so the next
// InitDevice tries again); on Started it clears the device's mark again. The
// failures of StopDevice and RemoveDevice reach only the debug log.
//
// Thread affinity: InitDevice, StartDevice, StopDevice and RemoveDevice come
// from the threads that control the virtual devices and are serialised by
// the operation lock, the state callback included. Mix and Distribute come from
// the real device's data thread or the loopback tick and take only the active
// lock (recursive), never the operation lock; the state callback runs with
// the operation lock held and the active lock free. The device infos are
// fixed at construction and read without a lock. The data path allocates
// only while its scratch grows.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audiodevs/AudioDeviceRef.h"
#include "audiodevs/routers/AudioRoutingTypes.h"
#include "core/ErrInfo.h"

namespace media {

namespace detail {

// The virtual devices a router of `channels` channels offers, by name: the
// generated ones first, then the configured ones (a later name replaces an
// earlier one).
std::map<std::wstring, AudioRoutingDeviceInfo> BuildRoutingDevices(const std::wstring& routerName,
                                                                   uint32_t channels,
                                                                   const AudioRouterConfig& config);
// Every route names a channel below the virtual and the real channel count.
bool RoutesFit(const AudioRoutingDeviceInfo& info, uint32_t realChannels);
// real[f][route.real] += virt[f][route.virtual] x gain, for `frames` frames.
void MixThroughRoutes(float* real, uint32_t realChannels, const float* virt, const AudioRoutingDeviceInfo& info,
                      uint32_t frames);
// virt[f][route.virtual] += real[f][route.real] x gain.
void SplitThroughRoutes(const float* real, uint32_t realChannels, float* virt, const AudioRoutingDeviceInfo& info,
                        uint32_t frames);

}  // namespace detail

template <class Device>
class AudioRouter {
 public:
  using StateCallback = std::function<ErrInfo(AudioDeviceState state)>;

  AudioRouter(const std::wstring& routerName, const AudioRouterFormat& format, const AudioRouterConfig& config)
      : deviceInfos_(detail::BuildRoutingDevices(routerName, format.channels, config)),
        routerName_(routerName),
        format_(format) {}
  AudioRouter(const AudioRouter&) = delete;
  AudioRouter& operator=(const AudioRouter&) = delete;

  // Set by the owner before any device is initialised.
  void SetStateCallback(StateCallback callback) { stateCallback_ = std::move(callback); }

  const std::wstring& GetRouterName() const { return routerName_; }
  const AudioRouterFormat& GetFormat() const { return format_; }

  // Copies the info of the offered device `name`; "Device not found".
  ErrInfo GetRoutingDeviceInfo(const std::wstring& name, AudioRoutingDeviceInfo& info) const {
    ERRINFO(ei);
    const auto it = deviceInfos_.find(name);
    if (it == deviceInfos_.end()) return ei.SetAppError(L"Device not found");
    info = it->second;
    return ei;
  }

  // Makes `device` active with the info it obtained from GetRoutingDeviceInfo.
  ErrInfo InitDevice(Device* device, const AudioRoutingDeviceInfo& info) {
    ERRINFO(ei);
    std::lock_guard<std::mutex> operation(operationLock_);
    AudioDeviceState noted;
    {
      std::lock_guard<std::recursive_mutex> lock(activeLock_);
      noted = StateLocked();
      if (active_.count(device)) return ei;
      active_.emplace(device, ActiveDevice{false, info});
    }
    if (noted != AudioDeviceState::Created) return ei;
    ErrInfo result = Notify(AudioDeviceState::Initialized);
    if (result.IsOk()) return ei;
    std::lock_guard<std::recursive_mutex> lock(activeLock_);
    active_.clear();
    return result;
  }

  // Marks an active device started; "Device not found" for another.
  ErrInfo StartDevice(Device* device) {
    ERRINFO(ei);
    std::lock_guard<std::mutex> operation(operationLock_);
    AudioDeviceState noted;
    {
      std::lock_guard<std::recursive_mutex> lock(activeLock_);
      noted = StateLocked();
      const auto it = active_.find(device);
      if (it == active_.end()) return ei.SetAppError(L"Device not found");
      if (it->second.started) return ei;
      it->second.started = true;
    }
    if (noted == AudioDeviceState::Started) return ei;
    ErrInfo result = Notify(AudioDeviceState::Started);
    if (result.IsOk()) return ei;
    std::lock_guard<std::recursive_mutex> lock(activeLock_);
    const auto it = active_.find(device);
    if (it != active_.end()) it->second.started = false;
    return result;
  }

  // Clears the started mark of an active device.
  void StopDevice(Device* device) {
    ChangeActive(device, [](ActiveMap&, typename ActiveMap::iterator it) {
      if (!it->second.started) return false;
      it->second.started = false;
      return true;
    });
  }

  // Forgets an active device.
  void RemoveDevice(Device* device) {
    ChangeActive(device, [](ActiveMap& active, typename ActiveMap::iterator it) {
      active.erase(it);
      return true;
    });
  }

  AudioDeviceState GetState() {
    std::lock_guard<std::recursive_mutex> lock(activeLock_);
    return StateLocked();
  }

  // Calls `function` with {name, direction, Router} of every offered device,
  // in name order.
  void ForEachDevice(std::function<void(const AudioDeviceRef& ref)> function) const {
    for (const auto& [name, info] : deviceInfos_) function(AudioDeviceRef{name, Device::kDirection, AudioDriverType::Router});
  }

  // Playback: adds the blocks of the active devices into `buffer` (one
  // period of interleaved floats of the router's channels; not cleared here).
  // False for another length; true when any device produced frames.
  bool Mix(float* buffer, uint32_t frames) {
    if (frames != format_.periodSizeSamples) return false;
    bool any = false;
    std::lock_guard<std::recursive_mutex> lock(activeLock_);
    for (auto& [device, entry] : active_) {
      GrowScratch(size_t(frames) * entry.info.channels);
      const uint32_t produced = std::min(device->Pull(scratch_.data(), frames), frames);
      if (produced == 0) continue;
      any = true;
      if (detail::RoutesFit(entry.info, format_.channels))
        detail::MixThroughRoutes(buffer, format_.channels, scratch_.data(), entry.info, produced);
    }
    return any;
  }

  // Capture: hands each active device its channels of `buffer` (one period of
  // interleaved floats of the router's channels); a device whose routes do
  // not fit gets silence. False for another length; true when any device
  // took its block.
  bool Distribute(const float* buffer, uint32_t frames) {
    if (frames != format_.periodSizeSamples) return false;
    bool any = false;
    std::lock_guard<std::recursive_mutex> lock(activeLock_);
    for (auto& [device, entry] : active_) {
      const size_t samples = size_t(frames) * entry.info.channels;
      GrowScratch(samples);
      std::fill(scratch_.begin(), scratch_.begin() + samples, 0.0f);
      if (detail::RoutesFit(entry.info, format_.channels))
        detail::SplitThroughRoutes(buffer, format_.channels, scratch_.data(), entry.info, frames);
      if (device->Deliver(scratch_.data(), frames)) any = true;
    }
    return any;
  }

 private:
  struct ActiveDevice {
    bool started = false;
    AudioRoutingDeviceInfo info;
  };
  using ActiveMap = std::map<Device*, ActiveDevice>;

  AudioDeviceState StateLocked() const {
    if (active_.empty()) return AudioDeviceState::Created;
    for (const auto& [device, entry] : active_)
      if (entry.started) return AudioDeviceState::Started;
    return AudioDeviceState::Initialized;
  }

  ErrInfo Notify(AudioDeviceState state) {
    if (stateCallback_) return stateCallback_(state);
    return ERRINFO_HERE();
  }

  // Applies `change` to an active device under the active lock and reports a
  // resulting change of the router's state; the callback's failure is left
  // unchecked, so it reaches the debug log.
  template <class Step>
  void ChangeActive(Device* device, Step change) {
    std::lock_guard<std::mutex> operation(operationLock_);
    AudioDeviceState before;
    AudioDeviceState after;
    {
      std::lock_guard<std::recursive_mutex> lock(activeLock_);
      const auto it = active_.find(device);
      if (it == active_.end()) return;
      before = StateLocked();
      if (!change(active_, it)) return;
      after = StateLocked();
    }
    if (before != after) Notify(after);
  }

  void GrowScratch(size_t samples) {
    if (scratch_.size() < samples) scratch_.resize(samples, 0.0f);
  }

  const std::map<std::wstring, AudioRoutingDeviceInfo> deviceInfos_;
  std::recursive_mutex activeLock_;
  std::mutex operationLock_;
  const std::wstring routerName_;
  const AudioRouterFormat format_;
  ActiveMap active_;
  StateCallback stateCallback_;
  std::vector<float> scratch_;
};

using AudioCaptureRouter = AudioRouter<IRoutedCaptureDevice>;
using AudioPlaybackRouter = AudioRouter<IRoutedPlaybackDevice>;

}  // namespace media
