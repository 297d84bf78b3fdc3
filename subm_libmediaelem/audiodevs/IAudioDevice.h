#pragma once
// The audio device interfaces that every driver implements (wave devices,
// ASIO, emulated devices, Ambrelink units, routing devices) and through which
// the media path uses a device once the audio system has made it:
//
//   auto device = system->CreateCaptureDevice(ref.driverType);
//   device->SetDataCallback(...);           // or SetBufferCallback
//   device->Init(*settings); device->Start();
//   ...
//   device->Stop(); device->Deinit();      // the destructor stops as well
//
// A capture device hands each period to its buffer callback (when set) or
// its data callback; a playback device asks its buffer callback or its data
// (source) callback for each period. Only the wave capture device calls the
// state callback and only the wave playback device the drained callback;
// the other drivers accept them and never call them.
//
// Failures of Init and Start are ErrInfo values with the reason; Deinit and
// Stop report nothing.
//
// Thread affinity: the callbacks run on the device's own data thread (or the
// driver's); the operations are called from the owner's thread, one at a
// time. GetSamplePosition may be read from any thread.

#include <cstdint>
#include <functional>

#include "audiodevs/AudioDeviceInitSettings.h"
#include "audiodevs/AudioDeviceTypes.h"
#include "core/ErrInfo.h"
#include "media/AudioBuffer.h"

namespace media {

// One period of captured interleaved PCM: data and byte count.
using AudioCaptureDataCallback = std::function<void(unsigned char* data, unsigned long long bytes)>;
// Fills up to `bytes` bytes and returns the number written.
using AudioPlaybackDataCallback = std::function<unsigned long long(unsigned char* data, unsigned long long bytes)>;
// The same exchange in a pooled buffer: a capture device hands its period in
// it, a playback device hands it to be filled.
using AudioBufferCallback = std::function<void(const AudioBufferPtr& buffer)>;
using AudioDeviceStateCallback = std::function<void(AudioDeviceState state, const ErrInfo& reason)>;
using AudioDrainedCallback = std::function<void()>;

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  // Opens the device for the settings' name and format.
  virtual ErrInfo Init(const AudioDeviceInitSettings& settings) = 0;
  virtual void Deinit() = 0;
  virtual ErrInfo Start() = 0;
  virtual void Stop() = 0;
  // Started, and for some drivers also Draining or Recovery.
  virtual bool IsStarted() = 0;
  virtual AudioDeviceState GetState() = 0;
  // Frames per period.
  virtual uint32_t GetPeriodSizeSamples() = 0;
  // Hz.
  virtual uint32_t GetSampleRate() = 0;
};

class IAudioCaptureDevice : public IAudioDevice {
 public:
  // When set, the device hands its periods as buffers and not through the
  // data callback.
  virtual void SetBufferCallback(AudioBufferCallback callback) = 0;
  virtual void SetDataCallback(AudioCaptureDataCallback callback) = 0;
  virtual void SetStateCallback(AudioDeviceStateCallback callback) = 0;
  // Whole buffering in frames.
  virtual uint32_t GetBufferSizeSamples() = 0;
  // Frames delivered since Start.
  virtual uint64_t GetSamplePosition() = 0;
  // The latency of the period the device last handed its callback, beyond
  // the period itself: the frames it had captured after that period and not
  // yet handed on, as the device reports them. 0 for a device that cannot
  // tell. May be read from any thread, the device's callback included.
  virtual uint32_t GetInputDelaySamples() { return 0; }
};

class IAudioPlaybackDevice : public IAudioDevice {
 public:
  // When set, the device asks it and not the data callback.
  virtual void SetBufferCallback(AudioBufferCallback callback) = 0;
  virtual void SetDataCallback(AudioPlaybackDataCallback callback) = 0;
  virtual void SetDrainedCallback(AudioDrainedCallback callback) = 0;
  virtual void SetStateCallback(AudioDeviceStateCallback callback) = 0;
  virtual uint32_t GetBufferSizeSamples() = 0;
  // Frames consumed since Start.
  virtual uint64_t GetSamplePosition() = 0;
  // The delay of the period the device last asked its callback for: the
  // frames it held, at that moment, that were still to be heard ahead of
  // it. Never more than the device knows to be on the way, so 0 for a
  // device that cannot tell (and for one that plays each period at once).
  // May be read from any thread, the device's callback included.
  virtual uint32_t GetOutputDelaySamples() { return 0; }

  // The media path's name for the playback data callback.
  void SetSourceCallback(AudioPlaybackDataCallback callback) { SetDataCallback(std::move(callback)); }
};

}  // namespace media
