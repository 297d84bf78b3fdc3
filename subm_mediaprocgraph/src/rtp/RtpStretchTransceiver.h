#pragma once
// Network::RtpStretchTransceiver: the RTP input and output of one audio
// stream pair. From one Network::RtpIoInfo it builds a stretch receiver
// (incoming RTP into a stretch buffer) and a sender (captured audio into
// outgoing RTP), forwards audio both ways while started, couples the
// sender's resampling ratio to the receiver's clock (sync scheme
// PtpOff_KV5XX) and turns the receiver's stream state into
// Network::RtpInputEvent calls. The same unit holds the factories through
// which the media path makes its senders and renderers; the soxr stretch
// sender, the senders (for the Channels sync mode) and the receiver call
// them too.
//
// Life cycle: Create (shared: the receiver's event function holds the
// transceiver weakly); SetEventCallback, Init, Start; audio flows while
// started; Stop, Deinit, and Init again to reconfigure (Init runs Deinit
// first). Start only sets the started flag; the receiver receives from its
// Init on, but audio and state are handed over only while started. Stop
// ends the receiver's stream (its log line of what came in).
//
// Failure promises: Init fails for a format outside 1-128 channels and
// 1000-384000 Hz, for a codec at a rate it does not run at (the error names
// the codec, the rate and the codec's rates: "OPUS does not run at 44100 Hz,
// only at 8000, 12000, 16000, 24000 or 48000 Hz: the stream neither sends
// nor plays"), and with the receiver's or the sender's failure nested in
// its own; it writes none of them to the debug log (its owner says them
// once). A failed Init leaves the previous info in GetInfo and the
// transceiver not initialised. Forwarding without a receiver or sender does
// nothing. The factories give an empty pointer for a format or codec type
// without a class; nothing is thrown.
//
// Thread affinity: no lock of its own. Init, Deinit, Start, Stop and
// SetEventCallback come from the control side and do not overlap each other
// or the audio calls beyond what the started flag (an atomic) covers. Send
// and SendRaw run on the capture or sync thread, the Receive calls on the
// playback or sync thread; receiver and sender guard their own state. The
// event callback runs on whichever thread changes the receiver's state (the
// network thread for StreamActive, the pulling thread for StreamLost).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/IDebugLog.h"
#include "media/AudioFormat.h"
#include "metrics/MetricLabels.h"
#include "metrics/Registry.h"
#include "core/ComponentInfo.h"
#include "rtp/IRtpIo.h"
#include "rtp/RtpStreamSettings.h"
#include "rtp/receivers/RtpAudioStretchReceiver.h"
#include "rtp/renderers/IRtpAudioPacketRenderer.h"
#include "rtp/renderers/RtpAudioChannelsRenderer.h"
#include "rtp/send/RtpSoxrStretchSender.h"
#include "sockets/INetManager.h"

namespace Network {

class RtpAudioSenderBase;

class RtpStretchTransceiver : public IRtpIo, public std::enable_shared_from_this<RtpStretchTransceiver> {
  struct Key {};

 public:
  // The ratio a PtpOff_KV5XX stream's receive buffer starts from.
  static constexpr double kKv5xxInitialRatio = 0.99981399375;

  // An empty name gives the component name "RtpStretchTransceiver".
  static std::shared_ptr<RtpStretchTransceiver> Create(metrics::Registry& registry, INetManager& netManager,
                                                      const std::wstring& name);
  RtpStretchTransceiver(Key, metrics::Registry& registry, INetManager& netManager, const std::wstring& name);
  ~RtpStretchTransceiver() override;
  RtpStretchTransceiver(const RtpStretchTransceiver&) = delete;
  RtpStretchTransceiver& operator=(const RtpStretchTransceiver&) = delete;

  // Only while started: the receiver's and then the sender's report.
  bool ReportStats(std::wostream& out) override;
  ErrInfo Init(const RtpIoInfo& info) override;
  void Deinit() override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override { return started_.load(); }
  const RtpIoInfo& GetInfo() override { return info_; }

  void ReceiveRaw(float* const* channels, const uint64_t& frames) override;
  void Receive(media::AudioBuffer& buffer) override;
  void ReceiveChannel(float* samples, uint64_t& frames, uint32_t channel) override;
  void SendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) override;
  void Send(media::AudioBuffer& buffer) override;
  void SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) override;

  bool IsStreamOk() override;
  void SetEventCallback(std::function<void(RtpInputEvent)> callback) override { callback_ = std::move(callback); }
  void OnSyncError() override;

  // For tests and diagnostics.
  const ComponentInfo& GetComponent() const { return component_; }
  bool IsInitialized() const { return initialized_.load(); }
  const std::shared_ptr<RtpStretchReceiver>& GetReceiver() const { return receiver_; }
  IRtpAudioSender* GetSender() const { return sender_.get(); }
  IRtpAudioStretchSender* GetStretchSender() const { return stretchSender_; }

 private:
  ErrInfo _initReceiver(const RtpIoInfo& info);
  ErrInfo _initSender(const RtpIoInfo& info);
  void TearDownReceiver();
  void ReleaseSender();
  // 1 / the receiver's stretch ratio, given to the stretch sender.
  void CoupleRatio();

  std::shared_ptr<RtpStretchReceiver> receiver_;
  std::unique_ptr<IRtpAudioSender> sender_;
  IRtpAudioStretchSender* stretchSender_ = nullptr;  // view of sender_
  std::function<void(RtpInputEvent)> callback_;
  ComponentInfo component_;
  RtpIoInfo info_;
  INetManager& netManager_;
  metrics::Registry& registry_;
  std::atomic<bool> initialized_{false};
  std::atomic<bool> started_{false};
};

// A PCM codec type (1 to 22) gives a RtpAudioSenderPcm, a compressed one
// (23 to 30) a RtpAudioSenderCompressed, an invalid format none. The labels
// get {"comp_id": "rtp_sender"} unless they carry a "comp_id".
std::unique_ptr<RtpAudioSenderBase> CreateRtpAudioSender(metrics::Registry& registry, const metrics::LabelSet& labels,
                                                         const media::AudioFormat& format, const std::wstring& name,
                                                         INetManager& netManager);

// A new channels renderer built from exactly these arguments: `name` and
// `log` are the sender's, `sender` is fed by the renderer's clock.
std::unique_ptr<RtpAudioChannelsRenderer> CreateRtpAudioChannelsRenderer(metrics::Registry& registry,
                                                                         const metrics::LabelSet& labels,
                                                                         const std::wstring& name,
                                                                         RtpAudioSenderBase* sender,
                                                                         std::shared_ptr<IDebugLog> log);

// The receive-side renderer a codec needs: Opus (27), G.726 (29) and other
// codecs (30) a RtpFragmentedPacketRenderer, compressed PCM (28) a
// RtpMissedPacketsRenderer, every other type none.
std::unique_ptr<IRtpAudioPacketRenderer> CreateRtpPacketRenderer(const RtpReceiverInfo& settings);

}  // namespace Network
