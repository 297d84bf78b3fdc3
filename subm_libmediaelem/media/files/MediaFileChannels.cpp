/*
 * Serves one stream by pull: a call to PullFromChain enters at the chain's head, passes down
 * through the processors, and ends in the channel's own GetMediaData, which fetches raw data from
 * the file's reader. BuildChain has to succeed first; until then a pull gives an empty buffer. The
 * two helpers walk the same linked elements through their processor and source links, one to reset
 * them, the other to splice in a preroller.
 */
#include "media/files/MediaFileChannels.h"

#include "media/nodes/ProcessingChain.h"

namespace media {

namespace impl {

void FlushChain(const std::shared_ptr<IMediaSource>& head) {
  std::shared_ptr<IMediaSource> element = head;
  while (element) {
    IMediaProcessor* processor = element->GetMediaProcessor();
    if (processor == nullptr) break;
    processor->ResetPosition();
    element = processor->GetSource();
  }
}

std::shared_ptr<IMediaSource> InsertPreroller(const std::shared_ptr<IMediaSource>& head,
                                              const std::shared_ptr<IMediaProcessor>& preroller,
                                              const MediaStreamDescPtr& stream, MediaType kind) {
  std::shared_ptr<IMediaSource> above;
  std::shared_ptr<IMediaSource> current = head;
  // Stops at a decoder, so the preroller gets decoded data. With resampler, decoder, channel from
  // the head down, above ends as the resampler and current as the decoder; the preroller goes
  // between them and the head stays. For a bare channel, above stays null and the preroller
  // becomes the head.
  while (current && current->GetMediaProcessor() != nullptr && current->GetAudioStreamDecoder() == nullptr) {
    above = current;
    current = current->GetMediaProcessor()->GetSource();
  }
  std::shared_ptr<IMediaSource> newHead = head;
  if (above)
    above->GetMediaConnPoint()->SetSource(preroller);
  else
    newHead = preroller;
  preroller->SetSource(current);
  preroller->SetStream(stream, kind);
  return newHead;
}

}  // namespace impl

// --- audio ------------------------------------------------------------------------

MediaBuffer _MediaFile_AudioChannel_Impl::GetMediaData() {
  if (file_ == nullptr) return MediaBuffer();
  return MediaBuffer(file_->ReadAudio(index_), VideoBufferPtr(), streamId_);
}

AudioCodecType _MediaFile_AudioChannel_Impl::SetAudioType(AudioCodecType, const MediaStreamDescPtr&) {
  return streamingFormat_ ? streamingFormat_->GetCodecType() : AudioCodecType::Undefined;
}

int64_t _MediaFile_AudioChannel_Impl::SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) {
  if (!StreamDescEquals(stream, streamId_)) return 0;
  // A negative length would read as a huge count of frames.
  bufferLength_ = frames > 0 ? uint64_t(frames) : 0;
  return int64_t(bufferLength_);
}

MediaBuffer _MediaFile_AudioChannel_Impl::PullFromChain() {
  if (!chainHead_) return MediaBuffer();
  MediaBuffer buffer = chainHead_->GetMediaData();
  // A buffer without audio leaves the pulled end where the last audio put it.
  if (buffer.audio) pulledEnd_ = buffer.audio->GetEndTimestamp();
  return buffer;
}

bool _MediaFile_AudioChannel_Impl::BuildChain() {
  // Also guards TakeChain, which dereferences the origin format unchecked.
  if (!CanBuildChain()) return false;
  // shared_from_this needs a channel already owned by a shared_ptr, so one made on the stack
  // cannot build a chain.
  return TakeChain(CreateAudioProcessingChain(sourceFormat_, streamingFormat_, streamId_, shared_from_this()),
                   &CreateAudioPcmPreroller, MediaType::Audio);
}

// --- video ------------------------------------------------------------------------

MediaBuffer _MediaFile_VideoChannel_Impl::GetMediaData() {
  if (file_ == nullptr) return MediaBuffer();
  return MediaBuffer(AudioBuffer::CreateNull(), file_->ReadVideo(index_), streamId_);
}

VideoCodecType _MediaFile_VideoChannel_Impl::SetVideoType(VideoCodecType, const MediaStreamDescPtr&) {
  return streamingFormat_ ? streamingFormat_->GetCodecType() : VideoCodecType::Undefined;
}

MediaBuffer _MediaFile_VideoChannel_Impl::PullFromChain() {
  if (!chainHead_) return MediaBuffer();
  MediaBuffer buffer = chainHead_->GetMediaData();
  if (buffer.video) pulledEnd_ = buffer.video->GetNextTimestamp();
  return buffer;
}

bool _MediaFile_VideoChannel_Impl::BuildChain() {
  if (!CanBuildChain()) return false;
  return TakeChain(CreateVideoProcessingChain(sourceFormat_, streamingFormat_, streamId_, shared_from_this()),
                   &CreateVideoPreroller, MediaType::Video);
}

}  // namespace media
