#pragma once
// Makes the decoder or encoder node of a coded audio type, for the chain
// builders that know only the type: the MPEG nodes for MP2 and MP3, null for
// every other type (no other coded type has a node).
//
// Thread affinity: none.

#include <memory>

#include "media/MediaInterfaces.h"

namespace media {

std::shared_ptr<IAudioStreamDecoder> CreateAudioDecoderProcessor(AudioCodecType codecType);
std::shared_ptr<IAudioStreamEncoder> CreateAudioEncoderProcessor(AudioCodecType codecType);

}  // namespace media
