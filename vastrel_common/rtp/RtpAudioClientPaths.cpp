// The per-buffer work of the RTP audio client: every captured buffer is
// muted, converted, processed against the echo reference, gained, metered
// and sent; every playback buffer is filled from the received stream, fed to
// the echo reference, gained, metered and converted. Each direction times
// its work and its waits and writes them to the debug log once a minute.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "aec/IAudioProcessor.h"
#include "core/HighResClock.h"
#include "vastrel_common/rtp/RtpAudioClient.h"

namespace Media {

namespace {

// The whole frames of `length` bytes in `format`.
uint64_t WholeFrameBytes(const media::AudioFormat& format, unsigned long long length) {
  const uint64_t frameBytes = format.GetFrameBytes();
  return frameBytes == 0 ? 0 : length / frameBytes * frameBytes;
}

// The echo delay (see RtpAudioClient.h) of a capture buffer of
// `captureFrames` processed with the oldest of `queuedFrames` reference
// frames, `elapsedFrames` after the playback device was asked for its last
// period; never below 0.
int32_t EchoDelayMs(uint64_t playbackDelayFrames, uint64_t playbackPeriodFrames, uint64_t elapsedFrames,
                    uint64_t captureFrames, uint64_t queuedFrames, uint32_t rate) {
  const uint64_t overdue = elapsedFrames > playbackPeriodFrames ? elapsedFrames - playbackPeriodFrames : 0;
  const uint64_t behind = playbackDelayFrames + captureFrames;
  if (rate == 0 || behind <= queuedFrames || behind - queuedFrames <= overdue) return 0;
  return int32_t(std::min<uint64_t>((behind - queuedFrames - overdue) * 1000 / rate, INT32_MAX));
}

// Milliseconds, rounded up, of a playback period and a capture device's
// reported delay.
int32_t UnseenMs(uint64_t playbackPeriodFrames, uint64_t captureDelayFrames, uint32_t rate) {
  if (rate == 0) return 0;
  const uint64_t frames = playbackPeriodFrames + captureDelayFrames;
  return int32_t(std::min<uint64_t>((frames * 1000 + rate - 1) / rate, INT32_MAX));
}

void LogStatistics(const std::shared_ptr<IDebugLog>& log, DurationStatistics& work, DurationStatistics& wait) {
  std::wostringstream text;
  work.PrintAndReset(text);
  text << (log ? log->GetLineBreak() : std::wstring(L"\r\n"));
  wait.PrintAndReset(text);
  if (log) log->Write(text.str());
}

}  // namespace

void RtpAudioClient::_OnCaptureData(unsigned char* bytes, unsigned long long length) {
  const uint64_t start = os::GetPerfCounter();
  if (lastCaptureEnd_ != 0) captureWait_.AddInterval(int64_t(lastCaptureEnd_), int64_t(start));
  _ProcessCapture(bytes, length);
  lastCaptureEnd_ = os::GetPerfCounter();
  captureDo_.AddInterval(int64_t(start), int64_t(lastCaptureEnd_));
  if (captureTrigger_.IsNewPeriod()) LogStatistics(log_, captureDo_, captureWait_);
}

unsigned long long RtpAudioClient::_OnPlaybackData(unsigned char* bytes, unsigned long long length) {
  const uint64_t start = os::GetPerfCounter();
  if (lastPlaybackEnd_ != 0) playbackWait_.AddInterval(int64_t(lastPlaybackEnd_), int64_t(start));
  const bool served = _FillPlayback(bytes, length);
  lastPlaybackEnd_ = os::GetPerfCounter();
  playbackDo_.AddInterval(int64_t(start), int64_t(lastPlaybackEnd_));
  if (playbackTrigger_.IsNewPeriod()) LogStatistics(log_, playbackDo_, playbackWait_);
  return served ? length : 0;
}

void RtpAudioClient::_ProcessCapture(unsigned char* bytes, unsigned long long length) {
  if (length == 0 || !captureSettings_ || !captureSettings_->format.IsValid()) return;
  const media::AudioFormat& deviceFormat = captureSettings_->format;
  const uint64_t size = WholeFrameBytes(deviceFormat, length);
  if (size == 0) return;
  const bool muted = inputMuted_.load(std::memory_order_relaxed);
  if (muted) std::memset(bytes, 0, size);

  media::AudioBufferPtr buffer;
  if (captureConverts_) {
    const media::AudioBufferPtr& device = captureWrap_.Wrap(deviceFormat, bytes, size);
    if (!device || !captureProcessingBuffer_) return;
    captureProcessingBuffer_->ResizeSamples(device->GetSampleCount(), false);
    captureProcessingBuffer_->CopySamplesFrom(*device, 0, 0, device->GetSampleCount());
    buffer = captureProcessingBuffer_;
  } else {
    buffer = captureWrap_.Wrap(captureProcessingFormat_, bytes, size);
  }
  if (!buffer || !buffer->IsValid()) return;

  if (!muted && processingOptionsOn_.load(std::memory_order_relaxed)) ProcessEcho(buffer);
  ApplyGains(inputGainMutex_, inputGains_, *buffer);
  captureLevel_.Update(*buffer);
  if (buffer->IsPcm()) {
    rtpIo_->Send(*buffer);
    _UpdateCaptureStreamState(true);
  }
}

// Processes the capture buffer against as many reference samples from the
// queue; without enough of them the buffer goes out unprocessed and what the
// queue held is dropped.
void RtpAudioClient::ProcessEcho(const media::AudioBufferPtr& capture) {
  std::lock_guard<std::mutex> lock(echoMutex_);
  if (!audioProcessor_) return;
  const uint64_t frames = capture->GetSampleCount();
  const size_t needed = size_t(frames) * capture->GetChannelCount();
  if (needed == 0) return;
  if (echoQueue_.Size() < needed) {
    echoQueue_.Drop(needed);
    echoSkipped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const uint32_t rate = capture->GetSampleRate();
  const uint64_t now = os::GetPerfCounter();
  const uint64_t frequency = os::GetPerfFrequency();
  // Before any period (time 0) nothing is known to be ahead.
  const uint64_t elapsed =
      lastReferencePeriod_.time == 0 || frequency == 0
          ? UINT64_MAX
          : uint64_t(double(now > lastReferencePeriod_.time ? now - lastReferencePeriod_.time : 0) * rate /
                     double(frequency));
  const int32_t delayMs = EchoDelayMs(lastReferencePeriod_.delayFrames, lastReferencePeriod_.frames, elapsed, frames,
                                      echoQueue_.Size() / capture->GetChannelCount(), rate);
  audioProcessor_->SetEchoDelayMs(delayMs);
  echoDelayHintMs_.store(delayMs, std::memory_order_relaxed);
  // What the estimate cannot see: the rest of the last playback period, at
  // most all of it, and what the capture device held behind this buffer.
  const int32_t unseenMs = UnseenMs(lastReferencePeriod_.frames, captureDelayFrames_.load(std::memory_order_relaxed),
                                    rate);
  audioProcessor_->SetEchoDelayUnseenMs(unseenMs);
  echoDelayUnseenMs_.store(unseenMs, std::memory_order_relaxed);
  std::vector<float>& scratch = echoQueue_.Scratch();
  if (scratch.size() < needed) scratch.resize(needed);
  echoQueue_.Read(scratch.data(), needed);
  media::AudioBufferPtr reference =
      media::AudioBuffer::WrapSamples(capture->GetFormat(), scratch.data(), frames, 0);
  if (!reference) return;
  const uint32_t ms = uint32_t(frames * 1000 / rate);
  capture->SetTimestamp(0);
  reference->SetTimestamp(0);
  uint32_t done = 0;
  while (done < ms) {
    const uint32_t taken = audioProcessor_->PushBuffers(capture, reference, capture, ms - done);
    if (taken == 0) break;
    done += taken;
  }
  capture->SetTimestamp(0);
  echoProcessed_.fetch_add(1, std::memory_order_relaxed);
}

bool RtpAudioClient::_FillPlayback(unsigned char* bytes, unsigned long long length) {
  const uint64_t asked = os::GetPerfCounter();
  if (length == 0 || !playbackSettings_ || !playbackSettings_->format.IsValid()) return false;
  const media::AudioFormat& deviceFormat = playbackSettings_->format;
  const uint64_t size = WholeFrameBytes(deviceFormat, length);
  if (size == 0) return true;

  media::AudioBufferPtr device;
  media::AudioBufferPtr buffer;
  if (playbackConverts_) {
    device = playbackWrap_.Wrap(deviceFormat, bytes, size);
    if (!device || !playbackProcessingBuffer_) return true;
    // The device memory is silenced too: a muted or failed fill must not
    // leave whatever the device had in it.
    device->SetSilence(~0u);
    playbackProcessingBuffer_->ResizeSamples(device->GetSampleCount(), false);
    playbackProcessingBuffer_->SetSilence(~0u);
    buffer = playbackProcessingBuffer_;
  } else {
    buffer = playbackWrap_.Wrap(playbackProcessingFormat_, bytes, size);
    if (!buffer) return true;
    buffer->SetSilence(~0u);
  }
  if (outputMuted_.load(std::memory_order_relaxed)) return true;

  if (buffer->IsValid() && buffer->IsPcm()) {
    rtpIo_->Receive(*buffer);
    _UpdatePlaybackStreamState(true);
  }
  if (processingOptionsOn_.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(echoMutex_);
    if (audioProcessor_ && echoQueue_.Size() < echoCapacity_) {
      const size_t samples = size_t(buffer->GetSampleCount()) * buffer->GetChannelCount();
      const size_t room = echoCapacity_ - echoQueue_.Size();
      echoQueue_.Append(reinterpret_cast<const float*>(buffer->GetData()), std::min(samples, room));
      lastReferencePeriod_ = {playbackDelayFrames_.load(std::memory_order_relaxed), buffer->GetSampleCount(),
                              asked};
    }
  }
  ApplyGains(outputGainMutex_, outputGains_, *buffer);
  playbackLevel_.Update(*buffer);
  if (playbackConverts_) device->CopySamplesFrom(*buffer, 0, 0, buffer->GetSampleCount());
  return true;
}

void RtpAudioClient::ApplyGains(std::mutex& mutex, const std::vector<float>& gains, media::AudioBuffer& buffer) {
  std::lock_guard<std::mutex> lock(mutex);
  if (gains.empty()) return;
  float* samples = reinterpret_cast<float*>(buffer.GetData());
  const uint64_t count = buffer.GetSampleCount() * buffer.GetChannelCount();
  size_t g = 0;
  for (uint64_t i = 0; i < count; ++i) {
    samples[i] *= gains[g];
    if (++g == gains.size()) g = 0;
  }
}

void RtpAudioClient::SetGains(std::mutex& mutex, std::vector<float>& gains, const std::vector<float>& values,
                              bool linear) {
  std::lock_guard<std::mutex> lock(mutex);
  const size_t count = std::min(gains.size(), values.size());
  for (size_t i = 0; i < count; ++i) gains[i] = linear ? values[i] : std::pow(10.0f, values[i] * 0.05f);
}

void RtpAudioClient::SetInputGain(const std::vector<float>& values, bool linear) {
  SetGains(inputGainMutex_, inputGains_, values, linear);
}

void RtpAudioClient::SetOutputGain(const std::vector<float>& values, bool linear) {
  SetGains(outputGainMutex_, outputGains_, values, linear);
}

void RtpAudioClient::UpdateStreamState(StreamState& state, bool run, const wchar_t* runText, const wchar_t* stopText) {
  bool switched = false;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    switched = state.debouncer.Update(run);
  }
  if (switched) WriteLogText(log_, 2, run ? runText : stopText);
}

void RtpAudioClient::_UpdateCaptureStreamState(bool run) {
  UpdateStreamState(captureStream_, run, L"RtpAudioClient Capture Stream RUN", L"RtpAudioClient Capture Stream STOP");
}

void RtpAudioClient::_UpdatePlaybackStreamState(bool run) {
  UpdateStreamState(playbackStream_, run, L"RtpAudioClient Playback Stream RUN",
                    L"RtpAudioClient Playback Stream STOP");
}

}  // namespace Media
