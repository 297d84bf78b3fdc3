#include "dsp/SilenceDetector.h"

#include "dsp/LevelTools.h"

namespace dsp {

SilenceDetector::SilenceDetector(const Settings& settings)
    : hold_count_(settings.hold_count),
      on_level_(DbToGainF(settings.on_threshold)),
      off_level_(DbToGainF(settings.off_threshold)),
      state_callback_(settings.state_callback),
      name_(settings.name) {}

void SilenceDetector::Update(float peak) {
  if (peak > highest_peak_) highest_peak_ = peak;
  const bool was_silent = silent_;
  if (silent_) {
    if (peak > on_level_) {
      silent_ = false;
      quiet_count_ = 0;
    }
  } else if (peak > off_level_) {
    quiet_count_ = 0;
  } else {
    ++quiet_count_;
    // At or past the count (a hold count of 0 behaves as 1), so the count
    // can never run past it and wrap.
    if (quiet_count_ >= hold_count_) silent_ = true;
  }
  if (silent_ == was_silent && reported_) return;
  reported_ = true;
  if (state_callback_) state_callback_(std::wstring(name_), silent_);
}

}  // namespace dsp
