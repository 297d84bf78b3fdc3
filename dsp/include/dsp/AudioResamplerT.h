// The interpolating direct resampler: a read position moving through the
// input at the current ratio, one interpolation engine state per channel, and
// an exact pass-through at ratio 1 that copies whole blocks.
//
// An engine is the per-channel state and supplies:
//   static constexpr uint64_t kHistoryFrames;   // H
//   static constexpr uint64_t kLeadFrames;      // L: history frames already output
//   static constexpr double kInitialPosition;
//   static constexpr bool kNoBlockCopy;          // pass-through frame by frame only
//   void Zero();                 // window 0, cached values invalid
//   void Push(float sample);     // newest sample in, oldest out
//   float ValueAt(double p);     // value at p in [0, 1) between the central samples
//   float Value0() const;        // the value ValueAt(0) stands for, not interpolated
//
// Position: where the next output sample lies, in input samples relative to
// the engine's window; p in [0, 1) interpolates between the window's two
// central samples.
//
// Pass-through: when the ratio is exactly 1.0 the position drifts by 1e-5 per
// output frame toward the nearest input sample; once it lands on one, samples
// are copied (delayed by H - L frames) instead of interpolated. Large blocks
// are then moved with a memory copy, keeping the last H input frames as
// history so that interpolation can resume seamlessly.
//
// Thread affinity: no locks; one object is used by one thread at a time.
// Only Init allocates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/AudioResamplerDirect.h"

namespace dsp {

template <class Engine>
class AudioResamplerT final : public IAudioResamplerDirect {
 public:
  AudioResamplerT() = default;
  ~AudioResamplerT() override = default;

  AudioResamplerT(const AudioResamplerT&) = delete;
  AudioResamplerT& operator=(const AudioResamplerT&) = delete;

  bool Init(double input_rate, double output_rate, uint64_t channels,
            bool variable_rate, uint64_t quality) override;
  bool Process(const float* input, uint64_t input_frames, uint64_t* input_used,
               float* output, uint64_t output_frames,
               uint64_t* output_done) override;
  void SetIoRatio(double ratio, uint64_t transition_frames) override;
  void Clear() override;

  // Observers for tests and diagnostics.
  uint64_t channels() const { return channels_; }
  double position() const { return position_; }
  double ratio() const { return ratio_; }
  double target_ratio() const { return target_ratio_; }
  double ratio_step() const { return ratio_step_; }
  bool pass_through() const { return pass_through_; }
  bool history_current() const { return history_current_; }
  const Engine& channel_state(uint64_t channel) const { return states_[channel]; }

 private:
  void AdvancePosition();
  void PushFrame(const float* frame);
  void WriteValue0(float* frame) const;
  void WriteValueAt(float* frame, double p);

  std::vector<Engine> states_;
  uint64_t channels_ = 0;
  double position_ = 0.0;
  double ratio_ = 1.0;
  double target_ratio_ = 1.0;
  double ratio_step_ = 0.0;
  bool pass_through_ = false;
  std::vector<float> history_;
  bool history_current_ = false;
  uint64_t history_frames_ = 0;
  uint64_t lead_frames_ = 0;
  bool no_block_copy_ = false;
};

template <class Engine>
bool AudioResamplerT<Engine>::Init(double /*input_rate*/,
                                   double /*output_rate*/, uint64_t channels,
                                   bool variable_rate, uint64_t /*quality*/) {
  channels_ = channels;
  states_.resize(channels);
  history_frames_ = Engine::kHistoryFrames;
  lead_frames_ = Engine::kLeadFrames;
  no_block_copy_ = Engine::kNoBlockCopy;
  position_ = Engine::kInitialPosition;
  history_.resize(channels * history_frames_, 0.0f);
  history_current_ = false;
  pass_through_ = false;
  for (Engine& state : states_) state.Zero();
  return variable_rate;
}

template <class Engine>
inline void AudioResamplerT<Engine>::PushFrame(const float* frame) {
  for (uint64_t c = 0; c < channels_; ++c) states_[c].Push(frame[c]);
}

template <class Engine>
inline void AudioResamplerT<Engine>::WriteValue0(float* frame) const {
  for (uint64_t c = 0; c < channels_; ++c) frame[c] = states_[c].Value0();
}

template <class Engine>
inline void AudioResamplerT<Engine>::WriteValueAt(float* frame, double p) {
  for (uint64_t c = 0; c < channels_; ++c) frame[c] = states_[c].ValueAt(p);
}

template <class Engine>
bool AudioResamplerT<Engine>::Process(const float* input, uint64_t input_frames,
                                      uint64_t* input_used, float* output,
                                      uint64_t output_frames,
                                      uint64_t* output_done) {
  const uint64_t ch = channels_;
  uint64_t j = 0;  // input frames used
  uint64_t i = 0;  // output frames produced

  if (!no_block_copy_) {
    const uint64_t h = history_frames_;
    const uint64_t m = std::min(input_frames, output_frames);
    if (pass_through_ && m >= 2 * h) {
      const uint64_t d = h - lead_frames_;
      if (history_current_) {
        std::memcpy(output, history_.data() + lead_frames_ * ch,
                    d * ch * sizeof(float));
      } else {
        // The windows still hold d samples per channel that were not output.
        for (uint64_t f = 0; f < d; ++f) {
          for (uint64_t c = 0; c < ch; ++c) {
            states_[c].Push(0.0f);
            output[f * ch + c] = states_[c].Value0();
          }
        }
      }
      std::memcpy(output + d * ch, input, (m - d) * ch * sizeof(float));
      std::memcpy(history_.data(), input + (m - h) * ch, h * ch * sizeof(float));
      history_current_ = true;
      if (input_used) *input_used = m;
      if (output_done) *output_done = m;
      return true;
    }
    if (history_current_) {
      for (uint64_t f = 0; f < h; ++f) PushFrame(history_.data() + f * ch);
      history_current_ = false;
    }
  }

  while (j < input_frames && i < output_frames) {
    const float* in_frame = input + j * ch;
    float* out_frame = output + i * ch;
    if (pass_through_) {
      for (uint64_t c = 0; c < ch; ++c) {
        states_[c].Push(in_frame[c]);
        out_frame[c] = states_[c].Value0();
      }
      ++j;
      ++i;
    } else if (position_ < 1.0) {
      WriteValueAt(out_frame, position_);
      AdvancePosition();
      ++i;
    } else {
      const double old_position = position_;
      position_ = old_position - 1.0;
      PushFrame(in_frame);
      ++j;
      if (old_position < 2.0) {
        WriteValueAt(out_frame, position_);
        AdvancePosition();
        ++i;
      }
    }
  }

  if (input_used) *input_used = j;
  if (output_done) *output_done = i;
  return true;
}

template <class Engine>
inline void AudioResamplerT<Engine>::AdvancePosition() {
  double next = position_ + ratio_;
  if (ratio_step_ != 0.0) {
    ratio_ += ratio_step_;
    if ((ratio_step_ > 0.0 && ratio_ >= target_ratio_) ||
        (ratio_step_ < 0.0 && ratio_ <= target_ratio_)) {
      ratio_ = target_ratio_;
      ratio_step_ = 0.0;
    }
  } else if (ratio_ == 1.0) {
    // Drift toward the nearest input sample so that pass-through can start.
    if (next < 1.5) {
      next -= 0.00001;
      if (next <= 1.0) {
        position_ = 1.0;
        if (!pass_through_) {
          pass_through_ = true;
          history_current_ = false;
        }
        return;
      }
    } else {
      next += 0.00001;
    }
  }
  position_ = next;
}

template <class Engine>
void AudioResamplerT<Engine>::SetIoRatio(double ratio,
                                         uint64_t transition_frames) {
  target_ratio_ = ratio;
  if (transition_frames > 0) {
    ratio_step_ = (ratio - ratio_) / double(transition_frames);
    if (ratio_step_ != 0.0) {
      // A current history stays current: the next Process pushes it back
      // into the windows, so interpolation resumes right after the last
      // copied frame.
      pass_through_ = false;
      return;
    }
  } else {
    ratio_step_ = 0.0;
  }
  ratio_ = ratio;
  if (pass_through_ && ratio != 1.0) pass_through_ = false;
}

template <class Engine>
void AudioResamplerT<Engine>::Clear() {
  position_ = Engine::kInitialPosition;
  for (Engine& state : states_) state.Zero();
}

}  // namespace dsp
