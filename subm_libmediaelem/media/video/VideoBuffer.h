#pragma once
// One video frame of a VideoFormat with its time stamp and data block, and
// the shared handle through which it is held. Every media buffer carries a
// video handle beside its audio handle; nothing in the system fills one yet.
//
// Life cycle: buffers come from the library's pool (which makes a new one on
// every acquire and deletes it on release) and are held through
// VideoBufferPtr; the last handle deletes the buffer. Every handle keeps the
// media library started. Each buffer counts itself in the usage counter
// "VideoBuffer".
//
// Failures: nothing throws or logs. Invalid formats and failed requirements
// give empty handles, SetFormat and Resize answer false, CopyDataFrom does
// nothing for buffers that differ.
//
// Thread affinity: no lock; a buffer is used by one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>

#include "media/AlignedMemoryBuffer.h"
#include "media/LibraryInitTerm.h"
#include "media/ObjectPool.h"
#include "media/SampleCounter.h"
#include "media/video/VideoFormat.h"

namespace cmn {
class IUsageCounterManager;
}

namespace media {

class VideoBuffer;

class VideoBufferPtr : private impl::LibraryInitTerm, public std::shared_ptr<VideoBuffer> {
 public:
  using Deleter = std::function<void(VideoBuffer*)>;

  // What a buffer made from a format must be.
  enum Kind : int32_t {
    kAny = 0,
    kCompressed = 1,  // a compressed format, no data
    kRaw = 2,         // a raw format, no data
    kRawFrame = 3,    // a raw format and data of one frame
  };

  // No buffer; made without allocating (an empty media buffer is made for
  // every pull that has nothing to give).
  VideoBufferPtr();
  // Takes over `buffer`; it is deleted with the last handle.
  explicit VideoBufferPtr(VideoBuffer* buffer);
  // A pooled buffer of `format`; empty when the format is missing or
  // invalid, fails the kind's requirement, or the data cannot be had.
  VideoBufferPtr(const std::shared_ptr<VideoFormat>& format, int32_t kind);
  VideoBufferPtr(const VideoBufferPtr&) = default;
  VideoBufferPtr(VideoBufferPtr&&) noexcept = default;
  VideoBufferPtr& operator=(const VideoBufferPtr&) = default;
  VideoBufferPtr& operator=(VideoBufferPtr&&) noexcept = default;
};

class VideoBuffer {
 public:
  virtual ~VideoBuffer();
  VideoBuffer(const VideoBuffer&) = delete;
  VideoBuffer& operator=(const VideoBuffer&) = delete;

  // A valid format is shared, the data emptied (made when missing) and the
  // time stamp set to 0 in the frame period. For a missing or invalid one
  // the time stamp is cleared, the data emptied, the format kept, and the
  // answer false.
  bool SetFormat(const std::shared_ptr<VideoFormat>& format);
  // Makes the data block when missing and sets its size.
  bool Resize(uint64_t bytes);
  // Copies the bytes of `source` when both have the same codec type, width
  // and height; does nothing otherwise.
  void CopyDataFrom(const VideoBuffer& source);

  const MediaTime& GetTimestamp() const { return timestamp_; }
  void SetTimestamp(const MediaTime& timestamp) { timestamp_ = timestamp; }
  // One frame later in the same base; all zero when a base part is 0.
  MediaTime GetNextTimestamp() const;
  double GetTimestampSeconds() const { return timestamp_.ToSeconds(); }
  std::shared_ptr<VideoFormat> GetFormat() const { return format_; }
  std::shared_ptr<AlignedMemoryBuffer> GetData() const { return data_; }
  uint64_t GetDataSize() const { return data_ ? data_->GetSize() : 0; }

 private:
  friend class ObjectPool<VideoBuffer>;
  VideoBuffer();

  // The codec type, and the size a copy compares: 0 x 0 unless the buffer
  // has a time base, a valid format and data.
  VideoCodecType ComparedCodec() const;
  void ComparedSize(int32_t* width, int32_t* height) const;

  MediaTime timestamp_;
  std::shared_ptr<VideoFormat> format_;
  std::shared_ptr<AlignedMemoryBuffer> data_;
  std::shared_ptr<cmn::IUsageCounterManager> usageCounters_;
};

namespace impl {
// The process-wide pool of video buffers; null while the library is stopped.
ObjectPool<VideoBuffer>* GetVideoBufferPool();
void InitVideoBufferPool();
void TermVideoBufferPool();
}  // namespace impl

}  // namespace media
