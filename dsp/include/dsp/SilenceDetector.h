// Per-channel silence detector with hysteresis and a hold count, fed one peak
// level per audio block.
//
// A silent detector turns non-silent on one peak above the on level; a
// non-silent one turns silent after `hold_count` updates in a row whose peak
// is at or below the off level. The first update and every change of state
// are reported through the callback. Not thread-safe: one thread feeds a
// detector.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dsp {

class SilenceDetector {
 public:
  using StateCallback = std::function<void(const std::wstring& name, bool silent)>;

  struct Settings {
    std::wstring name;
    uint32_t hold_count = 0;     // in updates
    float on_threshold = 0.0f;   // dB
    float off_threshold = 0.0f;  // dB
    StateCallback state_callback;
  };

  explicit SilenceDetector(const Settings& settings);

  void Update(float peak);

  bool IsSilent() const { return silent_; }
  bool Reported() const { return reported_; }
  float HighestPeak() const { return highest_peak_; }
  void ResetHighestPeak() { highest_peak_ = 0.0f; }
  uint32_t QuietCount() const { return quiet_count_; }
  float OnLevel() const { return on_level_; }
  float OffLevel() const { return off_level_; }
  const std::wstring& Name() const { return name_; }

 private:
  uint32_t hold_count_;
  float on_level_;
  float off_level_;
  float highest_peak_ = 0.0f;
  uint32_t quiet_count_ = 0;
  bool silent_ = true;
  StateCallback state_callback_;
  bool reported_ = false;
  std::wstring name_;
};

}  // namespace dsp
