#include <gtest/gtest.h>

#include "dsp/AudioResamplerDirect.h"

TEST(AudioResamplerFactory, Placeholder) { EXPECT_EQ(dsp::CreateAudioResamplerDirect(8), nullptr); }
