// The media node interfaces: the 32 query slots, what each interface
// answers, MediaBuffer's move rules and time stamps, and a small chain of
// test nodes pulled through the interfaces.

#include <gtest/gtest.h>

#include <deque>

#include "media/MediaInterfaces.h"

namespace {

using media::AudioBuffer;
using media::AudioCodecType;
using media::AudioFormat;
using media::MediaBuffer;
using media::MediaStreamDescPtr;

// A source delivering a fixed list of buffers.
class ListSource : public media::IMediaSource {
 public:
  // The buffers come out in the order they were queued. An exhausted list answers a default
  // MediaBuffer, which the chain test reads as the end through IsEmpty, so pulling past the end is
  // harmless.
  MediaBuffer GetMediaData() override {
    if (buffers.empty()) return MediaBuffer();
    // The buffer is moved into a local first, because pop_front destroys the element that front
    // refers to.
    MediaBuffer next = std::move(buffers.front());
    buffers.pop_front();
    return next;
  }
  AudioCodecType SetAudioType(AudioCodecType, const MediaStreamDescPtr&) override { return AudioCodecType::PCM16Fixed; }
  media::VideoCodecType SetVideoType(media::VideoCodecType, const MediaStreamDescPtr&) override {
    return media::VideoCodecType::Undefined;
  }
  // The answer is 480 whatever length is asked for. The chain test asks for 0 through the
  // processor and gets 480, which shows that the answer came from here and was not the request
  // handed back.
  int64_t SetBufferLength(int64_t, const MediaStreamDescPtr&) override { return 480; }

  std::deque<MediaBuffer> buffers;
};

// A processor doubling the time stamp of what it passes, serving one stream.
class Doubler : public media::IAudioStreamResampler {
 public:
  // The stamp is rewritten inside the audio buffer that the source delivered, not in a copy, so
  // anyone else holding that audio sees the doubled time too. The guard on audio lets empty and
  // video-only buffers through unchanged.
  MediaBuffer GetMediaData() override {
    if (!source_) return MediaBuffer();
    MediaBuffer b = source_->GetMediaData();
    if (b.audio) b.audio->SetTimestamp(b.audio->GetTimestamp().GetCount() * 2);
    return b;
  }
  // Accept serves both to take on a stream and to test one. Once SetStream has handed it the audio
  // stream, a type request for that stream is echoed and one for a different stream gets
  // Undefined.
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override {
    return served_.Accept(stream) ? type : AudioCodecType::Undefined;
  }
  media::VideoCodecType SetVideoType(media::VideoCodecType, const MediaStreamDescPtr&) override {
    return media::VideoCodecType::Undefined;
  }
  // The length is a question for the upstream node, so without a source there is no one to ask and
  // the answer is 0.
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override {
    return source_ ? source_->SetBufferLength(frames, stream) : 0;
  }
  void SetSource(std::shared_ptr<media::IMediaSource> source) override { source_ = std::move(source); }
  std::shared_ptr<media::IMediaSource> GetSource() override { return source_; }
  // Descriptions of other kinds are ignored before they reach served_, since accepting a video
  // stream here would tie the audio node to it.
  void SetStream(const MediaStreamDescPtr& stream, media::MediaType kind) override {
    if (kind == media::MediaType::Audio) served_.Accept(stream);
  }
  // Both the source and the stream are given up, so the node can afterwards be connected to
  // another chain and take on another stream.
  void Reset() override {
    source_.reset();
    served_.Clear();
  }
  void ResetPosition() override {}
  bool SetRates(uint32_t, uint32_t, uint32_t) override { return false; }

  const MediaStreamDescPtr& Served() const { return served_.Get(); }

 private:
  // Shared ownership keeps the upstream node alive until Reset or until SetSource puts another one
  // in its place.
  std::shared_ptr<media::IMediaSource> source_;
  media::ServedStream served_;
};

// The slot order is the interface: every one the base answers is null.
TEST(MediaInterfaces, TheBaseAnswersNullInEverySlot) {
  // Plain overrides nothing, so each call through the base reference reaches the base's own
  // answer.
  struct Plain : media::IMediaIfaceBase {};
  Plain plain;
  media::IMediaIfaceBase& b = plain;
  EXPECT_EQ(b.GetMediaSource(), nullptr);
  EXPECT_EQ(b.GetMediaConnPoint(), nullptr);
  EXPECT_EQ(b._ReservedQuery3(), nullptr);
  EXPECT_EQ(b._ReservedQuery4(), nullptr);
  EXPECT_EQ(b.GetPositionable(), nullptr);
  EXPECT_EQ(b.GetPositionableMediaSource(), nullptr);
  EXPECT_EQ(b.GetMediaFile(), nullptr);
  EXPECT_EQ(b.GetMediaProcessor(), nullptr);
  EXPECT_EQ(b._ReservedQuery9(), nullptr);
  EXPECT_EQ(b.GetAudioStreamDecoder(), nullptr);
  EXPECT_EQ(b._ReservedQuery11(), nullptr);
  EXPECT_EQ(b.GetAudioStreamEncoder(), nullptr);
  EXPECT_EQ(b._ReservedQuery13(), nullptr);
  EXPECT_EQ(b._ReservedQuery14(), nullptr);
  EXPECT_EQ(b.GetVideoPrerollProcessor(), nullptr);
  // Fifteen queries are checked above, fifteen in this list and two after it, which makes the 32
  // slots. The numbers 25 and 26 are absent from the list because those places have named queries.
  for (void* slot : {b._ReservedQuery16(), b._ReservedQuery17(), b._ReservedQuery18(), b._ReservedQuery19(),
                     b._ReservedQuery20(), b._ReservedQuery21(), b._ReservedQuery22(), b._ReservedQuery23(),
                     b._ReservedQuery24(), b._ReservedQuery27(), b._ReservedQuery28(), b._ReservedQuery29(),
                     b._ReservedQuery30(), b._ReservedQuery31(), b._ReservedQuery32()})
    EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(b.GetAudioStreamResampler(), nullptr);
  EXPECT_EQ(b.GetAudioStreamChannelMixer(), nullptr);
}

TEST(MediaInterfaces, EachFaceFindsTheOthers) {
  auto doubler = std::make_shared<Doubler>();
  // The two faces are separate base subobjects of one node and may have different addresses. Each
  // expectation therefore compares pointers of the same interface type, which a cast through void
  // would break.
  media::IMediaSource* asSource = doubler.get();
  media::IMediaConnPoint* asConn = doubler.get();
  EXPECT_EQ(asSource->GetMediaConnPoint(), asConn);
  EXPECT_EQ(asConn->GetMediaSource(), asSource);
  EXPECT_EQ(asSource->GetMediaProcessor(), doubler.get());
  EXPECT_EQ(asConn->GetAudioStreamResampler(), doubler.get());
  EXPECT_EQ(asSource->GetAudioStreamChannelMixer(), nullptr);
  EXPECT_EQ(asSource->GetPositionable(), nullptr);
  EXPECT_EQ(asSource->GetMediaFile(), nullptr);

  ListSource plain;
  EXPECT_EQ(plain.GetMediaSource(), &plain);
  EXPECT_EQ(plain.GetMediaConnPoint(), nullptr) << "a plain source cannot be connected";
  EXPECT_EQ(plain.GetMediaProcessor(), nullptr);
}

TEST(MediaBuffer, MoveRulesAndTimestamps) {
  const auto format = std::make_shared<AudioFormat>(AudioCodecType::PCM16Fixed, 48000, 2);
  MediaStreamDescPtr stream;
  media::MakeNamedStreamDesc(stream, L"s");
  MediaBuffer source(AudioBuffer::CreateSized(format, 480), media::VideoBufferPtr(), stream);
  // 48000 samples at 48000 Hz are one second, hence the 1000000 microseconds expected next.
  source.audio->SetTimestamp(48000);
  EXPECT_EQ(source.GetTimestampMicroseconds(), 1000000);
  EXPECT_FALSE(source.IsEmpty());

  // Move construction treats the members differently: the stream is taken from the source, while
  // the audio pointer is shared. Afterwards both objects refer to one AudioBuffer, and a change
  // through either shows in the other.
  MediaBuffer moved(std::move(source));
  EXPECT_EQ(moved.audio.get(), source.audio.get()) << "the source keeps its audio";
  EXPECT_FALSE(source.stream);
  EXPECT_EQ(moved.stream, stream);

  MediaBuffer assigned;
  EXPECT_TRUE(assigned.IsEmpty());
  // An empty buffer also reports time 0, so the time alone cannot tell it from a buffer at the
  // start; IsEmpty can.
  EXPECT_EQ(assigned.GetTimestampMicroseconds(), 0);
  // Move assignment, unlike the construction above, takes the audio as well and leaves the
  // right-hand side empty.
  assigned = std::move(moved);
  EXPECT_FALSE(moved.audio);
  EXPECT_FALSE(moved.stream);
  EXPECT_TRUE(moved.IsEmpty());
  EXPECT_EQ(assigned.stream, stream);

  // Video only: its time stamp counts.
  auto videoFormat = std::make_shared<media::VideoFormat>(media::VideoCodecType::RGB24, media::Rational{1, 25}, 2, 2);
  // The audio is a null buffer, so the time has to come from the video: 5 units of 1/25 s are 0.2
  // s, or 200000 microseconds.
  MediaBuffer video(AudioBuffer::CreateNull(), media::VideoBufferPtr(videoFormat, 0), nullptr);
  video.video->SetTimestamp(media::MediaTime(5, {1, 25}));
  EXPECT_EQ(video.GetTimestampMicroseconds(), 200000);
}

TEST(MediaInterfaces, AChainIsConfiguredConnectedAndPulled) {
  const auto format = std::make_shared<AudioFormat>(AudioCodecType::PCM16Fixed, 48000, 1);
  MediaStreamDescPtr stream;
  media::MakeNamedStreamDesc(stream, L"audio");
  auto source = std::make_shared<ListSource>();
  for (int i = 1; i <= 2; ++i) {
    MediaBuffer b(AudioBuffer::CreateSized(format, 480), media::VideoBufferPtr(), stream);
    // The queued stamps are 480 and 960, which the node must turn into 960 and 1920.
    b.audio->SetTimestamp(480 * i);
    source->buffers.push_back(std::move(b));
  }
  auto node = std::make_shared<Doubler>();
  EXPECT_TRUE(node->GetMediaData().IsEmpty()) << "no source yet";
  EXPECT_EQ(node->SetBufferLength(100, stream), 0);

  MediaStreamDescPtr other;
  media::MakeNamedStreamDesc(other, L"video");
  node->SetStream(other, media::MediaType::Video);
  EXPECT_FALSE(node->Served()) << "a video stream is not an audio node's";
  node->SetStream(stream, media::MediaType::Audio);
  EXPECT_EQ(node->SetAudioType(AudioCodecType::PCM32Float, stream), AudioCodecType::PCM32Float);
  EXPECT_EQ(node->SetAudioType(AudioCodecType::PCM32Float, other), AudioCodecType::Undefined);
  node->SetSource(source);
  EXPECT_EQ(node->GetSource(), source);
  EXPECT_EQ(node->SetBufferLength(0, stream), 480);

  // The pulls go through the plain source interface, as a further node downstream would make them.
  std::shared_ptr<media::IMediaSource> tail = node;
  EXPECT_EQ(tail->GetMediaData().audio->GetTimestamp().GetCount(), 960);
  EXPECT_EQ(tail->GetMediaData().audio->GetTimestamp().GetCount(), 1920);
  EXPECT_TRUE(tail->GetMediaData().IsEmpty());
  node->Reset();
  EXPECT_FALSE(node->GetSource());
  // The test's own pointer must be the last owner: tail holds the node, and the node has let go of
  // the source.
  EXPECT_EQ(source.use_count(), 1) << "Reset releases the upstream node";
}

}  // namespace
