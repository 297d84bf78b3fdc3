#include "dsp/AudioResamplerSoxr.h"

#include <soxr.h>

#include <algorithm>

#include "SoxrRatio.h"

namespace dsp {

AudioResamplerSoxr::~AudioResamplerSoxr() { DeleteHandle(); }

void AudioResamplerSoxr::DeleteHandle() {
  if (handle_ != nullptr) {
    soxr_delete(handle_);
    handle_ = nullptr;
  }
}

bool AudioResamplerSoxr::Init(double input_rate, double output_rate,
                              uint64_t channels, bool variable_rate,
                              uint64_t quality) {
  DeleteHandle();
  variable_rate_ = variable_rate;
  last_ratio_ = 1.0;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t q = soxr_quality_spec(
      std::min<uint64_t>(quality, 7), variable_rate ? SOXR_VR : 0);
  const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
  // soxr creates a resampler for no channels but crashes when it runs.
  if (channels == 0 || channels > 0xFFFFFFFFu) return false;
  soxr_error_t error = nullptr;
  handle_ = soxr_create(input_rate, output_rate, unsigned(channels), &error,
                        &io, &q, &rt);
  if (handle_ == nullptr) return false;
  if (variable_rate) soxr_set_io_ratio(handle_, 1.0, 0);
  return true;
}

bool AudioResamplerSoxr::Process(const float* input, uint64_t input_frames,
                                 uint64_t* input_used, float* output,
                                 uint64_t output_frames,
                                 uint64_t* output_done) {
  size_t used = 0;
  size_t done = 0;
  bool ok = false;
  if (handle_ != nullptr && input_frames == 0) {
    // soxr takes a null input as the end of the stream and flushes its
    // filter: no input gives no output and leaves the stream as it is.
    ok = true;
  } else if (handle_ != nullptr) {
    ok = soxr_process(handle_, input, input_frames, &used, output,
                      output_frames, &done) == nullptr;
  }
  if (input_used) *input_used = used;
  if (output_done) *output_done = done;
  return ok;
}

void AudioResamplerSoxr::SetIoRatio(double ratio, uint64_t transition_frames) {
  if (handle_ == nullptr || !IsUsableSoxrIoRatio(ratio)) return;
  last_ratio_ = ratio;
  soxr_set_io_ratio(handle_, ratio, transition_frames);
}

void AudioResamplerSoxr::Clear() {
  if (handle_ == nullptr) return;
  soxr_clear(handle_);
  // soxr_clear goes back to the ratio of the creation rates (1.1 for the
  // stretch buffers), which would run the stream fast until the next change.
  if (variable_rate_) soxr_set_io_ratio(handle_, last_ratio_, 0);
}

}  // namespace dsp
