/*
 * Copies the channels chosen by a bit mask out of an interleaved or planar block into a block that
 * holds only those channels, converting the sample type on the way. Three compile-time tables,
 * indexed by type pair, serve the layouts with at least one interleaved side, while planar to
 * planar goes through SelectPlanar, which converts whole planes. The public functions turn a width
 * and float flag into a SampleType, then run the matching kernel. Nothing is kept between calls.
 */
#include "dsp/PcmPick.h"

#include "PcmSelectKernels.h"

namespace dsp {
namespace {

using pcm::SelectLayout;

// Used by the SelectPlanar calls only; the tables get the same role through pcm::Pick.
constexpr pcm::SelectRole kRole = pcm::SelectRole::kPick;

constexpr auto kInterToInter = pcm::MakePairTable<pcm::Pick<SelectLayout::kInterToInter>::Kernel>();
constexpr auto kInterToPlanar = pcm::MakePairTable<pcm::Pick<SelectLayout::kInterToPlanar>::Kernel>();
constexpr auto kPlanarToInter = pcm::MakePairTable<pcm::Pick<SelectLayout::kPlanarToInter>::Kernel>();

// The destination type is fixed, so only the source type can be refused. Unlike RunSelectTable, an
// unsupported source gives false here.
template <typename Table>
bool RunToFloat(const Table& table, float* dst, const void* src, uint64_t frames,
                uint32_t channels, uint32_t mask, int32_t src_width, bool src_float) {
  const SampleType s = SampleTypeOf(src_width, src_float);
  // Must precede the lookup, as the table has entries for the six real types only.
  if (s == SampleType::kInvalid) return false;
  table[pcm::PairIndex(SampleType::kFloat, s)](dst, src, frames, channels, mask);
  return true;
}

}  // namespace

// With 6 channels and mask 0b000101, source channels 0 and 2 become destination channels 0 and 1,
// so the source steps 6 samples per frame and the destination 2.
bool PickChannelsInterleaved(void* dst, int32_t dst_width, bool dst_float,
                             const void* src, uint64_t frames, uint32_t channels,
                             uint32_t mask, int32_t src_width, bool src_float) {
  return pcm::RunSelectTable(kInterToInter, dst, dst_width, dst_float, src, frames,
                              channels, mask, src_width, src_float);
}

// Destination planes are `frames` samples apart: with 100 frames and mask 0b1010, channel 1 fills
// samples 0 to 99 and channel 3 samples 100 to 199.
bool PickChannelsInterleavedToPlanar(void* dst, int32_t dst_width, bool dst_float,
                                     const void* src, uint64_t frames,
                                     uint32_t channels, uint32_t mask,
                                     int32_t src_width, bool src_float) {
  return pcm::RunSelectTable(kInterToPlanar, dst, dst_width, dst_float, src, frames,
                              channels, mask, src_width, src_float);
}

bool PickChannelsPlanar(void* dst, int32_t dst_width, bool dst_float,
                        const void* src, uint64_t frames, uint32_t channels,
                        uint32_t mask, int32_t src_width, bool src_float) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  // The result is dropped, so false stands for an unsupported destination only, as in
  // RunSelectTable.
  pcm::SelectPlanar<kRole>(d, dst, src, frames, channels, mask, src_width, src_float);
  return true;
}

bool PickChannelsPlanarToInterleaved(void* dst, int32_t dst_width, bool dst_float,
                                     const void* src, uint64_t frames,
                                     uint32_t channels, uint32_t mask,
                                     int32_t src_width, bool src_float) {
  return pcm::RunSelectTable(kPlanarToInter, dst, dst_width, dst_float, src, frames,
                              channels, mask, src_width, src_float);
}

bool PickChannelsInterleavedToFloat(float* dst, const void* src, uint64_t frames,
                                    uint32_t channels, uint32_t mask,
                                    int32_t src_width, bool src_float) {
  return RunToFloat(kInterToInter, dst, src, frames, channels, mask, src_width, src_float);
}

bool PickChannelsInterleavedToPlanarFloat(float* dst, const void* src,
                                          uint64_t frames, uint32_t channels,
                                          uint32_t mask, int32_t src_width,
                                          bool src_float) {
  return RunToFloat(kInterToPlanar, dst, src, frames, channels, mask, src_width, src_float);
}

bool PickChannelsPlanarToPlanarFloat(float* dst, const void* src, uint64_t frames,
                                     uint32_t channels, uint32_t mask,
                                     int32_t src_width, bool src_float) {
  // Here the result is passed on. A mask of 0 gives true even for an unsupported source type,
  // because SelectPlanar returns before it looks at the type; the RunToFloat forms check the type
  // first.
  return pcm::SelectPlanar<kRole>(SampleType::kFloat, dst, src, frames, channels, mask,
                                   src_width, src_float);
}

bool PickChannelsPlanarToFloat(float* dst, const void* src, uint64_t frames,
                               uint32_t channels, uint32_t mask,
                               int32_t src_width, bool src_float) {
  return RunToFloat(kPlanarToInter, dst, src, frames, channels, mask, src_width, src_float);
}

}  // namespace dsp
