#pragma once
// media::AudioBufferWrapper: lays an audio buffer over caller memory again
// and again without allocating, for a callback that hands over a new block
// of device memory each period. The buffer and its shared format are made by
// the first Wrap and pointed at the new memory by the next ones, as long as
// nobody else still holds the buffer and the format is the same; otherwise a
// new buffer is made, so a buffer a callee kept is never pointed elsewhere.
//
//   media::AudioBufferWrapper wrap_;              // a member of the callback's owner
//   const media::AudioBufferPtr& buffer = wrap_.Wrap(format, bytes, size);
//
// The buffer must not be used once the memory is gone, as for
// AudioBuffer::WrapBytesForFormat.
//
// Thread affinity: none; one thread at a time (the callback's).

#include <cstdint>
#include <memory>

#include "media/AudioBuffer.h"

namespace media {

class AudioBufferWrapper {
 public:
  // What AudioBuffer::WrapBytesForFormat(format, memory, size, 0) answers:
  // the null buffer for a format that is not valid, no memory, no size or a
  // partial frame; the time stamp is 0.
  const AudioBufferPtr& Wrap(const AudioFormat& format, void* memory, uint64_t size);

 private:
  std::shared_ptr<AudioFormat> format_;
  AudioBufferPtr buffer_;
};

}  // namespace media
