#pragma once
// media::AudioChannelSelection: which channels of an Ambrelink unit one side
// (capture or playback) uses. The side's stream has `channels` channels;
// Build chooses that many unit channels: the lowest ones when no ranges are
// configured, else exactly the channels the ranges name.
//
// Thread affinity: none; a plain value held by its side.

#include <cstdint>
#include <vector>

#include "audiodevs/AudioDeviceInitSettings.h"
#include "media/AudioCodecType.h"

namespace media {

struct AudioChannelSelection {
  uint32_t sampleRate = 0;
  AudioCodecType codecType = AudioCodecType::Undefined;
  uint32_t channels = 0;
  uint32_t mask = 0;  // bit n = unit channel n; 0 = none

  // Chooses the mask for a unit with `unitChannels` channels. False (and the
  // mask 0) when the side has no channels or more than the unit or 32, when
  // a range names a channel the unit lacks (or above 31), or when the ranges
  // name another number of distinct channels than the side has.
  bool Build(uint32_t unitChannels, const std::vector<AudioChannelRange>& ranges);
};

}  // namespace media
