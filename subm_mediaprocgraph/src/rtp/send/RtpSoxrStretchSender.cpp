/*
 * Changes the speed of PCM input by a variable ratio before an ordinary RTP sender packs it. Send
 * and SendRaw bring their input to interleaved 32-bit float, _resample runs it through the
 * resampler, and the result goes to sender_, which Init creates for the stream's real format. A
 * new ratio takes effect with the next input. The ratio and the drop counter are atomic, but the
 * input calls share the buffers, so they must not overlap each other, Init or Deinit.
 */
#include "rtp/send/RtpSoxrStretchSender.h"

#include <algorithm>
#include <cmath>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "rtp/MediaGraphLabels.h"
#include "rtp/RtpStretchTransceiver.h"

namespace Network {

namespace {

// Packet lengths beyond this are not a stream's: refused before they size
// the input buffer.
constexpr uint32_t kMaxPacketLengthMs = 1000;

}  // namespace

RtpSoxrStretchSender::RtpSoxrStretchSender(metrics::Registry* registry, const metrics::LabelSet& labels,
                                           const std::wstring& name, INetManager* netManager)
    : RtpSoxrStretchSender(registry, labels, name, netManager, dsp::CreateStretchResampler(0)) {}

// Takes the resampler from outside and owns it. The registry is dereferenced here, so it must not
// be null.
RtpSoxrStretchSender::RtpSoxrStretchSender(metrics::Registry* registry, const metrics::LabelSet& labels,
                                           const std::wstring& name, INetManager* netManager,
                                           std::unique_ptr<dsp::IAudioResamplerDirect> resampler)
    : registry_(registry),
      name_(name + L".Sender"),
      netManager_(netManager),
      resampler_(std::move(resampler)),
      outputBuffer_(media::AudioBuffer::CreateNull()),
      inputBuffer_(media::AudioBuffer::CreateNull()),
      stats_(std::make_unique<RtpSoxrAudioSenderMetrics>(*registry, labels)) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
}

RtpSoxrStretchSender::~RtpSoxrStretchSender() { Deinit(); }

// Only stores the value; _resample compares it with the applied one and passes a change on.
void RtpSoxrStretchSender::SetRatio(double ratio) { targetRatio_.exchange(ratio); }

ErrInfo RtpSoxrStretchSender::Init(const RtpSenderInfo& settings) {
  ERRINFO(ei);
  // These checks run before any member changes, so refused settings leave an earlier stream as it
  // was.
  if (!settings.Format.IsValid()) return ei.SetAppError(L"Invalid audio format");
  if (!settings.AudioDataLength) return ei.SetAppError(L"Init: the stream has no packet length");
  if (*settings.AudioDataLength > kMaxPacketLengthMs) {
    return ei.SetAppError(cmn::FormatW(L"Init: packet length of %u ms is out of range", *settings.AudioDataLength));
  }
  media::AudioFormat working(media::AudioCodecType::PCM32Float, settings.Format.GetSampleFreq(),
                             settings.Format.GetNumChans());
  workingFormat_ = media::AudioFormat::MakeShared(working);
  // At 48000 Hz a 10 ms packet is 480 frames; at 44100 Hz, 5 ms give 220, rounded down from 220.5.
  // The length limit above also keeps the product within 32 bits for usual sample rates.
  const uint32_t packetFrames = settings.Format.GetSampleFreq() * *settings.AudioDataLength / 1000;
  inputBuffer_ = media::AudioBuffer::CreateSized(workingFormat_, packetFrames);
  if (!inputBuffer_) inputBuffer_ = media::AudioBuffer::CreateNull();

  metrics::LabelSet labels;
  labels.emplace(Media::kDeviceIdKey, cmn::WideToUtf8(settings.Name));
  // The old sender is shut down before its successor is set up, so that the two do not compete for
  // the same sockets.
  if (sender_) sender_->Deinit();
  sender_.reset();
  if (registry_ != nullptr && netManager_ != nullptr) {
    sender_ = CreateRtpAudioSender(*registry_, labels, settings.Format, name_, *netManager_);
  }
  if (!sender_) return ei.SetAppError(L"Can't create AudioSender - invalid audio format specified");
  // The inner sender gets the settings unchanged and does the packing for the stream's format
  // itself; only the samples that reach it are stretched.
  ErrInfo inner = sender_->Init(settings);
  if (!inner.IsOk()) return inner;
  // For the interpolating resampler: a largest ratio of 1.1, starting at 1.0.
  resampler_->Init(1.1, 1.0, workingFormat_->GetNumChans(), true, 0);
  return ei;
}

void RtpSoxrStretchSender::Deinit() {
  if (sender_) sender_->Deinit();
  sender_.reset();
  if (resampler_) resampler_->Clear();
  // Send and SendRaw test workingFormat_ and sender_, so PCM input that arrives after this is
  // counted as dropped.
  workingFormat_.reset();
  outputBuffer_ = media::AudioBuffer::CreateNull();
  inputBuffer_ = media::AudioBuffer::CreateNull();
}

void RtpSoxrStretchSender::SendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) {
  const int64_t count = frames.GetCount();
  if (count <= 0) return;
  const bool usable = workingFormat_ && sender_ && channels.size() == workingFormat_->GetNumChans() &&
                      std::none_of(channels.begin(), channels.end(), [](const float* p) { return p == nullptr; });
  if (!usable) {
    droppedInputs_.fetch_add(1);
    return;
  }
  // A single channel needs no interleaving, so the caller's array is read directly.
  if (channels.size() == 1) {
    _resample(channels[0], uint64_t(count));
    return;
  }
  if (!inputBuffer_) inputBuffer_ = media::AudioBuffer::CreateSized(workingFormat_, uint64_t(count));
  if (!inputBuffer_ || !inputBuffer_->ResizeSamples(uint64_t(count), false)) {
    droppedInputs_.fetch_add(1);
    return;
  }
  const auto* sources = reinterpret_cast<const void* const*>(channels.data());
  const uint64_t written =
      inputBuffer_->WriteFromChannels(sources, 32, true, uint64_t(count), uint32_t(channels.size()));
  // Only the frames really written are passed on; a count of 0 makes _resample return at once.
  _resample(reinterpret_cast<const float*>(inputBuffer_->GetData()), written);
}

void RtpSoxrStretchSender::Send(const media::AudioBuffer& buffer) {
  // Buffers that are not PCM are ignored without being counted, whereas a wrong channel count is a
  // counted drop.
  if (!buffer.IsValid() || !buffer.IsPcm()) return;
  if (!workingFormat_ || !sender_ || buffer.GetChannelCount() != workingFormat_->GetNumChans()) {
    droppedInputs_.fetch_add(1);
    return;
  }
  const uint64_t frames = buffer.GetSampleCount();
  if (frames == 0) return;
  const media::AudioCodecType type = buffer.GetSampleType();
  // Planar and interleaved layouts are the same for one channel, so planar mono needs no copy
  // either.
  const bool direct = type == media::AudioCodecType::PCM32Float ||
                      (type == media::AudioCodecType::PCM32FloatP && buffer.GetChannelCount() == 1);
  if (direct) {
    _resample(reinterpret_cast<const float*>(buffer.GetData()), frames);
    return;
  }
  if (!inputBuffer_) inputBuffer_ = media::AudioBuffer::CreateSized(workingFormat_, frames);
  if (!inputBuffer_ || !inputBuffer_->ResizeSamples(frames, false)) {
    droppedInputs_.fetch_add(1);
    return;
  }
  const uint64_t copied = inputBuffer_->CopySamplesFrom(buffer, 0, 0, frames);
  _resample(reinterpret_cast<const float*>(inputBuffer_->GetData()), copied);
}

// Single-channel input has no use here and is ignored.
void RtpSoxrStretchSender::SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) {
  (void)samples, (void)frames, (void)channel;
}

bool RtpSoxrStretchSender::ReportStats(std::wostream& out) { return stats_->WriteStatistics(out); }

void RtpSoxrStretchSender::_resample(const float* input, uint64_t count) {
  if (input == nullptr || count == 0) return;
  // Read once, so that resampler and statistics get the same value even if SetRatio runs
  // meanwhile.
  const double ratio = targetRatio_.load();
  // A ratio is passed on only when it changes, so that a transition is not requested again with
  // every block. NaN on either side counts as a change.
  if (ratio != appliedRatio_ || std::isnan(ratio) || std::isnan(appliedRatio_)) {
    appliedRatio_ = ratio;
    resampler_->SetIoRatio(ratio, kRatioTransitionFrames);
  }
  stats_->AddIoRatio(ratio);

  // Room for twice the input frames: 480 in allow up to 960 out per pass.
  const uint64_t capacity = 2 * count;
  if (!outputBuffer_) outputBuffer_ = media::AudioBuffer::CreateSized(workingFormat_, capacity);
  if (!outputBuffer_) {
    outputBuffer_ = media::AudioBuffer::CreateNull();
    return;
  }
  const uint64_t channels = workingFormat_->GetNumChans();
  uint64_t remaining = count;
  while (remaining > 0) {
    // The previous pass shrank the buffer to what it produced, say 476 frames; it is brought back
    // to 960 before the resampler may write that many.
    if (outputBuffer_->GetSampleCount() != capacity && !outputBuffer_->ResizeSamples(capacity, false)) return;
    uint64_t consumed = 0;
    uint64_t produced = 0;
    resampler_->Process(input, remaining, &consumed, reinterpret_cast<float*>(outputBuffer_->GetData()), capacity,
                        &produced);
    // The next pass overwrites this buffer, so the inner Send has to be done with it on return. A
    // pass that takes input but yields nothing sends nothing.
    if (produced > 0 && outputBuffer_->ResizeSamples(produced, false)) sender_->Send(*outputBuffer_);
    // remaining is unsigned: a larger consumed count would wrap it and keep the loop running past
    // the input.
    consumed = std::min(consumed, remaining);
    remaining -= consumed;
    // Samples are interleaved, so 480 stereo frames move the pointer by 960 floats.
    input += consumed * channels;
    // A pass that neither took nor gave anything would repeat forever.
    if (consumed == 0 && produced == 0) break;
  }
}

}  // namespace Network
