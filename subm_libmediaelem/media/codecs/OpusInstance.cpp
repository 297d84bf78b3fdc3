/*
 * Creates and destroys the libopus encoder and decoder objects and works out the frame size and
 * stream layout they need. Both constructors choose by channel count: one or two channels get a
 * single-stream object, more get a multistream one built from the parameters' streams,
 * coupledStreams and channelMapping. That layout has to be in the parameters beforehand, which
 * ApplyDefaultMultistreamLayout sees to when none was given.
 */
#include "media/codecs/OpusInstance.h"

namespace media::opus_impl {

uint32_t FrameSamples(const OpusAudioCodecParameters& pars, uint32_t rate) {
  const uint32_t duration = pars.GetFrameDurationUs();
  if (duration == kNoFrameDuration) return 0;
  // Durations are in microseconds: 20000 at 48000 Hz gives 20000 * 48 / 1000 = 960 frames per
  // channel.
  return duration * (rate / 1000) / 1000;
}

void ApplyDefaultMultistreamLayout(OpusAudioCodecParameters& pars, uint32_t channels) {
  // A layout given even in part, as streams or as a mapping, is left as it is.
  if (channels <= 2 || pars.streams != 0 || !pars.channelMapping.empty()) return;
  pars.streams = channels;
  pars.coupledStreams = 0;
  pars.channelMapping.resize(channels);
  for (uint32_t i = 0; i < channels; ++i) pars.channelMapping[i] = uint8_t(i);
}

EncoderInstance::EncoderInstance(uint32_t r, uint32_t n, const OpusAudioCodecParameters& pars)
    : rate(r), channels(n) {
  int error = OPUS_OK;
  if (n <= 2) {
    single = opus_encoder_create(opus_int32(r), int(n), int(pars.application), &error);
  } else {
    multi = opus_multistream_encoder_create(opus_int32(r), int(n), int(pars.streams), int(pars.coupledStreams),
                                            pars.channelMapping.data(), int(pars.application), &error);
  }
  // The destructor does not run when a constructor throws, so whatever was created is released
  // here first.
  if (error != OPUS_OK || (single == nullptr && multi == nullptr)) {
    Destroy();
    throw opus::ErrorException(error != OPUS_OK ? error : OPUS_ALLOC_FAIL);
  }
}

EncoderInstance::~EncoderInstance() { Destroy(); }

void EncoderInstance::Destroy() {
  if (single) opus_encoder_destroy(single);
  if (multi) opus_multistream_encoder_destroy(multi);
  single = nullptr;
  multi = nullptr;
}

DecoderInstance::DecoderInstance(uint32_t r, uint32_t n, const OpusAudioCodecParameters& pars)
    : rate(r), channels(n), concealmentFrame(int32_t(FrameSamples(pars, r))) {
  int error = OPUS_OK;
  if (n <= 2) {
    single = opus_decoder_create(opus_int32(r), int(n), &error);
  } else {
    multi = opus_multistream_decoder_create(opus_int32(r), int(n), int(pars.streams), int(pars.coupledStreams),
                                            pars.channelMapping.data(), &error);
  }
  if (error != OPUS_OK || (single == nullptr && multi == nullptr)) {
    Destroy();
    throw opus::ErrorException(error != OPUS_OK ? error : OPUS_ALLOC_FAIL);
  }
}

DecoderInstance::~DecoderInstance() { Destroy(); }

void DecoderInstance::Destroy() {
  if (single) opus_decoder_destroy(single);
  if (multi) opus_multistream_decoder_destroy(multi);
  single = nullptr;
  multi = nullptr;
}

}  // namespace media::opus_impl
