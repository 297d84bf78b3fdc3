#pragma once
// Builds the processing chain that turns the raw data of one stream into the
// format it is streamed in, on top of a given first source (a media file's
// channel):
//
//   coded input      -> decoder (MP2, MP3)
//   fewer channels   -> down-mixer (in float)
//   another rate     -> resampler (64-bit float)
//   more channels    -> up-mixer (in float)
//   another type     -> copy-convert to the streaming type
//
// Each processor made is given the stream, then asked for its output type;
// the answers decide the next request and whether the chain can be built.
// A stream already in the streaming format gets no processor: the chain's
// head is the first source itself.
//
// Failures are silent: a null head (formats missing, a type that is neither
// PCM nor coded, a coded type without decoder, a processor refusing its
// type or its setup). Video streams pass only unchanged (same codec type and
// frame period).
//
// Thread affinity: none.

#include <memory>

#include "media/MediaInterfaces.h"

namespace media {

std::shared_ptr<IMediaSource> CreateAudioProcessingChain(const std::shared_ptr<AudioFormat>& sourceFormat,
                                                         const std::shared_ptr<AudioFormat>& streamingFormat,
                                                         const MediaStreamDescPtr& stream,
                                                         const std::shared_ptr<IMediaSource>& first);

std::shared_ptr<IMediaSource> CreateVideoProcessingChain(const std::shared_ptr<VideoFormat>& sourceFormat,
                                                         const std::shared_ptr<VideoFormat>& streamingFormat,
                                                         const MediaStreamDescPtr& stream,
                                                         const std::shared_ptr<IMediaSource>& first);

}  // namespace media
