/*
 * Makes, moves and releases the three handles of one buffer and picks the time stamp that stands
 * for it.
 */
#include "media/MediaBuffer.h"

#include <utility>

namespace media {

MediaBuffer::MediaBuffer() : audio(AudioBuffer::CreateNull()) {}

MediaBuffer::MediaBuffer(AudioBufferPtr audio_, VideoBufferPtr video_, MediaStreamDescPtr stream_)
    : audio(std::move(audio_)), video(std::move(video_)), stream(std::move(stream_)) {}

MediaBuffer::MediaBuffer(MediaBuffer&& other) noexcept
    : audio(other.audio), video(other.video), stream(std::move(other.stream)) {}

MediaBuffer& MediaBuffer::operator=(MediaBuffer&& other) noexcept {
  if (this == &other) return *this;
  audio = std::move(other.audio);
  video = std::move(other.video);
  stream = std::move(other.stream);
  return *this;
}

MediaBuffer::~MediaBuffer() {
  // This is the order in which the members would go by themselves, the reverse of their
  // declaration.
  stream.reset();
  video.reset();
  audio.reset();
}

int64_t MediaBuffer::GetTimestampMicroseconds() const {
  // A count without a rate cannot be turned into time, so audio with rate 0 falls through to the
  // video stamp.
  if (audio && audio->GetTimestamp().GetRate() != 0) return audio->GetTimestamp().ToMicroseconds();
  if (video) {
    const Rational base = video->GetTimestamp().GetBase();
    if (base.num != 0 && base.den != 0) return video->GetTimestamp().ToMicroseconds();
  }
  return 0;
}

}  // namespace media
