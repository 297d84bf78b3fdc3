// The presentation-time checker: the pairs it compares, strict and not, and
// its exact log line.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "media/nodes/BufferPtsChecker.h"

namespace {

using media::AudioBuffer;
using media::MediaBuffer;

MediaBuffer Audio(double seconds) {
  auto format = std::make_shared<media::AudioFormat>(media::AudioCodecType::PCM16Fixed, 48000, 1);
  media::AudioBufferPtr audio = AudioBuffer::CreateSized(format, 10);
  // The time is given in seconds and lands on a sample: 1.98 s is sample 95040 at 48000 Hz, so the
  // log shows it as 1.980000.
  audio->SetTimestampSeconds(seconds);
  return MediaBuffer(std::move(audio), media::VideoBufferPtr(), nullptr);
}

MediaBuffer Video(double seconds) {
  auto format = std::make_shared<media::VideoFormat>(media::VideoCodecType::RGB24, media::Rational{1, 100}, 2, 2);
  media::VideoBufferPtr video(format, 0);
  // Rounding keeps a product that falls just short of a whole hundredth from being cut to the one
  // below.
  video->SetTimestamp(media::MediaTime(int64_t(std::llround(seconds * 100)), {1, 100}));
  return MediaBuffer(AudioBuffer::CreateNull(), std::move(video), nullptr);
}

// The result is a second MediaBuffer around the same audio and video, so the checker's "same
// buffer" note must come from the shared contents and not from the address of the wrapper.
MediaBuffer Share(const MediaBuffer& b) { return MediaBuffer(b.audio, b.video, b.stream); }

TEST(PtsChecker, PairsAndTheirRules) {
  // The capture is set up before the first check, so that it covers all the lines counted at the
  // end.
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  ASSERT_TRUE(capture.HasLog());
  const media::BufferPtsChecker checker(L"MediaFile", L"/tmp/a.mp3");
  EXPECT_TRUE(checker.Check(Audio(1.0), Audio(1.01)));
  EXPECT_FALSE(checker.Check(Audio(2.0), Audio(1.98)));
  EXPECT_FALSE(checker.Check(Audio(1.0), Audio(1.0))) << "strict for audio after audio";
  EXPECT_TRUE(checker.Check(Audio(1.0), Video(1.0))) << "not strict across kinds";
  EXPECT_FALSE(checker.Check(Video(1.0), Audio(0.5)));
  EXPECT_FALSE(checker.Check(Video(0.5), Video(0.5)));
  EXPECT_TRUE(checker.Check(MediaBuffer(), Audio(0.0))) << "nothing to compare";
  const MediaBuffer same = Audio(3.0);
  EXPECT_FALSE(checker.Check(same, Share(same)));
  // A time without a base is not a number: it fails on either side.
  MediaBuffer timeless = Video(0.0);
  // A default MediaTime gives NaN, and ordered comparisons with NaN are false, so neither order of
  // the pair can pass.
  timeless.video->SetTimestamp(media::MediaTime());
  EXPECT_FALSE(checker.Check(Video(0.0), timeless));
  EXPECT_FALSE(checker.Check(timeless, Audio(5.0)));

  ASSERT_TRUE(capture.Flush(L"pts-test-marker"));
  const auto lines = capture.Matching(L"PTS checker: ");
  // Seven checks above fail and each logs one line in call order; those that pass log nothing.
  // Adding a failing check in between shifts the indexes used below.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(lines[6].find(L"video.PTS1=nan, audio.PTS2=5.000000"), std::wstring::npos);
  EXPECT_EQ(lines[0],
            L"PTS checker: MediaFile: Non-monotonic successive PTS detected: audio.PTS1=2.000000, "
            L"audio.PTS2=1.980000; /tmp/a.mp3");
  EXPECT_NE(lines[2].find(L"video.PTS1=1.000000, audio.PTS2=0.500000; /tmp/a.mp3"), std::wstring::npos);
  EXPECT_NE(lines[4].find(L"audio.PTS2=3.000000; same buffer; /tmp/a.mp3"), std::wstring::npos);
}

}  // namespace
