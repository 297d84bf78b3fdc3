// Direct resamplers: resample caller-supplied blocks of interleaved 32-bit
// float frames with an input/output ratio that may change at any moment.
//
// A direct resampler keeps no output queue of its own. The stretch buffers and
// the stretch sender hold one each and nudge its ratio around 1.0 as their
// fill level drifts, so that a stream follows the sender's clock.
//
// Thread affinity: no locks; one object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace dsp {

class IAudioResamplerDirect {
 public:
  virtual ~IAudioResamplerDirect() = default;

  // Sets the resampler up for `channels` interleaved channels. The
  // interpolating resamplers ignore the rates and the quality (only the ratio
  // given to SetIoRatio matters) and return `variable_rate` itself, although
  // they are set up either way.
  virtual bool Init(double input_rate, double output_rate, uint64_t channels,
                    bool variable_rate, uint64_t quality) = 0;

  // Consumes up to `input_frames` frames and produces up to `output_frames`
  // frames; reports how many of each were used. A null counter is not written.
  virtual bool Process(const float* input, uint64_t input_frames,
                       uint64_t* input_used, float* output,
                       uint64_t output_frames, uint64_t* output_done) = 0;

  // Input samples consumed per output sample: at once when `transition_frames`
  // is 0, else ramped linearly over that many output frames.
  virtual void SetIoRatio(double ratio, uint64_t transition_frames) = 0;

  // Restarts the signal: read position and filter memory back to their
  // initial state.
  virtual void Clear() = 0;
};

// Codes of the direct resamplers; the same numbers as the RTP stream's
// resampler type, which the stretch buffers pass on unchanged.
enum AudioResamplerDirectType : int32_t {
  kAudioResamplerNone = -1,
  kAudioResamplerLin = 0,
  kAudioResamplerBez2 = 1,
  kAudioResamplerBez3 = 2,
  kAudioResamplerChb44 = 3,
  kAudioResamplerBez3f = 4,
  kAudioResamplerBez6 = 5,
  kAudioResamplerLg6 = 6,
  kAudioResamplerSoxr = 7,
};

// A freshly constructed resampler for `code` (0 to 7, see
// AudioResamplerDirectType), or null for any other code. The caller calls
// Init next.
std::unique_ptr<IAudioResamplerDirect> CreateAudioResamplerDirect(uint32_t code);

// The stretch sender's choice: 1 Bez3, 2 Bez6, 3 Bez3f, 10 soxr, every other
// code Bez6.
std::unique_ptr<IAudioResamplerDirect> CreateStretchResampler(int code);

}  // namespace dsp
