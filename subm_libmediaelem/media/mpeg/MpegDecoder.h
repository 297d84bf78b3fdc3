#pragma once
// MPEG-1, MPEG-2 and MPEG-2.5 audio of Layers I, II and III into PCM.
//
//   std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
//   decoder->DecodeS16(bytes, n, samples, room, &done, &clipped);   // queue and decode
//   decoder->DecodeS16(nullptr, 0, samples, room, &done, &clipped); // go on with what is queued
//   decoder->Reset(false);                                          // a new stream, or after a seek
//
// Input is queued in pieces of any size; output goes into caller areas of
// any size, in one of eight forms (four sample types, as the stream or
// always stereo); what does not fit waits in a leftover store for the next
// call. The first decoding call after a reset binds its form until the next
// reset. ParseFrame steps through a stream frame by frame without decoding
// (the stream parser uses it), FindSync looks for a run of consecutive
// frames, GetFrameInfo describes the last header parsed with its byte
// position in the input queued since the last reset.
//
// Frames are located and checked by our own header reader (MpegFrameHeader.h);
// only whole frames it accepted reach LAME's decoder (hip), which gives
// 16-bit samples: S32 output is those x 65536 and float output those x 2^-15,
// so what the library clipped stays clipped, and a sample at full 16-bit
// scale counts as clipped. A frame the library accepts but cannot decode
// (after a seek its bit reservoir lies before the first frame) gives a frame
// of silence, so that sample positions keep matching frame positions.
//
// Statuses: Ok a frame was completed or output written, NeedMore more input
// is needed, Error a damaged frame (the decoder then looks for a first
// header anew), TagFrame the first frame after a reset was a VBR
// information frame (consumed, see GetVbrRecord), FirstHeader the first
// header after a reset was parsed (the next step completes its frame), Fatal
// an input copy failed, a call changed the bound output form, or a call came
// while another one ran. Nothing is logged.
//
// Thread affinity: none inside; calls on one decoder must not overlap.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/mpeg/MpegCommon.h"
#include "media/mpeg/MpegFrameHeader.h"

struct hip_global_struct;

namespace MPEG {

struct FrameInfo {
  uint32_t sampleRate;
  uint32_t sampleRateIndex;  // 0-8
  uint32_t channels;
  uint32_t frameBytes;
  uint32_t samplesPerFrame;
  uint16_t version;
  uint16_t layer;
  uint16_t mode;
  uint16_t modeExtension;
  uint32_t flags;  // 0x1 copyright, 0x2 original, 0x4 CRC-protected
  uint32_t bitrate;
  uint32_t bitrateIndex;
  uint32_t privateBit;
  uint16_t emphasis;
  uint16_t paddingBytes;
  int64_t firstFrameOffset;  // of the first header found after the last reset
  int64_t frameOffset;       // of this frame's header, counted since the last reset
  int64_t vbrFrames;         // from the VBR information frame
  uint32_t encoderDelay;
  uint32_t encoderPadding;
};
static_assert(sizeof(FrameInfo) == 80);

class Decoder {
 public:
  static std::unique_ptr<Decoder> Create();
  virtual ~Decoder() = default;

  // Queues a copy of the bytes (none for null or 0 bytes).
  virtual Status AddInput(const uint8_t* data, uint32_t bytes) = 0;
  // `count` and `done` are samples (channels of the stream interleaved).
  virtual Status DecodeF64(const uint8_t* data, uint32_t bytes, double* dst, uint32_t count, uint32_t* done) = 0;
  virtual Status DecodeF32(const uint8_t* data, uint32_t bytes, float* dst, uint32_t count, uint32_t* done) = 0;
  virtual Status DecodeS32(const uint8_t* data, uint32_t bytes, int32_t* dst, uint32_t count, uint32_t* done,
                           uint32_t* clipped) = 0;
  virtual Status DecodeS16(const uint8_t* data, uint32_t bytes, int16_t* dst, uint32_t count, uint32_t* done,
                           uint32_t* clipped) = 0;
  // Always two interleaved channels; `count` and `done` are frames.
  virtual Status DecodeStereoF64(const uint8_t* data, uint32_t bytes, double* dst, uint32_t count,
                                 uint32_t* done) = 0;
  virtual Status DecodeStereoF32(const uint8_t* data, uint32_t bytes, float* dst, uint32_t count,
                                 uint32_t* done) = 0;
  virtual Status DecodeStereoS32(const uint8_t* data, uint32_t bytes, int32_t* dst, uint32_t count, uint32_t* done,
                                 uint32_t* clipped) = 0;
  virtual Status DecodeStereoS16(const uint8_t* data, uint32_t bytes, int16_t* dst, uint32_t count, uint32_t* done,
                                 uint32_t* clipped) = 0;
  // Queues the bytes and parses the next frame without decoding it.
  virtual Status ParseFrame(const uint8_t* data, uint32_t bytes) = 0;
  // The first position of `buffer` where `frames` (3 when below 2)
  // consecutive frames follow each other; Ok, or NeedMore when the buffer
  // ends first. Resets the decoder before and after.
  virtual Status FindSync(const uint8_t* buffer, uint32_t bytes, uint32_t* offset, uint32_t frames) = 0;
  // Layer III: how many frames back the last frame's bit reservoir reaches;
  // 0 for the other layers.
  virtual uint32_t GetReservoirSpan() const = 0;
  // Forgets the queued input, the bound form and the leftover store. With
  // `keepFormat`, later headers must match the current stream; without, the
  // frame information is zeroed and a first header is looked for anew.
  virtual void Reset(bool keepFormat) = 0;
  virtual const FrameInfo* GetFrameInfo() const = 0;
  virtual const VbrRecord* GetVbrRecord() const = 0;
};

class implDecoder : public Decoder {
 public:
  implDecoder();
  ~implDecoder() override;
  implDecoder(const implDecoder&) = delete;
  implDecoder& operator=(const implDecoder&) = delete;

  Status AddInput(const uint8_t* data, uint32_t bytes) override;
  Status DecodeF64(const uint8_t* data, uint32_t bytes, double* dst, uint32_t count, uint32_t* done) override;
  Status DecodeF32(const uint8_t* data, uint32_t bytes, float* dst, uint32_t count, uint32_t* done) override;
  Status DecodeS32(const uint8_t* data, uint32_t bytes, int32_t* dst, uint32_t count, uint32_t* done,
                   uint32_t* clipped) override;
  Status DecodeS16(const uint8_t* data, uint32_t bytes, int16_t* dst, uint32_t count, uint32_t* done,
                   uint32_t* clipped) override;
  Status DecodeStereoF64(const uint8_t* data, uint32_t bytes, double* dst, uint32_t count, uint32_t* done) override;
  Status DecodeStereoF32(const uint8_t* data, uint32_t bytes, float* dst, uint32_t count, uint32_t* done) override;
  Status DecodeStereoS32(const uint8_t* data, uint32_t bytes, int32_t* dst, uint32_t count, uint32_t* done,
                         uint32_t* clipped) override;
  Status DecodeStereoS16(const uint8_t* data, uint32_t bytes, int16_t* dst, uint32_t count, uint32_t* done,
                         uint32_t* clipped) override;
  Status ParseFrame(const uint8_t* data, uint32_t bytes) override;
  Status FindSync(const uint8_t* buffer, uint32_t bytes, uint32_t* offset, uint32_t frames) override;
  uint32_t GetReservoirSpan() const override;
  void Reset(bool keepFormat) override;
  const FrameInfo* GetFrameInfo() const override { return &info_; }
  const VbrRecord* GetVbrRecord() const override { return &vbr_; }

  static void InitTables();
  static void TermTables();

  // The output forms: sample type, and whether always stereo.
  enum class Form { kNone, kF64, kF32, kS32, kS16, kStereoF64, kStereoF32, kStereoS32, kStereoS16 };

 private:
  enum class Sync { kSearching, kFirstHeaderGiven, kLocked };
  // A step that did not find a matching header where the next frame must
  // start (FindSync's exact walk only).
  static constexpr int kMismatch = -1;

  struct Output {
    uint8_t* dst = nullptr;
    uint64_t room = 0;       // bytes
    uint64_t written = 0;    // bytes
    uint32_t clipped = 0;
  };

  Status Decode(Form form, const uint8_t* data, uint32_t bytes, void* dst, uint64_t roomBytes, uint32_t unitBytes,
                uint32_t* done, uint32_t* clipped);
  // One step of the frame machine: finds, parses and consumes the next frame,
  // decoding it into `out` (or the leftover store) when `out` is given.
  // Answers a Status, or kMismatch.
  int Step(Output* out, Form form);
  int CompleteFrame(const FrameHeader& header, Output* out, Form form);
  // Decodes the whole frame at the queue head into 16-bit samples; the
  // sample frames produced, or -1 when the library refuses it.
  int DecodeFrame(const FrameHeader& header);
  // Writes `frames` decoded frames in `form` to `target` (bytes); the
  // samples at full scale count into `clipped`.
  uint64_t Convert(Form form, uint32_t channels, int frames, uint8_t* target, uint32_t* clipped) const;
  void SetInfo(const FrameHeader& header, int64_t offset);
  void ResetLibrary();
  void FullReset();
  void Consume(size_t bytes);
  size_t Available() const { return queue_.size() - head_; }
  const uint8_t* Head() const { return queue_.data() + head_; }
  bool Queue(const uint8_t* data, uint32_t bytes);

  std::vector<uint8_t> queue_;
  size_t head_ = 0;
  int64_t consumed_ = 0;  // bytes taken from the queue since the last reset
  Sync sync_ = Sync::kSearching;
  FrameHeader stream_;    // the first header: later ones must match it
  bool exactWalk_ = false;
  FrameInfo info_{};
  VbrRecord vbr_{};
  uint32_t lastMainDataBegin_ = 0;
  uint32_t lastMainDataBytes_ = 0;
  hip_global_struct* hip_ = nullptr;
  bool primed_ = false;
  int16_t left_[1152] = {};
  int16_t right_[1152] = {};
  Form form_ = Form::kNone;
  uint32_t leftoverBytes_ = 0;
  uint8_t leftover_[18432] = {};
  bool busy_ = false;
};

}  // namespace MPEG
