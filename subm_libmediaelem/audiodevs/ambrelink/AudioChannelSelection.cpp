/*
 * Turns a channel count and optional ranges into a bit mask of unit channels, which stays 0 on
 * failure.
 */
#include "audiodevs/ambrelink/AudioChannelSelection.h"

#include <bit>

namespace media {

bool AudioChannelSelection::Build(uint32_t unitChannels, const std::vector<AudioChannelRange>& ranges) {
  mask = 0;
  const uint32_t n = channels;
  if (n == 0 || n > unitChannels || n > 32) return false;
  if (ranges.empty()) {
    // Two channels give binary 11; 32 stands apart because shifting a 32-bit value by 32 is
    // undefined.
    mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    return true;
  }
  uint32_t chosen = 0;
  for (const AudioChannelRange& range : ranges) {
    const uint32_t first = uint32_t(range.first);
    const uint32_t last = uint32_t(range.last);
    // Ends by channel 32 at the latest: any channel from there on fails.
    for (uint32_t channel = first; channel <= last; ++channel) {
      if (channel >= unitChannels || channel >= 32) return false;
      chosen |= 1u << channel;
    }
  }
  // Overlaps count once: ranges 0-1 and 1-2 choose three channels, not four.
  if (uint32_t(std::popcount(chosen)) != n) return false;
  mask = chosen;
  return true;
}

}  // namespace media
