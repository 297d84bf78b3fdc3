/*
 * Holds the behaviour shared by the socket classes: construction ties a socket to its service, log
 * and usage counter, and CloseSocket undoes the registration before it gives the handle back. The
 * handle doubles as the open state, with -1 meaning closed, and closing is serialised by the
 * socket's recursive mutex. Log lines are built only when the service had socket logging on at
 * construction. Events that a socket could not finish are collected in an atomic mask, after which
 * the service is woken.
 */
#include "sockets/BaseSock.h"

#include <sys/socket.h>
#include <unistd.h>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "diag/UsageCounters.h"
#include "sockets/INetManager.h"

namespace Network {
namespace {

std::atomic<uint32_t> s_nextId{0};

// The process-wide usage counter "BaseSock".
std::atomic<int32_t> s_usageCount{0};
size_t s_usageIndex = 0;
std::mutex s_usageMutex;

std::shared_ptr<cmn::UsageCounterManager> CountConstruction() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  std::shared_ptr<cmn::UsageCounterManager> manager = environment.Get()->GetUsageCounterManager();
  if (!manager) return manager;
  std::lock_guard<std::mutex> lock(s_usageMutex);
  // Index 0 is taken as not yet registered, so the lock has to cover both this test and the
  // registration; otherwise two first sockets could both register.
  if (s_usageIndex == 0) manager->RegisterCounter("BaseSock", &s_usageCount, &s_usageIndex);
  manager->IncrementCounter(s_usageIndex);
  return manager;
}

struct EventText {
  uint32_t bit;
  const wchar_t* text;
};

constexpr EventText kEventTexts[] = {
    {kEvIdle, L"IDLE "},       {kEvAccept, L"FD_ACCEPT "}, {kEvRead, L"FD_READ "},  {kEvWrite, L"FD_WRITE "},
    {kEvConnect, L"FD_CONNECT "}, {kEvClose, L"FD_CLOSE "},   {kEvOob, L"FD_OOB "},    {kEvSockErr, L"SOCK_ERR "},
};

}  // namespace

// Table order, not bit order, decides the text, and bits without an entry are dropped: 0x42 gives
// "FD_READ FD_CONNECT " with its trailing space.
std::wstring SockEventsToString(uint32_t events) {
  std::wstring text;
  for (const EventText& entry : kEventTexts) {
    if (events & entry.bit) text += entry.text;
  }
  return text;
}

BaseSock::BaseSock(INetManagerImpl& service, const std::wstring& className)
    : mutex_(className + L"::_SockMutex", NamedMutex::kRecursive),
      service_(&service),
      serviceName_(service.GetName()),
      logging_(service.GetSocketLogging()),
      id_(s_nextId.fetch_add(1, std::memory_order_relaxed) + 1) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  usage_ = CountConstruction();
}

// The derived part is already gone here, so virtual calls reach only this class: GetKind would
// answer kSockKindNone and the shutdown would be skipped. That is why closing belongs in the
// derived destructors.
BaseSock::~BaseSock() {
  if (logging_ && log_) {
    log_->WriteLevel(cmn::FormatW(L"%ls: destroy basic socket object %d (%08X)", serviceName_,
                                  static_cast<int>(GetHandle()), GetTag()),
                     2);
  }
  if (usage_) {
    std::lock_guard<std::mutex> lock(s_usageMutex);
    usage_->DecrementCounter(s_usageIndex);
  }
}

bool BaseSock::CloseSocket() {
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"Close");
  if (GetHandle() == -1) {
    // A socket that was never opened (or whose open failed early) still
    // leaves its service, or it would be polled until the service stops.
    if (registryIndex_ != -1) service_->UninstallSocketEventHandling(*this);
    return false;
  }
  // Leaves the service before the descriptor is closed, because the system may reuse the number at
  // once for something unrelated.
  service_->UninstallSocketEventHandling(*this);
  const int64_t handle = GetHandle();
  if (handle != -1) {
    if (logging_ && log_) {
      log_->WriteLevel(cmn::FormatW(L"%ls: socket %d (%08X): close socket handle", serviceName_,
                                    static_cast<int>(handle), GetTag()),
                       2);
    }
    const uint32_t kind = GetKind();
    if (kind == kSockKindTcp || kind == kSockKindTls) ::shutdown(static_cast<int>(handle), SHUT_RDWR);
    ::close(static_cast<int>(handle));
    // Makes a repeated call take the early branch and return false instead of closing the same
    // number twice.
    SetHandle(-1);
  }
  return true;
}

void BaseSock::Log(const wchar_t* text) {
  if (!logging_ || !log_) return;
  log_->WriteLevel(cmn::FormatW(L"%ls: socket %d (%08X): %ls", serviceName_, static_cast<int>(GetHandle()), GetTag(),
                                text ? text : L""),
                   2);
}

void BaseSock::LogEvents(const wchar_t* prefix, uint32_t events) {
  if (!logging_ || !log_) return;
  log_->Write(cmn::FormatW(L"%ls: %ls socket %d (%08X): handle events = %ls", serviceName_, prefix ? prefix : L"",
                           static_cast<int>(GetHandle()), GetTag(), SockEventsToString(events)));
}

void BaseSock::NotifyErrorLocked(ErrInfo& error) {
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"");
  NotifyError(error);
}

void BaseSock::NotifyCloseLocked(ErrInfo& error) {
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"");
  NotifyClose(error);
}

void BaseSock::RepostEvents(uint32_t events) {
  // Merges with requests still pending, so 0x2 followed by 0x4 leaves 0x6. The bits must be set
  // before the wake, or the woken pass could miss them.
  repostedEvents_.fetch_or(events, std::memory_order_acq_rel);
  service_->Wake();
}

}  // namespace Network
