#include "media/mpeg/MpegEncoder.h"

#include <lame/lame.h>
#include <twolame.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/SharedInstance.h"

namespace MPEG {

namespace {

// Bit-rate indices 1 to 14 of ISO/IEC 11172-3 (MPEG-1) and of the lower
// sampling frequencies of ISO/IEC 13818-3, by layer.
constexpr uint32_t kMpeg1Rates[3][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr uint32_t kMpeg2Rates[3][14] = {
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// The library entry points take an int sample count.
constexpr uint32_t kMaxCallFrames = uint32_t(std::numeric_limits<int32_t>::max() / 2);

// Samples converted for TwoLAME per piece.
constexpr uint32_t kConvertFrames = 1152;

[[maybe_unused]] const EncoderTablesUse kUnitTablesUse;

bool Has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

}  // namespace

// --- parameters ----------------------------------------------------------------

void EncoderParams::Init(uint16_t newLayer) {
  *this = EncoderParams();
  layer = newLayer == 3 ? 3 : 2;
  quality = layer == 3 ? 3 : 0;
  vbrLevel = layer == 3 ? 4 : 5;
}

bool EncoderParams::IsSampleRateAllowed() const {
  switch (sampleRate) {
    case 8000: case 11025: case 12000: case 16000: case 22050: case 24000: case 32000: case 44100: case 48000:
      return true;
    default:
      return false;
  }
}

uint32_t EncoderParams::RoundBitrate(uint32_t kbps) const {
  if (layer < 1 || layer > 3) return 0;
  const int64_t reference = outSampleRate != 0 ? int64_t(outSampleRate) : int64_t(sampleRate);
  const uint32_t* table = reference >= 30000 ? kMpeg1Rates[layer - 1] : kMpeg2Rates[layer - 1];
  for (int i = 0; i < 14; ++i) {
    if (table[i] >= kbps) return table[i];
  }
  return table[13];
}

bool EncoderParams::Validate() {
  if (channels > 2 || !(scale > 0)) return false;
  if (!Has(flags, kCbr | kVbr | kAbr)) flags |= kCbr;
  if (layer == 3) {
    if (channels == 1 ? mode != kModeMono : mode == kModeDualChannel) return false;
    quality = std::min(quality, 9);
    vbrLevel = std::min(vbrLevel, 9);
    bitrate = bitrate == 0 ? 192 : RoundBitrate(bitrate);
    if (Has(flags, kVbr) && maxBitrate != 0) maxBitrate = RoundBitrate(maxBitrate);
    return true;
  }
  if (layer == 2) {
    if (!IsSampleRateAllowed()) return false;
    if (outSampleRate != 0 && int64_t(outSampleRate) != sampleRate) return false;
    if (Has(flags, kAbr) || Has(flags, kVbr)) return false;
    bitrate = bitrate == 0 ? 192 : RoundBitrate(bitrate);
    if (sampleRate >= 32000) {
      // The bit-rate and mode pairs ISO/IEC 11172-3 does not allow for Layer II.
      if (mode == kModeMono) {
        if (bitrate == 224 || bitrate == 256 || bitrate == 320 || bitrate == 384) return false;
      } else if (bitrate == 32 || bitrate == 48 || bitrate == 56 || bitrate == 80) {
        return false;
      }
    }
    flags &= ~kLayer3OnlyBits;
    return true;
  }
  return false;
}

// --- factory -------------------------------------------------------------------

std::unique_ptr<Encoder> Encoder::Create(const EncoderParams& params) {
  std::unique_ptr<Encoder> encoder;
  if (params.layer == 2) {
    if (!params.IsSampleRateAllowed() || params.sampleRate < 16000) return nullptr;
    encoder = std::make_unique<implEncoderLayer2>(params);
  } else if (params.layer == 3) {
    encoder = std::make_unique<implEncoderLayer3>(params);
  } else {
    return nullptr;
  }
  if (encoder->Init() != Status::Ok) return nullptr;
  return encoder;
}

uint32_t Encoder::GetInputChannels() const {
  if (params_.channels != 0) return uint32_t(params_.channels);
  return params_.mode == kModeMono ? 1 : 2;
}

// --- Layer II ------------------------------------------------------------------

implEncoderLayer2::implEncoderLayer2(const EncoderParams& params) : Encoder(params) { InitTables(); }

implEncoderLayer2::~implEncoderLayer2() {
  Close();
  TermTables();
}

void implEncoderLayer2::InitTables() { Layer2Tables().Acquire([] {}); }
void implEncoderLayer2::TermTables() { Layer2Tables().Release([] {}); }

void implEncoderLayer2::Close() {
  if (options_ != nullptr) twolame_close(&options_);
  options_ = nullptr;
}

Status implEncoderLayer2::Init() {
  Close();
  EncoderParams& p = params_;
  if (p.outSampleRate != 0 && int64_t(p.outSampleRate) != p.sampleRate) return Status::Error;
  switch (p.sampleRate) {
    case 16000: case 22050: case 24000: case 32000: case 44100: case 48000:
      break;
    default:
      return Status::Error;
  }
  if (p.scale < 0) return Status::Error;
  p.bitrate = p.sampleRate >= 32000 ? std::clamp<uint32_t>(p.bitrate, 32, 384) : std::clamp<uint32_t>(p.bitrate, 8, 160);
  if (Has(p.flags, kVbr) && p.maxBitrate < p.bitrate) p.maxBitrate = p.bitrate;
  if (Has(p.flags, kAbr) || (!Has(p.flags, kVbr) && p.maxBitrate != 0) || p.channels > 2) return Status::Error;
  p.quality = std::min(p.quality, 100);
  p.vbrLevel = std::min(p.vbrLevel, 20);

  options_ = twolame_init();
  if (options_ == nullptr) return Status::Fatal;
  twolame_set_in_samplerate(options_, p.sampleRate);
  twolame_set_out_samplerate(options_, int(p.outSampleRate != 0 ? p.outSampleRate : uint32_t(p.sampleRate)));
  int channels = 2;
  TWOLAME_MPEG_mode mode = TWOLAME_STEREO;
  switch (p.mode) {
    case kModeJointStereo: mode = TWOLAME_JOINT_STEREO; break;
    case kModeDualChannel: mode = TWOLAME_DUAL_CHANNEL; break;
    case kModeMono: mode = TWOLAME_MONO; channels = 1; break;
    default: break;
  }
  twolame_set_num_channels(options_, channels);
  twolame_set_mode(options_, mode);
  if (p.channels != 0) twolame_set_num_channels(options_, p.channels);
  twolame_set_bitrate(options_, int(p.bitrate));
  twolame_set_psymodel(options_, 3);
  if (p.quality == 0) {
    twolame_set_quick_mode(options_, 0);
  } else {
    twolame_set_quick_mode(options_, 1);
    twolame_set_quick_count(options_, p.quality + 1);
  }
  twolame_set_padding(options_, TWOLAME_PAD_NO);
  twolame_set_VBR(options_, Has(p.flags, kVbr) ? 1 : 0);
  if (Has(p.flags, kVbr)) {
    if (p.maxBitrate != 0) twolame_set_VBR_max_bitrate_kbps(options_, int(p.maxBitrate));
    twolame_set_VBR_level(options_, float(p.vbrLevel));
  }
  twolame_set_copyright(options_, Has(p.flags, kCopyright) ? 1 : 0);
  twolame_set_original(options_, Has(p.flags, kOriginal) ? 1 : 0);
  twolame_set_error_protection(options_, Has(p.flags, kCrcProtected) ? 1 : 0);
  twolame_set_scale(options_, float(p.scale));
  twolame_set_emphasis(options_, TWOLAME_EMPHASIS_N);
  if (twolame_init_params(options_) != 0) {
    Close();
    return Status::Error;
  }
  return Status::Ok;
}

uint32_t implEncoderLayer2::GetMaxEncodedBytes(uint64_t frames) const {
  uint64_t frameBytes = 2048;
  if (options_ != nullptr) {
    const uint32_t rate = params_.outSampleRate != 0 ? params_.outSampleRate : uint32_t(params_.sampleRate);
    if (rate != 0) frameBytes = uint64_t(params_.bitrate) * 144000 / rate;
  }
  const uint64_t n = frames == 0 ? 1 : frames;
  const uint64_t bytes = ((n + 1151) / 1152 + 4) * frameBytes;
  return uint32_t(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
}

Status implEncoderLayer2::Result(int libraryResult, uint32_t* written) const {
  if (libraryResult >= 0) {
    *written = uint32_t(libraryResult);
    return Status::Ok;
  }
  return libraryResult == -2 ? Status::NeedMore : Status::Error;
}

template <class Sample>
Status implEncoderLayer2::EncodeConverted(const Sample* left, const Sample* right, bool interleaved, uint32_t frames,
                                          double unit, uint8_t* out, uint32_t outSize, uint32_t* written) {
  const uint32_t channels = GetInputChannels();
  std::vector<float> l(kConvertFrames), r(kConvertFrames);
  uint32_t total = 0;
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min(kConvertFrames, frames - done);
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t f = uint64_t(done) + i;
      if (interleaved) {
        l[i] = float(double(left[f * channels]) * unit);
        r[i] = channels > 1 ? float(double(left[f * channels + 1]) * unit) : l[i];
      } else {
        l[i] = float(double(left[f]) * unit);
        r[i] = channels > 1 && right != nullptr ? float(double(right[f]) * unit) : l[i];
      }
    }
    const int got = twolame_encode_buffer_float32(options_, l.data(), r.data(), int(n), out + total,
                                                  int(std::min<uint32_t>(outSize - total, kMaxCallFrames)));
    uint32_t piece = 0;
    const Status status = Result(got, &piece);
    if (status != Status::Ok) return status;
    total += piece;
    done += n;
  }
  *written = total;
  return Status::Ok;
}

Status implEncoderLayer2::EncodeInterleavedF64(const double* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                                               uint32_t* written) {
  *written = 0;
  if (options_ == nullptr || frames > kMaxCallFrames || (samples == nullptr && frames != 0)) return Status::Error;
  return EncodeConverted(samples, samples, true, frames, 1.0, out, outSize, written);
}

Status implEncoderLayer2::EncodeInterleavedF32(const float* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                                               uint32_t* written) {
  *written = 0;
  if (options_ == nullptr || frames > kMaxCallFrames || (samples == nullptr && frames != 0)) return Status::Error;
  if (GetInputChannels() == 1) return EncodePlanarF32(samples, samples, frames, out, outSize, written);
  return Result(twolame_encode_buffer_float32_interleaved(options_, samples, int(frames), out,
                                                          int(std::min<uint32_t>(outSize, kMaxCallFrames))),
                written);
}

Status implEncoderLayer2::EncodeInterleavedS32(const int32_t* samples, uint32_t frames, uint8_t* out,
                                               uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (options_ == nullptr || frames > kMaxCallFrames || (samples == nullptr && frames != 0)) return Status::Error;
  return EncodeConverted(samples, samples, true, frames, 1.0 / 2147483648.0, out, outSize, written);
}

Status implEncoderLayer2::EncodeInterleavedS16(const int16_t* samples, uint32_t frames, uint8_t* out,
                                               uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (options_ == nullptr || frames > kMaxCallFrames || (samples == nullptr && frames != 0)) return Status::Error;
  if (GetInputChannels() == 1) return EncodePlanarS16(samples, samples, frames, out, outSize, written);
  return Result(twolame_encode_buffer_interleaved(options_, samples, int(frames), out,
                                                  int(std::min<uint32_t>(outSize, kMaxCallFrames))),
                written);
}

Status implEncoderLayer2::EncodePlanarF64(const double* left, const double* right, uint32_t frames, uint8_t* out,
                                          uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (options_ == nullptr || frames > kMaxCallFrames || (left == nullptr && frames != 0)) return Status::Error;
  return EncodeConverted(left, right, false, frames, 1.0, out, outSize, written);
}

Status implEncoderLayer2::EncodePlanarF32(const float* left, const float* right, uint32_t frames, uint8_t* out,
                                          uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (options_ == nullptr || frames > kMaxCallFrames || (left == nullptr && frames != 0)) return Status::Error;
  if (right == nullptr || GetInputChannels() == 1) right = left;
  return Result(twolame_encode_buffer_float32(options_, left, right, int(frames), out,
                                              int(std::min<uint32_t>(outSize, kMaxCallFrames))),
                written);
}

Status implEncoderLayer2::EncodePlanarS32(const int32_t* left, const int32_t* right, uint32_t frames, uint8_t* out,
                                          uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (options_ == nullptr || frames > kMaxCallFrames || (left == nullptr && frames != 0)) return Status::Error;
  return EncodeConverted(left, right, false, frames, 1.0 / 2147483648.0, out, outSize, written);
}

Status implEncoderLayer2::EncodePlanarS16(const int16_t* left, const int16_t* right, uint32_t frames, uint8_t* out,
                                          uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (options_ == nullptr || frames > kMaxCallFrames || (left == nullptr && frames != 0)) return Status::Error;
  if (right == nullptr || GetInputChannels() == 1) right = left;
  return Result(twolame_encode_buffer(options_, left, right, int(frames), out,
                                      int(std::min<uint32_t>(outSize, kMaxCallFrames))),
                written);
}

Status implEncoderLayer2::Flush(uint8_t* out, uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (options_ == nullptr) return Status::Error;
  return Result(twolame_encode_flush(options_, out, int(std::min<uint32_t>(outSize, kMaxCallFrames))), written);
}

Status implEncoderLayer2::FlushNoGap(uint8_t*, uint32_t, uint32_t* written) {
  *written = 0;
  // Layer II frames stand alone and TwoLAME writes only whole ones: the
  // stream is already cut between frames.
  return options_ == nullptr ? Status::Error : Status::Ok;
}

// --- Layer III -----------------------------------------------------------------

implEncoderLayer3::implEncoderLayer3(const EncoderParams& params) : Encoder(params) { InitTables(); }

implEncoderLayer3::~implEncoderLayer3() {
  Close();
  TermTables();
}

void implEncoderLayer3::InitTables() { Layer3Tables().Acquire([] {}); }
void implEncoderLayer3::TermTables() { Layer3Tables().Release([] {}); }

void implEncoderLayer3::Close() {
  if (flags_ != nullptr) lame_close(flags_);
  flags_ = nullptr;
}

Status implEncoderLayer3::Init() {
  Close();
  EncoderParams& p = params_;
  if (p.channels > 2 || (!Has(p.flags, kVbr) && p.maxBitrate != 0) || p.scale < 0) return Status::Error;
  p.bitrate = std::clamp<uint32_t>(p.bitrate, 8, 320);
  if (Has(p.flags, kVbr) && p.maxBitrate < p.bitrate) p.maxBitrate = p.bitrate;
  p.quality = std::min(p.quality, 9);
  p.vbrLevel = std::min(p.vbrLevel, 9);

  flags_ = lame_init();
  if (flags_ == nullptr) return Status::Fatal;
  lame_set_in_samplerate(flags_, p.sampleRate);
  lame_set_out_samplerate(flags_, int(p.outSampleRate != 0 ? p.outSampleRate : uint32_t(p.sampleRate)));
  int channels = 2;
  MPEG_mode mode = STEREO;
  switch (p.mode) {
    case kModeJointStereo: mode = JOINT_STEREO; break;
    case kModeDualChannel: lame_set_force_ms(flags_, 1); break;
    case kModeMono: mode = MONO; channels = 1; break;
    default: break;
  }
  lame_set_num_channels(flags_, channels);
  lame_set_mode(flags_, mode);
  if (p.channels != 0) lame_set_num_channels(flags_, p.channels);
  lame_set_brate(flags_, int(p.bitrate));
  lame_set_quality(flags_, p.quality);
  if (Has(p.flags, kVbr)) {
    lame_set_VBR_q(flags_, p.vbrLevel);
    lame_set_VBR(flags_, Has(p.flags, kVbrOldMethod) ? vbr_rh : vbr_mtrh);
    if (p.maxBitrate != 0) lame_set_VBR_max_bitrate_kbps(flags_, int(p.maxBitrate));
    lame_set_VBR_min_bitrate_kbps(flags_, int(p.bitrate));
    lame_set_disable_reservoir(flags_, Has(p.flags, kNoReservoir) ? 1 : 0);
    lame_set_VBR_hard_min(flags_, Has(p.flags, kVbrHardMin) ? 1 : 0);
  } else if (Has(p.flags, kAbr)) {
    lame_set_VBR(flags_, vbr_abr);
    lame_set_VBR_mean_bitrate_kbps(flags_, int(p.bitrate));
  } else {
    lame_set_VBR(flags_, vbr_off);
  }
  lame_set_strict_ISO(flags_, Has(p.flags, kStrictIso) ? 1 : 0);
  lame_set_copyright(flags_, Has(p.flags, kCopyright) ? 1 : 0);
  lame_set_original(flags_, Has(p.flags, kOriginal) ? 1 : 0);
  lame_set_extension(flags_, Has(p.flags, kPrivate) ? 1 : 0);
  lame_set_error_protection(flags_, Has(p.flags, kCrcProtected) ? 1 : 0);
  lame_set_bWriteVbrTag(flags_, Has(p.flags, kWriteVbrTag) ? 1 : 0);
  lame_set_write_id3tag_automatic(flags_, Has(p.flags, kWriteId3) ? 1 : 0);
  lame_set_scale(flags_, float(p.scale));
  lame_set_emphasis(flags_, 0);
  if (lame_init_params(flags_) < 0) {
    Close();
    return Status::Error;
  }
  return Status::Ok;
}

uint32_t implEncoderLayer3::GetMaxEncodedBytes(uint64_t frames) const {
  if (frames == 0) return 7200;
  uint64_t kbps = Has(params_.flags, kVbr) ? params_.maxBitrate
                  : Has(params_.flags, kAbr) ? 2 * uint64_t(params_.bitrate)
                                             : params_.bitrate;
  uint64_t rate = params_.outSampleRate != 0 ? params_.outSampleRate
                  : params_.sampleRate != 0  ? uint64_t(uint32_t(params_.sampleRate))
                                             : 8000;
  if (kbps == 0) kbps = rate > 24000 ? 320 : 160;
  // frames x kbps x 1000 fits 64 bits for every 32-bit frame count.
  const uint64_t bits = std::min<uint64_t>(frames, std::numeric_limits<uint32_t>::max()) * kbps * 1000 / rate;
  return uint32_t(std::min<uint64_t>(bits / 8 + 7200, std::numeric_limits<uint32_t>::max()));
}

Status implEncoderLayer3::Result(int libraryResult, uint32_t* written) const {
  if (libraryResult >= 0) {
    *written = uint32_t(libraryResult);
    return Status::Ok;
  }
  switch (libraryResult) {
    case -1: return Status::NeedMore;
    case -2: return Status::Fatal;
    default: return Status::Error;
  }
}

#define MPEG_LAYER3_CHECK(pointer)                                                                         \
  *written = 0;                                                                                            \
  if (flags_ == nullptr || frames > kMaxCallFrames || ((pointer) == nullptr && frames != 0)) return Status::Error; \
  const int outRoom = int(std::min<uint32_t>(outSize, kMaxCallFrames))

Status implEncoderLayer3::EncodeInterleavedF64(const double* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                                               uint32_t* written) {
  MPEG_LAYER3_CHECK(samples);
  // LAME's interleaved calls always read two channels.
  if (GetInputChannels() == 1) return EncodePlanarF64(samples, samples, frames, out, outSize, written);
  return Result(lame_encode_buffer_interleaved_ieee_double(flags_, samples, int(frames), out, outRoom), written);
}

Status implEncoderLayer3::EncodeInterleavedF32(const float* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                                               uint32_t* written) {
  MPEG_LAYER3_CHECK(samples);
  if (GetInputChannels() == 1) return EncodePlanarF32(samples, samples, frames, out, outSize, written);
  return Result(lame_encode_buffer_interleaved_ieee_float(flags_, samples, int(frames), out, outRoom), written);
}

Status implEncoderLayer3::EncodeInterleavedS32(const int32_t* samples, uint32_t frames, uint8_t* out,
                                               uint32_t outSize, uint32_t* written) {
  MPEG_LAYER3_CHECK(samples);
  if (GetInputChannels() == 1) return EncodePlanarS32(samples, samples, frames, out, outSize, written);
  return Result(lame_encode_buffer_interleaved_int(flags_, samples, int(frames), out, outRoom), written);
}

Status implEncoderLayer3::EncodeInterleavedS16(const int16_t* samples, uint32_t frames, uint8_t* out,
                                               uint32_t outSize, uint32_t* written) {
  MPEG_LAYER3_CHECK(samples);
  if (GetInputChannels() == 1) return EncodePlanarS16(samples, samples, frames, out, outSize, written);
  return Result(lame_encode_buffer_interleaved(flags_, const_cast<short*>(samples), int(frames), out, outRoom),
                written);
}

Status implEncoderLayer3::EncodePlanarF64(const double* left, const double* right, uint32_t frames, uint8_t* out,
                                          uint32_t outSize, uint32_t* written) {
  MPEG_LAYER3_CHECK(left);
  return Result(lame_encode_buffer_ieee_double(flags_, left, right ? right : left, int(frames), out, outRoom),
                written);
}

Status implEncoderLayer3::EncodePlanarF32(const float* left, const float* right, uint32_t frames, uint8_t* out,
                                          uint32_t outSize, uint32_t* written) {
  MPEG_LAYER3_CHECK(left);
  return Result(lame_encode_buffer_ieee_float(flags_, left, right ? right : left, int(frames), out, outRoom),
                written);
}

Status implEncoderLayer3::EncodePlanarS32(const int32_t* left, const int32_t* right, uint32_t frames, uint8_t* out,
                                          uint32_t outSize, uint32_t* written) {
  MPEG_LAYER3_CHECK(left);
  return Result(lame_encode_buffer_int(flags_, left, right ? right : left, int(frames), out, outRoom), written);
}

Status implEncoderLayer3::EncodePlanarS16(const int16_t* left, const int16_t* right, uint32_t frames, uint8_t* out,
                                          uint32_t outSize, uint32_t* written) {
  MPEG_LAYER3_CHECK(left);
  return Result(lame_encode_buffer(flags_, left, right ? right : left, int(frames), out, outRoom), written);
}

#undef MPEG_LAYER3_CHECK

Status implEncoderLayer3::Flush(uint8_t* out, uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (flags_ == nullptr) return Status::Error;
  return Result(lame_encode_flush(flags_, out, int(std::min<uint32_t>(outSize, kMaxCallFrames))), written);
}

Status implEncoderLayer3::FlushNoGap(uint8_t* out, uint32_t outSize, uint32_t* written) {
  *written = 0;
  if (flags_ == nullptr) return Status::Error;
  // LAME pads the last frame with ancillary data and empties its bit
  // reservoir; an area of 0 bytes would mean "unchecked" to it.
  if (out == nullptr || outSize == 0) return Status::NeedMore;
  return Result(lame_encode_flush_nogap(flags_, out, int(std::min<uint32_t>(outSize, kMaxCallFrames))), written);
}

}  // namespace MPEG
