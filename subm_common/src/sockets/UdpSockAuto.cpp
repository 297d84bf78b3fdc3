/*
 * Wraps a UDP socket whose opening may fail at first and is then repeated in the background. Open
 * tries once on the caller's thread; on failure it keeps the parameters, sets reopenRequested_ and
 * hands the object to the shared opener. The opener's thread calls TryOpen on each waiting socket,
 * pass after pass, until it opens, is closed or loses its last owner. Sends go straight to the
 * inner socket and fail while there is none. The opener's mutex is taken before a socket's mutex,
 * and neither order of calls nor new code may reverse that.
 */
#include "sockets/UdpSockAuto.h"

#include <algorithm>
#include <chrono>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/MyThread.h"
#include "core/SharedInstance.h"
#include "diag/Environment.h"
#include "sockets/INetManager.h"

namespace Network {
namespace {

// The program's reference on the opener: it keeps the instance's mutex from
// start-up on and lets the opener (and its thread) end at exit.
cmn::SharedInstance<UdpSockAutoOpener> g_openerProgramReference;

// Keeps the low 32 bits as a label for the log; two objects can share the same one.
uint32_t AddressTag(const void* object) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)); }

}  // namespace

// --- UdpSockAutoOpener ---------------------------------------------------------

UdpSockAutoOpener::UdpSockAutoOpener() {
  sockets_.reserve(500);
  // Started in the constructor's body, when the members that Run uses have been constructed.
  thread_ = std::thread([this] { Run(); });
}

UdpSockAutoOpener::~UdpSockAutoOpener() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that Run cannot miss the wake-up between testing the flag and going
    // to sleep.
    stop_ = true;
  }
  condition_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::vector<std::weak_ptr<UdpSockAuto>> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(sockets_);
  }
}

void UdpSockAutoOpener::Add(std::shared_ptr<UdpSockAuto> sock) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored as a weak reference, so waiting for a re-open does not keep the socket alive. The
  // thread is not woken; the socket is tried in its next pass.
  sockets_.push_back(sock);
}

size_t UdpSockAutoOpener::GetPendingCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sockets whose owners have gone are still counted until the next pass removes them.
  return sockets_.size();
}

// Holds the mutex through a whole pass and gives it up while waiting, so Add and GetPendingCount
// may have to wait for open attempts to finish.
void UdpSockAutoOpener::Run() {
  os::SetCurrentThreadName(std::string_view("UdpSockAutoOpener"));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    for (size_t i = 0; i < sockets_.size();) {
      std::shared_ptr<UdpSockAuto> sock = sockets_[i].lock();
      if (!sock || sock->TryOpen()) {
        // The last entry fills the gap and i stays put: if A of A, B, C is done, C moves to the
        // front and is tried next.
        sockets_[i] = std::move(sockets_.back());
        sockets_.pop_back();
      } else {
        ++i;
      }
      // A socket whose last owner let go meanwhile is destroyed here; its
      // destructor takes only its own lock.
      sock.reset();
    }
    condition_.wait_for(lock, std::chrono::milliseconds(kRetryPeriodMs), [this] { return stop_; });
  }
}

// --- UdpSockAuto ---------------------------------------------------------------

std::shared_ptr<IUdpSock> UdpSockAuto::Create(INetManager* netManager) {
  return std::make_shared<UdpSockAuto>(netManager);
}

UdpSockAuto::UdpSockAuto(INetManager* netManager) : netManager_(netManager) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  prefix_ = cmn::FormatW(L"UdpSockAuto(%08X): ", AddressTag(this));
  if (log_) {
    // Logging needs a level of at least 2 and one of the two log names enabled; the answer is kept
    // from construction on.
    logging_ = log_->GetLoggingLevel() >= 2 && (log_->IsLogEnabled(L"NetManager") || log_->IsLogEnabled(L"UdpSockAuto"));
  }
  sendState_ = std::make_shared<ErrorState>(prefix_ + L"SendErrState");
  openState_ = std::make_shared<ErrorState>(prefix_ + L"OpenErrState");
  Log(prefix_ + L"Socket created");
}

UdpSockAuto::~UdpSockAuto() {
  Close();
  Log(prefix_ + L"Socket destroyed");
}

void UdpSockAuto::Log(const std::wstring& text) {
  if (logging_ && log_) log_->Write(std::wstring_view(text));
}

INetManager* UdpSockAuto::GetNetManager() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Before the socket is open, the manager given at construction is the answer.
  return sock_ ? sock_->GetNetManager() : netManager_;
}

IUdpSock* UdpSockAuto::GetSock() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Null while no inner socket is open. The raw pointer holds no reference, so it must not be used
  // after Close.
  return sock_.get();
}

// Returns the first attempt's error even though retries follow, so a failure here does not mean
// that the socket stays closed.
ErrInfo UdpSockAuto::Open(const UdpSockParams& params) {
  ERRINFO(ei);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reopenRequested_.load()) return ei.SetAppError(prefix_ + L"Open() - Reopen already requested");
    if (sock_) return ei.SetAppError(prefix_ + L"Open() - Socket already opened");
    prefix_ = cmn::FormatW(L"UdpSockAuto(%08X): RecvAddr=\"%ls\": ", AddressTag(this), params.RecvAddr.ToString());
    openState_ = std::make_shared<ErrorState>(prefix_ + L"OpenErrState");
    sendState_ = std::make_shared<ErrorState>(prefix_ + L"SendErrState");
    params_ = params;
    std::shared_ptr<IUdpSock> sock = CreateUdpSock(netManager_);
    if (sock) {
      ei = sock->Open(params_);
    } else {
      ei.SetAppError(L"UDP socket: create failed");
    }
    openState_->SetState(ei);
    if (ei.IsOk()) {
      // Stored just on success, so a set sock_ means that an open has succeeded.
      sock_ = std::move(sock);
      Log(prefix_ + L"Socket opened");
      return ei;
    }
    Log(cmn::FormatW(L"%ls UDP auto socket init auto due to open fault; Error: %ls", prefix_, ei.ToShortString()));
    // Set before the object is added, because TryOpen takes a cleared flag as called off and would
    // have it removed from the list.
    reopenRequested_.store(true);
  }
  // Outside this socket's lock: the opener holds its own mutex while TryOpen takes this one, so
  // calling Add under the lock could deadlock.
  cmn::SharedInstance<UdpSockAutoOpener> opener;
  opener.Get()->Add(shared_from_this());
  return ei;
}

// True tells the opener to drop the socket from its list, which covers a called-off re-open as
// well as a successful one.
bool UdpSockAuto::TryOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sock_) return true;
  // Close called the re-open off.
  if (!reopenRequested_.load()) return true;
  // Each attempt uses a new inner socket, since one whose Open failed is closed for good.
  std::shared_ptr<IUdpSock> sock = CreateUdpSock(netManager_);
  ERRINFO(ei);
  if (sock) {
    ei = sock->Open(params_);
  } else {
    ei.SetAppError(L"UDP socket: create failed");
  }
  openState_->SetState(ei);
  Log(cmn::FormatW(L"%ls UDP auto socket re-open attempt done, Result: %ls", prefix_,
                   ei.IsOk() ? std::wstring(L"OK") : ei.ToShortString()));
  if (!ei.IsOk()) return false;
  reopenRequested_.store(false);
  sock_ = std::move(sock);
  return true;
}

void UdpSockAuto::Close() {
  std::shared_ptr<IUdpSock> closing;
  std::wstring prefix;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A pending re-open ends here too: the owner closed the socket.
    reopenRequested_.store(false);
    // Moved out under the lock, so of two concurrent calls just one closes the inner socket.
    closing = std::move(sock_);
    prefix = prefix_;
  }
  // Closed outside the lock: a receiver that sends from inside its callback
  // holds the inner socket's lock and then asks for this one.
  if (closing) {
    closing->Close();
    Log(prefix + L"Socket closed ");
  }
}

ErrInfo UdpSockAuto::SetSendAddr(const SockAddr& addr) {
  ERRINFO(ei);
  std::shared_ptr<IUdpSock> sock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sock_) return ei.SetAppError(prefix_ + L"SetSendAddr() - socket not opened");
    Log(cmn::FormatW(L"%ls UDP auto socket SetSendAddr: SendAddr = \"%ls\"", prefix_, addr.ToString()));
    params_.SendAddr = addr;
    sock = sock_;
  }
  // Called without this lock, for the same lock order that Close keeps.
  return sock->SetSendAddr(addr);
}

// Returns a strong reference, so the inner socket outlives a concurrent Close and the send can run
// without this lock. A send before opening is not queued: ei gets an error and the result is null.
std::shared_ptr<IUdpSock> UdpSockAuto::InnerForSend(ErrInfo& ei) {
  std::shared_ptr<IUdpSock> sock;
  std::shared_ptr<ErrorState> state;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sock = sock_;
    // Copied as well, because Open replaces the state object.
    state = sendState_;
  }
  if (!sock) ei.SetAppError(L"Send() - socket not opened");
  state->SetState(ei);
  return sock;
}

ErrInfo UdpSockAuto::Send(std::unique_ptr<Packet> packet, const SockAddr& dest) {
  ERRINFO(ei);
  std::shared_ptr<IUdpSock> sock = InnerForSend(ei);
  // The packet is destroyed with the parameter here, so the caller cannot send it again.
  if (!sock) return ei;
  return sock->Send(std::move(packet), dest);
}

ErrInfo UdpSockAuto::Send(std::shared_ptr<Packet> packet, const SockAddr& dest) {
  ERRINFO(ei);
  std::shared_ptr<IUdpSock> sock = InnerForSend(ei);
  if (!sock) return ei;
  return sock->Send(std::move(packet), dest);
}

ErrInfo UdpSockAuto::Send(const void* data, size_t size, const SockAddr& dest) {
  ERRINFO(ei);
  std::shared_ptr<IUdpSock> sock = InnerForSend(ei);
  if (!sock) return ei;
  return sock->Send(data, size, dest);
}

}  // namespace Network
