#include "dsp/PcmPlace.h"

#include "PcmSelectKernels.h"

namespace dsp {
namespace {

using pcm::SelectLayout;

constexpr auto kInterToInter = pcm::MakePairTable<pcm::Place<SelectLayout::kInterToInter>::Kernel>();
constexpr auto kInterToPlanar = pcm::MakePairTable<pcm::Place<SelectLayout::kInterToPlanar>::Kernel>();
constexpr auto kPlanarToInter = pcm::MakePairTable<pcm::Place<SelectLayout::kPlanarToInter>::Kernel>();

template <typename Table>
bool RunGeneral(const Table& table, void* dst, int32_t dst_width, bool dst_float,
                const void* src, uint64_t frames, uint32_t channels, uint32_t mask,
                int32_t src_width, bool src_float) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s != SampleType::kInvalid) table[pcm::PairIndex(d, s)](dst, src, frames, channels, mask);
  return true;
}

// The planar to planar step of one destination type.
bool PlacePlanarStep(SampleType d, void* dst, const void* src, uint64_t frames,
                     uint32_t n, uint32_t mask, int32_t src_width, bool src_float) {
  if (n == 0 || frames == 0 || mask == 0 || n > 32) return true;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (IsFullChannelMask(n, mask)) {
    if (s == SampleType::kInvalid) return false;
    GetPcmRunKernel(d, s)(dst, src, frames * n);
    return true;
  }
  const uint32_t restricted = RestrictChannelMask(n, mask);
  if (restricted == 0) return true;
  if (s == SampleType::kInvalid) return false;
  const PcmRunKernel run = GetPcmRunKernel(d, s);
  uint8_t* out = pcm::Bytes(dst);
  const uint8_t* in = pcm::Bytes(src);
  const uint64_t dst_plane = frames * BytesPerSample(d);
  const uint64_t src_plane = frames * BytesPerSample(s);
  for (uint32_t c = 0; c < n; ++c) {
    if (!(restricted & (uint32_t(1) << c))) continue;
    run(out + c * dst_plane, in, frames);
    in += src_plane;
  }
  return true;
}

}  // namespace

bool PlaceChannelsInterleaved(void* dst, int32_t dst_width, bool dst_float,
                              const void* src, uint64_t frames, uint32_t channels,
                              uint32_t mask, int32_t src_width, bool src_float) {
  return RunGeneral(kInterToInter, dst, dst_width, dst_float, src, frames, channels, mask,
                    src_width, src_float);
}

bool PlaceChannelsInterleavedToPlanar(void* dst, int32_t dst_width,
                                      bool dst_float, const void* src,
                                      uint64_t frames, uint32_t channels,
                                      uint32_t mask, int32_t src_width,
                                      bool src_float) {
  return RunGeneral(kInterToPlanar, dst, dst_width, dst_float, src, frames, channels, mask,
                    src_width, src_float);
}

bool PlaceChannelsPlanar(void* dst, int32_t dst_width, bool dst_float,
                         const void* src, uint64_t frames, uint32_t channels,
                         uint32_t mask, int32_t src_width, bool src_float) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (d == SampleType::kInvalid) return false;
  PlacePlanarStep(d, dst, src, frames, channels, mask, src_width, src_float);
  return true;
}

bool PlaceChannelsPlanarToInterleaved(void* dst, int32_t dst_width,
                                      bool dst_float, const void* src,
                                      uint64_t frames, uint32_t channels,
                                      uint32_t mask, int32_t src_width,
                                      bool src_float) {
  return RunGeneral(kPlanarToInter, dst, dst_width, dst_float, src, frames, channels, mask,
                    src_width, src_float);
}

}  // namespace dsp
