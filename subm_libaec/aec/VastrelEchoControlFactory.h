#pragma once
// Makes the WebRTC audio-processing instances of the engine with the echo
// canceller set up as this program wants it: the extended filter (128 ms
// instead of 48 ms, robust to unreliable delays) and delay-agnostic mode
// (the library estimates the echo delay itself). The library's newer analog
// gain manager is left off, so the gain controller is the plain adaptive
// digital gain control. Release 0.3 takes these options only when an
// instance is made (or, for the echo canceller's, through SetExtraOptions),
// so the factory makes the whole instance.
//
// Failures: Create answers null when the library cannot make an instance.
//
// Thread affinity: none; any thread.

#include <memory>

namespace webrtc {
class AudioProcessing;
class Config;
}  // namespace webrtc

namespace Media::AudioProcessing {

class VastrelEchoControlFactory {
 public:
  // A new instance with every component off; the caller applies its
  // configuration and initialises it.
  virtual std::unique_ptr<webrtc::AudioProcessing> Create();
  virtual ~VastrelEchoControlFactory();

  // The library options of the set-up, with the experimental noise
  // suppression (the transient suppressor) as given.
  static std::unique_ptr<webrtc::Config> MakeOptions(bool transientSuppression);
};

}  // namespace Media::AudioProcessing
