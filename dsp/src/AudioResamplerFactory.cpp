/*
 * Turns a numeric code into a newly allocated resampler that the caller owns through the returned
 * pointer. The two functions use separate code sets and treat unknown codes differently. The
 * soxr-based resampler comes back without a soxr handle, so its Init must succeed before Process
 * can.
 */
#include "dsp/AudioResamplerDirect.h"
#include "dsp/AudioResamplerEngineBez3f.h"
#include "dsp/AudioResamplerEngineChb.h"
#include "dsp/AudioResamplerEngines.h"
#include "dsp/AudioResamplerSoxr.h"

namespace dsp {

std::unique_ptr<IAudioResamplerDirect> CreateAudioResamplerDirect(
    uint32_t code) {
  switch (int32_t(code)) {
    case kAudioResamplerLin:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineLin>>();
    case kAudioResamplerBez2:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineBez2>>();
    case kAudioResamplerBez3:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineBez3>>();
    case kAudioResamplerChb44:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineChb<4, 4>>>();
    case kAudioResamplerBez3f:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineBez3f>>();
    case kAudioResamplerBez6:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineBez6>>();
    case kAudioResamplerLg6:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineLg6>>();
    case kAudioResamplerSoxr:
      return std::make_unique<AudioResamplerSoxr>();
    default:
      // An unknown code gives null, so the caller must test the result before using it.
      return nullptr;
  }
}

// Unlike CreateAudioResamplerDirect this gives an object for every code; for example, 2 and 7 both
// give the Bez6 engine.
std::unique_ptr<IAudioResamplerDirect> CreateStretchResampler(int code) {
  switch (code) {
    case 1:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineBez3>>();
    case 3:
      return std::make_unique<AudioResamplerT<AudioResamplerEngineBez3f>>();
    case 10:
      return std::make_unique<AudioResamplerSoxr>();
    default:  // 2 and every other code
      return std::make_unique<AudioResamplerT<AudioResamplerEngineBez6>>();
  }
}

}  // namespace dsp
