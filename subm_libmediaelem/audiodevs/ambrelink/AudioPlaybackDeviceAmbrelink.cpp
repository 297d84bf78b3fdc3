/*
 * Feeds one playback stream into the blocks of a unit that capture and playback share. Init,
 * Start, Stop and Deinit go through the shared connection, while PullDeviceData runs on the unit's
 * audio thread, takes audio from a callback, converts it if needed and spreads it over the
 * selected channels. Once a connection exists, buffers, callbacks and state change only under its
 * data mutex, which keeps them steady during a pull.
 */
#include "audiodevs/ambrelink/AudioPlaybackDeviceAmbrelink.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "audiodevs/ambrelink/AudioDeviceAmbrelink.h"

namespace media {

AudioPlaybackDeviceAmbrelink::~AudioPlaybackDeviceAmbrelink() {
  // The connection would go on asking a freed face for blocks.
  if (device_) Deinit();
}

ErrInfo AudioPlaybackDeviceAmbrelink::Init(const AudioDeviceInitSettings& settings) {
  return Open(settings, false, L"This Ambrelink device cannot play",
              [this](AudioDeviceAmbrelink& device, const AudioDeviceInitSettingsAmbrelink& ambrelink,
                     const Ambrelink::DeviceInfoEx& info) { return device.InitPlayback(ambrelink, info, this); });
}

ErrInfo AudioPlaybackDeviceAmbrelink::Start() {
  ErrInfo checked = CheckStart(L"Ambrelink playback device not initialized",
                               L"Number of channels mismatch for playback on Ambrelink device");
  if (!checked.IsOk()) return checked;
  // The unit may ask for blocks before the buffers below exist; PullDeviceData ignores those
  // requests because the state is not yet Started.
  ErrInfo started = device_->StartPlayback();
  if (!started.IsOk()) return started;
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  const uint32_t period = device_->GetPeriodSizeSamplesLocked();
  if (selection_.codecType != AudioCodecType::PCM32FloatP)
    user_ = AudioBuffer::CreateForFormatSized(
        AudioFormat(selection_.codecType, selection_.sampleRate, selection_.channels), period);
  planar_ = AudioBuffer::CreateForFormatSized(
      AudioFormat(AudioCodecType::PCM32FloatP, selection_.sampleRate, selection_.channels), period);
  samplePosition_ = 0;
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  return checked;
}

void AudioPlaybackDeviceAmbrelink::Stop() {
  if (!device_) return;
  // While this face still runs, so that the connection stops the unit
  // unless the capture face runs too.
  if (Runs()) device_->StopPlayback();
  // Taken only now, since StopPlayback must not be called with the data mutex held; the lock keeps
  // the buffers from vanishing in the middle of a pull.
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  planar_ = AudioBufferPtr();
  user_ = AudioBufferPtr();
}

void AudioPlaybackDeviceAmbrelink::Deinit() {
  if (!device_) return;
  if (Runs()) Stop();
  device_->DeinitPlayback();
  {
    std::lock_guard<std::mutex> lock(device_->GetMutex());
    bufferCallback_ = nullptr;
    dataCallback_ = nullptr;
  }
  Close();
}

void AudioPlaybackDeviceAmbrelink::SetBufferCallback(AudioBufferCallback callback) {
  if (!device_) {
    bufferCallback_ = std::move(callback);
    return;
  }
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  bufferCallback_ = std::move(callback);
}

void AudioPlaybackDeviceAmbrelink::SetDataCallback(AudioPlaybackDataCallback callback) {
  if (!device_) {
    dataCallback_ = std::move(callback);
    return;
  }
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  dataCallback_ = std::move(callback);
}

void AudioPlaybackDeviceAmbrelink::PullDeviceData(const std::vector<float*>& channels, uint32_t frames) {
  if (State() != AudioDeviceState::Started || (!bufferCallback_ && !dataCallback_) || !planar_) return;
  // Without a conversion user_ is null and the callback fills the planar buffer directly.
  AudioBuffer& work = user_ ? *user_ : *planar_;
  if (!work.ResizeSamples(frames, false)) return;
  const uint64_t position = Position();
  uint64_t obtained;
  if (bufferCallback_) {
    work.SetTimestamp(int64_t(position));
    bufferCallback_(user_ ? user_ : planar_);
    obtained = std::min<uint64_t>(work.GetSampleCount(), frames);
    // The callback may have changed the buffer's length, so it is brought back to a full period
    // before silence and conversion.
    if (work.GetSampleCount() != frames && !work.ResizeSamples(frames, false)) return;
  } else {
    const uint64_t frameBytes = work.GetFormat() ? work.GetFormat()->GetFrameBytes() : 0;
    if (frameBytes == 0) return;
    // The callback answers in bytes and a partial frame is dropped: 402 bytes of 4-byte frames
    // count as 100 frames.
    obtained = std::min<uint64_t>(dataCallback_(work.GetData(), work.GetDataSize()) / frameBytes, frames);
  }
  if (obtained < frames) {
    work.SetSilenceRange(obtained, frames - obtained);
    // With 192 frames asked and 100 obtained, 92 become silence; this period still goes out, but
    // the next pull returns at once.
    state_.store(AudioDeviceState::Draining, std::memory_order_release);
  }
  if (user_ && planar_->CopySamplesFrom(*user_, 0, 0, frames) != frames) return;
  // The planar buffer holds channel k at k x frames.
  const float* source = reinterpret_cast<const float*>(planar_->GetData());
  size_t next = 0;
  // Source channels are packed, the unit's need not be: with mask 0b1010 and two channels, unit
  // channel 1 gets source channel 0 and unit channel 3 gets source channel 1. The bound of 32
  // keeps the shift of 1u defined.
  for (size_t c = 0; c < channels.size() && c < 32 && next < selection_.channels; ++c) {
    if ((selection_.mask & (1u << c)) == 0 || channels[c] == nullptr) continue;
    std::memcpy(channels[c], source + next * frames, frames * sizeof(float));
    ++next;
  }
  // Only obtained audio counts, so the silence of a short period does not advance the position.
  samplePosition_.store(position + obtained, std::memory_order_relaxed);
}

}  // namespace media
