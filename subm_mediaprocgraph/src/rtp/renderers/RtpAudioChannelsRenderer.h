#pragma once
// Network::RtpAudioChannelsRenderer: the send side of the Channels sync
// scheme. The client hands it each channel's captured samples separately
// (SendChannel); it keeps them in a per-channel stretch buffer and, on a
// clock of its own that ticks once per packet, pulls one packet's worth of
// all channels together (planar 32-bit float) and hands it to its sender's
// Send.
//
// Life cycle: the sender makes it in its Init when the sync mode is 3
// (CreateRtpAudioChannelsRenderer) and calls Init with its settings; Init
// makes a new stretch buffer and frame buffer and starts the clock at
// (2000, 2 x packet frames / (rate / 1000)) ticks: one sync per packet
// duration, in half milliseconds. Deinit forgets the sender, stops the clock
// and releases the frame buffer; the stretch buffer stays until the next
// Init or destruction. The sender calls Deinit before destroying it.
//
// Failure promises: Init fails without a packet size, when the tick period
// comes out 0, for a packet too large to buffer, or when the clock does not
// start; the results of pushes, pulls and the clock's set-up calls are
// dropped. The stretch buffer's error texts go to the sender's debug log at
// level 0.
//
// Thread affinity: SendChannel runs on the threads that deliver each
// channel's audio (the stretch buffer guards its channels itself); OnSync
// runs on the renderer's own sync thread and takes the sender's locks
// through its Send. Init and Deinit run on the control side inside the
// sender's Init and Deinit, never beside SendChannel; Init stops a clock
// that still runs before it replaces the buffers.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "core/IDebugLog.h"
#include "core/SyncInterfaces.h"
#include "media/AudioBuffer.h"
#include "media/SampleCounter.h"
#include "metrics/MetricLabels.h"
#include "metrics/Registry.h"
#include "rtp/IRtpAudioStatsSource.h"
#include "rtp/RtpStreamSettings.h"
#include "stretch_buf/ISyncStretchBuffer.h"

namespace Network {

class RtpAudioSenderBase;
class SyncManager;

class IRtpAudioChannelsRenderer : public IRtpAudioStatsSource {
 public:
  bool ReportStats(std::wostream& out) override = 0;
  ~IRtpAudioChannelsRenderer() override = default;
  virtual ErrInfo Init(const RtpSenderInfo& settings) = 0;
  virtual void Deinit() = 0;
  // Pushes `frames` samples into one channel's buffer; nothing for 0 frames
  // or before Init.
  virtual void SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) = 0;

 protected:
  // Builds the stretch buffer for the settings in place of the old one.
  virtual void _createStretchBuffer(const RtpSenderInfo& settings) = 0;
};

class RtpAudioChannelsRenderer final : public IRtpAudioChannelsRenderer, public ISyncTarget {
 public:
  // A packet buffer of more samples than this is refused.
  static constexpr uint64_t kMaxPacketSamples = uint64_t(1) << 24;
  static constexpr uint32_t kTickFrequency = 2000;

  // `name` is the sender's (it ends in ".Sender"); `log` is the sender's
  // debug log, from which the switches are read.
  RtpAudioChannelsRenderer(metrics::Registry* registry, const metrics::LabelSet& labels, const std::wstring& name,
                           RtpAudioSenderBase* sender, std::shared_ptr<IDebugLog> log);
  ~RtpAudioChannelsRenderer() override;
  RtpAudioChannelsRenderer(const RtpAudioChannelsRenderer&) = delete;
  RtpAudioChannelsRenderer& operator=(const RtpAudioChannelsRenderer&) = delete;

  // False without a sender; otherwise the sender's report.
  bool ReportStats(std::wostream& out) override;
  ErrInfo Init(const RtpSenderInfo& settings) override;
  void Deinit() override;
  void SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) override;

  // One packet: pulls the frame buffer's worth and sends it, whatever the
  // pull reported.
  void OnSync(ISyncSource* source, int64_t position, uint32_t frequency) override;

  // The clock's period in ticks of kTickFrequency for packets of `frames`
  // frames at `rate` Hz; 0 when there is none (below 1000 Hz, or a packet
  // shorter than half a millisecond).
  static uint32_t TickPeriod(uint64_t frames, uint32_t rate);

  std::shared_ptr<Media::ISyncStretchBuffer> GetStretchBuffer() const { return stretchBuffer_; }
  uint32_t GetTickPeriod() const { return tickPeriod_; }
  bool LogSwitch() const { return logSwitch_; }
  bool StateSwitch() const { return stateSwitch_; }
  bool TraceSwitch() const { return traceSwitch_; }

 protected:
  void _createStretchBuffer(const RtpSenderInfo& settings) override;

 private:
  std::shared_ptr<Media::ISyncStretchBuffer> stretchBuffer_;
  // The same buffer's per-channel face.
  Media::IAsyncStretchBuffer* channels_ = nullptr;
  std::wstring name_;
  std::atomic<RtpAudioSenderBase*> sender_;
  RtpSenderInfo settings_;
  std::shared_ptr<IDebugLog> log_;
  bool logSwitch_ = false;
  bool stateSwitch_ = false;
  bool traceSwitch_ = false;
  metrics::Registry* registry_;
  metrics::LabelSet labels_;
  std::unique_ptr<SyncManager> syncManager_;
  uint32_t tickPeriod_ = 0;
  media::AudioBufferPtr frameBuffer_;
};

}  // namespace Network
