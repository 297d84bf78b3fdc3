#pragma once
// What the shared Ambrelink connection (media::AudioDeviceAmbrelink) needs of
// the two device objects that use one unit, its capture and its playback
// "face": their state, and the exchange of one block of the unit's channels.
//
// Thread affinity: GetFaceState is called on the controlling thread and must
// not take the connection's mutex. PushDeviceData and PullDeviceData run on
// the unit's audio thread with the connection's mutex held, once per block;
// they must not call the connection.

#include <cstdint>
#include <vector>

#include "audiodevs/AudioDeviceTypes.h"

namespace media {

class IAmbrelinkCaptureFace {
 public:
  virtual ~IAmbrelinkCaptureFace() = default;
  virtual AudioDeviceState GetFaceState() = 0;
  // One block: one pointer per unit capture channel, `frames` floats each.
  virtual void PushDeviceData(const std::vector<float*>& channels, uint32_t frames) = 0;
};

class IAmbrelinkPlaybackFace {
 public:
  virtual ~IAmbrelinkPlaybackFace() = default;
  virtual AudioDeviceState GetFaceState() = 0;
  // One block to play: one block of `frames` floats per unit playback
  // channel, silence when it comes. The face writes its channels into them;
  // the blocks are the unit's, which reads them after this returns.
  virtual void PullDeviceData(const std::vector<float*>& channels, uint32_t frames) = 0;
};

}  // namespace media
