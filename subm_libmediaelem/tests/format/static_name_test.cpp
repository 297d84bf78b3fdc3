// A static object of a program reads the media names during static
// initialisation, before main: including a media header holds the library.

#include <gtest/gtest.h>

#include <string>

#include "media/AudioCodecType.h"

namespace {

struct ReadsNamesBeforeMain {
  ReadsNamesBeforeMain() : opus(media::AudioCodecTypeName(27)), audio(media::MediaTypeName(media::MediaType::Audio)) {}
  std::wstring opus;
  std::wstring audio;
};

const ReadsNamesBeforeMain g_readBeforeMain;

TEST(MediaLibraryStatic, AStaticObjectReadsTheCodecNames) {
  EXPECT_EQ(g_readBeforeMain.opus, L"OPUS");
  EXPECT_EQ(g_readBeforeMain.audio, L"Audio");
}

}  // namespace
