/*
 * Collects PCM in one frame buffer and calls frameCallback whenever it is full. Put and
 * PutFromSource differ only in the copy step they give to Cut, which does the counting under their
 * lock. fill_ carries the frames of an unfinished frame from one call to the next.
 */
#include "media/codecs/AudioPartitionerPcm.h"

#include <algorithm>

namespace media {

AudioPartitionerPcm::AudioPartitionerPcm(const AudioFormat& format, const SampleCounter& frameLength)
    : frameLength_(std::max<int64_t>(frameLength.GetCount(), 0)) {
  if (frameLength_ > 0) frameBuffer_ = AudioBuffer::CreateForFormatSized(format, uint64_t(frameLength_));
}

AudioPartitionerPcm::~AudioPartitionerPcm() {
  std::lock_guard<std::mutex> guard(lock_);
  frameBuffer_.reset();
  fill_ = 0;
  frameLength_ = 0;
}

void AudioPartitionerPcm::Put(const AudioBuffer& in) {
  std::lock_guard<std::mutex> guard(lock_);
  Cut(int64_t(in.GetSampleCount()), [this, &in](int64_t from, int64_t to, int64_t count) {
    return int64_t(frameBuffer_->CopySamplesFrom(in, uint64_t(to), uint64_t(from), uint64_t(count)));
  });
}

void AudioPartitionerPcm::PutFromSource(const float* const* channels, const SampleCounter& count) {
  if (channels == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  const auto* sources = reinterpret_cast<const void* const*>(channels);
  Cut(count.GetCount(), [this, sources](int64_t from, int64_t to, int64_t frames) {
    return int64_t(frameBuffer_->WriteFromChannelsAt(uint64_t(to), sources, 32, true, uint64_t(from),
                                                     uint64_t(frames)));
  });
}

void AudioPartitionerPcm::Cut(int64_t total, const CopyStep& copy) {
  if (!frameBuffer_ || frameLength_ == 0 || total <= 0) return;
  const uint32_t rate = frameBuffer_->GetSampleRate();
  int64_t consumed = 0;
  // With length 960 and 500 frames waiting, a call with 1000 first copies 460, hands the frame on,
  // then stores the last 540 at the start.
  int64_t n = std::min(total, frameLength_ - fill_);
  while (n > 0) {
    const int64_t copied = copy(consumed, fill_, n);
    fill_ += copied;
    consumed += copied;
    if (fill_ < frameLength_) return;
    // Reset before the callback, so that the callback gets offset 0 for the full frame.
    if (fill_ == int64_t(frameBuffer_->GetSampleCount())) fill_ = 0;
    if (frameCallback) frameCallback(*frameBuffer_, SampleCounter(fill_, rate));
    const int64_t rest = total - consumed;
    if (rest == 0) return;
    if (rest < frameLength_) {
      // Counts what was really copied, not what was asked for.
      fill_ = copy(consumed, 0, rest);
      return;
    }
    if (copied == 0) return;
    n = std::min(rest, frameLength_ - fill_);
  }
}

}  // namespace media
