#pragma once
// media::AmbrelinkFaceBase: what the capture and the playback device of an
// Ambrelink unit share (AudioCaptureDeviceAmbrelink.h,
// AudioPlaybackDeviceAmbrelink.h): the open of the unit's shared connection
// through the audio system from Init to Deinit, the user format, the
// selection of the unit channels the face uses, the state and the sample
// position.
//
// Life cycle: Created -> Init (the connection opened, the face attached) ->
// Initialized -> Start -> Started (playback: Draining once its source runs
// short) -> Stop -> Initialized -> Deinit (detached, closed) -> Created. A
// face destroyed while initialised deinitialises first.
//
// Failures are ErrInfo values with the texts of the derived faces; the
// connection's errors are passed on unchanged.
//
// Thread affinity: the operations come from the owner's thread, one at a
// time. The state is an atomic (the connection reads it without a lock);
// the state changes that the data handlers see, the buffers and the
// callbacks are made under the connection's data mutex, which the data
// handlers run under. The face never holds that mutex while calling the
// connection.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audiodevs/AudioDeviceInitSettings.h"
#include "audiodevs/AudioDeviceTypes.h"
#include "audiodevs/ambrelink/AudioChannelSelection.h"
#include "core/ErrInfo.h"

namespace Ambrelink {
struct DeviceInfoEx;
}

namespace media {

class AudioDeviceAmbrelink;
class IAudioSystemInternal;

class AmbrelinkFaceBase {
 public:
  // `system` opens and closes the units; it outlives the face.
  explicit AmbrelinkFaceBase(IAudioSystemInternal* system) : system_(system) {}
  AmbrelinkFaceBase(const AmbrelinkFaceBase&) = delete;
  AmbrelinkFaceBase& operator=(const AmbrelinkFaceBase&) = delete;

 protected:
  ~AmbrelinkFaceBase() = default;

  using AttachFunction = std::function<ErrInfo(AudioDeviceAmbrelink& device,
                                               const AudioDeviceInitSettingsAmbrelink& settings,
                                               const Ambrelink::DeviceInfoEx& info)>;
  // Init: checks the settings, opens the unit, refuses a unit without
  // channels of the direction (`noChannels`), attaches the face and chooses
  // its channels among the unit's `capture` or playback channels. Every
  // failure after the open closes the unit again.
  ErrInfo Open(const AudioDeviceInitSettings& settings, bool capture, const wchar_t* noChannels,
               const AttachFunction& attach);
  // Start's checks under the data mutex: the state, the rate and the
  // channel selection.
  ErrInfo CheckStart(const wchar_t* notInitialized, const wchar_t* mismatch);
  // Deinit's end, once detached: closes the unit and forgets it.
  void Close();

  AudioDeviceState State() const { return state_.load(std::memory_order_acquire); }
  bool Runs() const { return State() == AudioDeviceState::Started || State() == AudioDeviceState::Draining; }
  uint32_t PeriodOfDevice();
  uint32_t RateOfDevice();
  uint64_t Position() const { return samplePosition_.load(std::memory_order_relaxed); }

  IAudioSystemInternal* const system_;
  std::shared_ptr<AudioDeviceAmbrelink> device_;
  std::wstring name_;
  uint32_t bufferSizeSamples_ = 0;
  // The user format and the unit channels it uses.
  AudioChannelSelection selection_;
  std::atomic<AudioDeviceState> state_{AudioDeviceState::Created};
  std::atomic<uint64_t> samplePosition_{0};
};

}  // namespace media
