/*
 * Plays audio through an ASIO device, leaving state, buffers and counting to core_. Start gives
 * the wrapper a lambda that leads to OnData, which fills each request from one of the two
 * callbacks.
 */
#include "audiodevs/asio/AudioPlaybackDeviceAsio.h"

#include <algorithm>

namespace media {

ErrInfo AudioPlaybackDeviceAsio::Init(const AudioDeviceInitSettings& settings) {
  ERRINFO(ei);
  return core_.Init(ei, settings);
}

ErrInfo AudioPlaybackDeviceAsio::Start() {
  ERRINFO(ei);
  return core_.Start(ei, bool(bufferCallback_), bool(sourceCallback_), [this](IAudioDeviceAsio& wrapper, int key) {
    return wrapper.SetPlaybackSource(
        [this](unsigned char* data, unsigned long long bytes) { return OnData(data, bytes); }, key);
  });
}

unsigned long long AudioPlaybackDeviceAsio::OnData(unsigned char* data, unsigned long long bytes) {
  if (!core_.IsRunning()) return 0;
  unsigned long long written = 0;
  // The buffer callback wins when both are set; with neither, written stays 0.
  if (bufferCallback_) {
    const AudioBufferPtr& buffer = core_.AttachBuffer(data, bytes);
    bufferCallback_(buffer);
    // Caps the reported size at the request: 4096 bytes reported for a 3840-byte request count as
    // 3840.
    written = std::min<unsigned long long>(buffer->GetDataSize(), bytes);
  } else if (sourceCallback_) {
    written = std::min<unsigned long long>(sourceCallback_(data, bytes), bytes);
  }
  core_.CountBytes(written);
  // A source that gives less than asked has played out: nothing more is
  // asked of it until Stop.
  if (written < bytes) core_.SetDraining();
  return written;
}

}  // namespace media
