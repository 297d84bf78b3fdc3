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
// An engine may also name a type Pair: the same state and operations for two
// channels side by side (samples as Float2, the same IEEE operations on both
// lanes, so the results are those of the one-channel state bit for bit). The
// frame then keeps one Pair per two channels.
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
namespace resampler_detail {

using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

// How many channels one engine state serves, and the sample type it takes.
template <class Engine>
struct EngineLanes {
  using State = Engine;
  using Lane = float;
  static constexpr uint64_t kLanes = 1;
};

template <class Engine>
  requires requires { typename Engine::Pair; }
struct EngineLanes<Engine> {
  using State = typename Engine::Pair;
  using Lane = Float2;
  static constexpr uint64_t kLanes = 2;
};

}  // namespace resampler_detail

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
  // The sample a channel's window gives at position 0.
  float Value0(uint64_t channel) const;

 private:
  using Lanes = resampler_detail::EngineLanes<Engine>;
  using State = typename Lanes::State;
  using Lane = typename Lanes::Lane;
  static constexpr uint64_t kLanes = Lanes::kLanes;

  // One lane group of a frame, from channel c on (a missing last channel
  // reads as 0 and is not written). These helpers take the states and the
  // channel count as arguments so that both stay in registers in the loop.
  static Lane LoadLane(const float* frame, uint64_t c, uint64_t ch);
  static void StoreLane(float* frame, uint64_t c, uint64_t ch, Lane v);
  // Moves the position on by one output frame and steps a running ramp.
  // True when the position lands exactly on an input sample at ratio 1.
  static bool AdvancePosition(double* position, double* ratio, double* step,
                              double target);
  // The frame-by-frame part of Process, from input frame *input_used and
  // output frame *output_done on; kFixedChannels 0 means channels_.
  template <uint64_t kFixedChannels>
  void FrameLoop(const float* input, uint64_t input_frames, float* output,
                 uint64_t output_frames, uint64_t* input_used,
                 uint64_t* output_done);
  static void PushFrame(State* states, uint64_t ch, const float* frame);
  // Pass-through of one frame: push the input, write the position-0 values.
  static void PushFrameWriteValue0(State* states, uint64_t ch, const float* in,
                                   float* out);
  static void WriteValueAt(State* states, uint64_t ch, float* frame, double p);

  std::vector<State> states_;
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
  states_.resize((channels + kLanes - 1) / kLanes);
  history_frames_ = Engine::kHistoryFrames;
  lead_frames_ = Engine::kLeadFrames;
  no_block_copy_ = Engine::kNoBlockCopy;
  position_ = Engine::kInitialPosition;
  history_.resize(channels * history_frames_, 0.0f);
  history_current_ = false;
  pass_through_ = false;
  for (State& state : states_) state.Zero();
  return variable_rate;
}

template <class Engine>
inline typename AudioResamplerT<Engine>::Lane AudioResamplerT<Engine>::LoadLane(
    const float* frame, uint64_t c, uint64_t ch) {
  if constexpr (kLanes == 1) {
    return frame[c];
  } else {
    if (c + 1 < ch) return Lane{frame[c], frame[c + 1]};
    return Lane{frame[c], 0.0f};
  }
}

template <class Engine>
inline void AudioResamplerT<Engine>::StoreLane(float* frame, uint64_t c,
                                               uint64_t ch, Lane v) {
  if constexpr (kLanes == 1) {
    frame[c] = v;
  } else {
    frame[c] = v[0];
    if (c + 1 < ch) frame[c + 1] = v[1];
  }
}

template <class Engine>
float AudioResamplerT<Engine>::Value0(uint64_t channel) const {
  if constexpr (kLanes == 1) {
    return states_[channel].Value0();
  } else {
    return states_[channel / 2].Value0()[channel % 2];
  }
}

template <class Engine>
inline void AudioResamplerT<Engine>::PushFrame(State* states, uint64_t ch,
                                               const float* frame) {
  for (uint64_t c = 0; c < ch; c += kLanes) {
    states[c / kLanes].Push(LoadLane(frame, c, ch));
  }
}

template <class Engine>
inline void AudioResamplerT<Engine>::PushFrameWriteValue0(State* states,
                                                          uint64_t ch,
                                                          const float* in,
                                                          float* out) {
  for (uint64_t c = 0; c < ch; c += kLanes) {
    State& state = states[c / kLanes];
    state.Push(LoadLane(in, c, ch));
    StoreLane(out, c, ch, state.Value0());
  }
}

template <class Engine>
inline void AudioResamplerT<Engine>::WriteValueAt(State* states, uint64_t ch,
                                                  float* frame, double p) {
  for (uint64_t c = 0; c < ch; c += kLanes) {
    StoreLane(frame, c, ch, states[c / kLanes].ValueAt(p));
  }
}

template <class Engine>
bool AudioResamplerT<Engine>::Process(const float* input, uint64_t input_frames,
                                      uint64_t* input_used, float* output,
                                      uint64_t output_frames,
                                      uint64_t* output_done) {
  const uint64_t ch = channels_;
  State* const states = states_.data();
  uint64_t j = 0;  // input frames used
  uint64_t i = 0;  // output frames produced

  if (!no_block_copy_) {
    const uint64_t h = history_frames_;
    const uint64_t m = std::min(input_frames, output_frames);
    if (pass_through_ && m >= 2 * h && ch != 0) {
      const uint64_t d = h - lead_frames_;
      if (history_current_) {
        std::memcpy(output, history_.data() + lead_frames_ * ch,
                    d * ch * sizeof(float));
      } else {
        // The windows still hold d samples per channel that were not output.
        for (uint64_t f = 0; f < d; ++f) {
          for (uint64_t c = 0; c < ch; c += kLanes) {
            states[c / kLanes].Push(Lane{});
            StoreLane(output + f * ch, c, ch, states[c / kLanes].Value0());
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
      for (uint64_t f = 0; f < h; ++f) PushFrame(states, ch, history_.data() + f * ch);
      history_current_ = false;
    }
  }

  // Mono and stereo get loops of their own with the channel count fixed at
  // compile time.
  if (ch == 1) {
    FrameLoop<1>(input, input_frames, output, output_frames, &j, &i);
  } else if (ch == 2) {
    FrameLoop<2>(input, input_frames, output, output_frames, &j, &i);
  } else {
    FrameLoop<0>(input, input_frames, output, output_frames, &j, &i);
  }

  if (input_used) *input_used = j;
  if (output_done) *output_done = i;
  return true;
}

template <class Engine>
template <uint64_t kFixedChannels>
inline void AudioResamplerT<Engine>::FrameLoop(const float* input,
                                               uint64_t input_frames,
                                               float* output,
                                               uint64_t output_frames,
                                               uint64_t* input_used,
                                               uint64_t* output_done) {
  const uint64_t ch = kFixedChannels != 0 ? kFixedChannels : channels_;
  State* const states = states_.data();
  uint64_t j = *input_used;
  uint64_t i = *output_done;
  // The read position and the ratio live in locals for the loop: the
  // engines' stores could otherwise alias them and force a reload per frame.
  double position = position_;
  double ratio = ratio_;
  double step = ratio_step_;
  const double target = target_ratio_;
  bool pass_through = pass_through_;
  auto advance = [&] {
    if (AdvancePosition(&position, &ratio, &step, target) && !pass_through) {
      pass_through = true;
      history_current_ = false;
    }
  };
  while (j < input_frames && i < output_frames) {
    const float* in_frame = input + j * ch;
    float* out_frame = output + i * ch;
    if (pass_through) {
      PushFrameWriteValue0(states, ch, in_frame, out_frame);
      ++j;
      ++i;
    } else if (position < 1.0) {
      WriteValueAt(states, ch, out_frame, position);
      advance();
      ++i;
    } else {
      const double old_position = position;
      position = old_position - 1.0;
      PushFrame(states, ch, in_frame);
      ++j;
      if (old_position < 2.0) {
        WriteValueAt(states, ch, out_frame, position);
        advance();
        ++i;
      }
    }
  }
  position_ = position;
  ratio_ = ratio;
  ratio_step_ = step;
  pass_through_ = pass_through;

  *input_used = j;
  *output_done = i;
}

template <class Engine>
inline bool AudioResamplerT<Engine>::AdvancePosition(double* position,
                                                     double* ratio,
                                                     double* step,
                                                     double target) {
  double next = *position + *ratio;
  if (*step != 0.0) {
    *ratio += *step;
    if ((*step > 0.0 && *ratio >= target) || (*step < 0.0 && *ratio <= target)) {
      *ratio = target;
      *step = 0.0;
    }
  } else if (*ratio == 1.0) {
    // Drift toward the nearest input sample so that pass-through can start.
    if (next < 1.5) {
      next -= 0.00001;
      if (next <= 1.0) {
        *position = 1.0;
        return true;
      }
    } else {
      next += 0.00001;
    }
  }
  *position = next;
  return false;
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
  for (State& state : states_) state.Zero();
}

}  // namespace dsp
