// AudioProcessorSettings::CreateProcessor, apart from the settings' names and
// JSON form so that code which only reads and writes the settings does not
// pull in the processors and their engine.

#include "aec/AudioProcessorAsync.h"
#include "aec/AudioProcessorSettings.h"
#include "aec/AudioProcessorSync.h"

namespace Media::AudioProcessing {

std::unique_ptr<IAudioProcessor> AudioProcessorSettings::CreateProcessor() const {
  if (mode == ProcessorMode::Sync) return std::make_unique<AudioProcessorSync>(*this);
  return std::make_unique<AudioProcessorAsync>(*this);
}

}  // namespace Media::AudioProcessing
