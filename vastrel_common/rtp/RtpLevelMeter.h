#pragma once
// Media::RtpLevelMeter: the level of one direction of the RTP audio client.
// Each update measures the peak (largest absolute sample, 1.0 = full scale)
// of the buffer's first two channels and hands the larger one to the level
// callback, once per device buffer.
//
// Thread affinity: Update runs on one device thread; SetCallback may come
// from another thread: the callback is guarded by the meter's mutex (held
// while the callback runs, so a callback must not set callbacks).

#include <functional>
#include <mutex>
#include <vector>

#include "media/AudioBuffer.h"

namespace Media {

class RtpLevelMeter {
 public:
  void SetCallback(std::function<void(float)> callback);
  // Measures a PCM buffer and reports its level when it has a channel.
  void Update(const media::AudioBuffer& buffer);

 private:
  std::mutex mutex_;
  std::function<void(float)> callback_;
  std::vector<float> scratch_;  // used by the updating thread only
};

}  // namespace Media
