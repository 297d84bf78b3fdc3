/*
 * Carries JSON messages over one UDP socket, with the owner's settings kept beside it. Sending
 * asks the filter, packs the message and picks a destination before it touches the socket;
 * receiving turns a packet back into a message and passes that, or an error, to the configured
 * receiver. Both paths copy what they need under mutex_ and work on the copies after releasing it,
 * so a callback may call back into the manager. Init comes before Start, which reads the settings
 * Init stored.
 */
#include "json/transport/JsonUdpManager.h"

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "sockets/INetManager.h"

namespace Network {

std::shared_ptr<IJsonUdpManager> IJsonUdpManager::Create(const ComponentInfo& info, INetManager* netManager) {
  return JsonUdpManager::Create(info, netManager);
}

std::shared_ptr<JsonUdpManager> JsonUdpManager::Create(const ComponentInfo& info, INetManager* netManager) {
  return std::make_shared<JsonUdpManager>(info, netManager);
}

JsonUdpManager::JsonUdpManager(const ComponentInfo& info, INetManager* netManager)
    : name_(info.name.empty() ? std::wstring(L"JsonUdpManager") : info.name), netManager_(netManager) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
}

JsonUdpManager::~JsonUdpManager() { Stop(); }

// False without a log, so callers may use log_ after this test with no null check of their own.
bool JsonUdpManager::IsLogging(int level) const { return log_ && log_->GetLoggingLevel() >= level; }

ErrInfo JsonUdpManager::Init(const JsonUdpInfo& info) {
  ERRINFO(ei);
  // Stop locks mutex_ itself and the mutex is not recursive, so this must come before the lock
  // below.
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  // The settings are replaced whole; a destination set earlier through SetDefaultSendAddr is lost.
  info_ = info;
  return ei;
}

ErrInfo JsonUdpManager::Start() {
  ERRINFO(ei);
  Stop();
  std::shared_ptr<IUdpSock> sock = CreateUdpSock(netManager_);
  if (!sock) return ei.SetAppError(L"Bad socket");
  UdpSockParams params;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    params.RecvAddr = info_.LocalAddr;
    params.Broadcast = info_.Broadcast;
    // Capped before the cast to int: the default 1472 passes unchanged, 70000 becomes 65536.
    params.MaxDatagramSize = static_cast<int>(std::min<uint32_t>(info_.MaxDatagram, 65536));
  }
  params.LoadWeight = 1000;
  // Being weak, this does not keep the manager alive. It is empty unless a shared_ptr owns the
  // manager, as Create arranges.
  params.Receiver = weak_from_this();
  params.Synchronous = true;
  params.AsyncQueueSize = 100;
  params.WaitWhenBlocked = true;
  ErrInfo opened = sock->Open(params);
  if (!opened.IsOk()) {
    Stop();
    return opened;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored only after a successful open, so a failed Start leaves the manager stopped.
  socket_ = std::move(sock);
  return ei;
}

void JsonUdpManager::Stop() {
  std::shared_ptr<IUdpSock> sock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The move leaves socket_ null, so a second Stop does nothing. Closing happens after the lock
    // is released, so callbacks that need mutex_ are not held up by it.
    sock = std::move(socket_);
  }
  if (sock) sock->Close();
}

bool JsonUdpManager::IsStarted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return socket_ != nullptr;
}

SockAddr JsonUdpManager::GetBoundAddr() {
  std::lock_guard<std::mutex> lock(mutex_);
  return socket_ ? socket_->GetRecvAddr() : SockAddr();
}

ErrInfo JsonUdpManager::SetDefaultSendAddr(const SockAddr& address) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(mutex_);
  info_.DefaultSendAddr = address;
  return ei;
}

SockAddr JsonUdpManager::GetLocalAddr() {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.LocalAddr;
}

SockAddr JsonUdpManager::GetDefaultSendAddr() {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.DefaultSendAddr;
}

ErrInfo JsonUdpManager::SendDirect(const std::shared_ptr<JsonMsg>& message, const SockAddr& address) {
  ERRINFO(ei);
  if (!message) return ei.SetAppError(L"Can not send empty message");
  JsonUdpInfo info;
  std::shared_ptr<IUdpSock> sock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    info = info_;
    sock = socket_;
  }
  // The filter sees the address as the caller gave it, possibly unset. It is asked before the
  // socket is checked, so a refused message succeeds even while stopped.
  if (info.SendFilter != nullptr && !info.SendFilter->AllowSend(this, *message, address)) return ei;
  Packet datagram(info.MaxDatagram);
  ErrInfo packed = message->ToPacket(datagram, false, info.MaxDatagram);
  if (!packed.IsOk()) return packed;
  if (!sock) return ei.SetAppError(L"Bad socket");
  const SockAddr destination = address.IsValid() ? address : info.DefaultSendAddr;
  if (!destination.IsValid()) return ei.SetAppError(L"Bad send address");
  ErrInfo sent = sock->Send(datagram.Data(), datagram.Size(), destination);
  if (!sent.IsOk()) return sent;
  // Runs on the sender's thread, before SendDirect returns and without mutex_ held.
  if (info.Receiver != nullptr) info.Receiver->OnMsgSent(this, message);
  if (IsLogging(4)) {
    log_->WriteLevel(cmn::FormatW(L"%ls: MSG: -> (%ls) %ls : %ls", name_, destination.ToString(), message->type,
                                  message->ToLogString()),
                     4);
  }
  return ei;
}

void JsonUdpManager::OnDataReceived(IUdpSock& sock, std::unique_ptr<Packet> packet, const SockAddr& from) {
  (void)sock;
  OnDatagramReceived(std::move(packet), from);
}

void JsonUdpManager::OnDatagramReceived(std::unique_ptr<Packet> datagram, const SockAddr& from) {
  JsonUdpInfo info;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    info = info_;
  }
  std::shared_ptr<JsonMsg> message;
  // The shared pointer takes ownership of the returned message. A null packet leaves it empty and
  // is reported like an unreadable one.
  if (datagram) message.reset(JsonMsg::FromPacket(*datagram, info.Factory, &from));
  datagram.reset();
  if (!message) {
    if (info.Receiver != nullptr) {
      ErrInfo bad(ERRINFO_FUNCTION_NAME, __FILE__, __LINE__);
      bad.SetAppError(L"Bad message received");
      info.Receiver->OnError(this, bad);
    }
    return;
  }
  if (IsLogging(4)) {
    log_->WriteLevel(cmn::FormatW(L"%ls: MSG: <- (%ls) %ls : %ls", name_, from.ToString(), message->type,
                                  message->ToLogString()),
                     4);
  }
  if (info.Receiver != nullptr) info.Receiver->OnMsgReceived(this, message, from);
}

void JsonUdpManager::OnError(IUdpSock& sock, ErrInfo error) {
  (void)sock;
  IJsonUdpReceiver* receiver = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver = info_.Receiver;
  }
  if (receiver != nullptr) {
    receiver->OnError(this, error);
  } else {
    // With no receiver to take the error, it is marked as checked here and dropped.
    error.SetChecked();
  }
}

void JsonUdpManager::OnClose(IUdpSock& sock, ErrInfo reason) {
  (void)sock;
  reason.SetChecked();
}

}  // namespace Network
