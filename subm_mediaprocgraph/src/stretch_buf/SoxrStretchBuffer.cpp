/*
 * Implements the common part of a stretch buffer that holds audio near a target fill level by
 * resampling it slightly faster or slower. Push and pull calls bring samples to interleaved float
 * where needed, count the frames and hand over to _PushInterleaved, _PushFrom or _PullInterleaved.
 * Init has to succeed before audio is accepted. _UpdateState moves between filling, running and a
 * pending restart, and HandleRatio turns the fill deviation into a new resampler ratio. mutex_
 * guards the state, while the frame counters and ratios are atomic.
 */
#include "stretch_buf/SoxrStretchBuffer.h"

#include <cstring>
#include <exception>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "rtp/MediaGraphLabels.h"
#include "rtp/RtpStretchBufferMetrics.h"
#include "stretch_buf/SoxrStretchBufferOnPull.h"
#include "stretch_buf/SoxrStretchBufferOnPush.h"

namespace Media {

namespace {

// Whether `buffer` holds float frames laid out as `channels` interleaved
// channels (a one-channel planar buffer is laid out the same way).
bool IsInterleavedFloat(const media::AudioBuffer& buffer, size_t channels) {
  const media::AudioBuffer::FormatPtr format = buffer.GetFormat();
  if (!format || buffer.GetChannelCount() != channels) return false;
  const media::AudioCodecType type = format->GetCodecType();
  if (type == media::AudioCodecType::PCM32Float) return true;
  return channels == 1 && type == media::AudioCodecType::PCM32FloatP;
}

}  // namespace

// Never returns null: after a failed Init initialised_ stays false, and the push and pull calls
// answer false from their first check.
std::shared_ptr<SoxrStretchBuffer> SoxrStretchBuffer::Create(metrics::Registry& registry,
                                                             const metrics::LabelSet& labels,
                                                             const std::wstring& name,
                                                             const Network::RtpReceiverInfo& settings) {
  std::shared_ptr<SoxrStretchBuffer> buffer;
  if (settings.SoxrOnPull) {
    buffer = std::make_shared<SoxrStretchBufferOnPull>(registry, labels, name);
  } else {
    buffer = std::make_shared<SoxrStretchBufferOnPush>(registry, labels, name);
  }
  // A failure is the buffer's own business: it stays uninitialised and the
  // unchecked result writes itself to the debug log.
  (void)buffer->Init(settings);
  return buffer;
}

SoxrStretchBuffer::SoxrStretchBuffer(metrics::Registry& registry, const metrics::LabelSet& labels,
                                     const std::wstring& name)
    : name_(name), prefix_(name + L".Soxr"), labels_(labels), registry_(registry) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  deviation_.Init(0);
}

SoxrStretchBuffer::~SoxrStretchBuffer() = default;

void SoxrStretchBuffer::Log(int level, const std::wstring& text) const { WriteLog(log_, level, text); }

void SoxrStretchBuffer::LogPrefixed(int level, const wchar_t* text) const { Log(level, prefix_ + text); }

// Repairs unusable values in place, logging each one, and then lists the affected parameters on
// one line. The order matters: the maximum delay is settled before the target delay is limited by
// it. A maximum of 8 with a target of 40 becomes 20 and then 15.
void SoxrStretchBuffer::CheckParams(SoxrStretchBufferParams& params) const {
  std::vector<const wchar_t*> items;
  const auto corrected = [&](const wchar_t* message, const wchar_t* item) {
    Log(0, prefix_ + L": Bad init parameter: " + message);
    items.push_back(item);
  };
  const uint32_t rate = params.Format.GetSampleFreq();
  if (rate == 0) {
    params.Format.SetSampleFreq(16000);
    corrected(L"Stretch buffer frequency is changed from 0 to 16000", L"frequency");
  } else if (rate % 1000 != 0) {
    LogPrefixed(0, L": Frequency is not a multiplier of 1000.");
    items.push_back(L"frequency");
  }
  if (params.Format.GetNumChans() == 0) {
    params.Format.SetNumChans(1);
    corrected(L"Stretch buffer channels amount is changed from 0 to 1.", L"channels amount");
  }
  if (params.RecvDelayMax < 10) {
    params.RecvDelayMax = 20;
    corrected(L"Stretch buffer size changed to 20 ms.", L"buffer size");
  }
  // RecvDelayMax is at least 10 here, so RecvDelayMax - 5 is never below the lower limit of 5.
  if (params.RecvDelay < 5 || params.RecvDelay > params.RecvDelayMax - 5) {
    params.RecvDelay = params.RecvDelay < 5 ? 5 : params.RecvDelayMax - 5;
    corrected(L"Stretch buffer target size changed.", L"buffer target");
  }
  // Written so that a NaN ratio is corrected too.
  if (!(params.InitialRatio >= 0.1 && params.InitialRatio <= 2.0)) {
    params.InitialRatio = 1.0;
    corrected(L"Initial io ratio is changed to 1.", L"initial io ratio");
  }
  if (items.empty()) return;
  std::wstring list;
  for (const wchar_t* item : items) {
    if (!list.empty()) list += L", ";
    list += item;
  }
  Log(0, prefix_ + L": Your attention is needed to the following parameters: " + list + L".");
}

// Sets the buffer up once, under mutex_; a second call after a success is an error. The error
// returns all come before initialised_ is set, so a buffer that failed refuses audio.
ErrInfo SoxrStretchBuffer::Init(const Network::RtpReceiverInfo& settings) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialised_.load()) return ei.SetAppError(L"SoxrStretchBuffer is already Initialized");
  logSwitch_ = settings.LogSwitch;
  stateSwitch_ = settings.StateSwitch;
  traceSwitch_ = settings.TraceSwitch;
  if (logSwitch_) LogPrefixed(5, L": Soxr StretchBuffer created.");

  params_ = SoxrStretchBufferParams(settings);
  SoxrStretchBufferParams params = params_;
  CheckParams(params);

  format_ = params.Format;
  rate_ = format_.GetSampleFreq();
  channels_ = format_.GetNumChans();
  initialRatio_ = params.InitialRatio;
  currentRatio_.store(initialRatio_);
  // Widened to 64 bits before multiplying; at 48000 Hz a slew of 50 ms is 2400 frames.
  slewFrames_ = uint64_t(rate_) * params.RatioSlewMs / 1000;

  const uint64_t sizeFrames = uint64_t(params.RecvDelayMax) * rate_ / 1000;
  if (sizeFrames * channels_ > kMaxSamples) {
    Log(0, cmn::FormatW(L"%ls: Buffer of %llu frames x %u channels refused", prefix_, (unsigned long long)sizeFrames,
                        unsigned(channels_)));
    return ei.SetAppError(L"Wrong setup parameters for Soxr buffer");
  }
  ring_.Reserve(size_t(sizeFrames) * channels_);
  pushWork_ = media::AudioBuffer::CreateForFormatSized(format_, sizeFrames);
  pullWork_ = media::AudioBuffer::CreateForFormatSized(format_, sizeFrames);
  if (!pushWork_ || !pushWork_->IsValid() || !pullWork_ || !pullWork_->IsValid()) {
    return ei.SetAppError(L"Wrong setup parameters for Soxr buffer");
  }
  // In frames: a delay of 20 ms at 48000 Hz gives 960. The ring counts samples, so comparisons
  // with it have to multiply or divide by channels_.
  target_ = uint64_t(params.RecvDelay) * rate_ / 1000;

  resampler_ = dsp::CreateAudioResamplerDirect(uint32_t(params.ResamplerType));
  if (resampler_) {
    // Up to 10 % faster than the output; the ratio varies from here on.
    if (!resampler_->Init(1.1, 1.0, channels_, true, 0)) {
      Log(0, L"Cannot initialize " + prefix_);
      return ei.SetAppError(L"Error upon creating SoxrStretchBuffer: ");
    }
    // Resamplers start at 1.0; the current ratio must be what they run at.
    if (initialRatio_ != 1.0) resampler_->SetIoRatio(initialRatio_, 0);
  }

  state_ = State::Filling;
  // Statistics are optional: if they can't be made, stats_ stays null and the buffer works on,
  // which is why the uses below test it first.
  try {
    stats_ = std::make_unique<Network::RtpSoxrStretchBufferMetrics>(registry_, labels_, params_, this);
  } catch (const std::exception& e) {
    stats_.reset();
    Log(0, cmn::FormatW(L"%ls: No statistics: %ls", prefix_, cmn::Utf8ToWide(e.what())));
  }
  initialised_.store(true);
  pushed_.store(0);
  pulled_.store(0);

  if (params.RealRatioEstimation) {
    estimator_ = std::make_unique<RealIoRatioEstimator>();
    // The window is 1000 seconds of output and a slice a tenth of a second: at 48000 Hz 48,000,000
    // and 4800 frames, for which the estimator reserves 10,010 slices.
    estimator_->Init(rate_, uint64_t(rate_) * 1000, rate_ / 10);
    estimator_->Filter().Resize(100, initialRatio_);
  } else {
    estimator_.reset();
  }
  rFix_.store(estimator_ ? initialRatio_ : 1.0);
  deviation_.Init(rate_);
  lastSecond_ = 0;

  if (logSwitch_) LogPrefixed(5, L": Soxr StretchBuffer init OK.");
  return ei;
}

void SoxrStretchBuffer::SteerResampler(double ratio, uint64_t slew) {
  if (resampler_) resampler_->SetIoRatio(ratio, slew);
}

void SoxrStretchBuffer::SilenceInterleaved(float* samples, size_t frames) const {
  if (samples) std::memset(samples, 0, frames * channels_ * sizeof(float));
}

SoxrStretchBuffer::State SoxrStretchBuffer::GetState() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

// Carries out the restart that OnSyncError asked for and lets a filling buffer run once it holds
// the target. Both can happen in one call: Reinit keeps audio up to the target level, so a buffer
// that had enough goes straight back to Running. It takes no lock itself, so the caller must hold
// mutex_.
void SoxrStretchBuffer::_UpdateState() {
  if (state_ == State::ReinitPending) {
    state_ = State::Filling;
    (void)Reinit().SetChecked();
  }
  if (state_ == State::Filling && channels_ != 0 && ring_.Size() / channels_ >= target_) state_ = State::Running;
}

// Returns to the initial ratio and clears the measurements while keeping the newest audio. The
// zeroed counters also make the estimator wait through its warm-up again.
ErrInfo SoxrStretchBuffer::Reinit() {
  ERRINFO(ei);
  rFix_.store(initialRatio_);
  if (currentRatio_.load() != initialRatio_) {
    currentRatio_.store(initialRatio_);
    SteerResampler(initialRatio_, slewFrames_);
  }
  state_ = State::Filling;
  pushed_.store(0);
  pulled_.store(0);
  if (estimator_) {
    estimator_->Reset();
    estimator_->Filter().Fill(initialRatio_);
  }
  deviation_.Reset();
  // Only the excess over the target goes, from the oldest end: with a target of 960 stereo frames,
  // 2500 samples lose 580 and leave 1920. Both numbers are whole frames, so the channels stay
  // aligned.
  const size_t keep = channels_ * size_t(target_);
  if (ring_.Size() > keep) ring_.Drop(ring_.Size() - keep);
  if (stats_) {
    if (traceSwitch_) stats_->AddIoRatio(currentRatio_.load());
    if (rate_ != 0) stats_->AddBufferSize(deviation_.Median() * 1000.0 / rate_);
  }
  if (logSwitch_) LogPrefixed(0, L": Reinited");
  return ei;
}

// Runs the control loop. A call in the Running state records how far the fill level is from the
// target, but the ratio is worked out only when the count of whole seconds changes. It is the
// product of the measured long-term ratio and a small correction for the deviation. The caller
// must hold mutex_, as state_ and ring_ are read here without locking.
void SoxrStretchBuffer::HandleRatio(size_t frames) {
  if (state_ != State::Running || rate_ == 0 || channels_ == 0) return;
  const int32_t deviation = int32_t(int64_t(ring_.Size() / channels_) - int64_t(target_));
  deviation_.Push(deviation, frames);
  const uint64_t seconds = deviation_.TotalFrames() / rate_;
  if (seconds == lastSecond_) return;
  lastSecond_ = seconds;

  const double median = deviation_.Median();
  const double mean = deviation_.MovingMean();
  const double medianMs = median * 1000.0 / rate_;
  const double meanMs = mean * 1000.0 / rate_;
  // A deviation is worked off over about a minute; within +-1 ms nothing is
  // corrected.
  double rb = 1.0;
  // Above 1 the resampler takes in more than it gives out, and the level sinks. At 48000 Hz a
  // median of 480 frames (10 ms) gives 480 / 2,880,000 + 1, about 1.000167, which uses up those
  // 480 frames in 60 seconds.
  if (medianMs < -1.0 || medianMs > 1.0) rb = median / (double(rate_) * 60.0) + 1.0;
  const double rfix = estimator_ ? estimator_->Filter().Median() : 1.0;
  rFix_.store(rfix);
  const double ratio = rfix * rb;
  if (!(ratio == currentRatio_.load())) {
    currentRatio_.store(ratio);
    SteerResampler(ratio, 32);
  }
  if (traceSwitch_) {
    Log(2, cmn::FormatW((prefix_ + L": HandleRatio: r_fix=%0.9lf, buf=%0.2lf(%.2lf) ms, r_b=%0.9lf, ratio=%0.9lf")
                            .c_str(),
                        rfix, medianMs, meanMs, rb, ratio));
    if (stats_) stats_->AddIoRatio(currentRatio_.load());
  }
  if (stats_) stats_->AddBufferSize(medianMs);
}

// Passes input to the estimator once more than two seconds have been both pushed and pulled,
// 96,000 frames each at 48000 Hz, so that start-up bursts stay out of the measurement.
void SoxrStretchBuffer::CountEstimatorInput(size_t frames) {
  const uint64_t warm = 2 * uint64_t(rate_);
  if (estimator_ && pushed_.load() > warm && pulled_.load() > warm) estimator_->AddInput(uint32_t(frames));
}

void SoxrStretchBuffer::CountEstimatorOutput(size_t frames) {
  const uint64_t warm = 2 * uint64_t(rate_);
  // The same warm-up as for input keeps both sides of the ratio comparable. AddOutput is true only
  // when a slice closes, so the filter gets one value per slice, and HandleRatio reads its median.
  if (estimator_ && pushed_.load() > warm && pulled_.load() > warm && estimator_->AddOutput(uint32_t(frames))) {
    estimator_->Filter().Push(estimator_->Ratio());
  }
}

// Until the first pull only the first push is counted, so audio queued before playback starts
// doesn't inflate the total. Three pushes of 480 leave 480; once something has been pulled, each
// push adds up.
void SoxrStretchBuffer::CountPushed(size_t frames) {
  if (pushed_.load() == 0 || pulled_.load() != 0) pushed_.fetch_add(frames);
}

// The mirror of CountPushed: of the pulls made before any audio arrived, only the first counts.
void SoxrStretchBuffer::CountPulled(size_t frames) {
  if (pushed_.load() != 0 || pulled_.load() == 0) pulled_.fetch_add(frames);
}

bool SoxrStretchBuffer::PushInterleavedCounted(const float* samples, size_t frames, int64_t start) {
  CountPushed(frames);
  const bool ok = _PushInterleaved(samples, frames);
  if (stats_) stats_->OnPush(start, ok);
  return ok;
}

bool SoxrStretchBuffer::PushBuffer(const media::AudioBufferPtr& buffer) {
  if (!initialised_.load()) return false;
  if (!buffer || !buffer->IsValid() || !buffer->IsPcm() || buffer->GetSampleCount() == 0) return false;
  const int64_t start = os::GetTimeUs();
  const uint64_t frames = buffer->GetSampleCount();
  if (IsInterleavedFloat(*buffer, channels_)) {
    return PushInterleavedCounted(reinterpret_cast<const float*>(buffer->GetData()), size_t(frames), start);
  }
  // pushWork_ is used without mutex_, so pushes must not overlap each other. The pull side has
  // pullWork_, which lets the two sides convert at the same time.
  if (!pushWork_->ResizeSamples(frames, false) || pushWork_->CopySamplesFrom(*buffer, 0, 0, frames) != frames) {
    return false;
  }
  if (stats_) stats_->OnConversionEnd(start);
  return PushInterleavedCounted(reinterpret_cast<const float*>(pushWork_->GetData()), size_t(frames), start);
}

bool SoxrStretchBuffer::PushFrom(const SamplePullCallback& callback, size_t* frames) {
  if (!initialised_.load() || !callback || !frames) return false;
  const int64_t start = os::GetTimeUs();
  CountPushed(*frames);
  const bool ok = _PushFrom(callback, *frames);
  if (stats_) stats_->OnPush(start, ok);
  return ok;
}

bool SoxrStretchBuffer::PushSamples(const float* samples, size_t* frames) {
  if (!initialised_.load() || !samples || !frames) return false;
  const int64_t start = os::GetTimeUs();
  if (!pushWork_->ResizeSamples(*frames, false) ||
      pushWork_->WriteFloat(samples, *frames, uint32_t(channels_), true) != *frames) {
    return false;
  }
  if (stats_) stats_->OnConversionEnd(start);
  return PushInterleavedCounted(reinterpret_cast<const float*>(pushWork_->GetData()), *frames, start);
}

bool SoxrStretchBuffer::PullBuffer(const media::AudioBufferPtr& buffer) {
  if (!initialised_.load()) return false;
  if (!buffer || !buffer->IsValid() || !buffer->IsPcm()) return false;
  const int64_t start = os::GetTimeUs();
  const uint64_t frames = buffer->GetSampleCount();
  bool ok = false;
  if (IsInterleavedFloat(*buffer, channels_)) {
    CountPulled(size_t(frames));
    ok = _PullInterleaved(reinterpret_cast<float*>(buffer->GetData()), size_t(frames));
  } else {
    if (!pullWork_->ResizeSamples(frames, false)) return false;
    CountPulled(size_t(frames));
    ok = _PullInterleaved(reinterpret_cast<float*>(pullWork_->GetData()), size_t(frames));
    // Copied whatever ok is, so the caller also gets what a failed pull left in pullWork_.
    buffer->CopySamplesFrom(*pullWork_, 0, 0, frames);
  }
  if (stats_) {
    stats_->OnPull(start, ok);
    stats_->OnConversionEnd(start);
  }
  return ok;
}

bool SoxrStretchBuffer::PullSamples(float* samples, size_t* frames) {
  if (!initialised_.load() || !samples || !frames) return false;
  const int64_t start = os::GetTimeUs();
  if (!pullWork_->ResizeSamples(*frames, false)) return false;
  CountPulled(*frames);
  const bool ok = _PullInterleaved(reinterpret_cast<float*>(pullWork_->GetData()), *frames);
  if (stats_) stats_->OnPull(start, ok);
  pullWork_->ReadFloat(samples, uint32_t(channels_), true);
  if (stats_) stats_->OnConversionEnd(start);
  return ok;
}

size_t* SoxrStretchBuffer::GetSize(size_t* frames) {
  if (!frames) return frames;
  std::lock_guard<std::mutex> lock(mutex_);
  *frames = channels_ == 0 ? 0 : ring_.Size() / channels_;
  return frames;
}

void SoxrStretchBuffer::SetLogCallback(const StretchBufferTextCallback& callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  logCallback_ = callback;
}

void SoxrStretchBuffer::SetErrorCallback(const StretchBufferTextCallback& callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  errorCallback_ = callback;
}

double SoxrStretchBuffer::SetIoRatio(const double& ratio) {
  currentRatio_.store(ratio);
  return ratio;
}

void SoxrStretchBuffer::OnSyncError() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only marks the restart; the next _UpdateState does the work. Until then HandleRatio returns at
  // once, because the state is not Running.
  state_ = State::ReinitPending;
  if (logSwitch_) LogPrefixed(0, L": OnSyncError");
}

bool SoxrStretchBuffer::DumpStatistics(std::wostringstream& out) {
  if (stats_) stats_->WriteStatistics(out);
  // Logs the whole stream, including whatever the caller had written to it before.
  if (log_) log_->Write(out.str());
  return false;
}

}  // namespace Media
