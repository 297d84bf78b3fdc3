/*
 * Takes an ASIO stream through Created, Initialized and Started on behalf of a capture or a
 * playback device, while a shared wrapper does the driver work. Init must succeed before Start;
 * Stop returns to Initialized and Deinit to Created. The state is the gate for the driver's
 * thread, so it is raised last when starting and lowered first when stopping.
 */
#include "audiodevs/asio/AsioDeviceCore.h"

#include <vector>

namespace media {

ErrInfo AsioDeviceCore::Init(ErrInfo ei, const AudioDeviceInitSettings& settings) {
  if (GetState() != AudioDeviceState::Created) return ei.SetAppError(L"Cannot init: state is not Created");
  const AudioDeviceInitSettingsASIO* asio = settings.AsASIO();
  if (!asio) return ei.SetAppError(L"Cannot init: invalid parameter structure type");
  if (settings.format.GetCodecType() != AudioCodecType::PCM32Float)
    return ei.SetAppError(L"Cannot init: asio driver requires 32-bit float interleaved sample format");
  // A range that runs backwards or below 0 names no channel and fits no
  // format (summed as it stands, it would cancel channels of other ranges).
  int64_t total = 0;
  bool valid = true;
  std::vector<AsioChannelRange> ranges;
  for (const AudioChannelRange& range : asio->channels) {
    if (range.first < 0 || range.last < range.first) valid = false;
    // Both ends belong to the range: 0 to 1 and 4 to 5 give 2 + 2 = 4, which needs a four-channel
    // format.
    total += int64_t(range.last) - range.first + 1;
    // The casts would wrap for a negative end, but such a list is rejected below before the
    // wrapper sees it.
    ranges.push_back(AsioChannelRange{uint32_t(range.first), uint32_t(range.last)});
  }
  if (!valid || total != int64_t(settings.format.GetNumChans()))
    return ei.SetAppError(L"Cannot init: total number of chans for asio driver does not match audioformat");
  AudioDeviceAsio& wrapper = *wrapper_.Get();
  if (!wrapper.Init(settings.name, settings.format, settings.periodReqSizeSamples))
    return ei.SetAppError(L"Cannot init: asio driver is not Init");
  if (capture_)
    wrapper.SetInputChannelRanges(ranges);
  else
    wrapper.SetOutputChannelRanges(ranges);
  format_ = settings.format;
  bufferSizeSamples_ = settings.bufferSizeSamples;
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  return ei;
}

// A second call, or one after a failed Init, finds the state Created and leaves the wrapper alone,
// so one successful Init is matched by one wrapper Deinit.
void AsioDeviceCore::Deinit() {
  if (IsStarted()) Stop();
  if (GetState() != AudioDeviceState::Initialized) return;
  wrapper_.Get()->Deinit();
  state_.store(AudioDeviceState::Created, std::memory_order_release);
}

ErrInfo AsioDeviceCore::Start(ErrInfo ei, bool withBuffer, bool withData, const Register& registerFunction) {
  if (GetState() != AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: not initialized");
  if (!withBuffer && !withData) return ei.SetAppError(L"Cannot start: no data/buffer callback set");
  if (!IsInterleavedPcmAudioCodec(format_.GetCodecType())) return ei.SetAppError(L"Cannot start: wrong audio format");
  AudioDeviceAsio& wrapper = *wrapper_.Get();
  if (!wrapper.Start()) return ei.SetAppError(L"ASIO driver not started");
  bytesPerFrame_ = format_.GetFrameBytes();
  frames_.store(0, std::memory_order_relaxed);
  // Its memory is re-pointed at the wrapper's block each period.
  if (withBuffer) buffer_ = AudioBuffer::CreateForFormatWithBytes(format_, bytesPerFrame_);
  const int key = registerFunction(wrapper, key_);
  // The wrapper is already started here, so a refused registration has to give that start back;
  // the state stays Initialized and Start can be tried again.
  if (key == -1) {
    wrapper.Stop();
    buffer_ = AudioBuffer::CreateNull();
    return ei.SetAppError(capture_ ? L"Cannot init: no source callback" : L"Cannot start: no source callback");
  }
  key_ = key;
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  return ei;
}

void AsioDeviceCore::Stop() {
  // A device that is not running has no start of the wrapper to give back.
  if (!IsStarted()) return;
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  AudioDeviceAsio& wrapper = *wrapper_.Get();
  wrapper.Stop();
  if (key_ != -1) {
    if (capture_)
      wrapper.RemoveCaptureSink(key_);
    else
      wrapper.RemovePlaybackSource(key_);
  }
  // Back to -1 so that the next Start asks for a new registration. The buffer is dropped only
  // after the removal, as the data function may still be using it until then.
  key_ = -1;
  buffer_ = AudioBuffer::CreateNull();
}

bool AsioDeviceCore::IsStarted() const {
  const AudioDeviceState state = GetState();
  return state == AudioDeviceState::Started || state == AudioDeviceState::Draining;
}

// The returned reference is to the member itself, so it shows the new block after the next call
// and loses its buffer in Stop.
const AudioBufferPtr& AsioDeviceCore::AttachBuffer(unsigned char* data, unsigned long long bytes) {
  if (buffer_) buffer_->GetMemory()->AttachExternal(data, bytes, bytes);
  return buffer_;
}

}  // namespace media
