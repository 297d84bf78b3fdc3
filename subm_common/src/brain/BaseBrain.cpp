#include "brain/BaseBrain.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "brain/BaseController.h"
#include "core/DateTime.h"
#include "diag/Environment.h"
#include "core/HighResClock.h"
#include "core/EventQueue.h"
#include "core/MyThread.h"
#include "brain/WatchDog.h"
#include "core/IDebugLog.h"
#include "storage/KeyStorageFiler.h"
#include "storage/KeyStorageProxy.h"
#include "storage/KeyStorageSelfCheck.h"

namespace Core {
namespace {

constexpr unsigned kMinTickDelayMs = 10;
constexpr unsigned kMinWatchDogTimeoutSec = 10;

// Shared between a DoVoidFuncSync caller and the function it posted, so
// either may go first.
struct SyncCall {
  std::mutex mutex;
  std::condition_variable condition;
  bool started = false;
  bool done = false;
  bool abandoned = false;  // the caller gave up before the function started
  bool released = false;   // the posted function was destroyed
  std::exception_ptr error;
};

// Destroyed with the posted function: tells the caller when the event was
// dropped undelivered (posted while the brain thread was ending).
struct ReleaseNotice {
  explicit ReleaseNotice(std::shared_ptr<SyncCall> call) : call(std::move(call)) {}
  ~ReleaseNotice() {
    {
      std::lock_guard<std::mutex> lock(call->mutex);
      call->released = true;
    }
    call->condition.notify_all();
  }
  std::shared_ptr<SyncCall> call;
};

}  // namespace

BaseBrain::BaseBrain(const BaseBrainParams& params)
    : eventQueue_(std::make_unique<Sync::EventQueue>()),
      eventStatistics_(std::make_unique<DurationStatistics>(L"STATISTICS: BrainEvents (ms)")),
      params_(params) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();

  auto selfCheck = Storage::KeyStorageSelfCheck::Create();
  // A call of the storage from another thread runs on the brain thread.
  selfCheck->SetCallRunner([this](const std::function<void()>& fn) { return DoVoidFuncSync(fn); });
  storage_ = selfCheck;
  storageProxy_ = Storage::KeyStorageProxy::Create(
      storage_, [this](const std::function<void()>& fn) { return DoVoidFuncSync(fn); });
  ConstructFrame();
}

BaseBrain::~BaseBrain() {
  watchDog_.reset();
  tickTimer_.StopAndWait();
  eventQueue_.reset();
  // The storage may outlive the brain in another holder's hands: from now on
  // its calls run where they are made.
  if (auto selfCheck = std::dynamic_pointer_cast<Storage::KeyStorageSelfCheck>(storage_)) {
    selfCheck->SetStorageQueueThreadId(0);
    selfCheck->SetCallRunner(nullptr);
  }
  eventStatistics_.reset();
  WriteLog(debugLog_, 1, L"BaseBrain object deleted");
}

// ---- life cycle ----

// Init and Deinit: BaseBrainInit.cpp.

ErrInfo BaseBrain::Start() {
  ERRINFO(ei);
  {
    // A failure ("EventQueue already started") is logged by the result itself.
    ErrInfo started = eventQueue_->Start();
  }
  PostEvent(std::make_shared<Sync::Event>(Sync::kEventBrainStarted));
  OnSecondTimer();
  if (watchDog_) watchDog_->Start();
  // The brain thread runs: the storage's proxy now takes the filer's calls there.
  filer_->ResumeBackupsAndImport();
  return ei;
}

void BaseBrain::Stop() {
  // First, while the brain thread still runs the storage calls of a pass
  // that is under way: afterwards they would run on the filer's thread.
  filer_->PauseBackupsAndImport();
  if (watchDog_) watchDog_->Stop();
  tickTimer_.StopAndWait();
  {
    ErrInfo stopped = eventQueue_->Stop(true);
  }
  SetStorageThread(0);
  SendEvent(std::make_shared<Sync::Event>(Sync::kEventBrainStopping));
}

void BaseBrain::SetStorageThread(unsigned threadId) {
  if (auto selfCheck = std::dynamic_pointer_cast<Storage::KeyStorageSelfCheck>(storage_)) {
    selfCheck->SetStorageQueueThreadId(threadId);
  }
}

void BaseBrain::ApplyWatchDogTimeout(unsigned timeoutSec) {
  if (timeoutSec == 0) {
    // A watchdog of an earlier Init goes too.
    watchDog_.reset();
    WriteLog(debugLog_, 1, L"CoreWatchDog: Disabled");
    return;
  }
  watchDog_ = std::make_unique<WatchDog>(this, std::max(timeoutSec, kMinWatchDogTimeoutSec));
}

// ---- controllers ----

void BaseBrain::AddController(std::unique_ptr<BaseController> controller) {
  if (!controller) return;
  const int32_t id = controller->GetId();
  controllers_[id] = std::move(controller);
}

BaseController* BaseBrain::GetController(int32_t id) const {
  auto it = controllers_.find(id);
  return it == controllers_.end() ? nullptr : it->second.get();
}

void BaseBrain::DeleteControllers() {
  // Ascending id order; each is out of the map before it is destroyed.
  while (!controllers_.empty()) {
    std::unique_ptr<BaseController> controller = std::move(controllers_.begin()->second);
    controllers_.erase(controllers_.begin());
    controller.reset();
  }
}

// ---- event bus ----

std::thread::id BaseBrain::GetBrainThreadId() const { return eventQueue_->GetThreadId(); }

bool BaseBrain::IsBrainThreadOrStopped() const {
  const std::thread::id brainThread = eventQueue_->GetThreadId();
  return brainThread == std::thread::id() || brainThread == std::this_thread::get_id();
}

void BaseBrain::PostEvent(const std::shared_ptr<Sync::Event>& event) { eventQueue_->PostEvent(event); }

void BaseBrain::SendEvent(const std::shared_ptr<Sync::Event>& event) {
  if (!event) return;
  if (IsBrainThreadOrStopped()) {
    Deliver(*event);
    return;
  }
  DoVoidFuncSync([this, event] { Deliver(*event); });
}

void BaseBrain::OnEvent(const std::shared_ptr<Sync::Event>& event) {
  if (!event) return;
  eventStatistics_->SetTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
  SendEvent(event);
  retiredHandlers_.clear();
  eventStatistics_->AddTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
}

void BaseBrain::Deliver(const Sync::Event& event) {
  auto found = subscriptions_.find(event.id);
  if (found == subscriptions_.end()) return;
  std::list<Subscription>& list = found->second;

  struct DepthGuard {
    explicit DepthGuard(BaseBrain& b) : brain(b) { ++brain.deliveryDepth_; }
    ~DepthGuard() {
      // Handlers unsubscribed during the delivery die after it.
      if (--brain.deliveryDepth_ == 0) brain.retiredHandlers_.clear();
    }
    BaseBrain& brain;
  } guard(*this);

  // The next entry is taken after each call, so a handler subscribed during
  // the delivery is called in it. Only the outermost delivery unlinks
  // entries, so a nested one never pulls an entry from under it.
  for (auto entry = list.begin(); entry != list.end();) {
    if (entry->sequence == 0) {
      entry = deliveryDepth_ == 1 ? list.erase(entry) : std::next(entry);
      continue;
    }
    std::shared_ptr<const Handler> handler = entry->handler;
    (*handler)(event);
    ++entry;
  }
}

Sync::SubscriptionHandle BaseBrain::Subscribe(int32_t eventId, const Handler& handler) {
  Sync::SubscriptionHandle handle{eventId, 0};
  auto shared = std::make_shared<const Handler>(handler);
  uint64_t sequence = 0;
  if (!DoVoidFuncSync([&] {
        sequence = ++subscriptionCounter_;
        subscriptions_[eventId].push_back(Subscription{sequence, shared});
      })) {
    return handle;
  }
  handle.sequence = sequence;
  return handle;
}

bool BaseBrain::Unsubscribe(const Sync::SubscriptionHandle& handle) {
  bool removed = false;
  DoVoidFuncSync([&] {
    if (handle.sequence == 0) return;
    auto found = subscriptions_.find(handle.eventId);
    if (found == subscriptions_.end()) return;
    for (Subscription& entry : found->second) {
      if (entry.sequence != handle.sequence) continue;
      entry.sequence = 0;
      if (deliveryDepth_ > 0) retiredHandlers_.push_back(std::move(entry.handler));
      entry.handler.reset();
      removed = true;
      return;
    }
  });
  return removed;
}

void BaseBrain::ClearSubscriptions() {
  DoVoidFuncSync([this] {
    if (deliveryDepth_ == 0) {
      subscriptions_.clear();
      return;
    }
    // Inside a delivery the lists stay; their entries die after it.
    for (auto& [id, list] : subscriptions_) {
      for (Subscription& entry : list) {
        if (entry.sequence == 0) continue;
        entry.sequence = 0;
        retiredHandlers_.push_back(std::move(entry.handler));
      }
    }
  });
}

// ---- running work on the brain thread ----

void BaseBrain::DoVoidFuncAsync(const std::function<void()>& fn) {
  // An empty function would end the brain thread with bad_function_call.
  if (!fn) {
    ERRINFO(ei);
    ei.SetAppError(L"Empty function not queued");  // left unchecked: logged
    return;
  }
  PostEvent(std::make_shared<Sync::DoVoidFuncEvent>(fn));
}

bool BaseBrain::DoVoidFuncSync(const std::function<void()>& fn) {
  return DoVoidFuncSync(fn, std::chrono::milliseconds(replyTimeoutMs_.load()));
}

bool BaseBrain::DoVoidFuncSync(const std::function<void()>& fn, std::chrono::milliseconds timeout) {
  if (IsBrainThreadOrStopped()) {
    fn();
    return true;
  }

  auto call = std::make_shared<SyncCall>();
  auto notice = std::make_shared<ReleaseNotice>(call);
  PostEvent(std::make_shared<Sync::DoVoidFuncEvent>([call, notice, fn] {
    {
      std::lock_guard<std::mutex> lock(call->mutex);
      if (call->abandoned) return;
      call->started = true;
    }
    try {
      fn();
    } catch (...) {
      call->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(call->mutex);
      call->done = true;
    }
    call->condition.notify_all();
  }));
  notice.reset();  // from now on only the posted function holds it

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(call->mutex);
  call->condition.wait_until(lock, deadline, [&] { return call->done || call->released; });
  if (!call->done && call->started) {
    // It runs on the brain thread right now and may use the caller's data:
    // wait for its end.
    call->condition.wait(lock, [&] { return call->done; });
  }
  if (!call->done) {
    if (call->released && eventQueue_->GetThreadId() == std::thread::id()) {
      // Dropped undelivered while the brain thread ended: that thread does
      // not run any more, so the call runs here, as it would after Stop.
      lock.unlock();
      fn();
      return true;
    }
    // It never runs now: the caller can tell it was not carried out.
    call->abandoned = true;
    lock.unlock();
    ERRINFO(timeout);
    timeout.SetAppError(L"Reply timeout");  // left unchecked: written to the debug log
    return false;
  }
  if (call->error) std::rethrow_exception(call->error);
  return true;
}

// ---- ticks ----

unsigned BaseBrain::TickDelayMs(uint64_t nowMs) {
  const uint64_t nextSecondMs = (nowMs / 1000 + 1) * 1000;
  return static_cast<unsigned>(std::max<uint64_t>(nextSecondMs - nowMs, kMinTickDelayMs));
}

void BaseBrain::OnSecondTimer() {
  const int64_t now100ns = tickClock_ ? tickClock_() : os::GetSystemTime100ns();
  const uint64_t ms = static_cast<uint64_t>(std::max<int64_t>(now100ns, 0)) / 10000;
  const uint64_t s = ms / 1000;
  const uint64_t second = s % 60;
  const uint64_t minute = (s / 60) % 60;
  const uint64_t hour = (s / 3600) % 24;

  // Armed only after the tick state is written: the timer's next call, on
  // the timer thread, then sees this one's state.
  struct ArmOnExit {
    ~ArmOnExit() { timer.Start(delayMs); }
    cmn::SimpleTimerCb& timer;
    unsigned delayMs;
  } arm{tickTimer_, TickDelayMs(ms)};

  if (!tickInitialised_) {
    lastSecond_ = second;
    lastMinute_ = minute;
    lastHour_ = hour;
    tickInitialised_ = true;
    return;
  }
  const bool post = !params_.NoTickEvents;
  if (second != lastSecond_) {
    lastSecond_ = second;
    if (post) {
      PostEvent(std::make_shared<Sync::NewSecondEvent>(static_cast<int32_t>(minute), static_cast<int32_t>(second)));
    }
  }
  if (minute != lastMinute_) {
    lastMinute_ = minute;
    if (post) PostEvent(std::make_shared<Sync::NewMinuteEvent>(static_cast<int32_t>(minute)));
  }
  if (hour != lastHour_) {
    lastHour_ = hour;
    if (post) PostEvent(std::make_shared<Sync::NewHourEvent>(static_cast<int32_t>(hour)));
  }
}

}  // namespace Core
