#pragma once
// Cuts a stream of PCM audio into frames of a fixed length and hands each full
// frame on: the compressed RTP sender builds one for 32-bit float PCM of its
// encoder's frame length and lets frameCallback call Encode. Frames of a
// partial frame wait in the frame buffer for the next call. Input of another
// sample type or layout is converted as AudioBuffer copies convert.
//
// Life cycle: lives as long as the sender's encoder configuration; a frame
// length of 0 (or a frame buffer that cannot be made) never produces a frame.
//
// Thread affinity: Put, PutFromSource and the destructor take the
// partitioner's lock; frameCallback runs with the lock held, so it must not
// call back into the same partitioner.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "media/AudioBuffer.h"

namespace media {

class AudioPartitionerPcm {
 public:
  // Receives each full frame and the offset 0.
  using FrameCallback = std::function<void(const AudioBuffer& frame, const SampleCounter& offset)>;

  AudioPartitionerPcm(const AudioFormat& format, const SampleCounter& frameLength);
  virtual ~AudioPartitionerPcm();
  AudioPartitionerPcm(const AudioPartitionerPcm&) = delete;
  AudioPartitionerPcm& operator=(const AudioPartitionerPcm&) = delete;

  // Feeds every frame of `in`.
  void Put(const AudioBuffer& in);
  // Feeds `count` frames from one 32-bit float array per channel.
  void PutFromSource(const float* const* channels, const SampleCounter& count);

  FrameCallback frameCallback;

  // Frames waiting for the next frame; for tests and diagnostics.
  int64_t GetFill() const { return fill_; }

 private:
  // Copies `count` frames from source frame `from` to frame-buffer frame `to`
  // and answers the frames copied.
  using CopyStep = std::function<int64_t(int64_t from, int64_t to, int64_t count)>;
  void Cut(int64_t total, const CopyStep& copy);

  int64_t fill_ = 0;
  int64_t frameLength_ = 0;
  std::shared_ptr<AudioBuffer> frameBuffer_;
  std::mutex lock_;
};

}  // namespace media
