#pragma once
// Network::IRtpIo: the RTP input and output of one audio stream pair, as the
// RTP audio client and the emulator's audio manager drive it: Init from one
// Network::RtpIoInfo, Start, audio both ways (Send for captured buffers,
// Receive for playback buffers) while started, Stop and Deinit. The stream
// state of the incoming side reaches the event callback as
// Network::RtpInputEvent.
//
// Thread affinity: see the implementing class.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/ErrInfo.h"
#include "media/AudioBuffer.h"
#include "media/SampleCounter.h"
#include "rtp/IRtpAudioStatsSource.h"
#include "vastrel_core/json/RtpIoInfo.h"

namespace Network {

enum class RtpInputEvent : uint32_t { StreamActive = 0, StreamLost = 1 };

class IRtpIo : public IRtpAudioStatsSource {
 public:
  ~IRtpIo() override = default;

  virtual ErrInfo Init(const RtpIoInfo& info) = 0;
  virtual void Deinit() = 0;
  virtual ErrInfo Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  // The info the last completed Init was given.
  virtual const RtpIoInfo& GetInfo() = 0;

  virtual void ReceiveRaw(float* const* channels, const uint64_t& frames) = 0;
  virtual void Receive(media::AudioBuffer& buffer) = 0;
  virtual void ReceiveChannel(float* samples, uint64_t& frames, uint32_t channel) = 0;
  virtual void SendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) = 0;
  virtual void Send(media::AudioBuffer& buffer) = 0;
  virtual void SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) = 0;

  virtual bool IsStreamOk() = 0;
  virtual void SetEventCallback(std::function<void(RtpInputEvent)> callback) = 0;
  // A sync error seen by the caller; nothing by default.
  virtual void OnSyncError() {}
};

}  // namespace Network
