/*
 * Both nodes pull their source in a loop until a buffer may be handed on, so one pull can use up
 * many source buffers after a seek; anything that is not theirs leaves the loop at once.
 */
#include "media/nodes/Prerollers.h"

namespace media {

std::shared_ptr<AudioPcmPreroller> CreateAudioPcmPreroller() { return std::make_shared<AudioPcmPreroller>(); }

std::shared_ptr<VideoPreroller> CreateVideoPreroller() { return std::make_shared<VideoPreroller>(); }

MediaBuffer AudioPcmPreroller::GetMediaData() {
  if (!source_) return MediaBuffer();
  for (;;) {
    MediaBuffer in = source_->GetMediaData();
    if (!in.audio || IsStreamDescEmpty(in.stream)) return in;
    if (!IsOwnStream(in.stream)) return in;
    const int64_t start = in.audio->GetTimestamp().GetCount();
    if (position_ == NoPrerollPosition || start >= position_) return in;
    // In 128 bits: a far-off start and position must not wrap.
    const __int128 surplus = __int128(position_) - start;
    const uint64_t frames = in.audio->GetSampleCount();
    // With position 48000, 1152 frames starting at 46848 give a surplus of 1152 and are dropped;
    // starting at 47500 the surplus is 500, so 652 frames remain, stamped 48000.
    if (surplus >= __int128(frames)) continue;
    const uint64_t cut = uint64_t(surplus);
    AudioBufferPtr rest = AudioBuffer::CreateSized(in.audio->GetFormat(), frames - cut);
    if (!rest || rest->CopySamplesFrom(*in.audio, 0, cut, frames - cut) != frames - cut) return MediaBuffer();
    rest->SetTimestamp(position_);
    return MediaBuffer(std::move(rest), in.video, in.stream);
  }
}

MediaBuffer VideoPreroller::GetMediaData() {
  if (!source_) return MediaBuffer();
  for (;;) {
    MediaBuffer in = source_->GetMediaData();
    if (!in.video || IsStreamDescEmpty(in.stream)) return in;
    if (!IsOwnStream(in.stream)) return in;
    if (position_ != NoPrerollPosition && in.video->GetTimestamp().GetValue() < position_) continue;
    return in;
  }
}

}  // namespace media
