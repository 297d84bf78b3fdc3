// The interpolating resamplers are compiled here, once per engine, with the
// library's floating-point settings.
#include "dsp/AudioResamplerT.h"

#include "dsp/AudioResamplerEngineBez3f.h"
#include "dsp/AudioResamplerEngineChb.h"
#include "dsp/AudioResamplerEngines.h"

namespace dsp {

template class AudioResamplerT<AudioResamplerEngineLin>;
template class AudioResamplerT<AudioResamplerEngineBez2>;
template class AudioResamplerT<AudioResamplerEngineBez3>;
template class AudioResamplerT<AudioResamplerEngineBez3f>;
template class AudioResamplerT<AudioResamplerEngineBez6>;
template class AudioResamplerT<AudioResamplerEngineLg6>;
template class AudioResamplerT<AudioResamplerEngineChb<4, 4>>;

}  // namespace dsp
