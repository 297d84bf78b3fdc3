#include "rtp/RtpStretchTransceiver.h"

#include "rtp/MediaGraphLabels.h"
#include "rtp/renderers/RtpFragmentedPacketRenderer.h"
#include "rtp/renderers/RtpMissedPacketsRenderer.h"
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

std::unique_ptr<IRtpAudioPacketRenderer> CreateRtpPacketRenderer(const RtpReceiverInfo& settings) {
  switch (settings.Format.GetCodecType()) {
    case media::AudioCodecType::OPUS:
    case media::AudioCodecType::G726:
    case media::AudioCodecType::AC_OTHER:
      return std::make_unique<RtpFragmentedPacketRenderer>(settings);
    case media::AudioCodecType::CompressedPCM: return std::make_unique<RtpMissedPacketsRenderer>(settings);
    default: return nullptr;
  }
}

}  // namespace Network
