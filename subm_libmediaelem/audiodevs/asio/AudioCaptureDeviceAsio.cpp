/*
 * Registers a sink with the shared driver wrapper and hands each period it receives to the buffer
 * callback or, when there is none, to the data callback, counting what was delivered.
 */
#include "audiodevs/asio/AudioCaptureDeviceAsio.h"

namespace media {

ErrInfo AudioCaptureDeviceAsio::Init(const AudioDeviceInitSettings& settings) {
  ERRINFO(ei);
  return core_.Init(ei, settings);
}

ErrInfo AudioCaptureDeviceAsio::Start() {
  ERRINFO(ei);
  return core_.Start(ei, bool(bufferCallback_), bool(dataCallback_), [this](IAudioDeviceAsio& wrapper, int key) {
    return wrapper.SetCaptureSink([this](unsigned char* data, unsigned long long bytes) { OnData(data, bytes); }, key);
  });
}

void AudioCaptureDeviceAsio::OnData(unsigned char* data, unsigned long long bytes) {
  if (!core_.IsRunning()) return;
  // The buffer callback wins when both are set; the data callback is then not called.
  if (bufferCallback_) {
    const AudioBufferPtr& buffer = core_.AttachBuffer(data, bytes);
    bufferCallback_(buffer);
    core_.CountFrames(buffer->GetSampleCount());
    return;
  }
  core_.CountBytes(bytes);
  if (dataCallback_) dataCallback_(data, bytes);
}

}  // namespace media
