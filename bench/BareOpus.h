#pragma once
// The bare libopus encoder of the RTP benchmarks' reference loops, set up
// as the media library's Opus encoder sets itself up for default codec
// parameters.

#include <opus/opus.h>

namespace bench {

inline OpusEncoder* MakeBareOpusEncoder(int rate, int channels) {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(rate, channels, OPUS_APPLICATION_VOIP, &error);
  if (encoder == nullptr) return nullptr;
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(0));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(0));
  opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_AUTO));
  opus_encoder_ctl(encoder, OPUS_SET_DTX(0));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(9));
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(OPUS_AUTO));
  opus_encoder_ctl(encoder, OPUS_SET_VBR(1));
  opus_encoder_ctl(encoder, OPUS_SET_VBR_CONSTRAINT(0));
  return encoder;
}

}  // namespace bench
