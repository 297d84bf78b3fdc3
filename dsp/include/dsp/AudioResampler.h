// Buffered resampler: converts between sample formats and rates at a fixed
// ratio and queues its output frames for the caller to take.
//
// Thread affinity: no locks; one object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace dsp {

class IAudioResampler {
 public:
  virtual ~IAudioResampler() = default;

  // Closes the resampler and returns the formats to their defaults (32-bit
  // integer, no rate, no channels); empties the output queue.
  virtual void Close() = 0;
  // False for an unsupported sample type (the default stays in force); the
  // rate, and a channel count other than 0, are stored in any case.
  virtual bool SetInputFormat(uint32_t rate, uint32_t channels,
                              uint32_t bits_per_sample, bool is_float,
                              bool split) = 0;
  virtual bool SetOutputFormat(uint32_t rate, uint32_t channels,
                               uint32_t bits_per_sample, bool is_float,
                               bool split) = 0;
  // Opens with the formats set; feeds `prefill_frames` of silence through.
  virtual bool Open(uint64_t prefill_frames, bool variable_rate,
                    double headroom_factor) = 0;
  // Delay in output frames as reported when the resampler was opened.
  virtual int64_t GetDelay() const = 0;
  // Resamples `frames` input frames and appends the result to the queue.
  virtual bool Process(const void* input, uint64_t frames) = 0;
  virtual void PushSilence(uint64_t frames) = 0;
  // Collects output still held back, without new input.
  virtual bool Drain() = 0;
  virtual uint64_t AvailableFrames() const = 0;
  // Copies `frames` queued frames out and removes them; false, nothing
  // copied, when fewer are queued.
  virtual bool Read(void* destination, uint64_t frames) = 0;
  // The first queued frame, or null when fewer than `frames` are queued.
  virtual const void* Peek(uint64_t frames) const = 0;
  // Removes `frames` frames; when fewer are queued, empties the queue and
  // returns false.
  virtual bool Discard(uint64_t frames) = 0;
  // Restarts the signal and empties the queue.
  virtual void Clear() = 0;
  virtual bool SetIoRatio(double ratio, uint64_t transition_frames) = 0;
  // Ends the input: queues every frame still held back, however many, so
  // that the output covers the whole input at the output rate. Input is
  // taken again after Clear or Open.
  virtual bool Flush() = 0;
};

std::shared_ptr<IAudioResampler> CreateAudioResamplerSoX();

}  // namespace dsp
