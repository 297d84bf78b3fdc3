/*
 * Spreads sockets over a fixed set of socket services, each of which handles its own sockets. A
 * single creation goes through PickWorker, which compares the workers' loads, and is then
 * forwarded to the worker chosen. A group creation picks once and asks the first socket's own
 * service for the rest, so the group stays together. Start and Stop pass over all workers and are
 * guarded by started_, while the totals are sums over the workers.
 */
#include "sockets/NetManagerMulti.h"

#include <algorithm>
#include <limits>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "sockets/ITcpListenSock.h"
#include "sockets/ITcpSock.h"
#include "sockets/NetManager.h"

namespace Network {
namespace {

// n sockets of one kind on one worker: the first from the least loaded
// worker, the others from the first one's own service.
template <typename Sock, typename CreateFirst, typename CreateMore>
std::vector<std::shared_ptr<Sock>> CreateGroup(size_t count, CreateFirst first, CreateMore more) {
  std::vector<std::shared_ptr<Sock>> group;
  if (count == 0) return group;
  group.push_back(first());
  // With no first socket there is no service to ask for the others, so the group comes back with
  // one null element whatever the count.
  if (!group.front()) return group;
  INetManagerImpl* worker = group.front()->GetNetManager();
  for (size_t i = 1; i < count; ++i) group.push_back(more(*worker));
  return group;
}

}  // namespace

NetManagerMulti::NetManagerMulti(const wchar_t* name, bool start, uint32_t workers, bool postProcess)
    : name_(name ? name : L"") {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  logging_ = log_ && log_->GetLoggingLevel() >= 4 && log_->IsLogEnabled(L"NetManager");
  if (log_) {
    log_->WriteLevel(cmn::FormatW(L"NetManagerMulti \"%ls\" created; logging is %ls", name_, logging_ ? L"ON" : L"OFF"),
                     0);
  }
  // Requests for 0 or 1 worker still give 2, while 5 gives 5. With the name "net" and two workers,
  // the services are called "net:0" and "net:1".
  const uint32_t count = std::max<uint32_t>(workers, 2);
  for (uint32_t i = 0; i < count; ++i) {
    const std::wstring workerName = name_ + L":" + std::to_wstring(i);
    // Made unstarted, so that the back pointer set next is in place before any of the worker's
    // threads run.
    auto worker = std::make_shared<NetManager>(workerName.c_str(), false, postProcess);
    worker->SetMultiManager(this);
    workers_.push_back(std::move(worker));
  }
  if (start) Start();
}

NetManagerMulti::~NetManagerMulti() {
  // Stops the workers directly, because Stop returns early when started_ is false. They hold a
  // plain pointer to this object, so they are stopped while it still exists.
  for (auto& worker : workers_) {
    if (worker) worker->Stop();
  }
  workers_.clear();
  if (log_) log_->WriteLevel(cmn::FormatW(L"NetManagerMulti \"%ls\" destroyed", name_), 0);
}

bool NetManagerMulti::Start() {
  if (started_) return true;
  for (auto& worker : workers_) {
    if (worker) worker->Start();
  }
  started_ = true;
  return true;
}

int NetManagerMulti::Stop() {
  // A repeated call returns 0 and leaves the workers alone.
  if (!started_) return 0;
  int result = 0;
  for (auto& worker : workers_) {
    if (worker) result = worker->Stop();
  }
  started_ = false;
  return result;
}

// The strict comparison lets the earliest worker win a tie: loads 5, 3, 3 give the second one. The
// result is null only if no worker qualifies, and it stays owned by workers_.
INetManagerImpl* NetManagerMulti::PickWorker() {
  INetManagerImpl* best = nullptr;
  uint64_t smallest = std::numeric_limits<uint64_t>::max();
  for (auto& worker : workers_) {
    if (!worker) continue;
    const uint64_t load = worker->GetLoad();
    if (load < smallest) {
      smallest = load;
      best = worker.get();
    }
  }
  return best;
}

uint64_t NetManagerMulti::GetNumSockets() {
  // Workers are asked one after another, so the sum need not match any single moment.
  uint64_t sum = 0;
  for (auto& worker : workers_) sum += worker ? worker->GetNumSockets() : 0;
  return sum;
}

uint64_t NetManagerMulti::GetLoad() {
  uint64_t sum = 0;
  for (auto& worker : workers_) sum += worker ? worker->GetLoad() : 0;
  return sum;
}

std::shared_ptr<IUdpSock> NetManagerMulti::CreateUdpSock() {
  INetManagerImpl* worker = PickWorker();
  return worker ? worker->CreateUdpSock() : nullptr;
}

std::shared_ptr<ITcpSock> NetManagerMulti::CreateTcpSock() {
  INetManagerImpl* worker = PickWorker();
  return worker ? worker->CreateTcpSock() : nullptr;
}

std::shared_ptr<ITcpSock> NetManagerMulti::CreateTcpSecureSock() {
  INetManagerImpl* worker = PickWorker();
  return worker ? worker->CreateTcpSecureSock() : nullptr;
}

std::shared_ptr<ITcpListenSock> NetManagerMulti::CreateTcpListenSock() {
  INetManagerImpl* worker = PickWorker();
  return worker ? worker->CreateTcpListenSock() : nullptr;
}

std::vector<std::shared_ptr<IUdpSock>> NetManagerMulti::CreateUdpSocks(size_t count) {
  // The UDP socket is not part of this build: one empty reference.
  std::vector<std::shared_ptr<IUdpSock>> group;
  if (count != 0) group.push_back(CreateUdpSock());
  return group;
}

std::vector<std::shared_ptr<ITcpSock>> NetManagerMulti::CreateTcpSocks(size_t count) {
  // Only the first creation compares loads; the second lambda runs on the worker that the first
  // socket reports.
  return CreateGroup<ITcpSock>(count, [this] { return CreateTcpSock(); },
                               [](INetManagerImpl& w) { return w.CreateTcpSock(); });
}

std::vector<std::shared_ptr<ITcpSock>> NetManagerMulti::CreateTcpSecureSocks(size_t count) {
  return CreateGroup<ITcpSock>(count, [this] { return CreateTcpSecureSock(); },
                               [](INetManagerImpl& w) { return w.CreateTcpSecureSock(); });
}

std::vector<std::shared_ptr<ITcpListenSock>> NetManagerMulti::CreateTcpListenSocks(size_t count) {
  return CreateGroup<ITcpListenSock>(count, [this] { return CreateTcpListenSock(); },
                                     [](INetManagerImpl& w) { return w.CreateTcpListenSock(); });
}

}  // namespace Network
