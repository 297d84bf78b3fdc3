#pragma once
// Kv5xx::ButtonPressEmulatorController: the user of console mode. At brain
// start it makes sure a button-press script is stored (storing the default
// two-step script when none is, which is then replayed from the next start
// on), and switches the panel on. While the panel is connected to its
// server with connection data, it replays the script on a thread of its
// own: one screen-joystick event (22) per step, each step followed by its
// wait in whole 100 ms periods, in an endless loop. The replay is
// restarted when the connection data change and stops when the connection
// drops or the brain stops. Only KV5xx panels replay.
//
// A pass over the script that waited no period at all (every TimeOut below
// 100, as in the default script) waits one period before the next pass, so
// the replay never posts back to back without end.
//
// Life cycle: made by Kv5xx::Brain::Init in console mode; subscriptions are
// taken in the constructor; the replay thread is stopped by the brain's
// stopping event and, at the latest, by the destructor. Nothing fails: a
// missing script, device record or connection data means no replay.
//
// Thread affinity: OnInit, OnWorkStateChanged, StartEmulation and
// StopEmulation run on the brain thread (or on the thread that stops the
// brain, once its queue has stopped); the replay thread only reads the
// script and device record kept at brain start and posts events. The
// running flag is atomic; a mutex and condition variable let StopEmulation
// wake the replay thread out of its wait at once. StopEmulation must not be
// called from the replay thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brain/Controller.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "kv5xx/emu/core/EmuButtonPressAlgorithm.h"
#include "kv5xx/emu/core/EmuConfig.h"

class IDebugLog;

namespace Kv5xx {

class ButtonPressEmulatorController : public Core::Controller<Brain, ControllerId> {
 public:
  // The unit of a step's wait.
  static constexpr std::chrono::milliseconds kPeriod{100};

  explicit ButtonPressEmulatorController(Brain& brain);
  ~ButtonPressEmulatorController() override;

  void OnBrainStarted() override { OnInit(); }
  void OnBrainStopping() override;

  void OnInit();
  void OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications);
  // Starts the replay thread unless one is running.
  void StartEmulation();
  // Clears running and joins the replay thread; returns as soon as the
  // thread has seen the flag (at once when it waits).
  void StopEmulation();

  bool IsEmulating() const { return running_.load() && thread_.joinable(); }

  // The screen a joystick belongs to on a panel with two screens (KV518,
  // KV522): joystick div 2 for a joystick above 0; 0 everywhere else.
  static int32_t ScreenIdFor(Vastrel::Core::DeviceType type, int32_t joystickId);
  // The whole periods a step waits after it.
  static int32_t PeriodsOf(int32_t timeOutMs) { return timeOutMs > 0 ? timeOutMs / 100 : 0; }

 private:
  void Log(int level, const std::wstring& text) const;
  void EmulationThread();
  // Waits `periods` periods on the steady clock; false when running was
  // cleared meanwhile.
  bool SleepPeriods(int32_t periods);

  bool switchOn_ = false;
  std::shared_ptr<IDebugLog> debugLog_;
  bool logEnabled_ = false;
  std::wstring logPrefix_ = L"ButtonPressEmulatorController: ";
  std::shared_ptr<const EmuButtonPressAlgorithmValue> script_;
  std::shared_ptr<const EmuConfigValue> config_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};

}  // namespace Kv5xx
