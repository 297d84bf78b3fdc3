#pragma once
// What the media-node chains pass from node to node: an audio buffer, a
// video buffer and the stream they belong to. A buffer holding neither audio
// nor video (the default one) means that nothing is available now.
//
// Moving a MediaBuffer is uneven on purpose: move construction shares the
// audio and video handles (the source keeps them) and takes over the stream;
// move assignment takes over all three, leaving the source empty.
//
// Thread affinity: none; a buffer is used by one thread at a time.

#include <cstdint>

#include "media/AudioBuffer.h"
#include "media/MediaStreamDesc.h"
#include "media/video/VideoBuffer.h"

namespace media {

class MediaBuffer {
 public:
  MediaBuffer();
  MediaBuffer(AudioBufferPtr audio, VideoBufferPtr video, MediaStreamDescPtr stream);
  MediaBuffer(MediaBuffer&& other) noexcept;
  MediaBuffer& operator=(MediaBuffer&& other) noexcept;
  MediaBuffer(const MediaBuffer&) = delete;
  MediaBuffer& operator=(const MediaBuffer&) = delete;
  virtual ~MediaBuffer();

  // The audio time stamp when there is audio with a rate, else the video
  // time stamp when there is video with a time base, else 0.
  int64_t GetTimestampMicroseconds() const;
  // Neither audio nor video.
  bool IsEmpty() const { return !audio && !video; }

  AudioBufferPtr audio;
  VideoBufferPtr video;
  MediaStreamDescPtr stream;
};

}  // namespace media
