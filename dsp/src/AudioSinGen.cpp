#include "dsp/AudioSinGen.h"

#include <cmath>
#include <cstring>
#include <new>

#include "dsp/PcmSample.h"

namespace dsp {
namespace {

// Clips to [lo, hi]; NaN (an infinite gain times a zero sample) gives 0.
double Clip(double v, double lo, double hi) {
  if (v != v) return 0.0;
  return v < lo ? lo : (v > hi ? hi : v);
}

// The memory form of one sample value of the given type, and its size.
uint32_t EncodeSample(SampleType type, double v, uint8_t* out) {
  switch (type) {
    case SampleType::kFloat: {
      const float f = float(Clip(v, -1.0, 1.0));
      std::memcpy(out, &f, 4);
      return 4;
    }
    case SampleType::kDouble: {
      const double d = Clip(v, -1.0, 1.0);
      std::memcpy(out, &d, 8);
      return 8;
    }
    case SampleType::kUInt8:
      // Truncated after the offset is added, so a negative value between two
      // steps goes down.
      out[0] = uint8_t(Clip(v * 128.0, -128.0, 127.0) + 128.0);
      return 1;
    case SampleType::kInt16: {
      const int16_t s = int16_t(Clip(v * 32768.0, -32768.0, 32767.0));
      std::memcpy(out, &s, 2);
      return 2;
    }
    case SampleType::kInt24: {
      const uint32_t u = uint32_t(int32_t(Clip(v * 8388608.0, -8388608.0, 8388607.0)));
      out[0] = uint8_t(u);
      out[1] = uint8_t(u >> 8);
      out[2] = uint8_t(u >> 16);
      return 3;
    }
    case SampleType::kInt32: {
      const int32_t s = int32_t(Clip(v * 2147483648.0, -2147483648.0, 2147483647.0));
      std::memcpy(out, &s, 4);
      return 4;
    }
    default:
      return 0;
  }
}

}  // namespace

AUDIO_SIN_GEN::AUDIO_SIN_GEN() = default;

AUDIO_SIN_GEN::~AUDIO_SIN_GEN() = default;

void AUDIO_SIN_GEN::Init(uint32_t period, uint32_t step) {
  const uint32_t q = period / 4;
  const bool keep = table_ && quarter_ != 0 && q == quarter_;
  if (!keep) {
    table_.reset();
    quarter_ = q == 0 ? 1 : q;
    half_ = 2 * quarter_;
    full_ = 4 * quarter_;
    phase_ = 0;
    // A period far beyond any sample rate would cost gigabytes of table:
    // the generator then stays without one, as after a failed allocation.
    if (quarter_ <= kMaxQuarterLength)
      table_.reset(new (std::nothrow) double[size_t(quarter_) + 1]);
    if (table_) {
      table_[0] = 0.0;
      for (uint32_t i = 1; i < quarter_; ++i)
        table_[i] = std::sin(double(i) * 1.5707963267948966 / double(quarter_));
      table_[quarter_] = 1.0;
    }
  }
  // Reduced once here, so the phase update below needs one subtraction and
  // cannot overflow.
  step_ = step % full_;
}

double AUDIO_SIN_GEN::SetGainDb(double gain_db) {
  gain_ = std::pow(10.0, gain_db / 20.0);
  return gain_;
}

double AUDIO_SIN_GEN::NextSample() {
  if (!table_) return 0.0;
  const uint32_t o = phase_;
  const uint64_t next = uint64_t(o) + step_;
  phase_ = uint32_t(next >= full_ ? next - full_ : next);
  const uint32_t e = o < half_ ? o : o - half_;
  const uint32_t index = e <= quarter_ ? e : half_ - e;
  const double v = o >= half_ ? -table_[index] : table_[index];
  return v * gain_;
}

void AUDIO_SIN_GEN::FillPcm(uint8_t* dst, uint32_t frames, uint32_t channels,
                            uint32_t bits_per_sample, bool is_float, uint32_t channel_mask) {
  if (bits_per_sample > 64) return;
  const SampleType type = SampleTypeOf(int32_t(bits_per_sample), is_float);
  if (type == SampleType::kInvalid) return;
  const uint32_t bytes = BytesPerSample(type);
  uint8_t silence[8];
  std::memset(silence, SilenceByte(type), sizeof silence);
  for (uint32_t f = 0; f < frames; ++f) {
    uint8_t sample[8];
    EncodeSample(type, NextSample(), sample);
    for (uint32_t c = 0; c < channels; ++c, dst += bytes) {
      const bool selected = (channel_mask >> (c % 32)) & 1u;
      std::memcpy(dst, selected ? sample : silence, bytes);
    }
  }
}

}  // namespace dsp
