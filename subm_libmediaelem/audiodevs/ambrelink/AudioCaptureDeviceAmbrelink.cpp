/*
 * Turns the unit's blocks of separate float channels into one buffer in the user format and gives
 * it to the callback. Start has the connection running before it makes the buffer and sets
 * Started, so blocks that come earlier are dropped. Control calls enter the connection without its
 * mutex, then take it to change what PushDeviceData reads.
 */
#include "audiodevs/ambrelink/AudioCaptureDeviceAmbrelink.h"

#include <mutex>

#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "audiodevs/ambrelink/AudioDeviceAmbrelink.h"

namespace media {

AudioCaptureDeviceAmbrelink::~AudioCaptureDeviceAmbrelink() {
  // The connection would go on handing blocks to a freed face.
  if (device_) Deinit();
}

ErrInfo AudioCaptureDeviceAmbrelink::Init(const AudioDeviceInitSettings& settings) {
  return Open(settings, true, L"This Ambrelink device cannot record",
              [this](AudioDeviceAmbrelink& device, const AudioDeviceInitSettingsAmbrelink& ambrelink,
                     const Ambrelink::DeviceInfoEx& info) { return device.InitCapture(ambrelink, info, this); });
}

ErrInfo AudioCaptureDeviceAmbrelink::Start() {
  ErrInfo checked = CheckStart(L"Ambrelink capture device not initialized",
                               L"Number of channels mismatch for capture on Ambrelink device");
  if (!checked.IsOk()) return checked;
  ErrInfo started = device_->StartCapture();
  if (!started.IsOk()) return started;
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  const AudioFormat format(selection_.codecType, selection_.sampleRate, selection_.channels);
  buffer_ = AudioBuffer::CreateForFormatSized(format, device_->GetPeriodSizeSamplesLocked());
  channelPointers_.assign(selection_.channels, nullptr);
  samplePosition_ = 0;
  // Set last, so that a block which finds the face started also finds its buffer and pointer list.
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  return checked;
}

void AudioCaptureDeviceAmbrelink::Stop() {
  if (!device_) return;
  // While this face still runs, so that the connection stops the unit
  // unless the playback face runs too.
  if (Runs()) device_->StopCapture();
  // The unit may go on running for the playback face; the mutex keeps a block in progress from
  // losing its buffer.
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  buffer_ = AudioBufferPtr();
  channelPointers_.clear();
}

void AudioCaptureDeviceAmbrelink::Deinit() {
  if (!device_) return;
  // DeinitCapture refuses a face that still runs and would leave it attached.
  if (Runs()) Stop();
  device_->DeinitCapture();
  {
    // The lock ends before Close, which may drop the last reference to the object that owns the
    // mutex.
    std::lock_guard<std::mutex> lock(device_->GetMutex());
    bufferCallback_ = nullptr;
    dataCallback_ = nullptr;
  }
  Close();
}

void AudioCaptureDeviceAmbrelink::SetBufferCallback(AudioBufferCallback callback) {
  if (!device_) {
    bufferCallback_ = std::move(callback);
    return;
  }
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  bufferCallback_ = std::move(callback);
}

void AudioCaptureDeviceAmbrelink::SetDataCallback(AudioCaptureDataCallback callback) {
  if (!device_) {
    dataCallback_ = std::move(callback);
    return;
  }
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  dataCallback_ = std::move(callback);
}

void AudioCaptureDeviceAmbrelink::PushDeviceData(const std::vector<float*>& channels, uint32_t frames) {
  if (State() != AudioDeviceState::Started || (!bufferCallback_ && !dataCallback_) || !buffer_) return;
  // Gathers the chosen channels in ascending order: mask 5 over four channels gives pointers to
  // channels 0 and 2. A block too short for the selection is dropped.
  size_t taken = 0;
  for (size_t c = 0; c < channels.size() && c < 32 && taken < channelPointers_.size(); ++c)
    if (selection_.mask & (1u << c)) channelPointers_[taken++] = channels[c];
  if (taken != channelPointers_.size()) return;
  buffer_->WriteFromChannelsAt(0, reinterpret_cast<const void* const*>(channelPointers_.data()), 32, true, 0, frames);
  const uint64_t position = Position();
  if (bufferCallback_) {
    // The stamp is the position of the period's first frame, as the count moves on after the
    // callback: 0, 192, 384 for periods of 192.
    buffer_->SetTimestamp(int64_t(position));
    bufferCallback_(buffer_);
  } else {
    dataCallback_(buffer_->GetData(), buffer_->GetDataSize());
  }
  samplePosition_.store(position + frames, std::memory_order_relaxed);
}

}  // namespace media
