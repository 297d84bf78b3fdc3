/*
 * Owns one G.726 coder state and turns its bits per code word into byte and sample counts, with
 * InitState doing both the first set-up and a bit rate change.
 */
#include "media/codecs/G726CodecImpl.h"

namespace g726 {

CodecImplG7XX::~CodecImplG7XX() = default;

void CodecImplG7XX::ReleaseState() { state_.reset(); }

bool CodecImplG7XX::Init(const media::G726AudioCodecParametersData& pars) {
  // Checked first, so a refused frame size leaves the earlier state in place.
  if (!pars.IsWholeBytesFrame(pars.frameSizeSamples)) return false;
  frameSize_ = pars.frameSizeSamples;
  std::unique_ptr<CodecState> state(
      InitState(nullptr, int32_t(pars.GetBitrateBps()), int32_t(pars.encoding), int32_t(pars.packing)));
  state_ = std::move(state);
  return state_ != nullptr;
}

uint64_t CodecImplG7XX::GetBytesForSamples(uint64_t n) const {
  if (!state_) return 0;
  const uint64_t bits = n * uint64_t(state_->bits);
  // 160 samples of 5 bits are 100 bytes; 10 samples are 50 bits and answer 0.
  return bits % 8 == 0 ? bits / 8 : 0;
}

uint64_t CodecImplG7XX::GetFrameBytes() const { return GetBytesForSamples(frameSize_); }

int CodecImplG7XX::GetBitrate() const { return state_ ? state_->bitRate : -1; }

int CodecImplG7XX::SetBitrate(int bitRate) {
  if (!state_) return -1;
  if (InitState(state_.get(), bitRate, state_->coding, state_->packing) == nullptr) {
    state_.reset();
    return -1;
  }
  return bitRate;
}

uint64_t CodecImplG7XX::GetSamplesForBytes(uint64_t b) const {
  if (!state_) return 0;
  return b * 8 / uint64_t(state_->bits);
}

}  // namespace g726
