// Direct resampler over a soxr resampler (libsoxr), interleaved 32-bit float
// in and out, one thread.
//
// In variable-rate mode the last ratio given to SetIoRatio is applied again
// after Clear: soxr's own clear returns to the ratio of the rates the
// resampler was created with.
//
// Thread affinity: no locks; one object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "dsp/AudioResamplerDirect.h"

struct soxr;

namespace dsp {

class AudioResamplerSoxr final : public IAudioResamplerDirect {
 public:
  AudioResamplerSoxr() = default;
  ~AudioResamplerSoxr() override;

  AudioResamplerSoxr(const AudioResamplerSoxr&) = delete;
  AudioResamplerSoxr& operator=(const AudioResamplerSoxr&) = delete;

  // Quality is soxr's recipe (0 quick ... 7 32-bit), capped at 7. False when
  // soxr refuses the settings; the resampler then has no handle.
  bool Init(double input_rate, double output_rate, uint64_t channels,
            bool variable_rate, uint64_t quality) override;
  // False without a handle or when soxr reports an error. No input frames
  // (whatever `input` is) produce nothing and change nothing.
  bool Process(const float* input, uint64_t input_frames, uint64_t* input_used,
               float* output, uint64_t output_frames,
               uint64_t* output_done) override;
  // A ratio that is not finite, not positive or above 1e6 is ignored: soxr
  // would take it unchecked and crash on it.
  void SetIoRatio(double ratio, uint64_t transition_frames) override;
  void Clear() override;

  bool is_open() const { return handle_ != nullptr; }

 private:
  void DeleteHandle();

  soxr* handle_ = nullptr;
  bool variable_rate_ = false;
  double last_ratio_ = 1.0;
};

}  // namespace dsp
