/*
 * Builds WebRTC audio-processing instances from a fixed set of library options. Create leaves the
 * transient suppressor off; ApplyLibraryConfig later passes a fresh MakeOptions result with the
 * wanted value to SetExtraOptions.
 */
#include "aec/VastrelEchoControlFactory.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace Media::AudioProcessing {

VastrelEchoControlFactory::~VastrelEchoControlFactory() = default;

std::unique_ptr<webrtc::Config> VastrelEchoControlFactory::MakeOptions(bool transientSuppression) {
  auto options = std::make_unique<webrtc::Config>();
  // The options object owns what it is given.
  options->Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  options->Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  options->Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  // The one option that varies; the other three stay equal, so options handed on later agree with
  // those used at creation.
  options->Set<webrtc::ExperimentalNs>(new webrtc::ExperimentalNs(transientSuppression));
  return options;
}

std::unique_ptr<webrtc::AudioProcessing> VastrelEchoControlFactory::Create() {
  const std::unique_ptr<webrtc::Config> options = MakeOptions(false);
  return std::unique_ptr<webrtc::AudioProcessing>(webrtc::AudioProcessing::Create(*options));
}

}  // namespace Media::AudioProcessing
