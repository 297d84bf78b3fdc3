// The media library's use count, in a program where nothing holds the
// library statically: it is stopped in main, the first use starts it once
// even when two threads take it at the same moment, the last use stops it
// and the name lookups fall back, and a later use starts it again.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "media/AudioBuffer.h"
#include "media/AudioCodecType.h"
#include "media/AudioFormat.h"
#include "media/LibraryInitTerm.h"
#include "media/files/MediaFileFactory.h"
#include "media/files/MpegV1AudioFile.h"
#include "media/files/RiffWaveAudioFile.h"

namespace {

using media::AudioCodecType;

void ExpectStoppedFallbacks() {
  EXPECT_FALSE(media::impl::IsLibraryInitialized());
  for (int t = 0; t <= 31; ++t) EXPECT_EQ(media::AudioCodecTypeName(t), L"Undefined") << t;
  EXPECT_EQ(media::AudioCodecTypeFromName(L"OPUS"), AudioCodecType::Undefined);
  EXPECT_EQ(media::MediaTypeName(media::MediaType::Audio), L"Undefined");
  EXPECT_EQ(media::MediaTypeFromName(L"Audio"), media::MediaType::Undefined);
  // The sample table is constant data and stays.
  EXPECT_EQ(media::GetPcmSampleInfo(AudioCodecType::PCM24Fixed).bytesPerSample, 3);
  EXPECT_EQ(media::GetMediaFileFactory(), nullptr);
}

TEST(MediaLibraryStartup, StoppedInMainWithFallbacks) { ExpectStoppedFallbacks(); }

TEST(MediaLibraryStartup, TwoThreadsTakingTheFirstUseRunTheStartStepsOnce) {
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_FALSE(media::impl::IsLibraryInitialized());
    const uint64_t inits = media::impl::GetLibraryInitCount();
    const uint64_t terms = media::impl::GetLibraryTermCount();
    std::latch start(2);
    std::latch bothMade(2);
    std::wstring names[2];
    bool started[2] = {false, false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        const media::AudioFormat format(AudioCodecType::OPUS, 48000, 2);
        names[i] = media::AudioCodecTypeName(format.GetCodecType());
        started[i] = media::impl::IsLibraryInitialized();
        bothMade.arrive_and_wait();  // both uses overlap before either ends
      });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(media::impl::GetLibraryInitCount(), inits + 1) << "round " << round;
    ASSERT_EQ(media::impl::GetLibraryTermCount(), terms + 1) << "round " << round;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(names[i], L"OPUS");
      EXPECT_TRUE(started[i]);
    }
  }
  ExpectStoppedFallbacks();
}

TEST(MediaLibraryStartup, ALaterUseStartsItAgain) {
  ExpectStoppedFallbacks();
  {
    media::AudioFormat format;
    EXPECT_TRUE(media::impl::IsLibraryInitialized());
    EXPECT_EQ(media::AudioCodecTypeName(29), L"G726");
    // The media-file factory with the WAVE probe first.
    ASSERT_NE(media::GetMediaFileFactory(), nullptr);
    const std::vector<media::MediaFileProbe> probes = {&media::RiffWaveAudioFile::Probe,
                                                       &media::MpegV1AudioFile::Probe};
    EXPECT_EQ(media::GetMediaFileFactory()->ProbeList, probes);
    // A buffer made with nothing else holding the library finds the pool.
    media::AudioBufferPtr buffer =
        media::AudioBuffer::CreateForFormatSized(media::AudioFormat(AudioCodecType::PCM16Fixed, 8000, 1), 80);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetSampleCount(), 80u);
  }
  ExpectStoppedFallbacks();
  // A handle alone keeps the library up.
  media::AudioBufferPtr kept;
  {
    kept = media::AudioBuffer::CreateForFormat(media::AudioFormat(AudioCodecType::OPUS, 48000, 1));
  }
  EXPECT_TRUE(kept);
  EXPECT_TRUE(media::impl::IsLibraryInitialized());
  kept = media::AudioBufferPtr();
  // The empty handle still holds its own use until it is destroyed.
}

}  // namespace
