#pragma once
// A media source for the node tests: hands out prepared audio buffers of
// one stream, then the empty media buffer (and, when told, the end of the
// stream).

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "media/MediaInterfaces.h"

namespace node_test {

class BufferSource : public media::IMediaSource {
 public:
  // With `ended` set, the source tells that its stream ends once its
  // buffers are handed out; otherwise it only runs dry for now.
  bool IsEndOfStream() override { return ended && buffers.empty(); }
  media::MediaBuffer GetMediaData() override {
    ++pulls;
    if (buffers.empty()) return media::MediaBuffer();
    media::MediaBuffer next = std::move(buffers.front());
    buffers.pop_front();
    return next;
  }
  media::AudioCodecType SetAudioType(media::AudioCodecType, const media::MediaStreamDescPtr&) override {
    return media::AudioCodecType::Undefined;
  }
  media::VideoCodecType SetVideoType(media::VideoCodecType, const media::MediaStreamDescPtr&) override {
    return media::VideoCodecType::Undefined;
  }
  int64_t SetBufferLength(int64_t frames, const media::MediaStreamDescPtr&) override {
    lengthAsked = frames;
    return 777;
  }

  // Appends a buffer of float samples (interleaved) in `type` at `rate`,
  // time-stamped `timestamp`.
  void Add(const std::vector<float>& samples, uint32_t channels, uint32_t rate, int64_t timestamp,
           const media::MediaStreamDescPtr& stream,
           media::AudioCodecType type = media::AudioCodecType::PCM32Float) {
    auto format = std::make_shared<media::AudioFormat>(type, rate, channels);
    media::AudioBufferPtr audio = media::AudioBuffer::CreateSized(format, samples.size() / channels);
    audio->WritePcm(samples.data(), 32, true, samples.size() / channels, channels, false);
    audio->SetTimestamp(timestamp);
    buffers.emplace_back(std::move(audio), media::VideoBufferPtr(), stream);
  }

  // Appends `bytes` of coded audio (`type`, `rate`, `channels`) in pieces
  // of `piece` bytes, the first time-stamped `timestamp`.
  void AddCoded(const std::string& bytes, media::AudioCodecType type, uint32_t rate, uint32_t channels,
                size_t piece, int64_t timestamp, const media::MediaStreamDescPtr& stream) {
    auto format = std::make_shared<media::AudioFormat>(type, rate, channels);
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t n = std::min(piece, bytes.size() - at);
      media::AudioBufferPtr audio = media::AudioBuffer::CreateWithBytes(format, n);
      std::memcpy(audio->GetData(), bytes.data() + at, n);
      audio->SetTimestamp(at == 0 ? timestamp : 0);
      buffers.emplace_back(std::move(audio), media::VideoBufferPtr(), stream);
    }
  }

  std::deque<media::MediaBuffer> buffers;
  bool ended = false;
  int pulls = 0;
  int64_t lengthAsked = 0;
};

// Hands out one audio buffer of one stream again and again, each time
// time-stamped one buffer later; allocates nothing per pull.
class RepeatSource : public media::IMediaSource {
 public:
  RepeatSource(const std::vector<float>& samples, uint32_t channels, uint32_t rate,
               const media::MediaStreamDescPtr& stream)
      : stream_(stream) {
    auto format = std::make_shared<media::AudioFormat>(media::AudioCodecType::PCM32Float, rate, channels);
    audio_ = media::AudioBuffer::CreateSized(format, samples.size() / channels);
    audio_->WritePcm(samples.data(), 32, true, samples.size() / channels, channels, false);
  }
  media::MediaBuffer GetMediaData() override {
    audio_->SetTimestamp(next_);
    next_ += int64_t(audio_->GetSampleCount());
    return media::MediaBuffer(audio_, media::VideoBufferPtr(), stream_);
  }
  media::AudioCodecType SetAudioType(media::AudioCodecType, const media::MediaStreamDescPtr&) override {
    return media::AudioCodecType::Undefined;
  }
  media::VideoCodecType SetVideoType(media::VideoCodecType, const media::MediaStreamDescPtr&) override {
    return media::VideoCodecType::Undefined;
  }
  int64_t SetBufferLength(int64_t, const media::MediaStreamDescPtr&) override { return 0; }

 private:
  media::MediaStreamDescPtr stream_;
  media::AudioBufferPtr audio_;
  int64_t next_ = 0;
};

inline media::MediaStreamDescPtr Stream(const wchar_t* name) {
  media::MediaStreamDescPtr stream;
  media::MakeNamedStreamDesc(stream, name);
  return stream;
}

// All samples of a buffer as floats, interleaved.
inline std::vector<float> Samples(const media::AudioBuffer& audio) {
  std::vector<float> out(audio.GetSampleCount() * audio.GetChannelCount());
  audio.ReadFloat(out.data(), audio.GetChannelCount(), false);
  return out;
}

}  // namespace node_test
