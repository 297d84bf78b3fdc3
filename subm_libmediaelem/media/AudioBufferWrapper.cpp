/*
 * Wrap re-points the cached buffer when it can; otherwise, unusable arguments included, WrapBytes
 * makes the result and replaces the cached one.
 */
#include "media/AudioBufferWrapper.h"

namespace media {

const AudioBufferPtr& AudioBufferWrapper::Wrap(const AudioFormat& format, void* memory, uint64_t size) {
  const bool reusable = buffer_ && buffer_.use_count() == 1 && format_ && *format_ == format;
  if (reusable && memory != nullptr && size != 0 && (!format.IsPcm() || format.GetPartialFrameBytes(size) == 0)) {
    buffer_->GetMemory()->AttachExternal(static_cast<uint8_t*>(memory), size, size);
    buffer_->SetTimestamp(0);
    return buffer_;
  }
  // A reusable buffer's format equals the requested one, so its object is kept.
  if (!reusable) format_ = AudioFormat::MakeShared(format);
  buffer_ = AudioBuffer::WrapBytes(format_, memory, size, 0);
  return buffer_;
}

}  // namespace media
