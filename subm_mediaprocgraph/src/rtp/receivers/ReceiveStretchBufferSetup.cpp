/*
 * Builds the stretch buffer that a receiver's settings ask for and prepares those settings. The
 * receiver first passes its settings through AdaptStretchBufferSettings, which widens the delays
 * by the codec frame length, then hands the adapted copy to a factory chosen by StretchKind. The
 * factories keep no state and signal failure with an empty pointer.
 */
#include "rtp/receivers/ReceiveStretchBufferSetup.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "media/AudioCodecParameters.h"
#include "media/CodecParameters.h"
#include "rtp/MediaGraphLabels.h"
#include "stretch_buf/BypassStretchBuffer.h"
#include "stretch_buf/RtpChannelsStretchBuffer.h"
#include "stretch_buf/SoxrStretchBuffer.h"

namespace Network {

namespace {

metrics::LabelSet BufferLabels(const RtpReceiverInfo& settings, const Media::LabelPair& component) {
  metrics::LabelSet labels;
  labels.emplace(Media::kDeviceIdKey, cmn::WideToUtf8(settings.Name));
  labels.emplace(component.first, component.second);
  return labels;
}

std::shared_ptr<IDebugLog> ProcessLog() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  return environment.Get()->GetDebugLog();
}

// Saturates instead of wrapping, so an oversized delay or frame length stays at the 32-bit maximum
// and does not turn into a small one.
uint32_t ClampToU32(uint64_t value) {
  return uint32_t(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

std::shared_ptr<Media::ISyncStretchBuffer> CreateAndInitSyncStretchBuffer(metrics::Registry& registry,
                                                                          const RtpReceiverInfo& settings) {
  switch (settings.StretchKind) {
    case kStretchKindSoxr: return CreateSoxrStretchBuffer(registry, settings);
    case kStretchKindBypass: return CreateBypassStretchBuffer(registry, settings);
    // The per-channel kind ends here too: a caller must send it to CreateChannelsStretchBuffer
    // itself.
    default: return nullptr;
  }
}

std::shared_ptr<Media::ISyncStretchBuffer> CreateChannelsStretchBuffer(metrics::Registry& registry,
                                                                       const RtpReceiverInfo& settings) {
  if (settings.StretchKind != kStretchKindChannels) return nullptr;
  return std::make_shared<Media::RtpChannelsStretchBuffer>(
      registry, BufferLabels(settings, Media::kCompAsyncChannelsStretchBuffer), settings, settings.Name);
}

std::shared_ptr<Media::ISyncStretchBuffer> CreateBypassStretchBuffer(metrics::Registry& registry,
                                                                     const RtpReceiverInfo& settings) {
  Media::BypassStretchBufferParams params;
  params.Name = settings.Name;
  params.SampleRate = settings.Format.GetSampleFreq();
  params.Channels = settings.Format.GetNumChans();
  // The delays are taken as they stand, so a compressed stream needs settings that were adapted
  // first.
  params.TargetMs = settings.RecvDelay;
  params.SizeMs = settings.RecvDelayMax;
  params.LogSwitch = settings.LogSwitch;
  params.StateSwitch = settings.StateSwitch;
  params.TraceSwitch = settings.TraceSwitch;
  return std::make_shared<Media::BypassStretchBuffer>(
      registry, BufferLabels(settings, Media::kCompBypassStretchBuffer), params);
}

std::shared_ptr<Media::ISyncStretchBuffer> CreateSoxrStretchBuffer(metrics::Registry& registry,
                                                                   const RtpReceiverInfo& settings) {
  std::shared_ptr<Media::ISyncStretchBuffer> buffer;
  try {
    buffer = Media::SoxrStretchBuffer::Create(registry, BufferLabels(settings, Media::kCompSoxrStretchBuffer),
                                              settings.Name, settings);
  } catch (const std::exception&) {
    // An exception is turned into the same empty result as a failed Create, and both reach the one
    // log line below.
    buffer.reset();
  }
  if (!buffer) WriteLog(ProcessLog(), 0, L"Cannot init SoxrStretchBuffer");
  return buffer;
}

uint32_t CodecFrameLengthMs(const media::AudioFormat& format) {
  if (!format.IsCompressed()) return 0;
  const std::shared_ptr<media::CodecParameters> params = format.GetCodecParameters();
  if (!params) return 0;
  if (const media::OpusAudioCodecParameters* opus = params->AsOpus()) {
    // A frame-size code without a duration (Default) gives none.
    const uint32_t us = opus->GetFrameDurationUs();
    // Whole milliseconds, rounded down: a 2500 us frame gives 2.
    return us == media::kNoFrameDuration ? 0 : us / 1000;
  }
  if (const media::G726AudioCodecParameters* g726 = params->AsG726()) {
    const uint32_t rate = format.GetSampleFreq();
    if (rate == 0) return 0;
    // Multiplied in 64 bits before the division; 160 samples at 8000 Hz give 20 ms.
    return ClampToU32(uint64_t(g726->GetFrameSizeSamples()) * 1000 / rate);
  }
  return 0;
}

RtpReceiverInfo AdaptStretchBufferSettings(const RtpReceiverInfo& settings, const ReceiverLogSwitches& switches) {
  RtpReceiverInfo adapted = settings;
  const uint32_t frameMs = CodecFrameLengthMs(settings.Format);
  if (frameMs != 0) {
    // The delay is raised before the maximum, which is worked out from the raised value. With 20
    // ms frames, a delay of 40 becomes 60 and a maximum of 100 becomes 120; larger settings are
    // kept. The products are 64-bit, so they cannot wrap before the clamp.
    adapted.RecvDelay = ClampToU32(std::max<uint64_t>(adapted.RecvDelay, 3 * uint64_t(frameMs)));
    adapted.RecvDelayMax = ClampToU32(std::max<uint64_t>(adapted.RecvDelayMax, 2 * uint64_t(adapted.RecvDelay)));
  }
  adapted.LogSwitch = switches.Log;
  adapted.StateSwitch = switches.State;
  adapted.TraceSwitch = switches.Trace;
  // Schemes 2 and 3 turn the estimation on, 4 to 7 turn it off because bit 4 is set, and 0 and 1
  // are below the limit.
  adapted.RealRatioEstimation = settings.SyncScheme >= 2 && (settings.SyncScheme & 4) == 0;
  return adapted;
}

}  // namespace Network
