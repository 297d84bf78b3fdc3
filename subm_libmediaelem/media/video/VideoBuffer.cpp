/*
 * Hands out video buffers whose format, data block and time stamp are set up together, and gives
 * them up again with the last handle. The handle constructor checks the format against the
 * requested kind, acquires a buffer from the pool, then sets the format before it sizes the data,
 * since setting a format empties the block. The pool pointer is state shared by the whole file:
 * until InitVideoBufferPool has run, and again after TermVideoBufferPool, a handle made from a
 * format stays empty.
 */
#include "media/video/VideoBuffer.h"

#include <cstring>
#include <new>

#include "media/InstanceCounter.h"

namespace media {

namespace {

// Never destroyed: buffers may die during static destruction.
impl::InstanceCounter& Counting() {
  static impl::InstanceCounter* const counting = new impl::InstanceCounter("VideoBuffer");
  return *counting;
}

ObjectPool<VideoBuffer>* g_videoBufferPool = nullptr;

void ReleaseBuffer(VideoBuffer* buffer) {
  if (buffer == nullptr) return;
  // Looked up at release and not remembered from the acquire, so a buffer that outlives the pool
  // is deleted directly.
  if (ObjectPool<VideoBuffer>* pool = impl::GetVideoBufferPool()) {
    pool->Release(buffer);
  } else {
    delete buffer;
  }
}

std::shared_ptr<AlignedMemoryBuffer> NewBlock() {
  // With nothrow a failed allocation of the block object gives an empty pointer, which SetFormat
  // and Resize answer with false.
  return std::shared_ptr<AlignedMemoryBuffer>(new (std::nothrow) AlignedMemoryBuffer());
}

}  // namespace

namespace impl {

ObjectPool<VideoBuffer>* GetVideoBufferPool() { return g_videoBufferPool; }

void InitVideoBufferPool() {
  delete g_videoBufferPool;
  g_videoBufferPool = new ObjectPool<VideoBuffer>();
}

void TermVideoBufferPool() {
  delete g_videoBufferPool;
  g_videoBufferPool = nullptr;
}

}  // namespace impl

// --- handle ---------------------------------------------------------------------

VideoBufferPtr::VideoBufferPtr() = default;

VideoBufferPtr::VideoBufferPtr(VideoBuffer* buffer) : std::shared_ptr<VideoBuffer>(buffer, &ReleaseBuffer) {}

VideoBufferPtr::VideoBufferPtr(const std::shared_ptr<VideoFormat>& format, int32_t kind) : VideoBufferPtr() {
  if (!format || !format->IsValid()) return;
  uint64_t bytes = 0;
  switch (kind) {
    case kCompressed:
      if (!format->IsCompressed()) return;
      break;
    case kRaw:
      if (!format->IsRaw()) return;
      break;
    case kRawFrame:
      if (!format->IsRaw()) return;
      // The other kinds leave the size at 0. A 640 x 480 YUV420P frame takes 307200 + 2 * 76800 =
      // 460800 bytes.
      bytes = format->GetFrameSize();
      break;
    // Any other value, kAny included, puts no requirement on the format.
    default:
      break;
  }
  ObjectPool<VideoBuffer>* pool = impl::GetVideoBufferPool();
  if (pool == nullptr) return;
  VideoBufferPtr buffer(pool->Acquire());
  // On failure the local handle gives the buffer back and this one stays empty.
  if (!buffer->SetFormat(format) || !buffer->Resize(bytes)) return;
  *this = std::move(buffer);
}

// --- buffer ---------------------------------------------------------------------

VideoBuffer::VideoBuffer() : usageCounters_(Counting().Increment()) {}

VideoBuffer::~VideoBuffer() { Counting().Decrement(usageCounters_); }

bool VideoBuffer::SetFormat(const std::shared_ptr<VideoFormat>& format) {
  if (!format || !format->IsValid()) {
    timestamp_.Clear();
    if (data_) data_->SetSize(0);
    return false;
  }
  format_ = format;
  if (!data_) {
    data_ = NewBlock();
    if (!data_) return false;
  } else {
    // The block is reused, so whoever holds it through GetData sees it emptied too.
    data_->SetSize(0);
  }
  timestamp_ = MediaTime(0, format->GetFramePeriod());
  return true;
}

bool VideoBuffer::Resize(uint64_t bytes) {
  if (!data_) data_ = NewBlock();
  return data_ && data_->SetSize(bytes);
}

VideoCodecType VideoBuffer::ComparedCodec() const {
  return format_ ? format_->GetCodecType() : VideoCodecType::Undefined;
}

void VideoBuffer::ComparedSize(int32_t* width, int32_t* height) const {
  const Rational base = timestamp_.GetBase();
  if (base.num != 0 && base.den != 0 && format_ && format_->IsValid() && data_) {
    *width = format_->GetWidth();
    *height = format_->GetHeight();
  } else {
    *width = 0;
    *height = 0;
  }
}

// Copies bytes only; the format and the time stamp of this buffer stay as they are.
void VideoBuffer::CopyDataFrom(const VideoBuffer& source) {
  if (&source == this) return;
  if (ComparedCodec() != source.ComparedCodec()) return;
  int32_t width = 0, height = 0, sourceWidth = 0, sourceHeight = 0;
  ComparedSize(&width, &height);
  source.ComparedSize(&sourceWidth, &sourceHeight);
  // Two buffers that both compare as 0 x 0 pass this test, while an incomplete one against a
  // complete one does not.
  if (width != sourceWidth || height != sourceHeight) return;
  if (!source.data_) {
    Resize(0);
    return;
  }
  const uint64_t size = source.data_->GetSize();
  if (!Resize(size) || size == 0) return;
  std::memcpy(data_->GetData(), source.data_->GetData(), size);
}

MediaTime VideoBuffer::GetNextTimestamp() const {
  const Rational base = timestamp_.GetBase();
  if (base.num == 0 || base.den == 0) return MediaTime();
  return MediaTime(timestamp_.GetValue() + 1, base);
}

}  // namespace media
