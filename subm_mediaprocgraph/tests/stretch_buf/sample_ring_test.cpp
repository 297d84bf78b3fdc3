/*
 * Checks that a growing ring of floats returns samples in the order they went in, whether its
 * content wraps round the end, the storage grows or a callback writes it in two parts. The tests
 * fill it with consecutive numbers, so a lost, repeated or moved sample shows in the comparison. A
 * last test covers the lookup of buffer type names.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "stretch_buf/SampleRingBuffer.h"
#include "stretch_buf/StretchBufferTypeNames.h"

namespace {

using Media::SampleRingBuffer;

std::vector<float> Ramp(float first, size_t n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Empties the ring, so checks of its indexes or size have to come first.
std::vector<float> ReadAll(SampleRingBuffer& ring) {
  std::vector<float> out(ring.Size());
  EXPECT_EQ(ring.Read(out.data(), out.size()), out.size());
  return out;
}

TEST(SampleRingBuffer, WrappedRingThatGrowsKeepsOrderAndRestartsAtZero) {
  SampleRingBuffer ring;
  ring.Reserve(8);
  const auto first = Ramp(1, 6);
  ring.Append(first.data(), first.size());
  std::vector<float> sink(4);
  ASSERT_EQ(ring.Read(sink.data(), 4), 4u);  // 5, 6 left at indexes 4 and 5
  const auto second = Ramp(7, 4);            // 7, 8 at the end, 9, 10 wrap to 0 and 1
  ring.Append(second.data(), second.size());
  ASSERT_EQ(ring.Capacity(), 8u);
  ASSERT_EQ(ring.ReadIndex(), 4u);

  const auto third = Ramp(11, 5);  // needs 11 > 8: the ring grows
  ring.Append(third.data(), third.size());
  EXPECT_EQ(ring.ReadIndex(), 0u);
  // Six samples held plus five new ones: the ring grows to exactly what is needed.
  EXPECT_EQ(ring.Capacity(), 11u);
  EXPECT_EQ(ReadAll(ring), Ramp(5, 11));
}

TEST(SampleRingBuffer, UnwrappedRingGrowsInPlace) {
  SampleRingBuffer ring;
  ring.Reserve(4);
  const auto a = Ramp(1, 3);
  ring.Append(a.data(), a.size());
  float one;
  ring.Read(&one, 1);
  const auto b = Ramp(4, 6);
  ring.Append(b.data(), b.size());
  // Two samples held plus six new ones exceed the capacity of 4, but they lie in one piece from
  // index 1.
  EXPECT_EQ(ring.ReadIndex(), 1u);  // no wrap: storage resized, nothing moved
  EXPECT_EQ(ReadAll(ring), Ramp(2, 8));
}

TEST(SampleRingBuffer, AppendFromFillsBothSidesOfTheWrap) {
  SampleRingBuffer ring;
  ring.Reserve(6);
  const auto a = Ramp(0, 4);
  ring.Append(a.data(), a.size());
  std::vector<float> sink(3);
  ring.Read(sink.data(), 3);  // read index 3, write index 4
  std::vector<std::pair<size_t, size_t>> calls;
  ring.AppendFrom(
      [&](float* dst, size_t count, size_t offset) {
        calls.emplace_back(count, offset);
        // dst already points at the part being written; offset only says how many samples came
        // before it. Writing to dst[offset + i] would run past the part.
        for (size_t i = 0; i < count; ++i) dst[i] = float(100 + offset + i);
      },
      4);
  // Writing starts at index 4 of 6, so two samples fit before the end and the other two go to
  // indexes 0 and 1.
  EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{2, 0}, {2, 2}}));
  EXPECT_EQ(ReadAll(ring), (std::vector<float>{3, 100, 101, 102, 103}));
}

TEST(SampleRingBuffer, PeekDropAndEdgeCases) {
  SampleRingBuffer ring;
  ring.Append(nullptr, 5);
  const float x = 1;
  ring.Append(&x, 0);
  EXPECT_EQ(ring.Size(), 0u);

  const auto a = Ramp(1, 5);
  ring.Append(a.data(), a.size());
  std::vector<float> out(5, -1);
  // Skips 2 of the 5 samples, so only 3 of the 10 asked for are copied, and nothing is removed.
  EXPECT_EQ(ring.Peek(out.data(), 2, 10), 3u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(ring.Peek(out.data(), 5, 1), 0u);
  EXPECT_EQ(ring.Size(), 5u);
  ring.Drop(2);
  EXPECT_EQ(ring.Read(out.data(), 10), 3u);
  EXPECT_EQ(out[0], 3);
  ring.Drop(4);  // more than held: nothing happens
  EXPECT_EQ(ring.Size(), 0u);
}

TEST(StretchBufferTypeNames, KnownKindsAndEmptyOutside) {
  // Kind 4 is the first without a name, and the largest uint32_t tests the far end.
  const struct {
    uint32_t kind;
    const wchar_t* name;
  } rows[] = {{0, L"DD"}, {1, L"Soxr"}, {2, L"Bypass"}, {3, L"Channels"}, {4, L""}, {0xFFFFFFFF, L""}};
  for (const auto& row : rows) EXPECT_EQ(Media::GetStretchBufferTypeName(row.kind), row.name) << row.kind;
}

}  // namespace
