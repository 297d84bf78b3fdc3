#pragma once
// Network::IRtpAudioStretchSender and Network::RtpSoxrStretchSender: the
// sender of streams whose capture clock is not locked to the clock of the
// peer that plays them (sync scheme PtpOff_KV5XX). The audio is resampled by
// the ratio last given to SetRatio (the transceiver sets 1 / the receiver's
// stretch ratio before every push) and handed to an ordinary inner sender,
// PCM or compressed, made by CreateRtpAudioSender for the stream's format,
// which packetises and sends it.
//
// Life cycle: construct (resampler ready, ratios 1.0, no inner sender), Init
// (working format, input buffer, inner sender with its sockets, resampler
// set up), pushes, Deinit (inner sender destroyed, resampler cleared),
// Init again or destruction. The target ratio survives Deinit and Init.
//
// Failure promises: Init fails for an invalid format, a stream without a
// packet length (or one over a second), a format without a sender class,
// and passes the inner sender's failure on unchanged (leaving it in place).
// Pushes never fail: input of another channel count, and every push while
// there is no working format or inner sender, is dropped and counted
// (GetDroppedInputs).
//
// Thread affinity: pushes (SendRaw, Send) come from one thread at a time and
// use the input and output buffers without a lock; SetRatio may come from
// any thread (the target ratio is atomic). Init, Deinit and destruction
// come from the control side and never overlap the pushes. The inner sender
// takes its own locks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/IDebugLog.h"
#include "dsp/AudioResamplerDirect.h"
#include "media/AudioBuffer.h"
#include "rtp/RtpSoxrAudioSenderMetrics.h"
#include "rtp/send/RtpAudioSenderBase.h"

namespace Network {

class IRtpAudioStretchSender : public virtual IRtpAudioSender {
 public:
  // The ratio the next push is resampled by.
  virtual void SetRatio(double ratio) = 0;
};

class RtpSoxrStretchSender : public IRtpAudioStretchSender {
 public:
  // The transition, in output frames, over which a new ratio takes over.
  static constexpr uint64_t kRatioTransitionFrames = 32;

  RtpSoxrStretchSender(metrics::Registry* registry, const metrics::LabelSet& labels, const std::wstring& name,
                       INetManager* netManager);
  // With a resampler of the caller's choice in place of the six-point Bezier
  // one (tests watch what reaches it).
  RtpSoxrStretchSender(metrics::Registry* registry, const metrics::LabelSet& labels, const std::wstring& name,
                       INetManager* netManager, std::unique_ptr<dsp::IAudioResamplerDirect> resampler);
  ~RtpSoxrStretchSender() override;

  void SetRatio(double ratio) override;
  ErrInfo Init(const RtpSenderInfo& settings) override;
  void Deinit() override;
  void SendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) override;
  void Send(const media::AudioBuffer& buffer) override;
  void SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) override;
  // The resampler's report only; the inner sender reports on its own.
  bool ReportStats(std::wostream& out) override;

  const std::wstring& GetName() const { return name_; }
  RtpAudioSenderBase* GetInnerSender() const { return sender_.get(); }
  uint64_t GetDroppedInputs() const { return droppedInputs_.load(); }
  // The ratio last given to SetRatio.
  double GetRatio() const { return targetRatio_.load(); }

 private:
  void _resample(const float* frames, uint64_t count);

  metrics::Registry* registry_;
  std::wstring name_;
  INetManager* netManager_;
  std::shared_ptr<IDebugLog> log_;
  std::unique_ptr<RtpAudioSenderBase> sender_;
  std::unique_ptr<dsp::IAudioResamplerDirect> resampler_;
  std::atomic<double> targetRatio_{1.0};
  double appliedRatio_ = 1.0;
  std::shared_ptr<media::AudioFormat> workingFormat_;
  media::AudioBufferPtr outputBuffer_;
  media::AudioBufferPtr inputBuffer_;
  std::unique_ptr<RtpSoxrAudioSenderMetrics> stats_;
  std::atomic<uint64_t> droppedInputs_{0};
};

}  // namespace Network
