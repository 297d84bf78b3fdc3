#pragma once
// The libopus objects behind the Opus encoder and decoder: one record each,
// holding either a single-stream object (one or two channels) or a
// multistream one (more), destroyed with the record. Control requests go to
// whichever exists. Creation failures raise opus::ErrorException, which the
// codecs' Init turns into false.
//
// Thread affinity: none; owned and used by one codec object.

#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <cstdint>
#include <exception>

#include "media/AudioCodecParameters.h"

namespace opus {

// A libopus error code; what() is opus_strerror of it.
class ErrorException : public std::exception {
 public:
  explicit ErrorException(int32_t code) : code_(code) {}
  int32_t GetCode() const { return code_; }
  const char* what() const noexcept override { return opus_strerror(code_); }

 private:
  int32_t code_;
};

}  // namespace opus

namespace media::opus_impl {

// The duration of the parameters' frame size in sample frames at `rate`:
// duration x (rate / 1000) / 1000; 0 for a frame-size code without duration.
uint32_t FrameSamples(const OpusAudioCodecParameters& pars, uint32_t rate);

// Above two channels, parameters without a stream layout get one mono stream
// per channel.
void ApplyDefaultMultistreamLayout(OpusAudioCodecParameters& pars, uint32_t channels);

struct EncoderInstance {
  EncoderInstance(uint32_t rate, uint32_t channels, const OpusAudioCodecParameters& pars);  // throws
  ~EncoderInstance();
  EncoderInstance(const EncoderInstance&) = delete;
  EncoderInstance& operator=(const EncoderInstance&) = delete;

  template <class... Args>
  int Ctl(int request, Args... args) {
    return single ? opus_encoder_ctl(single, request, args...) : opus_multistream_encoder_ctl(multi, request, args...);
  }

  uint32_t rate;
  uint32_t channels;
  uint32_t maxPacket = 1472;
  OpusEncoder* single = nullptr;
  OpusMSEncoder* multi = nullptr;

 private:
  void Destroy();
};

struct DecoderInstance {
  DecoderInstance(uint32_t rate, uint32_t channels, const OpusAudioCodecParameters& pars);  // throws
  ~DecoderInstance();
  DecoderInstance(const DecoderInstance&) = delete;
  DecoderInstance& operator=(const DecoderInstance&) = delete;

  template <class... Args>
  int Ctl(int request, Args... args) {
    return single ? opus_decoder_ctl(single, request, args...) : opus_multistream_decoder_ctl(multi, request, args...);
  }

  uint32_t rate;
  uint32_t channels;
  int32_t concealmentFrame = 0;
  OpusDecoder* single = nullptr;
  OpusMSDecoder* multi = nullptr;

 private:
  void Destroy();
};

}  // namespace media::opus_impl
