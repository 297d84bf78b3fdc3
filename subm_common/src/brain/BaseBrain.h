#pragma once
// Core::BaseBrain: the frame both programs stand on. It owns an event queue
// whose one dispatch thread is the brain thread; handlers subscribed by event
// id receive posted and sent events there; functions run on the brain thread
// with or without waiting; whole-second, minute and hour ticks are posted
// from the process timer thread; controllers are kept by id; the key storage
// lives on the brain thread (storage, for code on it) and is reached from
// other threads through the storage proxy.
//
// Life cycle, called by the program's runner on one thread:
//   construct -> Init -> Start -> ... -> Stop -> Deinit -> destroy.
// A derived brain is stopped before it is destroyed: its handlers may use
// its own members, which die before the base destructor stops the thread.
// Derived brains call the base first in Init and Start and last in Stop and
// Deinit. Before Start and after Stop, Subscribe, SendEvent and
// DoVoidFuncSync run at once on the calling thread.
//
// Thread affinity: the subscription table, the controllers and the storage
// are touched only on the brain thread (or on the runner's thread while the
// brain thread does not run); PostEvent, SendEvent, Subscribe, Unsubscribe,
// DoVoidFuncAsync and DoVoidFuncSync may be called from any thread. A handler
// must not wait for a thread that is itself blocked in a call that waits for
// the brain thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brain/BaseBrainConfig.h"
#include "core/ErrInfo.h"
#include "core/EventInterfaces.h"
#include "core/SimpleTimer.h"
#include "diag/StatisticsDuration.h"
#include "metrics/Registry.h"
#include "storage/IKeyStorage.h"

class HardwareComputation;
class IDebugLog;
class StatisticCollector;

namespace Storage {
class IKeyStorageFiler;
class KeyStorageLogger;
}  // namespace Storage

namespace Sync {
class EventQueue;
}

namespace Core {

class BaseController;
class WatchDog;

// What a derived brain hands to the base constructor.
struct BaseBrainParams {
  // The value of each configuration key that the stored "BaseBrainConfig"
  // record does not set.
  BaseBrainConfigDefaults ConfigDefaults;
  std::wstring AppFolder;                       // empty: the program folder
  std::wstring StorageFolderName = L"storage";  // joined to the app folder
  std::wstring EditFolderName = L"storage-edit";
  bool NoTickEvents = false;  // true: no new-second, -minute and -hour events
  bool ClearStorage = false;  // true: delete every stored value after loading
  Storage::KeyValuePairs InitialValues;
};

class BaseBrain : public Sync::IEventListener, public Sync::IEventSubscribe, public Sync::IEventSender {
 public:
  using Handler = std::function<void(const Sync::Event&)>;
  // System time in 100-ns units since 1970-01-01 UTC.
  using TickClock = std::function<int64_t()>;

  static constexpr std::chrono::milliseconds kDefaultReplyTimeout{1000 * 1000};

  explicit BaseBrain(const BaseBrainParams& params = BaseBrainParams());
  BaseBrain(const BaseBrain&) = delete;
  BaseBrain& operator=(const BaseBrain&) = delete;
  virtual ~BaseBrain();

  // The listener operation: the event queue delivers every event here, on
  // the brain thread.
  void OnEvent(const std::shared_ptr<Sync::Event>& event) override;

  // On the initialising thread, before Start: registers and loads the
  // storage, applies the stored configuration (watchdog, operation log) and
  // makes the brain's own subscriptions. Fails with "CANNOT READ STORAGE -
  // JSON FILE(S) CORRUPTED" when the storage was not read completely, unless
  // the configuration says to ignore that; the brain is then not started.
  // The error's further lines name each file that could not be read and say
  // why (the filer's load failures).
  virtual ErrInfo Init();
  // After Stop: clears all subscriptions, deletes the controllers, stops the
  // operation log (writing its pending lines) and removes the storage from
  // the filer, which writes what is queued and ends its writer thread.
  virtual void Deinit();
  // Starts the brain thread, posts the brain-started event (110002), arms
  // the whole-second tick, starts the watchdog and lets the filer run its
  // edit import and backups (held back from construction on). A failed start
  // of the queue is logged, not returned.
  virtual ErrInfo Start();
  // Holds back the filer's edit import and backups (waiting for a pass under
  // way), stops watchdog, ticks and brain thread (queued events are
  // dropped), then sends the brain-stopping event (110003) on the calling
  // thread.
  virtual void Stop();

  // Event bus (any thread).
  Sync::SubscriptionHandle Subscribe(int32_t eventId, const Handler& handler) override;
  bool Unsubscribe(const Sync::SubscriptionHandle& handle) override;
  void SendEvent(const std::shared_ptr<Sync::Event>& event) override;
  void PostEvent(const std::shared_ptr<Sync::Event>& event) override;

  // Queues `fn` to run on the brain thread; `fn` must not be empty.
  void DoVoidFuncAsync(const std::function<void()>& fn);
  // Runs `fn` on the brain thread and waits for it: at once on the calling
  // thread when that is the brain thread or the brain thread does not run.
  // An exception thrown by `fn` is thrown again here. Returns false, with
  // the entry "Reply timeout" in the debug log, when `fn` had not started by
  // the reply time-out (or nothing on the brain thread runs posted
  // functions); it then never runs. A call that started in time is waited
  // for to its end, so `fn` may refer to the caller's data.
  bool DoVoidFuncSync(const std::function<void()>& fn);
  // The same with a time-out of the caller's own in place of the reply
  // time-out, for a caller that must not wait long (a window's thread).
  bool DoVoidFuncSync(const std::function<void()>& fn, std::chrono::milliseconds timeout);

  // The tick timer's callback (process timer thread; first call from Start).
  void OnSecondTimer();
  // Delay to the next whole second of `nowMs` (ms since 1970), at least 10 ms.
  static unsigned TickDelayMs(uint64_t nowMs);

  // True on the brain thread, or on any thread while it does not run.
  bool IsBrainThreadOrStopped() const;
  std::thread::id GetBrainThreadId() const;

  // The key storage for code on the brain thread, and the proxy for code on
  // any other thread.
  const std::shared_ptr<Storage::IKeyStorage>& GetStorage() const { return storage_; }
  const std::shared_ptr<Storage::IKeyStorage>& GetStorageProxy() const { return storageProxy_; }

  BaseController* GetController(int32_t id) const;
  template <class T>
  T* GetController(int32_t id) const {
    return dynamic_cast<T*>(GetController(id));
  }

  // Settings for tests and tools; set before Start.
  void SetReplyTimeout(std::chrono::milliseconds timeout) { replyTimeoutMs_.store(timeout.count()); }
  void SetTickClock(TickClock clock) { tickClock_ = std::move(clock); }

 protected:
  struct Subscription {
    uint64_t sequence = 0;  // 0: unsubscribed, removed at the next delivery
    std::shared_ptr<const Handler> handler;
  };

  // Takes the controller into the map under its id, replacing (deleting) one
  // kept under the same id.
  void AddController(std::unique_ptr<BaseController> controller);
  // Deletes every controller, in ascending id order.
  void DeleteControllers();
  void ClearSubscriptions();
  // Makes the watchdog for a configured time-out: 0 gives none (an earlier
  // one is stopped and dropped; the log entry "CoreWatchDog: Disabled");
  // below 10 s counts as 10 s.
  void ApplyWatchDogTimeout(unsigned timeoutSec);

  const BaseBrainParams& GetParams() const { return params_; }
  const std::wstring& GetAppFolder() const { return appFolder_; }
  const std::wstring& GetStorageFolder() const { return storageFolder_; }

  std::shared_ptr<IDebugLog> debugLog_;
  std::unique_ptr<Sync::EventQueue> eventQueue_;
  // Time spent delivering each event, in ms; brain thread only.
  std::unique_ptr<DurationStatistics> eventStatistics_;
  cmn::SimpleTimerCb tickTimer_;
  std::unique_ptr<WatchDog> watchDog_;
  std::shared_ptr<Storage::IKeyStorage> storage_;       // a KeyStorageSelfCheck
  std::shared_ptr<Storage::IKeyStorage> storageProxy_;  // a KeyStorageProxy over storage_
  std::map<int32_t, std::unique_ptr<BaseController>> controllers_;

  // The storage's files, configuration and reports (see BaseBrainInit.cpp).
  metrics::Registry metricsRegistry_;  // filled by the derived brain's components
  std::wstring appFolder_;             // normalised
  std::shared_ptr<HardwareComputation> processStatistics_;
  std::shared_ptr<StatisticCollector> statisticCollector_;
  std::wstring storageFolder_;  // normalised
  std::shared_ptr<Storage::IKeyStorageFiler> filer_;
  std::shared_ptr<Storage::KeyStorageLogger> operationLogger_;
  int64_t storageIndex_ = -1;  // the filer's index of storage_
  // Copied from event 110012.
  bool brainFlag1_ = false;
  bool brainFlag2_ = false;

 private:
  void Deliver(const Sync::Event& event);
  void SetStorageThread(unsigned threadId);
  // Construction of the storage's filer, the reports and the folders.
  void ConstructFrame();

  BaseBrainParams params_;
  bool listening_ = false;

  // Tick state: touched only by OnSecondTimer.
  TickClock tickClock_;
  bool tickInitialised_ = false;
  uint64_t lastSecond_ = 0;
  uint64_t lastMinute_ = 0;
  uint64_t lastHour_ = 0;

  // Event bus state: brain thread only.
  uint64_t subscriptionCounter_ = 0;
  std::map<int32_t, std::list<Subscription>> subscriptions_;
  std::vector<std::shared_ptr<const Handler>> retiredHandlers_;
  int deliveryDepth_ = 0;

  std::atomic<int64_t> replyTimeoutMs_{kDefaultReplyTimeout.count()};
};

}  // namespace Core
