/*
 * Works on selected channels or frames of a PCM block: silencing them, mixing a packed source into
 * them, or averaging all channels to mono. Bit c of a channel mask stands for channel c, so a
 * partial mask reaches the first 32 channels at most. Mixing and downmixing write only float or
 * double, through kernel tables indexed by source type, while clearing takes any supported type.
 * The public functions check types, counts and masks first, because the kernels rely on valid
 * arguments.
 */
#include "dsp/PcmChannels.h"

#include <bit>

#include "PcmKernels.h"

namespace dsp {
namespace {

using pcm::kSize;

bool IsFloatType(SampleType t) {
  return t == SampleType::kFloat || t == SampleType::kDouble;
}

// Adds a packed source to selected channels of an interleaved block. The source holds only the
// selected channels, in ascending order, so its frames are shorter than the destination's unless
// the mask is full.
template <SampleType D, SampleType S>
struct MixKernel {
  using DValue = typename pcm::Traits<D>::Value;

  // The real value of a source sample as it enters the mix.
  static double SourceValue(const uint8_t* p) {
    // A double source is rounded to float before it is scaled when the destination is float. The
    // gains and the sum are still computed in double.
    if constexpr (D == SampleType::kFloat && S == SampleType::kDouble) {
      return double(float(pcm::Traits<S>::Load(p)));
    } else {
      return pcm::SampleToDouble<S>(p);
    }
  }

  static void Run(void* dst_block, const void* src_block, uint64_t frames,
                  uint32_t n, uint32_t mask, double dst_gain, double src_gain) {
    uint8_t* dst = pcm::Bytes(dst_block);
    const uint8_t* src = pcm::Bytes(src_block);
    // The old value is read before the store replaces it. A source of 0.5 at gain 0.5 over an old
    // 0.25 at gain 1 stores 0.25 + 0.25 = 0.5. Nothing is clipped here.
    auto mix = [&](uint8_t* d, const uint8_t* s) {
      const double v = SourceValue(s);
      const double old = double(pcm::Traits<D>::Load(d));
      pcm::Traits<D>::Store(d, DValue(v * src_gain + old * dst_gain));
    };
    // With every channel selected both sides have the same layout, so the samples pair up one to
    // one and the mask test can be left out.
    if (IsFullChannelMask(n, mask)) {
      const uint64_t count = frames * n;
      for (uint64_t i = 0; i < count; ++i) mix(dst + i * kSize<D>, src + i * kSize<S>);
      return;
    }
    for (uint64_t f = 0; f < frames; ++f) {
      uint8_t* frame = dst + f * n * kSize<D>;
      for (uint32_t c = 0; c < n && c < 32; ++c) {
        // The source advances only for a selected channel. With n = 4 and mask 5, each frame takes
        // two source samples, for channels 0 and 2, and leaves channels 1 and 3 as they were,
        // without applying dst_gain.
        if (mask & (uint32_t(1) << c)) {
          mix(frame + c * kSize<D>, src);
          src += kSize<S>;
        }
      }
    }
  }
};

// Averages the n channels of each frame in the precision of the destination. Integer samples are
// summed unscaled, and full-scale normalisation and the division by n are folded into one factor.
// For float stereo, 0.5 and 0.25 sum to 0.75, and a factor of 0.5 gives 0.375. n must not be zero.
template <SampleType D, SampleType S>
struct DownmixKernel {
  using P = typename pcm::Traits<D>::Value;

  static P Enter(const uint8_t* p) {
    if constexpr (pcm::Traits<S>::kFloat) {
      return P(pcm::Traits<S>::Load(p));
    } else {
      return P(pcm::Traits<S>::LoadInt(p));
    }
  }

  static void Run(void* dst_block, const void* src_block, uint64_t frames,
                  uint32_t n) {
    uint8_t* dst = pcm::Bytes(dst_block);
    const uint8_t* src = pcm::Bytes(src_block);
    P scale = 1;
    if constexpr (!pcm::Traits<S>::kFloat) scale = P(pcm::kInvFullScale<pcm::Traits<S>::kBits>);
    const P factor = scale / P(n);
    for (uint64_t f = 0; f < frames; ++f) {
      P sum = 0;
      // The source pointer runs on across frames, so the interleaved block is read once from start
      // to end.
      for (uint32_t c = 0; c < n; ++c, src += kSize<S>) sum += Enter(src);
      pcm::Traits<D>::Store(dst + f * kSize<D>, sum * factor);
    }
  }
};

template <SampleType S>
using MixToFloat = MixKernel<SampleType::kFloat, S>;
template <SampleType S>
using MixToDouble = MixKernel<SampleType::kDouble, S>;
template <SampleType S>
using DownmixToFloat = DownmixKernel<SampleType::kFloat, S>;
template <SampleType S>
using DownmixToDouble = DownmixKernel<SampleType::kDouble, S>;

// The destination type chooses the table and the source type is the index, so the kernels exist
// only for the two floating-point destinations.
constexpr auto kMixToFloat = pcm::MakeTypeTable<MixToFloat>();
constexpr auto kMixToDouble = pcm::MakeTypeTable<MixToDouble>();
constexpr auto kDownmixToFloat = pcm::MakeTypeTable<DownmixToFloat>();
constexpr auto kDownmixToDouble = pcm::MakeTypeTable<DownmixToDouble>();

// Silences the channels a mask selects, whatever the layout: a full mask is
// one run over the whole block; otherwise clear_one(block, type, c) silences
// channel c. False only for an unsupported sample type.
template <typename ClearOne>
bool ClearSelectedChannels(void* data, int32_t width, bool is_float, uint64_t frames,
                           uint32_t channels, uint32_t mask, ClearOne clear_one) {
  const SampleType t = SampleTypeOf(width, is_float);
  if (t == SampleType::kInvalid) return false;
  if (channels == 0 || frames == 0 || mask == 0) return true;
  uint8_t* p = pcm::Bytes(data);
  if (IsFullChannelMask(channels, mask)) {
    pcm::FillSilence(p, t, frames * channels);
    return true;
  }
  const uint32_t restricted = RestrictChannelMask(channels, mask);
  // Shifting a 32-bit value by 32 or more is undefined, hence the second bound.
  for (uint32_t c = 0; c < channels && c < 32; ++c) {
    if (restricted & (uint32_t(1) << c)) clear_one(p, t, c);
  }
  return true;
}

}  // namespace

// highest_bit receives a mask with one bit set, not a channel index. For a restricted mask of 5
// there are 29 leading zeros, so it becomes 1 << 2 = 4 and the count is 2.
uint32_t CountMaskedChannels(uint32_t channels, uint32_t mask,
                             uint32_t* highest_bit) {
  // Set before the early returns so that the output is defined on each of them.
  if (highest_bit) *highest_bit = 0;
  if (channels > 32) return 0;
  const uint32_t restricted = RestrictChannelMask(channels, mask);
  // An empty mask has 32 leading zeros, which would make the shift count below negative.
  if (restricted == 0) return 0;
  if (highest_bit) *highest_bit = uint32_t(1) << (31 - std::countl_zero(restricted));
  return uint32_t(std::popcount(restricted));
}

bool ClearChannelsInterleaved(void* data, int32_t width, bool is_float,
                              uint64_t frames, uint32_t channels, uint32_t mask) {
  return ClearSelectedChannels(data, width, is_float, frames, channels, mask,
                               [&](uint8_t* p, SampleType t, uint32_t c) {
                                 // Channel c starts c samples into the block and recurs every
                                 // channels samples.
                                 pcm::FillSilenceStrided(p + c * BytesPerSample(t), t,
                                                         channels, frames);
                               });
}

bool ClearChannelsPlanar(void* data, int32_t width, bool is_float,
                         uint64_t frames, uint32_t channels, uint32_t mask) {
  return ClearSelectedChannels(data, width, is_float, frames, channels, mask,
                               [&](uint8_t* p, SampleType t, uint32_t c) {
                                 // Planes are exactly frames long here, so the count passed in
                                 // must be the full plane length.
                                 pcm::FillSilence(p + c * frames * BytesPerSample(t), t,
                                                  frames);
                               });
}

void ClearFramesInterleaved(void* data, int32_t width, bool is_float,
                            uint64_t first, uint64_t count,
                            uint64_t total_frames, uint32_t channels) {
  const SampleType t = SampleTypeOf(width, is_float);
  if (t == SampleType::kInvalid || first >= total_frames) return;
  // Comparing with the remaining frames avoids overflow in first + count. With 100 total frames,
  // first = 90 and count = 50, 10 frames are cleared.
  if (count > total_frames - first) count = total_frames - first;
  pcm::FillSilence(pcm::Bytes(data) + first * channels * BytesPerSample(t), t,
                   count * channels);
}

void ClearFramesPlanar(void* data, int32_t width, bool is_float, uint64_t first,
                       uint64_t count, uint64_t total_frames, uint32_t channels) {
  const SampleType t = SampleTypeOf(width, is_float);
  if (t == SampleType::kInvalid || first >= total_frames) return;
  if (count > total_frames - first) count = total_frames - first;
  uint8_t* p = pcm::Bytes(data);
  // When the range covers whole planes they lie back to back, so one fill does the work of the
  // loop.
  if (first == 0 && count == total_frames) {
    pcm::FillSilence(p, t, total_frames * channels);
    return;
  }
  const uint64_t bytes = BytesPerSample(t);
  // The planes are total_frames apart whatever the cleared count: with 100 frames per plane and
  // first = 90, channel 1 is cleared from sample 190.
  for (uint32_t c = 0; c < channels; ++c)
    pcm::FillSilence(p + (c * total_frames + first) * bytes, t, count);
}

// False means only that the destination is not float or double. An empty mask, more than 32
// channels or an unsupported source type leaves the block untouched and returns true, and dst_gain
// is not applied either.
bool MixIntoChannelsInterleaved(void* dst, int32_t dst_width, bool dst_float,
                                const void* src, int32_t src_width,
                                bool src_float, uint64_t frames,
                                uint32_t dst_channels, uint32_t mask,
                                double dst_gain, double src_gain) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (!IsFloatType(d)) return false;
  if (dst_channels == 0 || dst_channels > 32) return true;
  const uint32_t restricted = RestrictChannelMask(dst_channels, mask);
  if (restricted == 0) return true;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (s == SampleType::kInvalid) return true;
  const auto& table = d == SampleType::kFloat ? kMixToFloat : kMixToDouble;
  table[size_t(s)](dst, src, frames, dst_channels, restricted, dst_gain, src_gain);
  return true;
}

bool DownmixToMonoFloat(void* dst, int32_t dst_width, bool dst_float,
                        const void* src, int32_t src_width, bool src_float,
                        uint64_t frames, uint32_t src_channels) {
  const SampleType d = SampleTypeOf(dst_width, dst_float);
  if (!IsFloatType(d)) return false;
  const SampleType s = SampleTypeOf(src_width, src_float);
  if (src_channels == 0 || s == SampleType::kInvalid) return true;
  // One channel needs no averaging, so the plain conversion run is used. Both types have been
  // checked by this point.
  if (src_channels == 1) {
    GetPcmRunKernel(d, s)(dst, src, frames);
    return true;
  }
  const auto& table = d == SampleType::kFloat ? kDownmixToFloat : kDownmixToDouble;
  table[size_t(s)](dst, src, frames, src_channels);
  return true;
}

}  // namespace dsp
