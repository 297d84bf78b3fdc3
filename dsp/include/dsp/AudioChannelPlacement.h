#pragma once
// How a sample-pull callback lays out the samples it is asked for: the
// frames of every channel interleaved, or one channel whose index comes
// with the call.

#include <cstdint>

namespace dsp {

enum class AudioChannelPlacement : uint32_t {
  SingleChannel = 0,  // one channel, named by the callback's channel index
  Interleaved = 1,    // all channels, frame after frame
};

}  // namespace dsp
