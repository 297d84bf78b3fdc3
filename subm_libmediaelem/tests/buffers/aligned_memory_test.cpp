// The aligned memory block: capacity rounding, alignment and guard bytes,
// growth, exact reservations, caller-owned memory, discarding, appending and
// the logging of allocation failures.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "media/AlignedMemoryBuffer.h"

namespace {

using media::AlignedMemoryBuffer;

// Exercises one memory block through its reservations, size changes and writes, mostly after
// filling it with bytes equal to their own index. With that pattern a test can tell, after a
// reallocation or a discard, which bytes were kept and where they moved. Size and capacity are
// checked apart: the size is what the user set, the capacity what the block can hold before it
// must be reallocated.
void FillCounting(AlignedMemoryBuffer& b, uint64_t bytes) {
  ASSERT_TRUE(b.SetSize(bytes));
  for (uint64_t i = 0; i < bytes; ++i) b.GetData()[i] = uint8_t(i);
}

TEST(AlignedMemoryBuffer, CapacityIsRoundedAndGuardedOnBothSides) {
  const struct {
    uint64_t request, capacity;
  } rows[] = {{1, 32}, {31, 32}, {32, 32}, {33, 64}, {100, 128}, {4096, 4096}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.request);
    AlignedMemoryBuffer b;
    ASSERT_TRUE(b.Reserve(r.request, false));
    // Own memory is rounded up to a multiple of 32: 33 gives 64 and 100 gives 128, while 4096
    // stays as it is.
    EXPECT_EQ(b.GetCapacity(), r.capacity);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % 32, 0u);
    const uint8_t* data = b.GetData();
    // The 32 bytes before the data and the 32 after the rounded capacity, not after the requested
    // size, must be readable and zero.
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(data[-i], 0) << "before " << i;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(data[r.capacity + i], 0) << "after " << i;
    EXPECT_FALSE(b.IsCallerOwned());
  }
  AlignedMemoryBuffer empty;
  EXPECT_EQ(empty.GetData(), nullptr);
  // Setting size 0 on a fresh buffer succeeds without allocating anything.
  EXPECT_TRUE(empty.SetSize(0));
  EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(AlignedMemoryBuffer, SettingASizeGrowsButNeverShrinks) {
  AlignedMemoryBuffer b;
  FillCounting(b, 40);
  EXPECT_EQ(b.GetCapacity(), 64u);
  const uint8_t* block = b.GetData();
  ASSERT_TRUE(b.SetSize(10));
  ASSERT_TRUE(b.SetSize(64));
  EXPECT_EQ(b.GetData(), block);
  EXPECT_EQ(b.GetData()[39], 39);
  ASSERT_TRUE(b.SetSize(65));
  // One byte over 64 takes the next step of 32, to 96; the capacity isn't doubled.
  EXPECT_EQ(b.GetCapacity(), 96u);
  // The reallocation kept the size at the time: 64 bytes.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(b.GetData()[i], i);
  EXPECT_TRUE(b.Reserve(10, false));
  EXPECT_EQ(b.GetCapacity(), 96u);
}

TEST(AlignedMemoryBuffer, ExactReservations) {
  AlignedMemoryBuffer b;
  FillCounting(b, 100);
  // An exact reservation may shrink: 40 rounds up to 64, which is below the 100 bytes in use, so
  // the size is cut as well.
  ASSERT_TRUE(b.Reserve(40, true));
  EXPECT_EQ(b.GetCapacity(), 64u);
  EXPECT_EQ(b.GetSize(), 64u);  // the first capacity bytes stay
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b.GetData()[i], i);
  // Without exact, a reservation of 0 asks for nothing and the block stays; with exact it releases
  // the block.
  ASSERT_TRUE(b.Reserve(0, false));
  EXPECT_NE(b.GetData(), nullptr);
  ASSERT_TRUE(b.Reserve(0, true));
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetCapacity(), 0u);
  EXPECT_EQ(b.GetSize(), 0u);
}

TEST(AlignedMemoryBuffer, CallerOwnedMemoryNeverGrows) {
  std::vector<uint8_t> memory(50, 7);
  AlignedMemoryBuffer b;
  // The buffer owns a block before the foreign memory is attached, so the switch from one to the
  // other is covered.
  FillCounting(b, 10);
  b.AttachExternal(memory.data(), 20, 50);
  EXPECT_TRUE(b.IsCallerOwned());
  EXPECT_EQ(b.GetData(), memory.data());
  EXPECT_EQ(b.GetSize(), 20u);
  // Lent memory keeps the capacity it was given: 50 is not rounded to a multiple of 32.
  EXPECT_EQ(b.GetCapacity(), 50u);
  EXPECT_FALSE(b.SetSize(51));
  EXPECT_EQ(b.GetSize(), 20u);
  EXPECT_TRUE(b.SetSize(50));
  EXPECT_FALSE(b.Reserve(51, false));
  EXPECT_TRUE(b.Reserve(10, true));  // exact does not apply to lent memory
  EXPECT_EQ(b.GetData(), memory.data());
  // Writing 20 bytes at 40 would end at 60, past the 50 that were lent, so it is refused.
  EXPECT_FALSE(b.PutDataToBuffer(40, memory.data(), 20));
}

TEST(AlignedMemoryBuffer, DiscardFront) {
  const struct {
    uint64_t discard;
    bool ok;
    uint64_t size;
    uint8_t first;
  } rows[] = {{0, true, 10, 0}, {3, true, 7, 3}, {10, true, 0, 0}, {11, false, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.discard);
    AlignedMemoryBuffer b;
    FillCounting(b, 10);
    // Discarding more than the ten bytes held answers false, and yet the buffer is empty
    // afterwards.
    EXPECT_EQ(b.DiscardFront(r.discard), r.ok);
    EXPECT_EQ(b.GetSize(), r.size);
    if (r.size > 0) {
      EXPECT_EQ(b.GetData()[0], r.first);
    }
  }
}

TEST(AlignedMemoryBuffer, PutDataToBuffer) {
  const uint8_t source[5] = {9, 8, 7, 6, 5};
  AlignedMemoryBuffer b;
  FillCounting(b, 100);
  ASSERT_TRUE(b.PutDataToBuffer(10, source, 5));
  // The size becomes offset plus count, 10 + 5, so the 85 bytes behind the written ones are cut
  // off although the buffer held 100.
  EXPECT_EQ(b.GetSize(), 15u);
  EXPECT_EQ(b.GetData()[9], 9);
  EXPECT_EQ(0, std::memcmp(b.GetData() + 10, source, 5));
  ASSERT_TRUE(b.PutDataToBuffer(200, source, 5));  // grows past the end
  EXPECT_EQ(b.GetSize(), 205u);
  // A null source is accepted when there is nothing to copy, and the size is still set to the
  // offset.
  ASSERT_TRUE(b.PutDataToBuffer(3, nullptr, 0));
  EXPECT_EQ(b.GetSize(), 3u);

  TestSupport::LogCapture capture;
  EXPECT_FALSE(b.PutDataToBuffer(2, nullptr, 4));
  EXPECT_TRUE(capture.WaitFor(L"AlignedMemoryBuffer::PutDataToBuffer(): !pt_data"));
}

TEST(AlignedMemoryBuffer, AllocationFailuresLogOncePerRun) {
  TestSupport::LogCapture capture;
  const std::wstring text =
      L"AlignedMemoryBuffer::_AllocateBufferMemory - aligned_malloc() has failed to allocate 1099511627777 "
      L"(0x10000000001) bytes";
  AlignedMemoryBuffer b;
  FillCounting(b, 10);
  // One byte above the limit, 1099511627777 as in the text above, which is 2 to the power of 40
  // plus 1.
  const uint64_t tooLarge = AlignedMemoryBuffer::kMaxCapacity + 1;
  EXPECT_FALSE(b.Reserve(tooLarge, false));
  EXPECT_FALSE(b.SetSize(tooLarge));
  EXPECT_EQ(b.GetSize(), 10u);
  EXPECT_EQ(b.GetData()[9], 9);  // the old block stays
  ASSERT_TRUE(capture.Flush(L"-- first run done --"));
  // Two attempts failed in a row, but only the first wrote a line.
  EXPECT_EQ(capture.Count(text), 1u);

  ASSERT_TRUE(b.Reserve(1000, false));  // a success ends the run
  EXPECT_FALSE(b.Reserve(tooLarge, true));
  ASSERT_TRUE(capture.Flush(L"-- second run done --"));
  // The capture still holds the line of the first run, so the second run brings the count to 2.
  EXPECT_EQ(capture.Count(text), 2u);
}

}  // namespace
