#pragma once
// MPEG-1/2 audio encoding: Layer II through TwoLAME, Layer III through LAME.
//
//   MPEG::EncoderParams params;
//   params.Init(3);                      // Layer III defaults
//   params.sampleRate = 48000;
//   params.mode = 3;                     // mono
//   if (!params.Validate()) ...          // checks and completes the record
//   std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(params);
//   encoder->EncodeInterleavedF32(samples, frames, out, outSize, &written);
//   encoder->Flush(out, outSize, &written);
//
// EncoderParams carries the settings with their defaults and rules; Create
// picks the library by layer and initialises it. The encoding calls take
// interleaved or planar input in four sample types and write whole MPEG
// frames into the caller's area (a call may write nothing while the library
// collects a frame). Floats have the range -1 to +1, S16 and S32 their full
// integer ranges. TwoLAME takes only 16-bit and 32-bit float input: 64-bit
// float and 32-bit integer samples go to it as 32-bit float.
//
// Failures are results: Validate answers false, Create null, the calls a
// Status with written = 0. Nothing is logged.
//
// Thread affinity: an encoder has no lock and is used by one thread at a
// time.

#include <cstdint>
#include <memory>

#include "media/mpeg/MpegCommon.h"

struct lame_global_struct;
struct twolame_options_struct;

namespace MPEG {

// Option bits of EncoderParams::flags. The first four are the header flags.
inline constexpr uint32_t kCopyright = 0x0001;
inline constexpr uint32_t kOriginal = 0x0002;
inline constexpr uint32_t kCrcProtected = 0x0004;
inline constexpr uint32_t kPrivate = 0x0008;  // Layer III only
inline constexpr uint32_t kCbr = 0x0010;
inline constexpr uint32_t kVbr = 0x0020;
inline constexpr uint32_t kAbr = 0x0040;           // Layer III only
inline constexpr uint32_t kVbrOldMethod = 0x0100;  // Layer III: vbr_rh instead of vbr_mtrh
inline constexpr uint32_t kNoReservoir = 0x0200;   // Layer III VBR
inline constexpr uint32_t kStrictIso = 0x0400;     // Layer III
inline constexpr uint32_t kWriteVbrTag = 0x0800;   // Layer III
inline constexpr uint32_t kWriteId3 = 0x1000;      // Layer III
inline constexpr uint32_t kVbrHardMin = 0x2000;    // Layer III VBR
inline constexpr uint32_t kLayer3OnlyBits = 0x3F00;

// Channel modes.
inline constexpr int16_t kModeStereo = 0;
inline constexpr int16_t kModeJointStereo = 1;
inline constexpr int16_t kModeDualChannel = 2;
inline constexpr int16_t kModeMono = 3;

struct EncoderParams {
  double scale = 1.0;          // gain the library applies to the input
  int32_t sampleRate = 44100;  // of the input
  uint32_t outSampleRate = 0;  // of the stream; 0 = the input rate
  int32_t channels = 0;        // input channels; 0 = as the mode implies
  int16_t mode = kModeJointStereo;
  uint16_t layer = 2;          // 2 or 3
  uint32_t flags = kCbr | kCrcProtected;
  uint32_t bitrate = 192;      // kbit/s: CBR rate, ABR mean, VBR minimum
  uint32_t maxBitrate = 0;     // VBR upper rate; 0 = none
  int32_t quality = 0;         // Layer II: psycho-model interval; Layer III: 0 best to 9
  int32_t vbrLevel = 5;        // Layer II: up to 20; Layer III: 0 to 9

  // The defaults of Layer III for `layer` 3, of Layer II for anything else.
  void Init(uint16_t layer);
  bool IsSampleRateAllowed() const;
  // The smallest table rate of the layer that is at least `kbps` (the largest
  // for a request above all); 0 for a layer other than 1, 2 or 3. The table
  // is that of MPEG-1 at 30000 Hz and above, of MPEG-2 below.
  uint32_t RoundBitrate(uint32_t kbps) const;
  // Checks the record and completes it for encoding (changes it in place,
  // also when a later rule refuses it).
  bool Validate();
};

class Encoder {
 public:
  // The encoder of the record's layer, initialised; null for a refused
  // setting, a layer other than 2 or 3, and Layer II below 16000 Hz or at a
  // rate it does not know.
  static std::unique_ptr<Encoder> Create(const EncoderParams& params);

  virtual ~Encoder() = default;
  // Releases earlier library state, checks the held parameters and sets the
  // library up: Ok, or Error for a refused setting.
  virtual Status Init() = 0;
  virtual void Close() = 0;
  // An upper bound of the bytes one call with `frames` frames can write.
  virtual uint32_t GetMaxEncodedBytes(uint64_t frames) const = 0;
  virtual Status EncodeInterleavedF64(const double* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                                      uint32_t* written) = 0;
  virtual Status EncodeInterleavedF32(const float* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                                      uint32_t* written) = 0;
  virtual Status EncodeInterleavedS32(const int32_t* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                                      uint32_t* written) = 0;
  virtual Status EncodeInterleavedS16(const int16_t* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                                      uint32_t* written) = 0;
  // `right` is not read for one channel.
  virtual Status EncodePlanarF64(const double* left, const double* right, uint32_t frames, uint8_t* out,
                                 uint32_t outSize, uint32_t* written) = 0;
  virtual Status EncodePlanarF32(const float* left, const float* right, uint32_t frames, uint8_t* out,
                                 uint32_t outSize, uint32_t* written) = 0;
  virtual Status EncodePlanarS32(const int32_t* left, const int32_t* right, uint32_t frames, uint8_t* out,
                                 uint32_t outSize, uint32_t* written) = 0;
  virtual Status EncodePlanarS16(const int16_t* left, const int16_t* right, uint32_t frames, uint8_t* out,
                                 uint32_t outSize, uint32_t* written) = 0;
  // Encodes what the library still holds and writes the stream's tail.
  virtual Status Flush(uint8_t* out, uint32_t outSize, uint32_t* written) = 0;
  // Completes the frames encoded so far without ending the stream: the bytes
  // written up to here end on a frame boundary, and the next frame takes
  // nothing from before it (Layer III: its bit reservoir starts empty). The
  // samples the library still holds go into the frames that follow. So one
  // stream can be cut into files that each decode on their own from their
  // first frame and join again without a gap. At most 7200 bytes.
  virtual Status FlushNoGap(uint8_t* out, uint32_t outSize, uint32_t* written) = 0;

  // The parameters as Init left them.
  const EncoderParams& GetParams() const { return params_; }
  // Channels the encoder takes: 1 in mono mode, else 2 (or `channels`).
  uint32_t GetInputChannels() const;

 protected:
  explicit Encoder(const EncoderParams& params) : params_(params) {}
  EncoderParams params_;
};

class implEncoderLayer2 : public Encoder {
 public:
  explicit implEncoderLayer2(const EncoderParams& params);
  ~implEncoderLayer2() override;

  Status Init() override;
  void Close() override;
  uint32_t GetMaxEncodedBytes(uint64_t frames) const override;
  Status EncodeInterleavedF64(const double* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                              uint32_t* written) override;
  Status EncodeInterleavedF32(const float* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                              uint32_t* written) override;
  Status EncodeInterleavedS32(const int32_t* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                              uint32_t* written) override;
  Status EncodeInterleavedS16(const int16_t* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                              uint32_t* written) override;
  Status EncodePlanarF64(const double* left, const double* right, uint32_t frames, uint8_t* out,
                         uint32_t outSize, uint32_t* written) override;
  Status EncodePlanarF32(const float* left, const float* right, uint32_t frames, uint8_t* out,
                         uint32_t outSize, uint32_t* written) override;
  Status EncodePlanarS32(const int32_t* left, const int32_t* right, uint32_t frames, uint8_t* out,
                         uint32_t outSize, uint32_t* written) override;
  Status EncodePlanarS16(const int16_t* left, const int16_t* right, uint32_t frames, uint8_t* out,
                         uint32_t outSize, uint32_t* written) override;
  Status Flush(uint8_t* out, uint32_t outSize, uint32_t* written) override;
  Status FlushNoGap(uint8_t* out, uint32_t outSize, uint32_t* written) override;

  static void InitTables();
  static void TermTables();

 private:
  // Feeds samples that TwoLAME cannot take as 32-bit float, piece by piece.
  template <class Sample>
  Status EncodeConverted(const Sample* left, const Sample* right, bool interleaved, uint32_t frames, double unit,
                         uint8_t* out, uint32_t outSize, uint32_t* written);
  Status Result(int libraryResult, uint32_t* written) const;

  twolame_options_struct* options_ = nullptr;
};

class implEncoderLayer3 : public Encoder {
 public:
  explicit implEncoderLayer3(const EncoderParams& params);
  ~implEncoderLayer3() override;

  Status Init() override;
  void Close() override;
  uint32_t GetMaxEncodedBytes(uint64_t frames) const override;
  Status EncodeInterleavedF64(const double* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                              uint32_t* written) override;
  Status EncodeInterleavedF32(const float* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                              uint32_t* written) override;
  Status EncodeInterleavedS32(const int32_t* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                              uint32_t* written) override;
  Status EncodeInterleavedS16(const int16_t* samples, uint32_t frames, uint8_t* out, uint32_t outSize,
                              uint32_t* written) override;
  Status EncodePlanarF64(const double* left, const double* right, uint32_t frames, uint8_t* out,
                         uint32_t outSize, uint32_t* written) override;
  Status EncodePlanarF32(const float* left, const float* right, uint32_t frames, uint8_t* out,
                         uint32_t outSize, uint32_t* written) override;
  Status EncodePlanarS32(const int32_t* left, const int32_t* right, uint32_t frames, uint8_t* out,
                         uint32_t outSize, uint32_t* written) override;
  Status EncodePlanarS16(const int16_t* left, const int16_t* right, uint32_t frames, uint8_t* out,
                         uint32_t outSize, uint32_t* written) override;
  Status Flush(uint8_t* out, uint32_t outSize, uint32_t* written) override;
  Status FlushNoGap(uint8_t* out, uint32_t outSize, uint32_t* written) override;

  static void InitTables();
  static void TermTables();

 private:
  Status Result(int libraryResult, uint32_t* written) const;

  lame_global_struct* flags_ = nullptr;
};

}  // namespace MPEG
