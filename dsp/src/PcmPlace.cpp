/*
 * Spreads a block of tightly packed channels over the channels of a wider block that a bit mask
 * selects, converting the sample type on the way. It mirrors channel pick: the same kernels run
 * with the role reversed, so `channels` and `mask` describe the destination here. Destination
 * channels outside the mask are not written and keep their contents.
 */
#include "dsp/PcmPlace.h"

#include "PcmSelectKernels.h"

namespace dsp {
namespace {

using pcm::SelectLayout;

constexpr pcm::SelectRole kRole = pcm::SelectRole::kPlace;

constexpr auto kInterToInter = pcm::MakePairTable<pcm::Place<SelectLayout::kInterToInter>::Kernel>();
constexpr auto kInterToPlanar = pcm::MakePairTable<pcm::Place<SelectLayout::kInterToPlanar>::Kernel>();
constexpr auto kPlanarToInter = pcm::MakePairTable<pcm::Place<SelectLayout::kPlanarToInter>::Kernel>();

}  // namespace

// With 4 channels and mask 0b0110, source channels 0 and 1 land in destination channels 1 and 2;
// the source steps 2 samples per frame and the destination 4.
bool PlaceChannelsInterleaved(void* dst, int32_t dst_width, bool dst_float,
                              const void* src, uint64_t frames, uint32_t channels,
                              uint32_t mask, int32_t src_width, bool src_float) {
  return pcm::RunSelectTable(kInterToInter, dst, dst_width, dst_float, src, frames,
                              channels, mask, src_width, src_float);
}

// A selected channel c starts at sample c * frames of the destination, so the planes of unselected
// channels stay as gaps.
bool PlaceChannelsInterleavedToPlanar(void* dst, int32_t dst_width,
                                      bool dst_float, const void* src,
                                      uint64_t frames, uint32_t channels,
                                      uint32_t mask, int32_t src_width,
                                      bool src_float) {
  return pcm::RunSelectTable(kInterToPlanar, dst, dst_width, dst_float, src, frames,
                              channels, mask, src_width, src_float);
}

bool PlaceChannelsPlanar(void* dst, int32_t dst_width, bool dst_float,
                         const void* src, uint64_t frames, uint32_t channels,
                         uint32_t mask, int32_t src_width, bool src_float) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  // The result is dropped: an unsupported source type writes nothing and still returns true, as in
  // RunSelectTable.
  pcm::SelectPlanar<kRole>(d, dst, src, frames, channels, mask, src_width, src_float);
  return true;
}

bool PlaceChannelsPlanarToInterleaved(void* dst, int32_t dst_width,
                                      bool dst_float, const void* src,
                                      uint64_t frames, uint32_t channels,
                                      uint32_t mask, int32_t src_width,
                                      bool src_float) {
  return pcm::RunSelectTable(kPlanarToInter, dst, dst_width, dst_float, src, frames,
                              channels, mask, src_width, src_float);
}

}  // namespace dsp
