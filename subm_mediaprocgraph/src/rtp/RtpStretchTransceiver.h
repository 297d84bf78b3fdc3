#pragma once
// The factories through which the RTP media path makes its senders and
// renderers. They live with the stretch transceiver, which builds the sender
// and receiver of a stream pair; the soxr stretch sender, the senders (for
// the Channels sync mode) and the receiver call them too.
//
// Failure promises: a format or codec type without a class gives an empty
// pointer; nothing is thrown.
//
// Thread affinity: none; each call makes a new object.

#include <memory>
#include <string>

#include "core/IDebugLog.h"
#include "media/AudioFormat.h"
#include "metrics/MetricLabels.h"
#include "metrics/Registry.h"
#include "rtp/RtpStreamSettings.h"
#include "rtp/renderers/IRtpAudioPacketRenderer.h"
#include "rtp/renderers/RtpAudioChannelsRenderer.h"
#include "sockets/INetManager.h"

namespace Network {

class RtpAudioSenderBase;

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
