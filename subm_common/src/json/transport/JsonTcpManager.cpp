/*
 * Keeps the table of live JSON connections for one owner, whether dialled or accepted, and passes
 * their events to a single receiver. A connection enters the table before its socket opens or
 * before the receiver hears of it; on removal it moves to a time-ordered parking queue, and Tick
 * drops it after the release delay. Tick also scans the table for silent or ended connections and
 * posts idle messages. Table, parking queue, listener and receiver state each have their own
 * mutex, and work that can call back runs after the mutex is let go. Init must come before Start,
 * since receiver calls are dropped until Start opens them.
 */
#include "json/transport/JsonTcpManager.h"

#include <algorithm>
#include <chrono>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "diag/RefusalPace.h"

namespace Network {

std::shared_ptr<JsonTcpManager> JsonTcpManager::Create(const ComponentInfo& info, uint64_t ownerContext,
                                                       INetManager& net, INetworkEncoder* encoder) {
  return std::make_shared<JsonTcpManager>(info, ownerContext, net, encoder);
}

JsonTcpManager::JsonTcpManager(const ComponentInfo& info, uint64_t ownerContext, INetManager& net,
                               INetworkEncoder* encoder)
    : name_(info.name.empty() ? std::wstring(L"JsonTcpManager") : info.name),
      ownerContext_(ownerContext),
      net_(net),
      encoder_(encoder) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  logPrefix_ = L"JsonTcpManager: " + info.name + L": ";
  // Sampled once here, so switching this log on or off later doesn't affect a manager that already
  // exists.
  logEnabled_ = log_ && log_->IsLogEnabled(L"JsonTcpManager");
  // The protocol's values stay until Init: all zero, no receiver.
  params_.replyTimeoutMs = 10000;
}

JsonTcpManager::~JsonTcpManager() { Stop(); }

// params_ is written without a lock although Tick and receiver calls read it, so call this before
// Start, not while the manager is running.
ErrInfo JsonTcpManager::Init(const JsonTcpManagerParams& params) {
  ERRINFO(ei);
  params_ = params;
  // An idle message must have time to go out before the silence limit strikes. With an inactivity
  // timeout of 30000 and an idle period of 20000, 40000 >= 30000 holds and the period becomes
  // 15000. A zero in either field switches that feature off and skips the adjustment.
  if (params_.inactivityTimeoutMs != 0 && params_.idlePeriodMs != 0 &&
      params_.idlePeriodMs * 2 >= params_.inactivityTimeoutMs) {
    params_.idlePeriodMs = params_.inactivityTimeoutMs / 2;
  }
  return ei;
}

ErrInfo JsonTcpManager::Start() {
  ERRINFO(ei);
  {
    std::lock_guard<std::mutex> lock(receiverMutex_);
    receiverOpen_ = true;
  }
  started_ = true;
  return ei;
}

void JsonTcpManager::Stop() {
  started_ = false;
  {
    // A socket thread may be inside the receiver right now (a close it took
    // before the stop): the owner destroys the receiver once Stop returns,
    // and the call still goes through this manager when it ends. A Stop
    // made inside a receiver call waits for none: two of them on two
    // threads would wait for each other.
    std::unique_lock<std::mutex> lock(receiverMutex_);
    // Cleared under the mutex that CallReceiver checks it with: after this line no new call can
    // enter, and only those already listed remain to be waited for.
    receiverOpen_ = false;
    const std::thread::id self = std::this_thread::get_id();
    // The calling thread's own entry can't leave the list until this Stop returns, so waiting for
    // an empty list from inside a receiver call would never end.
    const bool inCall = std::find(receiverCallers_.begin(), receiverCallers_.end(), self) != receiverCallers_.end();
    if (!inCall) {
      const auto start = std::chrono::steady_clock::now();
      auto idle = [&] { return receiverCallers_.empty(); };
      std::chrono::milliseconds slice(kStopWaitMs);
      while (!receiverIdle_.wait_for(lock, slice, idle)) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const size_t underWay = receiverCallers_.size();
        // Ending calls need this mutex to remove themselves, so it isn't held while the log line
        // is written. A call that ends in this gap isn't missed, because wait_for tests the
        // predicate again before sleeping.
        lock.unlock();
        WriteLog(log_, 0,
                 logPrefix_ + cmn::FormatW(L"Stop has waited %llu ms for %u receiver call(s) under way on other "
                                           L"threads; it waits on until they end",
                                           static_cast<unsigned long long>(waited.count()),
                                           static_cast<unsigned>(underWay)));
        lock.lock();
        // Only the first report comes after kStopWaitMs; later ones follow at the slower pace of
        // repeated lines.
        slice = std::chrono::milliseconds(diag::RefusalPacePeriodMs());
      }
    }
  }
  StopListen();
  std::map<ITcpSock*, std::shared_ptr<JsonTcpConnect>> table;
  {
    NAMED_MUTEX_GUARD(guard, connectsMutex_, 5, L"");
    // Swapping empties the table in one step and lets the connections be disconnected without the
    // mutex, which RemoveConnect also takes.
    table.swap(connects_);
  }
  for (auto& entry : table) entry.second->Disconnect();
}

std::shared_ptr<JsonTcpConnect> JsonTcpManager::MakeConnect(std::shared_ptr<ITcpSock> sock, bool isClient) {
  return JsonTcpConnect::Create(weak_from_this(), std::move(sock), encoder_, isClient);
}

// An empty host name means the remote is given by address alone.
ErrInfo JsonTcpManager::CreateClientConnect(std::shared_ptr<IJsonTcpConnect>& connect, const SockAddr& local,
                                            const SockAddr& remote, const std::wstring& name, bool secure) {
  return CreateClientConnectToHost(connect, local, remote, std::wstring(), name, secure);
}

// On success `connect` holds the new connection. If the open fails, it is disconnected, `connect`
// is reset and the socket's own error is returned.
ErrInfo JsonTcpManager::CreateClientConnectToHost(std::shared_ptr<IJsonTcpConnect>& connect, const SockAddr& local,
                                                  const SockAddr& remote, const std::wstring& hostName,
                                                  const std::wstring& name, bool secure) {
  ERRINFO(ei);
  std::shared_ptr<ITcpSock> sock = secure ? net_.CreateTcpSecureSock() : net_.CreateTcpSock();
  if (!sock) return ei.SetAppError(secure ? L"Can not create TCP secure socket" : L"Can not create TCP socket");
  std::shared_ptr<JsonTcpConnect> created = MakeConnect(sock, true);
  connect = created;
  created->SetName(name);
  TcpSockInfo info;
  info.LocalAddr = local;
  info.RemoteAddr = remote;
  info.SendChunkSize = 8192;
  info.RecvChunkSize = 8192;
  info.LoadWeight = 1000;
  info.Manager = std::static_pointer_cast<ITcpSockManager>(created);
  info.Secure = secure;
  info.RemoteHostName = hostName;
  // Entered before the open, so that a close reported while the socket is
  // being opened finds its connection; marked as opening until then, so
  // that the tick does not take the unopened socket for a closed one.
  created->SetOpening(true);
  {
    NAMED_MUTEX_GUARD(guard, connectsMutex_, 5, L"");
    // The raw socket pointer is the key, and RemoveConnect must be given the same pointer to find
    // the entry.
    connects_[sock.get()] = created;
  }
  ErrInfo opened = sock->Open(info);
  // The silence and idle periods start from the end of the open. The stamp comes before the
  // opening mark is cleared, so a Tick in between can't judge the connection by older times.
  created->StampTimes();
  created->SetOpening(false);
  if (!opened.IsOk()) {
    created->Disconnect();
    connect.reset();
    return opened;
  }
  return ei;
}

// Replaces any listener already running: the old one is closed first, so a failed open leaves the
// manager with no listener at all.
ErrInfo JsonTcpManager::StartListen(const SockAddr& local, bool secure) {
  ERRINFO(ei);
  StopListen();
  std::shared_ptr<ITcpListenSock> listener = net_.CreateTcpListenSock();
  if (!listener) return ei.SetAppError(L"Can not create listen sock");
  TcpListenSockParams params;
  params.LocalAddr = local;
  params.SendChunkSize = 8192;
  params.RecvChunkSize = 8192;
  params.LoadWeight = 1000;
  params.Secure = secure;
  // shared_from_this needs the manager to be owned by a shared_ptr, which is why instances are
  // made through Create.
  params.ListenManager = std::static_pointer_cast<ITcpListenSockManager>(shared_from_this());
  ErrInfo opened = listener->Open(params);
  if (!opened.IsOk()) {
    listener->Close();
    StopListen();
    return opened;
  }
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = std::move(listener);
  return ei;
}

// The listener is moved out under the mutex and closed outside it. The move leaves listener_ null,
// so a repeated call does nothing.
void JsonTcpManager::StopListen() {
  std::shared_ptr<ITcpListenSock> listener;
  {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener = std::move(listener_);
  }
  if (listener) listener->Close();
}

SockAddr JsonTcpManager::GetListenAddr() {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  return listener_ ? listener_->GetLocalAddr() : SockAddr();
}

std::weak_ptr<ITcpSockManager> JsonTcpManager::OnAccept(ITcpListenSock* listener, std::shared_ptr<ITcpSock> sock) {
  (void)listener;
  // An empty result tells the listener that nobody takes this socket.
  if (!started_.load() || !sock) return {};
  std::shared_ptr<JsonTcpConnect> created = MakeConnect(sock, false);
  {
    NAMED_MUTEX_GUARD(guard, connectsMutex_, 5, L"");
    // The table holds the owning reference, while the listener gets only a weak one. The entry is
    // made before the receiver is told, so a receiver that disconnects at once finds it there.
    connects_[sock.get()] = created;
  }
  CallReceiver([&](IJsonTcpReceiver& receiver) { receiver.OnIncomingConnection(created); });
  return std::static_pointer_cast<ITcpSockManager>(created);
}

void JsonTcpManager::OnListenError(ITcpListenSock* listener, const ErrInfo& error) {
  (void)listener;
  (void)error;
}

// The receiver runs without receiverMutex_, so it may call back into the manager, even Stop. Its
// thread is listed meanwhile, which is what Stop waits on.
void JsonTcpManager::CallReceiver(const std::function<void(IJsonTcpReceiver&)>& call) {
  IJsonTcpReceiver* receiver = nullptr;
  {
    std::lock_guard<std::mutex> lock(receiverMutex_);
    if (!receiverOpen_ || !params_.receiver) return;
    receiver = params_.receiver;
    receiverCallers_.push_back(std::this_thread::get_id());
  }
  call(*receiver);
  // Told under the lock: a Stop waiting in the destruction frees the
  // manager as soon as it sees no call, and this call touches nothing of
  // it after the lock is let go.
  std::lock_guard<std::mutex> lock(receiverMutex_);
  // A thread that nests calls is listed once per call. Removing a single entry keeps it listed
  // until its outermost call ends.
  receiverCallers_.erase(std::find(receiverCallers_.begin(), receiverCallers_.end(), std::this_thread::get_id()));
  receiverIdle_.notify_all();
}

// Moves a connection from the table to the parking queue, taking the two mutexes one after the
// other. The caller gets its own reference; the parked one delays destruction, so code still
// running in the connection doesn't lose its object.
std::shared_ptr<JsonTcpConnect> JsonTcpManager::RemoveConnect(ITcpSock* sock) {
  std::shared_ptr<JsonTcpConnect> removed;
  {
    NAMED_MUTEX_GUARD(guard, connectsMutex_, 5, L"");
    auto it = connects_.find(sock);
    if (it != connects_.end()) {
      removed = std::move(it->second);
      connects_.erase(it);
    }
  }
  {
    NAMED_MUTEX_GUARD(guard, destroyedMutex_, 5, L"");
    destroyed_.emplace_back(os::GetTimeMs(), removed);
  }
  return removed;
}

size_t JsonTcpManager::GetConnectCount() {
  NAMED_MUTEX_GUARD(guard, connectsMutex_, 5, L"");
  return connects_.size();
}

size_t JsonTcpManager::GetParkedCount() {
  NAMED_MUTEX_GUARD(guard, destroyedMutex_, 5, L"");
  return destroyed_.size();
}

void JsonTcpManager::Tick() {
  const int64_t nowMs = os::GetTimeMs();
  std::vector<std::shared_ptr<JsonTcpConnect>> released;
  {
    NAMED_MUTEX_GUARD(guard, destroyedMutex_, 5, L"");
    // Entries are appended with the time of their removal, so the oldest is in front and the loop
    // can stop at the first one not yet due. With a delay of 10000, one parked at 1000 goes at
    // 11001, not at 11000.
    while (!destroyed_.empty() && destroyed_.front().first + static_cast<int64_t>(params_.releaseDelayMs) < nowMs) {
      released.push_back(std::move(destroyed_.front().second));
      destroyed_.pop_front();
    }
  }
  // The last references may go here, so destructors run after destroyedMutex_ has been released.
  released.clear();

  // Each pass handles at most one victim, because disconnecting it changes the table being walked.
  // The scan then starts afresh, and Tick returns once a scan finds none.
  for (;;) {
    const int64_t now = static_cast<int64_t>(os::GetPerfCounter());
    std::shared_ptr<JsonTcpConnect> victim;
    uint64_t silentForMs = 0;  // the victim went silent (0: it ended on its own)
    std::vector<std::shared_ptr<JsonTcpConnect>> idle;
    {
      NAMED_MUTEX_GUARD(guard, connectsMutex_, 5, L"");
      for (auto& entry : connects_) {
        const std::shared_ptr<JsonTcpConnect>& c = entry.second;
        if (c->IsOpening()) continue;
        uint64_t inactivity = 0;
        uint64_t idlePeriod = 0;
        c->GetTimeouts(inactivity, idlePeriod);
        // With both periods zero a connection is left out of the scan entirely, including the
        // check for a disconnected state.
        if (inactivity == 0 && idlePeriod == 0) continue;
        const TcpSockState state = c->GetState();
        if (state == Connected) {
          if (inactivity != 0 &&
              c->GetLastRecvTime() + static_cast<int64_t>(os::MsToPerfTicks(inactivity)) < now) {
            victim = c;
            silentForMs = inactivity;
            break;
          }
          if (idlePeriod != 0 && c->GetLastSendTime() + static_cast<int64_t>(os::MsToPerfTicks(idlePeriod)) < now) {
            idle.push_back(c);
          }
        } else if (state == Disconnected) {
          victim = c;
          break;
        } else {
          // Neither connected nor disconnected: the times are moved forward so that this phase
          // doesn't count as silence once the connection is up.
          c->StampTimes();
        }
      }
    }
    // Posted after the table mutex is released. If a victim cut the scan short, this covers only
    // the connections passed before it.
    if (!idle.empty()) {
      JsonMsgIdle msg;
      for (const std::shared_ptr<JsonTcpConnect>& c : idle) {
        ErrInfo posted = c->Post(msg);
        posted.SetChecked();
      }
    }
    if (!victim) return;
    if (logEnabled_ && log_ && log_->GetLoggingLevel() >= 2) {
      log_->WriteLevel(victim->GetRemoteAddrStr() + L" : Disconnect peer. Peer idle timeout", 2);
    }
    // A connection that ended meanwhile on its own was reported by its end.
    if (!victim->DisconnectOnce()) continue;
    // Zero marks a connection found already disconnected, which is reported as an ordinary end.
    // Otherwise the value is the configured limit that was exceeded, not the measured silence.
    if (silentForMs == 0) {
      CallReceiver([&](IJsonTcpReceiver& receiver) { receiver.OnDisconnected(victim); });
      continue;
    }
    // Not an orderly end: the owner hears that the peer went silent.
    ERRINFO(silent);
    silent.SetAppError(cmn::FormatW(L"nothing received for %llu ms: the peer went silent",
                                    static_cast<unsigned long long>(silentForMs)));
    silent.SetChecked();
    CallReceiver([&](IJsonTcpReceiver& receiver) { receiver.OnError(victim, silent); });
  }
}

}  // namespace Network
