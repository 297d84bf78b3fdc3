/*
 * Runs one driver for several devices: Init loads it, checks the period, creates the per-channel
 * buffers, sizes the work buffers and starts it; from then on the driver's callbacks reach
 * OnBufferSwitch. A switch sums the sources into an interleaved block, splits it by channel, then
 * resamples and converts it into the driver's output buffers; the inputs travel the opposite way
 * to the sinks. The state decides whether a switch does anything, running_ whether it carries
 * sound. Two use counts decide which Stop and which Deinit take effect, so calls must be paired.
 */
#include "audiodevs/asio/AudioDeviceAsio.h"

#include <algorithm>
#include <cstring>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "dsp/AudioResampler.h"
#include "dsp/PcmInterleave.h"
#include "dsp/PcmSample.h"

namespace media {

namespace {

// Holds the wrapper for the life of the program.
const cmn::SharedInstance<AudioDeviceAsio> kProgramUse;

const wchar_t kLogPrefix[] = L"AudioDeviceAsio: ";
constexpr double kFallbackRate = 44100.0;
constexpr double kMaxRate = 96000.0;

// The driver finds its host only through the process's wrapper.
void BufferSwitch(int32_t index, int32_t) {
  cmn::SharedInstance<AudioDeviceAsio> use;
  use.Get()->OnBufferSwitch(index);
}

AsioTime* BufferSwitchTimeInfo(AsioTime* params, int32_t index, int32_t) {
  cmn::SharedInstance<AudioDeviceAsio> use;
  use.Get()->OnBufferSwitch(index);
  return params;
}

void SampleRateDidChange(double) {}

int32_t Message(int32_t selector, int32_t value, void*, double*) { return AudioDeviceAsio::AsioMessage(selector, value); }

// Bits and float flag of the types converted here (16 to 20).
bool ConvertedType(int32_t type, int32_t& bits, bool& isFloat) {
  // For a type not listed the two results stay untouched, so a caller must test the return value
  // before using them.
  switch (type) {
    case kAsioInt16Lsb: bits = 16; isFloat = false; return true;
    case kAsioInt24Lsb: bits = 24; isFloat = false; return true;
    case kAsioInt32Lsb: bits = 32; isFloat = false; return true;
    case kAsioFloat32Lsb: bits = 32; isFloat = true; return true;
    case kAsioFloat64Lsb: bits = 64; isFloat = true; return true;
    default: return false;
  }
}

// Output types that are cleared instead of converted.
bool ClearedType(int32_t type) {
  return (type >= kAsioInt16Msb && type <= kAsioFloat64Msb) || (type >= kAsioInt32Msb16 && type <= kAsioInt32Msb24) ||
         (type >= kAsioInt32Lsb16 && type <= kAsioInt32Lsb24);
}

// A mono 32-bit float resampler at a fixed ratio. soxr hands out its output
// in bursts, so what waits in the resampler's queue varies from period to
// period; the queue grows here, once, to many periods (silence pushed
// through and cleared again), so that the buffer switch never allocates.
std::shared_ptr<dsp::IAudioResampler> MakeResampler(uint32_t inRate, uint32_t outRate, uint32_t inFrames) {
  // With 480 input frames per period this pushes 7680 frames of silence through before the queue
  // is emptied.
  constexpr uint32_t kQueuePeriods = 16;
  auto resampler = dsp::CreateAudioResamplerSoX();
  resampler->SetInputFormat(inRate, 1, 32, true, false);
  resampler->SetOutputFormat(outRate, 1, 32, true, false);
  resampler->Open(0, false, 1.0);
  resampler->PushSilence(uint64_t(inFrames) * kQueuePeriods);
  resampler->Clear();
  return resampler;
}

}  // namespace

AudioDeviceAsio::AudioDeviceAsio() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  if (log_) logEnabled_ = log_->IsLogEnabled(L"AudioDeviceAsio");
  callbacks_.bufferSwitch = &BufferSwitch;
  callbacks_.sampleRateDidChange = &SampleRateDidChange;
  callbacks_.asioMessage = &Message;
  callbacks_.bufferSwitchTimeInfo = &BufferSwitchTimeInfo;
}

AudioDeviceAsio::~AudioDeviceAsio() {
  // Deinit releases the driver only in the Initialized state, so the running count is drained
  // before each call.
  while (initCount_ > 0 && state_ != kNotInitialized) {
    while (startCount_ > 0) Stop();
    Deinit();
  }
}

AudioDeviceAsio* AudioDeviceAsio::GetInstance() {
  cmn::SharedInstance<AudioDeviceAsio> use;
  return use.Get();
}

void AudioDeviceAsio::Log(const std::wstring& text) {
  if (log_) log_->WriteLevel(kLogPrefix + text, 1);
}

bool AudioDeviceAsio::Init(const std::wstring& driverName, const AudioFormat& format, uint32_t periodFrames) {
  // A device that joins a loaded driver gets the format and period of the first one; its own
  // arguments, apart from the name, are not looked at.
  if (IsInitialized()) {
    if (driverName != driverName_) return false;
    ++initCount_;
    return true;
  }
  if (!loadDriver(driverName)) {
    Log(L"load driver failed");
    return false;
  }
  format_ = format;
  period_ = periodFrames;
  resampling_ = false;
  playbackResamplers_.clear();
  captureResamplers_.clear();
  driverInfo_ = AsioDriverInfo();
  if (ASIOInit(&driverInfo_) != kAsioOk) {
    Unload(false);
    return false;
  }
  Log(L"ASIOInit done");
  if (InitAsioStaticData() != 0) {
    Unload(false);
    return false;
  }
  Log(L"InitAsioStaticData done");
  driverName_ = driverName;
  // A period of 0 asks for the driver's preferred size, which is taken without the range check
  // below; an explicit period must lie within the driver's limits.
  if (period_ == 0) {
    period_ = uint32_t(std::max(preferredSize_, 0));
  } else if (int64_t(period_) < minSize_ || int64_t(period_) > maxSize_) {
    Log(cmn::FormatW(L"Init Failed: _periodReqSizeSamples=%u, minSize=%d, maxSize=%d", period_, minSize_, maxSize_));
    Unload(false);
    return false;
  }
  Log(cmn::FormatW(L"ASIO Init: %ls; input channels: %d; output channels: %d; sample rate: %f", driverName_,
                   inputChannels_, outputChannels_, sampleRate_));
  if (CreateAsioBuffers() != kAsioOk) {
    // Buffers are disposed of here because CreateAsioBuffers can also fail after they exist, while
    // reading channel information or latencies.
    Unload(true);
    return false;
  }
  const uint32_t channels = format_.GetNumChans();
  // Either side of the resampler may have the longer period, so the larger one sets the size. A
  // stereo stream at 44100 on a driver at 48000 with a period of 480 has 441 stream frames, which
  // gives 2 x 480 = 960 floats.
  const size_t samples = size_t(channels) * std::max(period_, GetStreamFrames());
  for (int half = 0; half < 2; ++half) {
    mix_[half].assign(samples, 0.0f);
    playbackPlanar_[half].assign(samples, 0.0f);
    captureInterleaved_[half].assign(samples, 0.0f);
    capturePlanar_[half].assign(samples, 0.0f);
    captureStream_[half].assign(samples, 0.0f);
  }
  scratch_.assign(samples, 0.0f);
  resampled_.assign(std::max(period_, GetStreamFrames()), 0.0f);

  const uint32_t streamRate = format_.GetSampleFreq();
  // Rates are compared in whole hertz; a driver that reports 44100.5 counts as 44100 and needs no
  // resampling for a stream of that rate.
  const uint32_t driverRate = uint32_t(sampleRate_);
  if (streamRate != driverRate) {
    resampling_ = true;
    // Each channel has its own resampler per direction, because a resampler keeps queued audio
    // between periods and channels must not share it.
    for (uint32_t c = 0; c < channels; ++c) {
      playbackResamplers_.push_back(MakeResampler(streamRate, driverRate, GetStreamFrames()));
      captureResamplers_.push_back(MakeResampler(driverRate, streamRate, period_));
    }
  }
  // The state is set before ASIOStart because the driver may begin switching at once, and
  // OnBufferSwitch ignores calls while not initialised. The work buffers and resamplers must
  // therefore be complete by this point; a failed start takes state and count back.
  state_ = kInitialized;
  ++initCount_;
  LogChannelInfo();
  if (ASIOStart() != kAsioOk) {
    state_ = kNotInitialized;
    initCount_ = 0;
    Unload(true);
    return false;
  }
  if (log_) log_->Write(L"ASIO Start: " + driverName_);
  return true;
}

// The order matters: disposing and exiting are calls to the current driver, so they come before it
// is removed.
void AudioDeviceAsio::Unload(bool buffersCreated) {
  if (buffersCreated) ASIODisposeBuffers();
  ASIOExit();
  removeCurrentDriver();
  driverName_.clear();
}

int AudioDeviceAsio::InitAsioStaticData() {
  if (ASIOGetChannels(&inputChannels_, &outputChannels_) != kAsioOk) {
    Log(L"cannot get channels");
    return -1;
  }
  if (ASIOGetBufferSize(&minSize_, &maxSize_, &preferredSize_, &granularity_) != kAsioOk) {
    Log(L"cannot get ASIO Buffer size");
    return -2;
  }
  if (ASIOGetSampleRate(&sampleRate_) != kAsioOk) {
    Log(L"cannot get ASIO Sample rate");
    return -3;
  }
  // A rate outside this range, such as 192000, is replaced by 44100 and read back, so that
  // sampleRate_ holds what the driver reports rather than what was asked for.
  if (sampleRate_ <= 0.0 || sampleRate_ > kMaxRate) {
    if (ASIOSetSampleRate(kFallbackRate) != kAsioOk) {
      Log(L"cannot set ASIO Sample rate 44100.0");
      return -5;
    }
    if (ASIOGetSampleRate(&sampleRate_) != kAsioOk) {
      Log(L"cannot get ASIO Sample rate when set 44100.0");
      return -6;
    }
  }
  // This first call only finds out whether the driver takes the notification; the result decides
  // whether each buffer switch ends with one.
  outputReady_ = ASIOOutputReady() == kAsioOk;
  return 0;
}

AsioError AudioDeviceAsio::CreateAsioBuffers() {
  // Inputs come first and outputs follow, so output channel c sits at index inputBuffers_ + c.
  // With 2 inputs and 2 outputs, entries 0 and 1 are inputs, 2 and 3 outputs. OnBufferSwitch
  // relies on this order when it clears the outputs.
  inputBuffers_ = std::clamp(inputChannels_, 0, kMaxBuffersPerDirection);
  outputBuffers_ = std::clamp(outputChannels_, 0, kMaxBuffersPerDirection);
  bufferInfos_.assign(size_t(inputBuffers_ + outputBuffers_), AsioBufferInfo());
  for (int32_t i = 0; i < inputBuffers_; ++i) bufferInfos_[size_t(i)] = AsioBufferInfo{1, i, {nullptr, nullptr}};
  for (int32_t i = 0; i < outputBuffers_; ++i)
    bufferInfos_[size_t(inputBuffers_ + i)] = AsioBufferInfo{0, i, {nullptr, nullptr}};
  // The callback table is a member, so the pointer given to the driver stays valid for as long as
  // this object lives.
  AsioError result = ASIOCreateBuffers(bufferInfos_.data(), int32_t(bufferInfos_.size()), int32_t(period_), &callbacks_);
  if (result != kAsioOk) return result;
  // This list runs parallel to bufferInfos_: the same index means the same channel in both.
  channelInfos_.assign(bufferInfos_.size(), AsioChannelInfo());
  for (size_t i = 0; i < bufferInfos_.size(); ++i) {
    channelInfos_[i].channel = bufferInfos_[i].channelNum;
    channelInfos_[i].isInput = bufferInfos_[i].isInput;
    result = ASIOGetChannelInfo(&channelInfos_[i]);
    if (result != kAsioOk) return result;
  }
  return ASIOGetLatencies(&inputLatency_, &outputLatency_);
}

void AudioDeviceAsio::LogChannelInfo() {
  if (!logEnabled_) return;
  std::wstring text = L"ASIO Channel info:\n";
  for (const AsioChannelInfo& info : channelInfos_) {
    // The extra zero byte ends the text even when the driver fills all 32 characters of the name.
    char name[sizeof(info.name) + 1] = {};
    std::memcpy(name, info.name, sizeof(info.name));
    text += cmn::FormatW(L"%ls%d \t%ls;\t %ls\t %ls\n", info.isInput ? L"In \t" : L"Out \t", info.channel,
                         cmn::Utf8ToWide(name), info.isActive ? L"Active" : L"Inactive",
                         AsioSampleTypeName(info.type));
  }
  Log(text);
}

void AudioDeviceAsio::Deinit() {
  if (initCount_ > 0) --initCount_;
  if (initCount_ != 0 || state_ != kInitialized) return;
  // The driver is stopped before its buffers and the work buffers go away, since a switch uses
  // both. The driver name is cleared last because the log lines still need it.
  ASIOStop();
  if (log_) log_->Write(L"ASIO Stop: " + driverName_);
  ASIODisposeBuffers();
  ASIOExit();
  removeCurrentDriver();
  for (int half = 0; half < 2; ++half) {
    mix_[half] = {};
    playbackPlanar_[half] = {};
    captureInterleaved_[half] = {};
    capturePlanar_[half] = {};
    captureStream_[half] = {};
  }
  scratch_ = {};
  resampled_ = {};
  if (log_) log_->Write(L"ASIO Deinit: " + driverName_);
  state_ = kNotInitialized;
  driverName_.clear();
}

bool AudioDeviceAsio::Start() {
  if (state_ == kStarted) {
    ++startCount_;
    return true;
  }
  if (state_ != kInitialized) return false;
  ++startCount_;
  state_ = kStarted;
  // This flag is what lets sound through: the driver is already running since Init, and switches
  // until now only clear the outputs.
  running_.exchange(true);
  return true;
}

void AudioDeviceAsio::Stop() {
  if (state_ != kStarted) return;
  if (startCount_ > 0) --startCount_;
  // Other devices are still running, so the sound goes on until the last one stops.
  if (startCount_ != 0) return;
  state_ = kInitialized;
  running_.exchange(false);
}

template <class Map>
int AudioDeviceAsio::Store(Map& map, typename Map::mapped_type function, int key) {
  if (key == -1) {
    // New keys follow the largest one and gaps are not filled: with keys 0 and 2 in use the next
    // is 3. An empty map starts at 0.
    key = map.empty() ? 0 : map.rbegin()->first + 1;
    map.emplace(key, std::move(function));
    return key;
  }
  const auto it = map.find(key);
  if (it == map.end()) return -1;
  it->second = std::move(function);
  return key;
}

int AudioDeviceAsio::SetPlaybackSource(AsioPlaybackSource source, int key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Store(sources_, std::move(source), key);
}

int AudioDeviceAsio::SetCaptureSink(AsioCaptureSink sink, int key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Store(sinks_, std::move(sink), key);
}

void AudioDeviceAsio::RemovePlaybackSource(int key) {
  // A switch holds this lock throughout, so once this returns the removed source is no longer
  // called. The lock is not recursive: a source or sink must not call the setters or removers from
  // inside its own call.
  std::lock_guard<std::mutex> lock(mutex_);
  sources_.erase(key);
}

void AudioDeviceAsio::RemoveCaptureSink(int key) {
  std::lock_guard<std::mutex> lock(mutex_);
  sinks_.erase(key);
}

uint32_t AudioDeviceAsio::GetStreamFrames() const {
  const uint32_t driverRate = uint32_t(sampleRate_);
  if (driverRate == 0) return 0;
  // The product is taken in 64 bits and the quotient rounded down: 44100 x 480 / 48000 gives 441
  // frames. At equal rates the result is the period itself.
  return uint32_t(uint64_t(format_.GetSampleFreq()) * period_ / driverRate);
}

int32_t AudioDeviceAsio::AsioMessage(int32_t selector, int32_t value) {
  switch (selector) {
    case 1:  // selector supported
      return (value == 2 || value == 3 || value == 5 || value == 6 || value == 7 || value == 8 || value == 10) ? 1 : 0;
    case 2:  // engine version
      return 2;
    case 3:  // reset request
    case 5:  // resync request
    case 6:  // latencies changed
    case 7:  // supports time info
      return 1;
    default:
      return 0;
  }
}

bool AudioDeviceAsio::InRanges(const std::vector<AsioChannelRange>& ranges, uint32_t channel) {
  // An empty list selects every channel; otherwise both ends count, so {2, 3} matches channels 2
  // and 3.
  if (ranges.empty()) return true;
  for (const AsioChannelRange& range : ranges)
    if (channel >= range.first && channel <= range.last) return true;
  return false;
}

void AudioDeviceAsio::ClearOutput(const AsioBufferInfo& buffer, int32_t index, int32_t type) {
  const uint32_t bytes = AsioSampleBytes(type);
  // Types without a known size are left alone, as the number of bytes to clear cannot be told.
  if (bytes == 0 || !buffer.buffers[index]) return;
  std::memset(buffer.buffers[index], 0, size_t(period_) * bytes);
}

// The result points into resampled_, which all channels share, so it must be copied or converted
// before the next call.
const float* AudioDeviceAsio::ResampleChannel(dsp::IAudioResampler& resampler, const float* input,
                                              uint32_t inFrames, uint32_t outFrames) {
  if (!resampler.Process(input, inFrames)) return nullptr;
  if (resampler.AvailableFrames() < outFrames) return nullptr;
  if (!resampler.Read(resampled_.data(), outFrames)) return nullptr;
  return resampled_.data();
}

void AudioDeviceAsio::SetInputChannelRanges(const std::vector<AsioChannelRange>& ranges) {
  std::lock_guard<std::mutex> lock(mutex_);
  inputRanges_ = ranges;
}

void AudioDeviceAsio::SetOutputChannelRanges(const std::vector<AsioChannelRange>& ranges) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputRanges_ = ranges;
}

void AudioDeviceAsio::OnBufferSwitch(int32_t index) {
  if (index != 0 && index != 1) return;
  if (!IsInitialized() || mix_[index].empty()) return;
  const uint32_t channels = format_.GetNumChans();
  const uint32_t frames = GetStreamFrames();
  const size_t samples = size_t(channels) * frames;
  // For 441 stereo frames of 4-byte samples this is 882 x 4 = 3528 bytes.
  const unsigned long long bytes = samples * uint64_t(format_.GetSampleInfo().bytesPerSample);
  float* const mix = mix_[index].data();

  // The whole switch runs under the wrapper lock: the sources and sinks are
  // called under it, and the second device's range list may be set while
  // the driver already runs for the first.
  std::lock_guard<std::mutex> lock(mutex_);
  // Every source writes into a cleared block: a source that writes less
  // leaves silence, not the audio of an earlier cycle.
  std::fill(mix, mix + samples, 0.0f);
  bool first = true;
  for (auto& [key, source] : sources_) {
    // The first source writes straight into the mix; later ones go through the scratch block and
    // are added, so a single source costs no summing.
    if (first) {
      source(reinterpret_cast<unsigned char*>(mix), bytes);
      first = false;
      continue;
    }
    std::fill(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(samples), 0.0f);
    source(reinterpret_cast<unsigned char*>(scratch_.data()), bytes);
    for (size_t s = 0; s < samples; ++s) mix[s] += scratch_[s];
  }
  // From here channel k of the stream starts at k x frames in the planar block.
  dsp::DeinterleaveToFloat(playbackPlanar_[index].data(), mix, frames, channels, 32, true);

  // The sources above were already called and their audio is dropped here; only outputs inside the
  // ranges are cleared.
  if (!running_.load(std::memory_order_acquire)) {
    for (int32_t i = inputBuffers_; i < int32_t(bufferInfos_.size()); ++i) {
      if (InRanges(outputRanges_, uint32_t(i - inputBuffers_)))
        ClearOutput(bufferInfos_[size_t(i)], index, channelInfos_[size_t(i)].type);
    }
  } else {
    // Stream channels are dealt out in order to the driver channels that lie in the ranges. With
    // output range {2, 3} and a stereo stream, driver channel 2 carries stream channel 0 and
    // driver channel 3 carries stream channel 1.
    uint32_t nextCapture = 0;
    uint32_t nextPlayback = 0;
    for (size_t i = 0; i < bufferInfos_.size(); ++i) {
      const AsioBufferInfo& buffer = bufferInfos_[i];
      const int32_t type = channelInfos_[i].type;
      int32_t bits = 0;
      bool isFloat = false;
      if (buffer.isInput) {
        if (!InRanges(inputRanges_, uint32_t(buffer.channelNum)) || nextCapture >= channels) continue;
        // The counter moves on before the type is checked, so a channel that cannot be converted
        // keeps its place and later ones do not shift.
        const uint32_t j = nextCapture++;
        if (!ConvertedType(type, bits, isFloat) || !buffer.buffers[index]) continue;
        // Captured channels lie one driver period apart, as they are still at the driver's rate;
        // after resampling they lie one stream period apart.
        float* planar = capturePlanar_[index].data() + size_t(j) * period_;
        dsp::ConvertPcm(planar, 32, true, buffer.buffers[index], bits, isFloat, period_, 1);
        if (resampling_) {
          if (const float* out = ResampleChannel(*captureResamplers_[j], planar, period_, frames))
            std::copy(out, out + frames, captureStream_[index].data() + size_t(j) * frames);
        }
      } else {
        if (!InRanges(outputRanges_, uint32_t(buffer.channelNum)) || nextPlayback >= channels) continue;
        const uint32_t k = nextPlayback++;
        if (!buffer.buffers[index]) continue;
        if (ConvertedType(type, bits, isFloat)) {
          const float* source = playbackPlanar_[index].data() + size_t(k) * frames;
          if (resampling_) {
            source = ResampleChannel(*playbackResamplers_[k], source, frames, period_);
            if (!source) continue;
          }
          dsp::ConvertPcm(buffer.buffers[index], bits, isFloat, source, 32, true, period_, 1);
        } else if (ClearedType(type)) {
          ClearOutput(buffer, index, type);
        }
      }
    }
    // Interleaving steps by stream frames; reading capturePlanar_ this way is right because
    // without resampling the stream frames equal the period.
    dsp::InterleaveToFloat(captureInterleaved_[index].data(),
                           resampling_ ? captureStream_[index].data() : capturePlanar_[index].data(), frames,
                           channels, 32, true);
    for (auto& [key, sink] : sinks_) sink(reinterpret_cast<unsigned char*>(captureInterleaved_[index].data()), bytes);
  }
  // This tells the driver that the output half is filled, so it has to come after the last write
  // to the buffers.
  if (outputReady_) ASIOOutputReady();
}

}  // namespace media
