/*
 * Buffers audio between a pushing and a pulling thread as interleaved floats in one ring,
 * converting other PCM layouts on the way in and out. The three push methods pass through
 * AdmitLocked, which may refuse the push, pad an empty ring or trim a crowded one, and then
 * append. Both pull methods share PullLocked, whose underflow empties the ring so that the next
 * admitted push restores the cushion. mutex_ covers the ring and the scratch buffers, so the
 * Locked helpers expect their caller to hold it.
 */
#include "stretch_buf/BypassStretchBuffer.h"

#include <cstring>
#include <exception>
#include <vector>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "rtp/MediaGraphLabels.h"

namespace Media {

namespace {

using ValueFamily = metrics::CustomFamily<metrics::ValueStat<double>>;

// Whether a buffer's samples can be copied as they are into a FIFO of
// `channels` interleaved floats.
bool IsDirectFloat(const media::AudioBuffer& buffer, size_t channels) {
  const media::AudioBuffer::FormatPtr format = buffer.GetFormat();
  if (!format || buffer.GetChannelCount() != channels) return false;
  const media::AudioCodecType type = format->GetCodecType();
  if (type == media::AudioCodecType::PCM32Float) return true;
  // With one channel, planar and interleaved samples have the same memory layout.
  return channels == 1 && type == media::AudioCodecType::PCM32FloatP;
}

}  // namespace

BypassStretchBuffer::BypassStretchBuffer(metrics::Registry& registry, const metrics::LabelSet& constantLabels,
                                         const BypassStretchBufferParams& params)
    : prefix_(params.Name + L".Bypass"),
      logSwitch_(params.LogSwitch),
      rate_(params.SampleRate),
      channels_(params.Channels) {
  {
    cmn::SharedInstance<EnvironmentCommon> environment;
    log_ = environment.Get()->GetDebugLog();
  }
  try {
    ValueFamily& family = registry.Add<ValueFamily>("buffer_size", "Stretch buffer size statistics (ms)",
                                                    constantLabels);
    sizeStat_ = &family.Add(MakeLabels({kParamBufferSize}));
  } catch (const std::exception& e) {
    // sizeStat_ stays null here, and UpdateSizeStatLocked tests for that.
    Log(0, cmn::FormatW(L"%ls: No size statistic: %ls", prefix_, cmn::Utf8ToWide(e.what())));
  }

  // Widened to 64 bits before multiplying; the division rounds down. 20 ms at 48000 Hz gives 960
  // frames, 5 ms at 44100 Hz gives 220.
  target_ = uint64_t(params.TargetMs) * rate_ / 1000;
  size_ = uint64_t(params.SizeMs) * rate_ / 1000;
  if (logSwitch_) Log(5, prefix_ + L": Creating BP stretch buffer ");

  usable_ = channels_ != 0 && rate_ != 0 && target_ * channels_ <= kMaxSamples && size_ * channels_ <= kMaxSamples;
  if (!usable_) {
    Log(0, cmn::FormatW(L"%ls: Unusable parameters: rate=%u, channels=%u, target=%ums, size=%ums", prefix_,
                        params.SampleRate, params.Channels, params.TargetMs, params.SizeMs));
    return;
  }
  // The ring counts single floats, so frame counts are multiplied by the channel count here and in
  // every later call.
  ring_.Reserve(channels_ * size_);
  format_.Set(media::AudioCodecType::PCM32Float, rate_, uint32_t(channels_), nullptr);
  media::AudioFormat planarFormat;
  planarFormat.Set(media::AudioCodecType::PCM32FloatP, rate_, uint32_t(channels_), nullptr);
  interleaved_ = media::AudioBuffer::CreateForFormatSized(format_, size_);
  planar_ = media::AudioBuffer::CreateForFormatSized(planarFormat, size_);
  // No lock is needed yet, as no other thread can know the object during construction.
  PrefillLocked();
}

BypassStretchBuffer::~BypassStretchBuffer() = default;

void BypassStretchBuffer::Log(int level, const std::wstring& text) const { WriteLog(log_, level, text); }

// Tops the ring up with zeros to the target level, and does nothing when it already holds that
// much.
void BypassStretchBuffer::PrefillLocked() {
  const size_t want = channels_ * target_;
  const size_t have = ring_.Size();
  if (have >= want) return;
  ring_.AppendFrom([](float* dst, size_t count, size_t) { std::memset(dst, 0, count * sizeof(float)); },
                   want - have);
}

// The return value says whether to append, *ok what the push should report. A padded or trimmed
// push returns true with *ok false, so its audio still goes in although the caller sees a failure.
bool BypassStretchBuffer::AdmitLocked(size_t frames, bool* ok) {
  *ok = true;
  if (frames > target_) {
    Log(0, cmn::FormatW(L"%ls: Trying to push %d samples with max capacity of %d samples.", prefix_, int(frames),
                        int(ring_.Capacity() / channels_)));
    *ok = false;
    return false;
  }
  if (ring_.Size() == 0) {
    PrefillLocked();
    *ok = false;
    return true;
  }
  if (ring_.Free() / channels_ >= frames) return true;
  // With a size of 4800 frames, a target of 960 and 4500 buffered, a push of 480 finds 300 free.
  // 3540 frames are dropped, and the append then brings the level to 1440.
  const size_t keep = channels_ * target_;
  if (ring_.Size() > keep) ring_.Drop(ring_.Size() - keep);
  *ok = false;
  if (logSwitch_) Log(0, prefix_ + L": Total overflow");
  return true;
}

bool BypassStretchBuffer::PushBuffer(const media::AudioBufferPtr& buffer) {
  if (!buffer || !buffer->IsValid() || !buffer->IsPcm()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!usable_) return false;
  const uint64_t frames = buffer->GetSampleCount();
  bool ok = false;
  if (!AdmitLocked(size_t(frames), &ok)) return false;
  if (IsDirectFloat(*buffer, channels_)) {
    ring_.Append(reinterpret_cast<const float*>(buffer->GetData()), size_t(frames) * channels_);
    return ok;
  }
  // Other layouts are converted through the scratch buffer. A failure here appends nothing, but
  // padding or trimming already done by AdmitLocked remains.
  if (!interleaved_ || !interleaved_->ResizeSamples(frames, false) ||
      interleaved_->CopySamplesFrom(*buffer, 0, 0, frames) != frames) {
    return false;
  }
  ring_.Append(reinterpret_cast<const float*>(interleaved_->GetData()), size_t(frames) * channels_);
  return ok;
}

// The callback runs with mutex_ held, so it must not call back into this buffer: the mutex is not
// recursive.
bool BypassStretchBuffer::PushFrom(const SamplePullCallback& callback, size_t* frames) {
  if (!frames || !callback) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!usable_) return false;
  bool ok = false;
  if (!AdmitLocked(*frames, &ok)) return false;
  const size_t channels = channels_;
  const uint32_t rate = rate_;
  ring_.AppendFrom(
      [&](float* dst, size_t count, size_t offset) {
        // Count and offset arrive in floats and are passed on in frames: for stereo, 360 floats at
        // offset 600 become 180 frames at frame 300.
        callback(dst, media::SampleCounter(int64_t(count / channels), rate),
                 media::SampleCounter(int64_t(offset / channels), rate), dsp::AudioChannelPlacement::Interleaved,
                 std::nullopt);
      },
      *frames * channels_);
  return ok;
}

bool BypassStretchBuffer::PushSamples(const float* samples, size_t* frames) {
  if (!samples || !frames) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!usable_) return false;
  bool ok = false;
  if (!AdmitLocked(*frames, &ok)) return false;
  // Tested after admission, so even a push of zero frames refills an empty ring with silence.
  if (*frames == 0) return ok;
  if (!interleaved_ || interleaved_->WriteFloat(samples, *frames, uint32_t(channels_), true) != *frames) return false;
  ring_.Append(reinterpret_cast<const float*>(interleaved_->GetData()), *frames * channels_);
  return ok;
}

// Requests beyond the ring's capacity are refused before anything is touched, whereas a mere
// shortage counts as an underflow.
BypassStretchBuffer::PullResult BypassStretchBuffer::PullLocked(media::AudioBuffer& destination) {
  const uint64_t frames = destination.GetSampleCount();
  const size_t need = size_t(frames) * channels_;
  if (ring_.Capacity() < need) {
    Log(0, cmn::FormatW(L"%ls: Trying to pull %d samples with max capacity of %d samples.", prefix_, int(frames),
                        int(ring_.Capacity() / channels_)));
    return PullResult::Refused;
  }
  if (ring_.Size() < need) {
    // The remainder is discarded rather than played: with 300 frames buffered, a pull of 480
    // yields only silence. The size of 0 is what AdmitLocked looks for when it restores the
    // cushion.
    ring_.Clear();
    destination.SetSilence(0xFFFFFFFFu);
    return PullResult::Underflow;
  }
  if (IsDirectFloat(destination, channels_)) {
    ring_.Read(reinterpret_cast<float*>(destination.GetData()), need);
  } else {
    // The scratch buffer is resized before the ring is read, so a refusal at this point loses no
    // buffered audio.
    if (!interleaved_ || !interleaved_->ResizeSamples(frames, false)) return PullResult::Refused;
    ring_.Read(reinterpret_cast<float*>(interleaved_->GetData()), need);
    destination.CopySamplesFrom(*interleaved_, 0, 0, frames);
  }
  UpdateSizeStatLocked(frames);
  return PullResult::Done;
}

void BypassStretchBuffer::UpdateSizeStatLocked(uint64_t frames) {
  // Below 1000 Hz a frame is longer than a millisecond and the
  // milliseconds-per-frame divisor would be 0: no statistic.
  if (!sizeStat_ || rate_ < 1000) return;
  // Integer division: 480 frames at 48000 Hz add 10 ms. With such pulls the 101st reaches 1010,
  // restarts the statistic and becomes its first value.
  statMs_ += double(frames / (rate_ / 1000));
  if (statMs_ > 1000) {
    statMs_ = 0;
    sizeStat_->Reset();
  }
  sizeStat_->AddValue(double(ring_.Size() / channels_));
}

bool BypassStretchBuffer::PullBuffer(const media::AudioBufferPtr& buffer) {
  if (!buffer || !buffer->IsValid() || !buffer->IsPcm()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!usable_) return false;
  return PullLocked(*buffer) == PullResult::Done;
}

bool BypassStretchBuffer::PullSamples(float* samples, size_t* frames) {
  if (!samples || !frames) return false;
  PullResult result = PullResult::Refused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (usable_ && planar_ && planar_->ResizeSamples(*frames, false)) {
      result = PullLocked(*planar_);
      // Runs for an underflow too, which hands the caller the silence written by PullLocked.
      if (result != PullResult::Refused) planar_->ReadFloat(samples, uint32_t(channels_), true);
    }
  }
  // Logged after the lock is released, so writing the line does not hold up the pushing thread.
  if (result != PullResult::Done && logSwitch_) Log(0, prefix_ + L": Total underflow");
  return result == PullResult::Done;
}

size_t* BypassStretchBuffer::GetSize(size_t* frames) {
  if (!frames) return frames;
  std::lock_guard<std::mutex> lock(mutex_);
  *frames = channels_ == 0 ? 0 : ring_.Size() / channels_;
  return frames;
}

void BypassStretchBuffer::SetLogCallback(const StretchBufferTextCallback& callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  logCallback_ = callback;
}

void BypassStretchBuffer::SetErrorCallback(const StretchBufferTextCallback& callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  errorCallback_ = callback;
}

double BypassStretchBuffer::SetIoRatio(const double& ratio) {
  (void)ratio;
  // The requested ratio has no effect; the answer matches GetIoRatio.
  return 1.0;
}

bool BypassStretchBuffer::DumpStatistics(std::wostringstream& out) {
  (void)out;
  return false;
}

}  // namespace Media
