#include "rtp/RtpStretchTransceiver.h"

#include "rtp/MediaGraphLabels.h"
#include "rtp/send/RtpAudioSenderCompressed.h"
#include "rtp/send/RtpAudioSenderPcm.h"

namespace Network {

std::unique_ptr<RtpAudioSenderBase> CreateRtpAudioSender(metrics::Registry& registry, const metrics::LabelSet& labels,
                                                         const media::AudioFormat& format, const std::wstring& name,
                                                         INetManager& netManager) {
  if (!format.IsValid()) return nullptr;
  metrics::LabelSet senderLabels = labels;
  if (senderLabels.find(Media::kCompIdKey) == senderLabels.end()) {
    senderLabels.emplace(Media::kCompRtpSender.first, Media::kCompRtpSender.second);
  }
  if (format.IsPcm()) return std::make_unique<RtpAudioSenderPcm>(&registry, senderLabels, name, &netManager);
  if (format.IsCompressed()) {
    return std::make_unique<RtpAudioSenderCompressed>(&registry, senderLabels, name, &netManager);
  }
  return nullptr;
}

std::unique_ptr<RtpAudioChannelsRenderer> CreateRtpAudioChannelsRenderer(metrics::Registry& registry,
                                                                         const metrics::LabelSet& labels,
                                                                         const std::wstring& name,
                                                                         RtpAudioSenderBase* sender,
                                                                         std::shared_ptr<IDebugLog> log) {
  return std::make_unique<RtpAudioChannelsRenderer>(&registry, labels, name, sender, std::move(log));
}

}  // namespace Network
