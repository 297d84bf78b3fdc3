// The ASIO buffer switch allocates nothing: eight channels each way at a
// period of 480 frames, with and without resampling (its own program: it
// replaces the allocation functions).

#include <gtest/gtest.h>

#include "../support/AsioSwitchRig.h"
#include "../../../subm_common/tests/support/CountingNew.h"

namespace {

TEST(AudioDeviceAsio, BufferSwitchAllocatesNothing) {
  for (uint32_t streamRate : {48000u, 16000u}) {
    TestSupport::AsioSwitchRig rig(L"Counted", 8, 480, streamRate);
    ASSERT_TRUE(rig.ok()) << streamRate;
    for (int i = 0; i < 10; ++i) rig.Switch();  // the resamplers fill up
    TestSupport::g_allocations = 0;
    TestSupport::g_countAllocations = true;
    for (int i = 0; i < 100; ++i) rig.Switch();
    TestSupport::g_countAllocations = false;
    EXPECT_EQ(TestSupport::g_allocations, 0) << streamRate;
    EXPECT_EQ(rig.captured(), 110) << streamRate;
    EXPECT_EQ(rig.played(), 110u * 480 * streamRate / 48000) << streamRate;
  }
}

}  // namespace
