#include "aec/WebRtcLibraryConfig.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "aec/VastrelEchoControlFactory.h"

namespace Media::AudioProcessing {

namespace {

// Keeps the first failure.
void Note(int& first, int code) {
  if (first >= 0 && code < 0) first = code;
}

int EnableMobileEchoControl(webrtc::AudioProcessing& apm, const webrtc::ProcessingConfig* streams) {
  int code = apm.echo_control_mobile()->Enable(true);
  if (code != webrtc::AudioProcessing::kBadSampleRateError || streams == nullptr) return code;
  webrtc::ProcessingConfig low = *streams;
  for (int i = 0; i < webrtc::ProcessingConfig::kNumStreamNames; ++i) {
    low.streams[i].set_sample_rate_hz(webrtc::AudioProcessing::kSampleRate16kHz);
  }
  code = apm.Initialize(low);
  if (code < 0) return code;
  code = apm.echo_control_mobile()->Enable(true);
  const int restored = apm.Initialize(*streams);
  return code < 0 ? code : restored;
}

}  // namespace

WebRtcLibraryConfig MakeLibraryConfig(const AudioProcessorInfo& info) {
  WebRtcLibraryConfig config;
  config.multichannelCapture = info.captureFormat.GetNumChans() > 1;
  config.multichannelRender = info.renderFormat.GetNumChans() > 1;
  config.highPassFilter = info.highPassFilter;
  config.echoCanceller = info.echoCanceller;
  if (info.echoCanceller) {
    config.mobileMode = info.mobileMode;
    config.enforceHighPassFilter = true;
  }
  config.noiseSuppression = info.noiseSuppression;
  if (info.noiseSuppression) config.noiseSuppressionLevel = info.noiseSuppressionLevel;
  config.transientSuppression = info.transientSuppression;
  config.gainController = info.gainController;
  if (info.gainController) config.adaptiveDigitalGain = true;
  config.echoDetector = info.echoDetector;
  return config;
}

int ApplyLibraryConfig(webrtc::AudioProcessing& apm, const WebRtcLibraryConfig& config,
                       const webrtc::ProcessingConfig* streams) {
  int first = 0;
  Note(first, apm.high_pass_filter()->Enable(config.highPassFilter ||
                                              (config.echoCanceller && config.enforceHighPassFilter)));

  // The two echo controls exclude each other: the one not wanted goes first.
  if (config.echoCanceller && config.mobileMode) {
    Note(first, apm.echo_cancellation()->Enable(false));
    Note(first, EnableMobileEchoControl(apm, streams));
  } else {
    Note(first, apm.echo_control_mobile()->Enable(false));
    Note(first, apm.echo_cancellation()->Enable(config.echoCanceller));
  }
  // The extended filter and delay-agnostic mode are set up by the factory at
  // creation; SetExtraOptions hands them on again together with the
  // transient suppression, which it reads from the same options.
  apm.SetExtraOptions(*VastrelEchoControlFactory::MakeOptions(config.transientSuppression));
  if (config.echoCanceller && !config.mobileMode) {
    Note(first, apm.echo_cancellation()->enable_metrics(config.echoDetector));
  }

  if (config.noiseSuppression) {
    // The library's levels are ours by number; another number is refused
    // here, before it becomes a library enumeration value.
    const int level = static_cast<int>(config.noiseSuppressionLevel);
    if (level < webrtc::NoiseSuppression::kLow || level > webrtc::NoiseSuppression::kVeryHigh) {
      Note(first, webrtc::AudioProcessing::kBadParameterError);
    } else {
      Note(first, apm.noise_suppression()->set_level(static_cast<webrtc::NoiseSuppression::Level>(level)));
    }
  }
  Note(first, apm.noise_suppression()->Enable(config.noiseSuppression));

  if (config.gainController && config.adaptiveDigitalGain) {
    Note(first, apm.gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital));
  }
  Note(first, apm.gain_control()->Enable(config.gainController));
  return first;
}

}  // namespace Media::AudioProcessing
