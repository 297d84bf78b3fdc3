// The buffered resampler over libsoxr (quality recipe 4, one thread).
//
// Sample types: 16-bit and 32-bit integer, 32-bit and 64-bit float,
// interleaved. Split (planar) types are accepted by the format setters but
// refused by Open, since every operation passes flat frame buffers.
// Integer output is never dithered, so the same input gives the same output.
//
// Thread affinity: no locks; one object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/AudioResampler.h"

struct soxr;

namespace dsp {

class AudioResamplerSoX final : public IAudioResampler {
 public:
  AudioResamplerSoX() = default;
  ~AudioResamplerSoX() override;

  AudioResamplerSoX(const AudioResamplerSoX&) = delete;
  AudioResamplerSoX& operator=(const AudioResamplerSoX&) = delete;

  void Close() override;
  bool SetInputFormat(uint32_t rate, uint32_t channels, uint32_t bits_per_sample,
                      bool is_float, bool split) override;
  bool SetOutputFormat(uint32_t rate, uint32_t channels,
                       uint32_t bits_per_sample, bool is_float,
                       bool split) override;
  bool Open(uint64_t prefill_frames, bool variable_rate,
            double headroom_factor) override;
  int64_t GetDelay() const override;
  bool Process(const void* input, uint64_t frames) override;
  void PushSilence(uint64_t frames) override;
  bool Drain() override;
  uint64_t AvailableFrames() const override;
  bool Read(void* destination, uint64_t frames) override;
  const void* Peek(uint64_t frames) const override;
  bool Discard(uint64_t frames) override;
  void Clear() override;
  // False, and the ratio unchanged, for a ratio that is not finite, not
  // positive or above 1e6 (soxr would take it unchecked and crash on it).
  bool SetIoRatio(double ratio, uint64_t transition_frames) override;
  bool Flush() override;

  // Observers for tests.
  bool is_open() const { return handle_ != nullptr; }
  uint32_t input_data_type() const { return in_type_; }
  uint32_t output_data_type() const { return out_type_; }
  uint32_t input_bytes_per_sample() const { return in_bytes_; }
  uint32_t output_bytes_per_sample() const { return out_bytes_; }
  double input_rate() const { return in_rate_; }
  double output_rate() const { return out_rate_; }
  uint32_t input_channels() const { return in_channels_; }
  uint32_t output_channels() const { return out_channels_; }
  // Bytes the queue has reserved, queued frames included.
  uint64_t reserved_bytes() const { return queue_.capacity(); }

 private:
  static bool SetFormat(uint32_t rate, uint32_t channels, uint32_t bits,
                        bool is_float, bool split, uint32_t* bytes,
                        uint32_t* type, double* stored_rate,
                        uint32_t* stored_channels);
  void DeleteHandle();
  void EmptyQueue();
  // Moves the queued frames to the front of the queue's memory.
  void CompactQueue();
  uint64_t InputFrameBytes() const;
  uint64_t OutputFrameBytes() const;
  uint64_t QueuedBytes() const { return queue_.size() - head_; }
  // Queues up to `room` frames that soxr still holds back (no input); the
  // frames queued in `done`.
  bool CollectHeldBack(uint64_t room, uint64_t* done);

  soxr* handle_ = nullptr;
  uint32_t in_bytes_ = 4;
  uint32_t out_bytes_ = 4;
  uint32_t in_type_ = 2;
  uint32_t out_type_ = 2;
  double in_rate_ = 0.0;
  double out_rate_ = 0.0;
  uint32_t in_channels_ = 0;
  uint32_t out_channels_ = 0;
  double delay_ = 0.0;
  // Whole output frames from head_ to the end; the capacity beyond is the
  // space reserved by earlier calls.
  std::vector<uint8_t> queue_;
  uint64_t head_ = 0;
  bool variable_rate_ = false;
  double headroom_ = 2.0;
  double io_ratio_ = 1.0;
  // Frame sizes of the open handle: the formats may be set again while it is
  // open, but soxr keeps working with the ones it was created with.
  uint64_t handle_in_frame_bytes_ = 0;
  uint64_t handle_out_frame_bytes_ = 0;
};

}  // namespace dsp
