#pragma once
// The configuration of the WebRTC audio-processing library made from the
// processor's options, and the code that applies it to a library instance.
//
// The library here is release 0.3 (Debian 12). Its components stand in for
// the newer library's: the echo canceller runs with the extended filter and
// delay-agnostic (VastrelEchoControlFactory sets both up), "mobile mode" is
// the mobile echo control, the gain controller is the adaptive digital gain
// control, transient suppression is the experimental noise suppression, and
// the echo detector reads the echo canceller's per-frame echo decision. The
// instance keeps no readable copy of its configuration, so the engine keeps
// the last one it applied and rebuilds from it.
//
// Thread affinity: none; the engine applies a configuration on the thread
// that owns its instance at that moment.

#include "aec/AudioProcessorSettings.h"

namespace webrtc {
class AudioProcessing;
class ProcessingConfig;
}  // namespace webrtc

namespace Media::AudioProcessing {

struct WebRtcLibraryConfig {
  // Release 0.3 picks its processing rate itself, up to 48 kHz, and always
  // processes every channel; these record what the options ask for.
  int maximumProcessingRate = 48000;
  bool multichannelCapture = false;
  bool multichannelRender = false;
  bool highPassFilter = false;
  bool echoCanceller = false;
  bool mobileMode = false;
  // The echo canceller runs behind the high-pass filter.
  bool enforceHighPassFilter = false;
  bool noiseSuppression = false;
  SuppressionLevel noiseSuppressionLevel = SuppressionLevel::Low;
  bool transientSuppression = false;
  bool gainController = false;
  bool adaptiveDigitalGain = false;
  bool echoDetector = false;

  friend bool operator==(const WebRtcLibraryConfig&, const WebRtcLibraryConfig&) = default;
};

WebRtcLibraryConfig MakeLibraryConfig(const AudioProcessorInfo& info);

// Switches the instance's components as `config` says. The mobile echo
// control refuses to start on an instance initialised above 16 kHz; with
// `streams` given, the instance is then initialised at 16 kHz for the
// switch and again with `streams` (the library then processes the capture
// stream at 16 kHz). Returns 0, or the first negative code of the library.
int ApplyLibraryConfig(webrtc::AudioProcessing& apm, const WebRtcLibraryConfig& config,
                       const webrtc::ProcessingConfig* streams);

}  // namespace Media::AudioProcessing
