/*
 * Runs sockets on one service thread that waits for readiness and then visits every registered
 * socket, with an optional second thread for callback jobs. Sockets live in a slot collection, and
 * the slot number together with the socket's identifier forms the watch key that leads readiness
 * back to its socket. Process waits, records the readiness, copies the socket list under the
 * registry lock and handles the sockets outside it. Where a socket's lock and the registry lock
 * are both held, the socket's lock is taken first. Callback jobs pass through a ring buffer to
 * PostProcess.
 */
#include "sockets/NetManager.h"

#include <algorithm>
#include <sstream>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "core/MyThread.h"
#include "core/RealtimePriority.h"
#include "core/SystemError.h"
#include "diag/Environment.h"
#include "sockets/SleepMicroseconds.h"
#include "sockets/NetManagerMulti.h"
#include "sockets/TcpListenSock.h"
#include "sockets/TcpSecureSock.h"
#include "sockets/TcpSock.h"
#include "sockets/UdpSock.h"

namespace Network {
namespace {

// Indexed by the kDur values, so the order here must follow that enumeration. The counter labels
// below depend on the kCnt values in the same way.
const wchar_t* const kDurationNames[kDurCount] = {
    L"Total (mks)",   L"Wait (mks)",          L"UdpRecv (mks)",      L"UdpRecvCallback (mks)",
    L"UdpSendSleep (mks)", L"UdpSendSync (mks)", L"UdpSendAsync (mks)", L"TcpRecv (mks)",
    L"TcpRecvCallback (mks)", L"TcpSend (mks)", L"TlsHandshake (mks)",
};

const wchar_t* const kCounterLabels[kCntCount] = {
    L" UdpRecvBytes=",      L" UdpSentSyncBytes=",    L" UdpSentAsyncBytes=",
    L" UdpSendSyncDrops=",  L" UdpSendAsyncDrops=",   L" UdpSendSyncBlocks=",
    L" UdpSendAsyncBlocks=", L" TcpRecvBytes=",        L" TcpSendBytes=",
};

// The collection grows when at most 43 slots are free and is trimmed only while at least 44 are.
// Once it has been in use, it therefore keeps at least 43 free slots until ClearAll empties it.
constexpr size_t kGrowStep = 128;
constexpr size_t kGrowWhenFreeAtMost = 43;
constexpr size_t kTrimWhileFreeAtLeast = 44;

// The epoll key of a registered socket: its identifier and its slot.
uint64_t SocketKey(const BaseSock& sock) {
  // Identifier 7 in slot 3 gives 0x0000000700000003. The inner cast keeps a slot of -1 from
  // spreading its sign bits over the identifier.
  return (static_cast<uint64_t>(sock.GetId()) << 32) | static_cast<uint32_t>(sock.registryIndex_);
}

const wchar_t* OnOff(bool on) { return on ? L"ON" : L"OFF"; }

}  // namespace

// Zero or one worker gives the single-threaded manager. The object comes from new and nothing here
// keeps the pointer, so the caller has to dispose of it.
INetManager* INetManager::Create(const wchar_t* name, bool start, uint32_t workers, bool postProcess) {
  if (workers > 1) return new NetManagerMulti(name, start, workers, postProcess);
  return new NetManager(name, start, postProcess);
}

NetManager::NetManager(const wchar_t* name, bool start, bool postProcess)
    : postProcess_(postProcess), name_(name ? name : L""), registryMutex_(L"NetManager::ServicedSocketsMutex", NamedMutex::kRecursive) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  if (log_) {
    // Statistics are on unless the general stream or the one with this manager's name reports
    // state 1. Detailed logging needs level 4 or more and one of the two log names enabled.
    statistic_ = !(log_->GetLogStreamState(L"NetManager-Stat") == 1 ||
                   log_->GetLogStreamState(L"NetManager-" + name_ + L"-Stat") == 1);
    logging_ = log_->GetLoggingLevel() >= 4 &&
               (log_->IsLogEnabled(L"NetManager") || log_->IsLogEnabled(L"NetManager-" + name_));
  } else {
    statistic_ = true;
  }
  ring_.resize(kRingSlots);
  statPrefix_ = L"STATISTICS: " + name_ + L": ";
  WriteLevel(0, cmn::FormatW(L"NetManager \"%ls\" created; statistic is %ls; logging is %ls; watcher %ls", name_,
                             OnOff(statistic_), OnOff(logging_), L"WinSock2"));
  // Microseconds per counter tick: a frequency of 10000000 gives 0.1. A frequency of 0 falls back
  // to 1.0 instead of dividing by zero.
  const double scale = os::GetPerfFrequency() ? 1000000.0 / static_cast<double>(os::GetPerfFrequency()) : 1.0;
  durations_.reserve(kDurCount);
  for (uint32_t i = 0; i < kDurCount; ++i) {
    durations_.emplace_back(kDurationNames[i]);
    durations_.back().Init(1, scale);
  }
  // The threads start last, because they use the ring, the durations and the log settings filled
  // in above.
  if (start && watcher_.IsValid()) StartThreads();
}

NetManager::~NetManager() {
  // Both threads must have ended before the timers, the sockets and the ring are taken down
  // without them.
  StopThreads();
  WriteLevel(0, cmn::FormatW(L"NetManager \"%ls\" destroyed", name_));
  tlsTimers_.ClearAll();
  // A service that never ran (or was stopped and filled again) still closes
  // its sockets, so none is left pointing at it.
  if (GetNumSockets() != 0) ClearAll();
  // Jobs still in the ring are released without being run.
  for (auto& job : ring_) job.reset();
}

void NetManager::WriteLevel(int level, std::wstring text) {
  if (log_) log_->WriteLevel(std::move(text), level);
}

void NetManager::StartThreads() {
  // The flag is set before the threads exist, since both loops test it first and would otherwise
  // end at once.
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this] { Process(); });
  if (postProcess_) postThread_ = std::thread([this] { PostProcess(); });
}

void NetManager::StopThreads() {
  // The exchange lets just one caller do the stopping. Another caller returns at once, possibly
  // before the threads have ended. Neither of the two threads may call this, because a thread
  // cannot join itself.
  if (!running_.exchange(false, std::memory_order_acq_rel)) return;
  Wake();
  if (postProcess_ && postThread_.joinable()) {
    {
      // The flag changes under the mutex the waiter uses, so the change cannot fall between its
      // test of the condition and its going to sleep, where the notification would be lost.
      std::lock_guard<std::mutex> lock(jobMutex_);
      jobSignalled_.store(true, std::memory_order_release);
    }
    jobCondition_.notify_all();
    postThread_.join();
  }
  if (thread_.joinable()) thread_.join();
}

bool NetManager::Start() {
  if (IsRunning()) return true;
  if (!watcher_.IsValid()) return false;
  // Threads of an earlier run have ended; their objects are joined.
  if (thread_.joinable()) thread_.join();
  if (postThread_.joinable()) postThread_.join();
  StartThreads();
  return true;
}

int NetManager::Stop() {
  StopThreads();
  return 0;
}

std::shared_ptr<IUdpSock> NetManager::CreateUdpSock() {
  auto sock = UdpSock::Create(*this);
  RegisterNewSocket(sock, L"UDP socket");
  return sock;
}
std::shared_ptr<ITcpSock> NetManager::CreateTcpSock() {
  auto sock = std::make_shared<TcpSock>(*this);
  RegisterNewSocket(sock, L"TCP socket");
  return sock;
}
std::shared_ptr<ITcpSock> NetManager::CreateTcpSecureSock() {
  auto sock = std::make_shared<TcpSecureSock>(*this);
  RegisterNewSocket(sock, L"Secure TCP socket");
  return sock;
}

std::shared_ptr<ITcpListenSock> NetManager::CreateTcpListenSock() {
  auto sock = std::make_shared<TcpListenSock>(*this);
  RegisterNewSocket(sock, L"server socket");
  return sock;
}

uint64_t NetManager::GetNumSockets() {
  NAMED_MUTEX_GUARD(guard, registryMutex_, 5, L"");
  // The slots in use are those not counted as free. The comparison keeps the unsigned subtraction
  // from wrapping.
  return collection_.size() >= free_ ? collection_.size() - free_ : 0;
}

size_t NetManager::GetCollectionSize() {
  NAMED_MUTEX_GUARD(guard, registryMutex_, 5, L"");
  return collection_.size();
}

size_t NetManager::GetFreeSlots() {
  NAMED_MUTEX_GUARD(guard, registryMutex_, 5, L"");
  return free_;
}

// The timer event is signalled only when the timer table accepted the change. The log shows whole
// seconds, so 1500 ms appears as 1.
bool NetManager::SetTlsTimeout(BaseSock& sock, uint32_t timeoutMs) {
  if (!tlsTimers_.Set(sock, timeoutMs)) return false;
  if (logging_) {
    WriteLevel(2, cmn::FormatW(L"%ls: Socket %d (%08X) : Set TLS timeout in %d sec", name_,
                               static_cast<int>(sock.GetHandle()), sock.GetTag(), static_cast<int>(timeoutMs / 1000)));
  }
  SignalTlsTimerEvent();
  return true;
}

bool NetManager::ClearTlsTimeout(BaseSock& sock) {
  if (!tlsTimers_.Clear(sock)) return false;
  if (logging_) {
    WriteLevel(2, cmn::FormatW(L"%ls: Socket %d (%08X) : Clear TLS timeout", name_, static_cast<int>(sock.GetHandle()),
                               sock.GetTag()));
  }
  SignalTlsTimerEvent();
  return true;
}

void NetManager::RegisterNewSocket(const std::shared_ptr<BaseSock>& sock, const wchar_t* what) {
  if (!sock) return;
  // The socket's lock is held while AddSocketToService takes the registry lock, and this sets the
  // order of the two locks for other code.
  NAMED_MUTEX_GUARD(guard, sock->GetMutex(), 5, L"");
  if (logging_) WriteLevel(2, cmn::FormatW(L"%ls: Create %ls (%08X)", name_, what, sock->GetTag()));
  AddSocketToService(sock);
}

void NetManager::AddSocketToService(const std::shared_ptr<BaseSock>& sock) {
  if (!sock) {
    if (log_) log_->Write(cmn::FormatW(L"%ls: Error: Attempt to add <null> socket to service", name_));
    return;
  }
  const int handle = static_cast<int>(sock->GetHandle());
  // The index -1 marks a socket that is in no collection. A second registration is logged and
  // refused, so a socket holds at most one slot.
  if (sock->registryIndex_ != -1) {
    if (log_) {
      log_->Write(cmn::FormatW(L"%ls: Error: Socket %3d (%08X) alredy added to service as %zu", name_, handle,
                               sock->GetTag(), static_cast<size_t>(static_cast<uint32_t>(sock->registryIndex_))));
    }
    return;
  }
  NAMED_MUTEX_GUARD(guard, registryMutex_, 5, L"");
  if (free_ <= kGrowWhenFreeAtMost) {
    const size_t used = free_ > collection_.size() ? 0 : collection_.size() - free_;
    // Rounds up to the next multiple of 128 above the present size: 0 and 43 both give 128, and
    // 128 gives 256. With 85 sockets in 128 slots, the next one makes 256 slots, of which 171 are
    // free before it is placed.
    const size_t newSize = (collection_.size() + kGrowStep) / kGrowStep * kGrowStep;
    collection_.resize(newSize);
    free_ = newSize - used;
    if (logging_) {
      WriteLevel(2, cmn::FormatW(L"%ls: Socket %d (%08X) : Socket collection expanded: size = %zu; free = %zu", name_,
                                 handle, sock->GetTag(), collection_.size(), free_));
    }
  }
  const size_t size = collection_.size();
  // The search starts three places after the last slot given out and wraps around: from cursor 126
  // of 128 slots it starts at 1. At least 44 slots are free here, so it meets an empty one before
  // it gets back to the cursor. Trimming may leave the cursor past the end, which the remainder
  // also takes care of.
  size_t slot = (cursor_ + 3) % size;
  while (collection_[slot]) {
    slot = (slot + 1) % size;
    if (slot == cursor_) break;
  }
  collection_[slot] = sock;
  // The index must be set before the socket is watched, because SocketKey builds the watch key
  // from it.
  sock->registryIndex_ = static_cast<int32_t>(slot);
  cursor_ = slot;
  --free_;
  // RemoveSocketFromService subtracts the weight the socket reports then, so the weight must stay
  // the same while the socket is registered.
  load_.fetch_add(sock->GetLoadWeight(), std::memory_order_relaxed);
  if (logging_) {
    WriteLevel(2, cmn::FormatW(L"%ls: Socket %d (%08X) : Added to socket collection: index = #%zu; size = %zu; free = %zu",
                               name_, handle, sock->GetTag(), slot, size, free_));
  }
}

bool NetManager::InstallSocketEventHandling(BaseSock& sock) {
  if (logging_) {
    WriteLevel(2, cmn::FormatW(L"%ls: Socket %d (%08X) : Install event handling (WSA)", name_,
                               static_cast<int>(sock.GetHandle()), sock.GetTag()));
  }
  bool ok = false;
  {
    NAMED_MUTEX_GUARD(guard, sock.GetMutex(), 5, L"");
    // A socket that is not open is not watched, and the result is false. The service thread is
    // woken in either case, after the socket's lock has been released.
    if (sock.IsOpen()) {
      const int err = watcher_.Watch(static_cast<int>(sock.GetHandle()), sock.GetEventMask(), SocketKey(sock));
      ok = err == 0;
      if (!ok) errno = err;
    }
  }
  Wake();
  return ok;
}

void NetManager::UninstallSocketEventHandling(BaseSock& sock) {
  // The timer goes first, then the watch while the handle is still open, then the slot. Readiness
  // already collected for the socket finds its slot empty or under another identifier and is
  // dropped.
  ClearTlsTimeout(sock);
  {
    NAMED_MUTEX_GUARD(guard, sock.GetMutex(), 5, L"");
    if (sock.IsOpen()) watcher_.Unwatch(static_cast<int>(sock.GetHandle()));
  }
  RemoveSocketFromService(sock);
  Wake();
}

void NetManager::RemoveSocketFromService(BaseSock& sock) {
  // Declared outside the locked block so that the collection's reference outlives the lock. If it
  // is the last one, the socket's destructor runs without the registry lock.
  std::shared_ptr<BaseSock> keep;
  {
    NAMED_MUTEX_GUARD(guard, registryMutex_, 5, L"");
    // An index of -1 becomes 4294967295 and so fails both range tests below. Comparing the pointer
    // as well protects another socket that now has the same slot.
    const uint32_t index = static_cast<uint32_t>(sock.registryIndex_);
    const int handle = static_cast<int>(sock.GetHandle());
    if (index < collection_.size() && collection_[index].get() == &sock) {
      keep = std::move(collection_[index]);
      collection_[index].reset();
      sock.registryIndex_ = -1;
      ++free_;
      load_.fetch_sub(sock.GetLoadWeight(), std::memory_order_relaxed);
      if (logging_) {
        WriteLevel(2, cmn::FormatW(L"%ls: Socket %d (%08X) : Removed from socket collection: index = #%zu; size = %zu",
                                   name_, handle, sock.GetTag(), static_cast<size_t>(index), collection_.size()));
      }
      bool trimmed = false;
      // Only empty slots at the end are dropped. Closing gaps in the middle would move other
      // sockets and make their stored indexes and watch keys wrong.
      while (!collection_.empty() && !collection_.back() && free_ >= kTrimWhileFreeAtLeast) {
        collection_.pop_back();
        --free_;
        trimmed = true;
      }
      if (trimmed && logging_) {
        WriteLevel(2, cmn::FormatW(L"%ls: Socket %d (%08X) : Socket collection shrinked: size = %zu; free = %zu", name_,
                                   handle, sock.GetTag(), collection_.size(), free_));
      }
    } else if (index < collection_.size()) {
      if (log_) {
        log_->Write(cmn::FormatW(L"%ls: Error: Socket %3d (%08X) contains invalid indx = %zu (attempt to remove)", name_,
                                 handle, sock.GetTag(), static_cast<size_t>(index)));
      }
    } else if (!collection_.empty()) {
      if (log_) {
        log_->Write(cmn::FormatW(L"%ls: Error: Socket %3d (%08X) is not under service: indx = %zu (attempt to remove)",
                                 name_, handle, sock.GetTag(), static_cast<size_t>(index)));
      }
    }
  }
  keep.reset();  // the socket may die here, outside the registry lock
}

void NetManager::NotifyConnectCompleted(BaseSock& sock) {
  // The flag is set before the wake-up, so the pass that follows sees it in HandleSocketEvents.
  sock.connectCheck_.store(1, std::memory_order_release);
  Wake();
}

void NetManager::WakeForOutput(BaseSock& sock) {
  (void)sock;
  // The socket need not be named, because a woken service thread visits every registered socket
  // and asks each one for pending output.
  Wake();
}

void NetManager::OnSendWouldBlock(BaseSock& sock) { (void)sock; }

void NetManager::AddDuration(uint32_t index, uint64_t start, uint64_t end) {
  if (!statistic_ || index >= kDurCount) return;
  std::lock_guard<std::mutex> lock(statMutex_);
  // A start of 0 means there is no interval to measure, and the end is recorded as a single point
  // in time.
  if (start == 0) {
    durations_[index].AddTimePoint(static_cast<int64_t>(end));
  } else {
    durations_[index].AddInterval(static_cast<int64_t>(start), static_cast<int64_t>(end));
  }
}

void NetManager::AddCounter(uint32_t index, uint64_t amount) {
  if (!statistic_ || index >= kCntCount) return;
  std::lock_guard<std::mutex> lock(statMutex_);
  counters_[index] += amount;
}

void NetManager::IoStat() {
  if (!statistic_) return;
  std::wstring text;
  {
    std::lock_guard<std::mutex> lock(statMutex_);
    if (!statTrigger_.IsNewPeriod()) return;
    // GetNumSockets takes the registry lock while statMutex_ is held. Code that holds the registry
    // lock must therefore not call AddDuration, AddCounter or IoStat, or two threads could block
    // each other.
    text = statPrefix_ + L"IoStat: Sockets=" + std::to_wstring(GetNumSockets());
    for (uint32_t i = 0; i < kCntCount; ++i) {
      if (counters_[i] != 0) text += kCounterLabels[i] + std::to_wstring(counters_[i]);
    }
    const std::wstring lineBreak = log_ ? log_->GetLineBreak() : std::wstring(L"\r\n");
    for (DurationStatistics& stat : durations_) {
      // Durations without samples are left out of the text. Those printed are reset in the same
      // step, and the counters are zeroed below, so each report covers one period. The log is
      // written after the lock is released.
      if (stat.GetSteps() == 0) continue;
      std::wostringstream printout;
      stat.PrintAndReset(printout);
      text += lineBreak + statPrefix_ + printout.str();
    }
    for (uint64_t& counter : counters_) counter = 0;
  }
  if (log_) log_->Write(std::move(text));
}

std::vector<std::shared_ptr<BaseSock>> NetManager::GetAllServicedSockets(
    const std::vector<SocketWatcher::Readiness>& ready) {
  std::vector<std::shared_ptr<BaseSock>> list;
  NAMED_MUTEX_GUARD(guard, registryMutex_, 5, L"");
  // Readiness goes to the socket that was watched under its key; readiness
  // of a socket that has left meanwhile is dropped.
  for (const SocketWatcher::Readiness& r : ready) {
    const uint32_t index = static_cast<uint32_t>(r.key);
    const uint32_t id = static_cast<uint32_t>(r.key >> 32);
    // The slot may have been given to another socket since the wait, so the identifier must match
    // too. Bits are added to those not yet handled, and HandleSocketEvents takes them all at once.
    if (index < collection_.size() && collection_[index] && collection_[index]->GetId() == id) {
      collection_[index]->recordedEvents_.fetch_or(r.raw, std::memory_order_acq_rel);
    }
  }
  list.reserve(collection_.size() - std::min(free_, collection_.size()));
  // The list holds shared references, so the sockets stay alive while they are handled after the
  // registry lock is released, even if they are removed meanwhile.
  for (const std::shared_ptr<BaseSock>& sock : collection_) {
    if (sock) list.push_back(sock);
  }
  return list;
}

void NetManager::HandleSocketEvents(BaseSock& sock) {
  uint32_t events = 0;
  uint32_t raw = 0;
  {
    NAMED_MUTEX_GUARD(guard, sock.GetMutex(), 5, L"");
    if (!sock.IsOpen()) return;
    // The exchange reads and clears in one step, so bits that arrive afterwards are kept for the
    // next pass. Reposted events are taken the same way below.
    raw = sock.recordedEvents_.exchange(0, std::memory_order_acq_rel);
    int connectError = 0;
    events = TranslateEvents(static_cast<int>(sock.GetHandle()), raw, sock.GetEventMask(), sock.IsConnecting(),
                             connectError);
    events |= sock.repostedEvents_.exchange(0, std::memory_order_acq_rel);
    // A failed connect ends the handling here, and the other events taken in this pass are
    // dropped.
    if ((events & kEvConnect) && connectError != 0) {
      sock.HandleConnectFailure(os::WsaErrorFromErrno(connectError));
      return;
    }
    // A connect may show up as an event or through NotifyConnectCompleted. The IsConnecting test
    // skips a notice that comes when the socket is no longer connecting.
    if ((events & kEvConnect) || sock.connectCheck_.load(std::memory_order_acquire)) {
      if (sock.IsConnecting()) sock.HandleSocketEvents(kEvConnect);
      sock.connectCheck_.store(0, std::memory_order_release);
    }
    // The connect has been dealt with above, so its bit must not take part in the general
    // dispatch.
    events &= ~kEvConnect;
  }
  const uint32_t bits = events & (kEvRead | kEvWrite | kEvOob | kEvClose);
  const bool pending = sock.HasPendingOutput(bits, raw);
  // Made after this method's hold on the socket's lock has ended, and even when no bit is set, so
  // each open socket gets a call on every pass unless its connect failed. Pending output adds the
  // idle bit.
  sock.HandleSocketEvents(bits | (events & kEvAccept) | (pending ? uint32_t{kEvIdle} : 0u));
}

void NetManager::Process() {
  WriteLevel(1, cmn::FormatW(L"NetManager \"%ls\" started; service thread ID=%u", name_, os::GetCurrentThreadId()));
  os::RaiseCurrentThreadPriority(os::kThreadPriorityTimeCritical, 0, ERRINFO_FUNCTION_NAME, __FILE__, __LINE__);
  uint64_t waitEnd = os::GetPerfCounter();
  uint64_t prevProc = 0;
  size_t polled = 0;
  std::vector<SocketWatcher::Readiness> ready;
  while (IsRunning()) {
    // Runs the timers that are due and gives the time until the next one, which limits the wait
    // below.
    const int64_t nextTimeout = tlsTimers_.RunDue();
    uint64_t waitStart = 0;
    if (statistic_) {
      waitStart = os::GetPerfCounter();
      // Measures from the end of the last wait to the start of this one, which is the time spent
      // working and not waiting.
      AddDuration(kDurTotal, waitEnd, waitStart);
      prevProc = waitStart - waitEnd;
      IoStat();
    }
    // A next timer within 1 to kMaxWaitMs sets the wait. Zero, a negative value or a longer time
    // gives kMaxWaitMs, so the loop comes round regularly even when nothing happens.
    const int timeout = (nextTimeout >= 1 && nextTimeout <= kMaxWaitMs) ? static_cast<int>(nextTimeout) : kMaxWaitMs;
    ready.clear();
    const SocketWatcher::WaitResult result = watcher_.Wait(timeout, ready);
    if (!IsRunning()) break;
    passes_.fetch_add(1, std::memory_order_relaxed);
    if (statistic_) {
      waitEnd = os::GetPerfCounter();
      AddDuration(kDurWait, waitStart, waitEnd);
      if (logging_) {
        WriteLevel(3, cmn::FormatW(L"%ls: Wait for socket events: active = %u sockets; just.wait = %llu mcs; prev.proc = %llu mcs",
                                   name_, static_cast<unsigned>(polled),
                                   static_cast<unsigned long long>(os::PerfTicksToUs(waitEnd - waitStart)),
                                   static_cast<unsigned long long>(os::PerfTicksToUs(prevProc))));
      }
    } else {
      waitEnd = os::GetPerfCounter();
    }
    if (result.failed) SleepMicroseconds(1000);  // never spin on a broken wait
    // When only the timer ended the wait, the sockets are skipped, and RunDue at the top of the
    // loop does the work. A plain timeout still visits all sockets.
    const bool timerOnly = result.tlsTimer && !result.woken && ready.empty();
    if (!timerOnly) {
      std::vector<std::shared_ptr<BaseSock>> sockets = GetAllServicedSockets(ready);
      polled = sockets.size();
      for (const std::shared_ptr<BaseSock>& sock : sockets) HandleSocketEvents(*sock);
    }
    if (!IsRunning()) break;
  }
  // The sockets are closed on the service thread, after its last pass over them.
  ClearAll();
  WriteLevel(1, cmn::FormatW(L"NetManager \"%ls\" main thread ended", name_));
}

void NetManager::ClearAll() {
  WriteLevel(1, cmn::FormatW(L"NetManager \"%ls\" proceed to stop and cleanup", name_));
  std::vector<std::shared_ptr<BaseSock>> list;
  {
    NAMED_MUTEX_GUARD(guard, registryMutex_, 5, L"");
    for (std::shared_ptr<BaseSock>& sock : collection_) {
      if (sock) {
        // The indexes are reset and the collection is emptied under the lock, while the sockets
        // are closed from the local list after it. Close therefore runs without the registry lock
        // and finds the socket already unregistered.
        sock->registryIndex_ = -1;
        list.push_back(std::move(sock));
      }
    }
    collection_.clear();
    free_ = 0;
    cursor_ = 0;
    load_.store(0, std::memory_order_relaxed);
  }
  for (const std::shared_ptr<BaseSock>& sock : list) sock->Close();
}

// The write position is read and later stored without a claim on the slot, so calls must come one
// at a time. PostProcess is the only reader.
void NetManager::PostCallbackJob(std::shared_ptr<ICallbackJob> job) {
  if (!job) return;
  for (;;) {
    const uint64_t write = ringWrite_.load(std::memory_order_relaxed);
    const uint64_t next = (write + 1) % kRingSlots;
    // One slot always stays empty, so that equal positions mean an empty ring. With 8 slots, for
    // example, 7 jobs would fit, and write 7 with read 0 would count as full.
    if (next != ringRead_.load(std::memory_order_acquire)) {
      ring_[write] = std::move(job);
      // The job is placed before the position is released, so a reader that sees the new position
      // also sees the job.
      ringWrite_.store(next, std::memory_order_release);
      if (!jobSignalled_.load(std::memory_order_acquire)) {
        {
          std::lock_guard<std::mutex> lock(jobMutex_);
          jobSignalled_.store(true, std::memory_order_release);
        }
        jobCondition_.notify_one();
      }
      return;
    }
    // On a full ring a UDP receive job is dropped at once, while other kinds retry every 10
    // microseconds until there is room or the manager stops.
    if (!IsRunning() || job->Kind == ICallbackJob::kKindUdpRecv) return;
    SleepMicroseconds(10);
  }
}

void NetManager::PostProcess() {
  WriteLevel(1, cmn::FormatW(L"NetManager \"%ls\" post processing thread started", name_));
  os::RaiseCurrentThreadPriority(os::kThreadPriorityTimeCritical, 0, ERRINFO_FUNCTION_NAME, __FILE__, __LINE__);
  while (IsRunning()) {
    {
      std::unique_lock<std::mutex> lock(jobMutex_);
      // The ring positions are tested as well as the flag, so a job that is already in the ring
      // keeps the thread from sleeping.
      jobCondition_.wait(lock, [this] {
        return jobSignalled_.load(std::memory_order_acquire) ||
               ringRead_.load(std::memory_order_acquire) != ringWrite_.load(std::memory_order_acquire) || !IsRunning();
      });
      // The flag is cleared before the ring is emptied. A job posted during that work sets it
      // again, and the next wait then returns at once.
      jobSignalled_.store(false, std::memory_order_release);
    }
    for (;;) {
      const uint64_t read = ringRead_.load(std::memory_order_relaxed);
      if (read == ringWrite_.load(std::memory_order_acquire)) break;
      // The job is moved out before the read position advances, because after that the writer may
      // use the slot again.
      std::shared_ptr<ICallbackJob> job = std::move(ring_[read]);
      ringRead_.store((read + 1) % kRingSlots, std::memory_order_release);
      // When the manager is stopping, the job just taken is released without being run, and the
      // rest stay in the ring.
      if (!IsRunning()) break;
      const uint64_t start = os::GetPerfCounter();
      job->Run();
      const uint32_t index = job->Kind == ICallbackJob::kKindUdpRecv ? kDurUdpRecvCallback : kDurTcpRecvCallback;
      AddDuration(index, start, os::GetPerfCounter());
    }
  }
  WriteLevel(1, cmn::FormatW(L"NetManager \"%ls\" post processing thread ended", name_));
}

}  // namespace Network
