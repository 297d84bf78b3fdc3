/*
 * Replays a stored script of joystick presses as brain events for as long as the emulated panel is
 * connected to its server. The work-state subscription drives it: each stored change reaches
 * OnWorkStateChanged, which compares the old and new records and starts, stops or restarts the
 * replay thread. The brain side and that thread share running_, guarded for waiting by wakeMutex_
 * and wake_, while the script and device record are loaded in OnInit and then only read. OnInit
 * therefore has to run before a replay can have anything to post.
 */
#include "kv5xx/emu/core/ButtonPressEmulatorController.h"

#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "storage/TypedValue.h"

namespace Kv5xx {

namespace {

// Joystick 0 is pressed down and released. A TimeOut of 10 gives 10 / 100 = 0 whole periods, so
// both events are posted back to back and the one-period wait at the end of a pass sets the pace,
// at most about ten passes a second.
EmuButtonPressAlgorithm MakeDefaultScript() {
  EmuButtonPressAlgorithm script;
  script.EmuButtonPressSteps.push_back({0, BtnDirection::down, BtnAction::pressed, 10});
  script.EmuButtonPressSteps.push_back({0, BtnDirection::down, BtnAction::released, 10});
  return script;
}

// The connection data the replay depends on.
bool ConnectionDataDiffer(const EmuWorkState& a, const EmuWorkState& b) {
  // These five fields alone decide on a restart while connected. A change of another work-state
  // field, such as Started, leaves a running replay alone.
  return a.ClientIpAddr1 != b.ClientIpAddr1 || a.ClientIpAddr2 != b.ClientIpAddr2 ||
         a.ActiveServerIpAddr1 != b.ActiveServerIpAddr1 || a.ActiveServerIpAddr2 != b.ActiveServerIpAddr2 ||
         a.ActiveServerRtpPort != b.ActiveServerRtpPort;
}

}  // namespace

ButtonPressEmulatorController::ButtonPressEmulatorController(Brain& brain)
    : Controller(brain, ControllerId::ButtonPressEmulatorController) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();
  // Read once here, so a later change of the log settings does not reach this controller.
  logEnabled_ = debugLog_ && debugLog_->IsLogEnabled(L"ButtonPressEmulatorController");
  const std::shared_ptr<Storage::IKeyStorage>& storage = brain.GetStorage();
  if (storage) {
    AddStorageSubscription(storage->SubscribeKey(
        EmuWorkStateKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnWorkStateChanged(n); }));
  }
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// even if the brain's stopping event never came.
ButtonPressEmulatorController::~ButtonPressEmulatorController() { StopEmulation(); }

void ButtonPressEmulatorController::Log(int level, const std::wstring& text) const {
  if (logEnabled_) WriteLog(debugLog_, level, logPrefix_ + text);
}

void ButtonPressEmulatorController::OnBrainStopping() {
  StopEmulation();
  CancelStorageSubscriptions();
}

int32_t ButtonPressEmulatorController::ScreenIdFor(Vastrel::Core::DeviceType type, int32_t joystickId) {
  // Integer division pairs the joysticks: on a KV522, joystick 1 gives screen 0, joysticks 2 and 3
  // give screen 1, and joystick 4 gives screen 2. Zero and negative ids fall to screen 0.
  const bool twoScreens = type == Vastrel::Core::DeviceType::KV518 || type == Vastrel::Core::DeviceType::KV522;
  return twoScreens && joystickId > 0 ? joystickId / 2 : 0;
}

void ButtonPressEmulatorController::OnInit() {
  Brain& brain = GetBrain();
  const std::shared_ptr<Storage::IKeyStorage>& storage = brain.GetStorage();
  script_ = Storage::GetValue<EmuButtonPressAlgorithm>(storage, EmuButtonPressAlgorithmKey());
  if (!script_) {
    // Stored for the next start; this run replays nothing.
    if (auto created = Storage::CreateValue<EmuButtonPressAlgorithm>()) {
      created->Record() = MakeDefaultScript();
      Storage::StoreValue(storage, EmuButtonPressAlgorithmKey(), created,
                          Storage::MakeSystemOperationInfo(L"ButtonPressEmulatorController::OnInit::"
                                                           L"EmuButtonPressAlgorithmValue"));
    }
  }
  // Kept as read at brain start; the replay goes on using this record's device type when a newer
  // one is stored.
  config_ = Storage::GetValue<EmuConfig>(storage, EmuConfigKey());

  switchOn_ = true;
  // Queued on the brain instead of done inline. The work state is fetched when the function runs,
  // so the copy starts from the record stored at that moment, and without a record nothing is
  // stored.
  brain.DoVoidFuncAsync([this] {
    const std::shared_ptr<Storage::IKeyStorage>& store = GetBrain().GetStorage();
    // The change is made on a clone that then replaces the stored record, so holders of the old
    // one see no change and a listener can compare the two.
    auto state = Storage::CloneValue<EmuWorkState>(Storage::GetValue<EmuWorkState>(store, EmuWorkStateKey()));
    if (!state) return;
    state->Record().Started = switchOn_;
    Storage::StoreValue(store, EmuWorkStateKey(), state,
                        Storage::MakeSystemOperationInfo(L"ButtonPressEmulatorController::OnInit::"
                                                         L"updateWorkStateValue"));
  });
  Log(1, L"Initialized");
}

void ButtonPressEmulatorController::OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const Storage::NotifyStruct& change = notifications.front();
  const auto newState = Storage::CastValue<EmuWorkState>(change.NewValue);
  const auto oldState = Storage::CastValue<EmuWorkState>(change.OldValue);
  // Without both records there is no transition to judge, so nothing is started or stopped.
  if (!newState || !oldState) return;
  if (change.OldValue == change.NewValue || oldState->Record() == newState->Record()) return;
  if (!GetBrain().IsKv5xxDevice()) return;

  const EmuWorkState& before = oldState->Record();
  const EmuWorkState& after = newState->Record();
  if (!before.ConnectedToServer && after.ConnectedToServer) {
    // The first client address, first server address and RTP port are required; the second
    // addresses may be empty.
    if (!after.ClientIpAddr1.empty() && !after.ActiveServerIpAddr1.empty() && after.ActiveServerRtpPort != 0) {
      StartEmulation();
    } else {
      Log(0, L"Connected but not received server connection data");
    }
  } else if (before.ConnectedToServer && !after.ConnectedToServer) {
    StopEmulation();
  } else if (before.ConnectedToServer && after.ConnectedToServer && ConnectionDataDiffer(before, after)) {
    StopEmulation();
    StartEmulation();
  }
}

void ButtonPressEmulatorController::StartEmulation() {
  if (thread_.joinable()) {
    // One replay at a time: a running one goes on; one that ended by itself
    // (nothing to replay) is collected first.
    if (running_.load()) return;
    thread_.join();
  }
  running_.store(true);
  thread_ = std::thread([this] { EmulationThread(); });
  Log(1, L"Started");
}

void ButtonPressEmulatorController::StopEmulation() {
  {
    // The flag is cleared under the mutex SleepPeriods holds while it tests it. Without the lock,
    // the change and the notify could fall between that test and the wait, and the thread would
    // sleep out its period.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    running_.store(false);
  }
  wake_.notify_all();
  // After the join no further event is posted, which lets a restart begin a new pass without
  // mixing in events of the old one.
  if (thread_.joinable()) thread_.join();
}

bool ButtonPressEmulatorController::SleepPeriods(int32_t periods) {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  for (int32_t i = 0; i < periods; ++i) {
    // Each period gets a new deadline on the steady clock, so a change of the system time does not
    // alter the wait. A TimeOut of 250 arrives as 2 periods and waits about 200 ms.
    const auto end = std::chrono::steady_clock::now() + kPeriod;
    if (wake_.wait_until(lock, end, [this] { return !running_.load(); })) return false;
  }
  return running_.load();
}

void ButtonPressEmulatorController::EmulationThread() {
  if (!script_ || !config_ || script_->EmuButtonPressSteps.empty()) return;
  const std::vector<EmuButtonPressStep>& steps = script_->EmuButtonPressSteps;
  const Vastrel::Core::DeviceType deviceType = config_->DeviceType;
  Brain& brain = GetBrain();

  while (running_.load()) {
    // Tracks whether this pass waited at all; a single step of 100 ms or more is enough to skip
    // the extra wait at the end.
    bool slept = false;
    for (const EmuButtonPressStep& step : steps) {
      ScreenJoystickActionData data;
      data.JoystickId = step.JoystickId;
      data.Direction = static_cast<int32_t>(step.BtnDirection);
      data.Action = static_cast<int32_t>(step.BtnAction);
      data.ScreenId = ScreenIdFor(deviceType, step.JoystickId);
      // Checked before each post because a step without a whole period never enters SleepPeriods,
      // where a stop would otherwise be noticed.
      if (!running_.load()) return;
      brain.PostEvent(std::make_shared<ScreenJoystickActionEvent>(data));
      const int32_t periods = PeriodsOf(step.TimeOut);
      if (periods > 0) {
        slept = true;
        if (!SleepPeriods(periods)) return;
      }
    }
    // A script of short steps only would otherwise post without pause.
    if (!slept && !SleepPeriods(1)) return;
  }
}

}  // namespace Kv5xx
