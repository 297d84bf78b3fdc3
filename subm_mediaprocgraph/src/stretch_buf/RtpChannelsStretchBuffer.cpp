/*
 * Splits a multichannel stream into mono stretch buffers and passes calls on to them. The
 * constructor builds the children, or sets refused_, which the push and pull calls that cover all
 * channels test first. The buffer calls bring audio into planar float, in place where the layout
 * already fits and through a work buffer otherwise, and then go through PushSamples or
 * PullSamples, which hand each child its own block. Size and statistics come from child 0 alone,
 * while GetSizeRange asks every child.
 */
#include "stretch_buf/RtpChannelsStretchBuffer.h"

#include <limits>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "rtp/MediaGraphLabels.h"

namespace Media {

RtpChannelsStretchBuffer::RtpChannelsStretchBuffer(metrics::Registry& registry, const metrics::LabelSet& labels,
                                                   const Network::RtpReceiverInfo& settings,
                                                   const std::wstring& name)
    : registry_(registry) {
  (void)labels;
  std::shared_ptr<IDebugLog> log;
  {
    cmn::SharedInstance<EnvironmentCommon> environment;
    log = environment.Get()->GetDebugLog();
  }
  if (settings.LogSwitch) WriteLog(log, 5, L"Creating channels stretch buffer: " + name);
  const uint32_t channels = settings.Format.GetNumChans();
  if (channels > kMaxChannels) {
    // The count comes from the server: no child is made for it.
    WriteLog(log, 0, cmn::FormatW(L"%ls: %u channels refused (at most %u)", name, channels, unsigned(kMaxChannels)));
    refused_ = true;
    return;
  }
  children_.reserve(channels);
  for (uint32_t i = 0; i < channels; ++i) {
    Network::RtpReceiverInfo child = settings;
    child.Format.SetNumChans(1);
    if (i != 0) {
      child.LogSwitch = false;
      child.StateSwitch = false;
      child.TraceSwitch = false;
    }
    const std::wstring childName = name + L" #" + std::to_wstring(i);
    metrics::LabelSet childLabels;
    childLabels.emplace(kDeviceIdKey, cmn::WideToUtf8(childName));
    childLabels.emplace(kCompSoxrStretchBuffer.first, kCompSoxrStretchBuffer.second);
    children_.push_back(SoxrStretchBuffer::Create(registry_, childLabels, childName, child));
  }
  planarFormat_.Set(media::AudioCodecType::PCM32FloatP, settings.Format.GetSampleFreq(), channels, nullptr);
  work_ = media::AudioBuffer::CreateForFormat(planarFormat_);
  pullWork_ = media::AudioBuffer::CreateForFormat(planarFormat_);
  if (settings.LogSwitch) WriteLog(log, 5, L"Multichannel Duplicate-Delete StretchBuffer created (" + name + L")");
}

RtpChannelsStretchBuffer::~RtpChannelsStretchBuffer() = default;

// A single channel is laid out the same in planar and interleaved float, so a one-child stream
// takes both types in place. A buffer whose channel count differs from the number of children goes
// through the work buffer instead, so that no child reads past its data.
bool RtpChannelsStretchBuffer::IsPlanarFloat(const media::AudioBuffer& buffer) const {
  const media::AudioBuffer::FormatPtr format = buffer.GetFormat();
  if (!format || buffer.GetChannelCount() != children_.size()) return false;
  const media::AudioCodecType type = format->GetCodecType();
  if (type == media::AudioCodecType::PCM32FloatP) return true;
  return children_.size() == 1 && type == media::AudioCodecType::PCM32Float;
}

bool RtpChannelsStretchBuffer::PushBuffer(const media::AudioBufferPtr& buffer) {
  if (refused_) return false;
  if (!buffer || !buffer->IsValid() || !buffer->IsPcm() || buffer->GetSampleCount() == 0) return false;
  const uint64_t frames = buffer->GetSampleCount();
  const float* data = nullptr;
  if (IsPlanarFloat(*buffer)) {
    data = reinterpret_cast<const float*>(buffer->GetData());
  } else {
    // Converts to planar float. A short copy fails the push before any child has been touched, so
    // the children stay level.
    if (!work_ || !work_->ResizeSamples(frames, false) || work_->CopySamplesFrom(*buffer, 0, 0, frames) != frames) {
      return false;
    }
    data = reinterpret_cast<const float*>(work_->GetData());
  }
  size_t n = size_t(frames);
  return PushSamples(data, &n);
}

bool RtpChannelsStretchBuffer::PushFrom(const SamplePullCallback& callback, size_t* frames) {
  if (refused_) return false;
  if (!callback || !frames) return false;
  bool ok = true;
  for (size_t i = 0; i < children_.size(); ++i) {
    // The wrapper replaces the placement and channel that the child passes with SingleChannel and
    // i, so the caller's callback knows which channel to write. It holds callback by reference and
    // is therefore good only during this call.
    const SamplePullCallback channel = [&callback, i](float* dst, const media::SampleCounter& count,
                                                      const media::SampleCounter& offset, dsp::AudioChannelPlacement,
                                                      std::optional<size_t>) {
      callback(dst, count, offset, dsp::AudioChannelPlacement::SingleChannel, i);
    };
    // Each child gets its own copy of the count, so a child that changes it can't alter what the
    // next one is asked to take. The call stands before && so that a failed child doesn't keep the
    // later ones from being fed.
    size_t n = *frames;
    ok = children_[i]->PushFrom(channel, &n) && ok;
  }
  return ok;
}

bool RtpChannelsStretchBuffer::PushSamples(const float* samples, size_t* frames) {
  if (refused_) return false;
  if (!samples || !frames) return false;
  bool ok = true;
  for (size_t i = 0; i < children_.size(); ++i) {
    size_t n = *frames;
    // *frames is also the distance between channel blocks: with 480 frames, child 2 reads from
    // sample 960.
    ok = children_[i]->PushSamples(samples + i * *frames, &n) && ok;
  }
  return ok;
}

bool RtpChannelsStretchBuffer::PullSamples(float* samples, size_t* frames) {
  if (refused_) return false;
  if (!samples || !frames) return false;
  bool ok = true;
  for (size_t i = 0; i < children_.size(); ++i) {
    size_t n = *frames;
    ok = children_[i]->PullSamples(samples + i * *frames, &n) && ok;
  }
  return ok;
}

bool RtpChannelsStretchBuffer::PullBuffer(const media::AudioBufferPtr& buffer) {
  if (refused_) return false;
  if (!buffer || !buffer->IsValid() || !buffer->IsPcm()) return false;
  const uint64_t frames = buffer->GetSampleCount();
  size_t n = size_t(frames);
  if (IsPlanarFloat(*buffer)) return PullSamples(reinterpret_cast<float*>(buffer->GetData()), &n);
  if (!pullWork_ || !pullWork_->ResizeSamples(frames, false)) return false;
  const bool ok = PullSamples(reinterpret_cast<float*>(pullWork_->GetData()), &n);
  // Copied out even when a child failed, so the channels that did deliver still reach the caller.
  buffer->CopySamplesFrom(*pullWork_, 0, 0, frames);
  return ok;
}

size_t* RtpChannelsStretchBuffer::GetSize(size_t* frames) {
  if (!frames) return frames;
  *frames = 0;
  if (!children_.empty()) children_[0]->GetSize(frames);
  return frames;
}

void RtpChannelsStretchBuffer::SetLogCallback(const StretchBufferTextCallback& callback) {
  for (const auto& child : children_) child->SetLogCallback(callback);
}

void RtpChannelsStretchBuffer::SetErrorCallback(const StretchBufferTextCallback& callback) {
  for (const auto& child : children_) child->SetErrorCallback(callback);
}

double RtpChannelsStretchBuffer::SetIoRatio(const double& ratio) {
  (void)ratio;
  return 1.0;
}

bool RtpChannelsStretchBuffer::DumpStatistics(std::wostringstream& out) {
  return children_.empty() ? false : children_[0]->DumpStatistics(out);
}

// Moves one channel by itself, so the caller has to serve all channels equally to keep their fill
// levels together. A refused stream has no children, so the index test turns it away too.
bool RtpChannelsStretchBuffer::PushChannel(size_t channel, const float* samples, size_t* frames) {
  if (channel >= children_.size()) return false;
  return children_[channel]->PushSamples(samples, frames);
}

bool RtpChannelsStretchBuffer::PullChannel(size_t channel, float* samples, size_t* frames) {
  if (channel >= children_.size()) return false;
  return children_[channel]->PullSamples(samples, frames);
}

std::pair<size_t, size_t> RtpChannelsStretchBuffer::GetSizeRange() {
  // Starting from the extreme values lets the first child set both ends: levels of 480, 470 and
  // 495 give (470, 495).
  std::pair<size_t, size_t> range(std::numeric_limits<size_t>::max(), 0);
  for (const auto& child : children_) {
    size_t n = 0;
    child->GetSize(&n);
    range.first = std::min(range.first, n);
    range.second = std::max(range.second, n);
  }
  return range;
}

}  // namespace Media
