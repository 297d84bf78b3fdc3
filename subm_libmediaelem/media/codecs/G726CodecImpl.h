#pragma once
// One G.726 coder state with the frame it is configured for, and the size
// questions about that frame. The encoder and decoder of the RTP media path
// derive their coder objects from it.
//
// Life cycle: Init makes the state (freeing an earlier one); a bit rate set to
// a value G.726 does not have frees it, and the object then codes nothing
// until the next Init.
//
// Thread affinity: none; owned by one codec object.

#include <cstdint>
#include <memory>

#include "media/AudioCodecParameters.h"
#include "media/codecs/G726Coder.h"

namespace g726 {

class CodecImplG7XX {
 public:
  CodecImplG7XX() = default;
  virtual ~CodecImplG7XX();
  CodecImplG7XX(const CodecImplG7XX&) = delete;
  CodecImplG7XX& operator=(const CodecImplG7XX&) = delete;

  virtual void ReleaseState();
  // False when the frame size does not fill whole bytes at the bit rate (or
  // there is no bit rate).
  virtual bool Init(const media::G726AudioCodecParametersData& pars);
  // n x bits / 8 when that is whole bytes, else 0; 0 without state.
  virtual uint64_t GetBytesForSamples(uint64_t n) const;
  virtual uint64_t GetFrameBytes() const;
  // Bit/s; -1 without state.
  virtual int GetBitrate() const;
  // Re-initialises the state for the bit rate, resetting all adaptation;
  // -1 without state or for a bit rate G.726 does not have (which frees the
  // state).
  virtual int SetBitrate(int bitRate);
  // b x 8 / bits; 0 without state.
  virtual uint64_t GetSamplesForBytes(uint64_t b) const;

  bool HasState() const { return state_ != nullptr; }
  uint32_t GetFrameSize() const { return frameSize_; }

 protected:
  std::unique_ptr<CodecState> state_;
  uint32_t frameSize_ = 0;
};

}  // namespace g726
