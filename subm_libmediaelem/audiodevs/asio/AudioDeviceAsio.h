#pragma once
// media::AudioDeviceAsio: the one owner of the process's ASIO driver, shared
// by the ASIO capture and playback devices. An ASIO driver is loaded once per
// process, runs one rate and one buffer size for all its channels, and calls
// its host back through plain functions; the wrapper loads and starts it for
// the first device and releases it with the last, converts between the
// driver's per-channel sample types and the devices' stream (interleaved
// 32-bit float), resamples each channel when the stream's rate differs from
// the driver's, mixes the playback sources and feeds the capture sinks.
//
// Life cycle: not initialised -> Init (first device: loads, initialises and
// starts the driver) -> Initialized -> Start (first running device) ->
// Started -> Stop (last running device) -> Initialized -> Deinit (last
// device: stops and releases the driver). Init and Deinit are counted per
// device, Start and Stop per running device. While Initialized but not
// Started every buffer switch plays silence and feeds no sink. One instance
// per process (GetInstance), kept by cmn::SharedInstance holders.
//
// Failures: Init and Start answer false; the reason goes to the debug log
// ("AudioDeviceAsio: " lines). A failed Init leaves the driver unloaded.
//
// Thread affinity: buffer switches run on the driver's thread; Init,
// Deinit, Start, Stop and the range setters come from the devices'
// controlling thread, one at a time. The wrapper lock guards the source and
// sink maps and the range lists; the buffer switch holds it throughout, so
// the sources and sinks run on the driver's thread under it. The buffer
// switch allocates nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audiodevs/asio/AsioHost.h"
#include "core/SharedInstance.h"
#include "media/AudioFormat.h"

class IDebugLog;

namespace dsp {
class IAudioResampler;
}

namespace media {

// Driver channels {first, last}, 0-based, inclusive.
struct AsioChannelRange {
  uint32_t first = 0;
  uint32_t last = 0;
};

using AsioPlaybackSource = std::function<unsigned long long(unsigned char* data, unsigned long long bytes)>;
using AsioCaptureSink = std::function<void(unsigned char* data, unsigned long long bytes)>;

class IAudioDeviceAsio {
 public:
  virtual ~IAudioDeviceAsio() = default;
  // Initialises the driver for the first device (true), or counts one more
  // device on the same driver; false for another driver or a failure.
  virtual bool Init(const std::wstring& driverName, const AudioFormat& format, uint32_t periodFrames) = 0;
  virtual void Deinit() = 0;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsInitialized() = 0;
  virtual bool IsStarted() = 0;
  // Key -1 stores the function under a new key (one above the largest in
  // use) and returns it; a present key is replaced and returned; any other
  // key gives -1.
  virtual int SetPlaybackSource(AsioPlaybackSource source, int key) = 0;
  virtual int SetCaptureSink(AsioCaptureSink sink, int key) = 0;
  virtual void RemovePlaybackSource(int key) = 0;
  virtual void RemoveCaptureSink(int key) = 0;
  // The driver channels that carry the stream (all when empty).
  virtual void SetInputChannelRanges(const std::vector<AsioChannelRange>& ranges) = 0;
  virtual void SetOutputChannelRanges(const std::vector<AsioChannelRange>& ranges) = 0;
  virtual uint32_t GetPeriodSizeSamples() = 0;
  // The driver's rate in whole hertz.
  virtual uint32_t GetSampleRate() = 0;
  virtual void* GetDriverData() = 0;
};

class AudioDeviceAsio : public IAudioDeviceAsio, public AsioDrivers, public AsioDriverList {
 public:
  static constexpr int32_t kMaxBuffersPerDirection = 200;

  AudioDeviceAsio();
  ~AudioDeviceAsio() override;
  AudioDeviceAsio(const AudioDeviceAsio&) = delete;
  AudioDeviceAsio& operator=(const AudioDeviceAsio&) = delete;

  // The process's wrapper, made on first use; the caller holds a
  // cmn::SharedInstance<AudioDeviceAsio> while it uses it.
  static AudioDeviceAsio* GetInstance();

  bool Init(const std::wstring& driverName, const AudioFormat& format, uint32_t periodFrames) override;
  void Deinit() override;
  bool Start() override;
  void Stop() override;
  bool IsInitialized() override { return state_ == kInitialized || state_ == kStarted; }
  bool IsStarted() override { return state_ == kStarted; }
  int SetPlaybackSource(AsioPlaybackSource source, int key) override;
  int SetCaptureSink(AsioCaptureSink sink, int key) override;
  void RemovePlaybackSource(int key) override;
  void RemoveCaptureSink(int key) override;
  void SetInputChannelRanges(const std::vector<AsioChannelRange>& ranges) override;
  void SetOutputChannelRanges(const std::vector<AsioChannelRange>& ranges) override;
  uint32_t GetPeriodSizeSamples() override { return period_; }
  uint32_t GetSampleRate() override { return uint32_t(sampleRate_); }
  void* GetDriverData() override { return this; }

  // One buffer switch for half `index` of the driver's double buffer; the
  // driver callbacks end here.
  void OnBufferSwitch(int32_t index);
  // The driver's messages: what is supported is answered, nothing is acted on.
  static int32_t AsioMessage(int32_t selector, int32_t value);

  // For tests and diagnostics.
  uint32_t GetInitCount() const { return initCount_; }
  uint32_t GetStartCount() const { return startCount_; }
  bool IsResampling() const { return resampling_; }
  uint32_t GetStreamFrames() const;

 private:
  enum State : uint8_t { kNotInitialized = 0, kInitialized = 1, kStarted = 2 };

  int InitAsioStaticData();
  AsioError CreateAsioBuffers();
  void LogChannelInfo();
  // Undoes a partly done Init.
  void Unload(bool buffersCreated);
  void Log(const std::wstring& text);
  // Takes exactly `outFrames` frames out of the resampler after pushing
  // `inFrames`, into the resample buffer; null when it cannot give them yet.
  const float* ResampleChannel(dsp::IAudioResampler& resampler, const float* input, uint32_t inFrames,
                               uint32_t outFrames);
  void ClearOutput(const AsioBufferInfo& buffer, int32_t index, int32_t type);
  static bool InRanges(const std::vector<AsioChannelRange>& ranges, uint32_t channel);
  template <class Map>
  static int Store(Map& map, typename Map::mapped_type function, int key);

  std::atomic<uint8_t> state_{kNotInitialized};
  std::shared_ptr<IDebugLog> log_;
  bool logEnabled_ = false;
  std::mutex mutex_;
  std::wstring driverName_;
  AudioFormat format_;
  uint32_t period_ = 0;
  AsioDriverInfo driverInfo_;
  int32_t inputChannels_ = 0;
  int32_t outputChannels_ = 0;
  int32_t minSize_ = 0;
  int32_t maxSize_ = 0;
  int32_t preferredSize_ = 0;
  int32_t granularity_ = 0;
  double sampleRate_ = 0;
  bool outputReady_ = false;
  int32_t inputLatency_ = 0;
  int32_t outputLatency_ = 0;
  int32_t inputBuffers_ = 0;
  int32_t outputBuffers_ = 0;
  std::vector<AsioBufferInfo> bufferInfos_;
  std::vector<AsioChannelInfo> channelInfos_;
  AsioCallbacks callbacks_;
  std::atomic<bool> running_{false};
  std::map<int, AsioPlaybackSource> sources_;
  std::map<int, AsioCaptureSink> sinks_;
  uint32_t initCount_ = 0;
  uint32_t startCount_ = 0;
  // The work buffers, each channels x max(period, stream frames) floats.
  std::vector<float> mix_[2];
  std::vector<float> playbackPlanar_[2];
  std::vector<float> scratch_;
  std::vector<float> captureInterleaved_[2];
  std::vector<float> capturePlanar_[2];
  std::vector<float> captureStream_[2];
  std::vector<float> resampled_;
  std::vector<AsioChannelRange> inputRanges_;
  std::vector<AsioChannelRange> outputRanges_;
  std::vector<std::shared_ptr<dsp::IAudioResampler>> playbackResamplers_;
  std::vector<std::shared_ptr<dsp::IAudioResampler>> captureResamplers_;
  bool resampling_ = false;
};

}  // namespace media
