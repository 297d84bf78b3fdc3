#pragma once
// media::AudioDeviceAmbrelink: the one connection to an opened Ambrelink
// unit, shared by its capture face and its playback face. The audio system
// makes it with the first open of the unit (OpenAmbrelinkDevice) and drops it
// with the last close. It creates the unit's model object when the first
// face initialises, starts it when the first face starts, stops it when the
// last running face stops and destroys it when the last face de-initialises;
// in between it hands every block the unit exchanges to the capture face and
// lets the playback face fill the unit's playback block.
//
// Failures are ErrInfo values; those of Stop..., Deinit... and the
// destructor nobody receives, so they go to the debug log. Only a failed
// Init of the unit changes the connection (it is left without a unit); a
// failed start leaves it as it was.
//
// Thread affinity: the faces call the operations from their controlling
// threads; a control lock serialises them. The unit calls the data handler
// on its own audio thread under the data mutex, which guards the faces and
// the cached sizes against it. The unit is started, stopped and destroyed
// with the control lock only: its Stop joins its audio thread, which may be
// waiting for the data mutex. A face is attached after the unit's Init and
// detached before the unit's Stop or Deinit runs, so no block reaches a face
// that changes or is gone.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audiodevs/AmbrelinkIDevice.h"
#include "audiodevs/AudioDeviceInitSettings.h"
#include "audiodevs/ambrelink/AmbrelinkFaces.h"
#include "core/ErrInfo.h"

namespace Network {
class INetManager;
}

namespace media {

class AudioDeviceAmbrelink {
 public:
  AudioDeviceAmbrelink(std::shared_ptr<Network::INetManager> jsonNetManager,
                       std::shared_ptr<Network::INetManager> rtpNetManager);
  virtual ~AudioDeviceAmbrelink();
  AudioDeviceAmbrelink(const AudioDeviceAmbrelink&) = delete;
  AudioDeviceAmbrelink& operator=(const AudioDeviceAmbrelink&) = delete;

  // Attaches a face in state Created, creating and connecting the unit for
  // the first one; the second must name the same unit.
  ErrInfo InitCapture(const AudioDeviceInitSettingsAmbrelink& settings, const Ambrelink::DeviceInfoEx& info,
                      IAmbrelinkCaptureFace* side);
  ErrInfo InitPlayback(const AudioDeviceInitSettingsAmbrelink& settings, const Ambrelink::DeviceInfoEx& info,
                       IAmbrelinkPlaybackFace* side);
  // Starts the unit unless the other face runs already.
  ErrInfo StartCapture();
  ErrInfo StartPlayback();
  // Stops the unit unless the other face still runs.
  void StopCapture();
  void StopPlayback();
  // Detaches an Initialized face; the last one tears the unit down.
  void DeinitCapture();
  void DeinitPlayback();

  // The unit's block length in frames and rate (0 without a unit). Not to be
  // called from PushDeviceData or PullDeviceData.
  uint32_t GetPeriodSizeSamples();
  uint32_t GetSampleRate();
  // Twice the unit's inputs (capture) or outputs (playback).
  uint32_t GetCaptureChannels();
  uint32_t GetPlaybackChannels();

  // The data mutex, for a face that changes what the data handlers use
  // (its state and buffers), and the sizes as read under it. Not to be
  // held while calling the operations above.
  std::mutex& GetMutex() { return mutex_; }
  uint32_t GetPeriodSizeSamplesLocked() const { return period_; }
  uint32_t GetSampleRateLocked() const { return sampleRate_; }
  uint32_t GetCaptureChannelsLocked() const { return captureChannels_; }
  uint32_t GetPlaybackChannelsLocked() const { return playbackChannels_; }

  // For tests and diagnostics: a copy of the start parameters without their
  // functions, and the local address the unit was reached on.
  Ambrelink::DeviceStartParams GetStartParams();
  std::wstring GetLocalAddress();
  bool HasDevice();

 private:
  ErrInfo _InitDevice(const AudioDeviceInitSettingsAmbrelink& settings, const Ambrelink::DeviceInfoEx& info);
  // The unit's data handler.
  void OnExchange(const std::vector<float*>& capture, std::vector<float*>& playback, uint32_t frames);
  // Detaches everything and destroys the unit. Called with the control lock.
  void TearDown();
  static bool Runs(AudioDeviceState state) {
    return state == AudioDeviceState::Started || state == AudioDeviceState::Draining;
  }

  std::shared_ptr<Network::INetManager> jsonNetManager_;
  std::shared_ptr<Network::INetManager> rtpNetManager_;
  std::mutex controlMutex_;
  // Taken by the unit's audio thread; guards what follows.
  std::mutex mutex_;
  std::unique_ptr<Ambrelink::IDevice> device_;
  Ambrelink::DeviceStartParams startParams_;
  std::wstring localAddress_;
  uint32_t sampleRate_ = 0;
  uint32_t period_ = 0;
  uint32_t playbackChannels_ = 0;
  uint32_t captureChannels_ = 0;
  IAmbrelinkPlaybackFace* playback_ = nullptr;
  IAmbrelinkCaptureFace* capture_ = nullptr;
};

}  // namespace media
