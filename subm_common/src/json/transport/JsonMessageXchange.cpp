/*
 * Puts one named endpoint on top of a JSON TCP manager. Init creates the manager and publishes it
 * in manager_; the connect, listen, tick and stop paths each load their own reference from there,
 * and the connect and listen calls refuse to work until the manager is started. The manager
 * reports back through the On... methods, which write a log line and pass the event to the
 * callbacks held in params_. The tick is a chain: the timer callback runs OnTimer and then arms
 * the timer again, for as long as ticking_ stays true.
 */
#include "json/transport/JsonMessageXchange.h"

#include <arpa/inet.h>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "diag/RefusalPace.h"

namespace Network {

JsonMessageXchange* JsonMessageXchange::Create(const std::wstring& name, uint64_t ownerContext) {
  return new JsonMessageXchange(name, ownerContext);
}

JsonMessageXchange::JsonMessageXchange(const std::wstring& name, uint64_t ownerContext)
    : name_(name), ownerContext_(ownerContext) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  logEnabled_ = log_ && log_->IsLogEnabled(L"JsonMessageXchange");
  logPrefix_ = L"JsonMessageXchange: " + name_ + L": ";
  // The timer is armed again only after OnTimer has returned, so the period counts from the end of
  // one tick to the start of the next. ticking_ is tested twice: the first test drops a callback
  // that arrives after Stop, the second keeps a Stop made during the tick from being undone by a
  // new Start.
  timer_.SetCallback([this] {
    if (!ticking_.load()) return;
    OnTimer();
    if (ticking_.load()) timer_.Start(tickPeriodMs_.load());
  });
  LogLevel(1, L"Created");
}

JsonMessageXchange::~JsonMessageXchange() {
  Stop();
  // The callback captures this, so the timer has to be finished with before the members it uses
  // are destroyed.
  timer_.StopAndWait();
  LogLevel(1, L"Destroyed");
}

void JsonMessageXchange::LogLevel(int level, const std::wstring& text) {
  if (logEnabled_ && log_) log_->WriteLevel(logPrefix_ + text, level);
}

// For lines wanted only at a logging level above 1; Plain writes at whatever level is set, as long
// as logging is enabled for this component.
void JsonMessageXchange::Detail(const std::wstring& text) {
  if (logEnabled_ && log_ && log_->GetLoggingLevel() > 1) log_->Write(logPrefix_ + text);
}

void JsonMessageXchange::Plain(const std::wstring& text) {
  if (logEnabled_ && log_) log_->Write(logPrefix_ + text);
}

// The result begins with logPrefix_, which Detail adds by itself, so callers cut that many
// characters off the front with substr. The address stays empty for a null connection or one that
// is not a JsonTcpConnect.
std::wstring JsonMessageXchange::ConnectionPrefix(const std::shared_ptr<IJsonTcpConnect>& connect) {
  std::wstring address;
  if (auto* c = dynamic_cast<JsonTcpConnect*>(connect.get())) address = c->GetRemoteAddrStr();
  return cmn::FormatW(L"%ls(id=%ls addr=%ls): ", logPrefix_, connect ? connect->GetName() : std::wstring(), address);
}

ErrInfo JsonMessageXchange::Init(INetManager& net, const JsonMessageXchangeParams& params) {
  ERRINFO(ei);
  LogLevel(1, L"Init called");
  params_ = params;
  // A period of 0 is replaced by 1000, as the callback would otherwise arm the timer again with no
  // delay; 250 stays 250.
  tickPeriodMs_ = params.tickPeriodMs ? params.tickPeriodMs : 1000;
  auto manager = JsonTcpManager::Create(ComponentInfo{name_}, ownerContext_, net, nullptr);
  // The manager is published before it is initialised, so a non-null pointer alone does not mean
  // it can be used; this is why the connect and listen calls also ask IsStarted.
  std::atomic_store(&manager_, manager);
  JsonTcpManagerParams managerParams;
  managerParams.inactivityTimeoutMs = params.inactivityTimeoutMs;
  managerParams.idlePeriodMs = params.idlePeriodMs;
  // The manager is given this object's own address, so the endpoint has to outlive the
  // notifications.
  managerParams.receiver = this;
  managerParams.msgFactory = params.msgFactory;
  managerParams.releaseDelayMs = params.releaseDelayMs;
  managerParams.replyTimeoutMs = params.replyTimeoutMs;
  ErrInfo result = manager->Init(managerParams);
  if (result.IsOk()) result = manager->Start();
  if (result.IsOk()) {
    // Set before the timer is armed, because a callback that finds ticking_ false returns without
    // ticking or arming again, and the chain would end there.
    ticking_ = true;
    timer_.Start(tickPeriodMs_.load());
    LogLevel(1, L"JsonTcpManager init & start OK");
    return ei;
  }
  ticking_ = false;
  timer_.Stop();
  manager->Stop();
  // Depends on log_ alone and not on logEnabled_, so a failed start is written even when logging
  // for this component is off.
  if (log_) log_->WriteLevel(logPrefix_ + L"JsonTcpManager init & start ERROR: " + result.ToShortString(), 0);
  return result;
}

ErrInfo JsonMessageXchange::ConnectToJsonServer(std::shared_ptr<IJsonTcpConnect>& connect, const wchar_t* server,
                                                uint32_t port, const std::wstring& name, bool secure) {
  return ConnectToJsonServerFrom(connect, nullptr, 0, server, port, name, secure);
}

ErrInfo JsonMessageXchange::ConnectToJsonServerFrom(std::shared_ptr<IJsonTcpConnect>& connect, const wchar_t* local,
                                                    uint32_t localPort, const wchar_t* server, uint32_t port,
                                                    const std::wstring& name, bool secure) {
  ERRINFO(ei);
  SockAddr remote;
  // A server that cannot be dialled (a name that does not resolve, an IPv6
  // address) fails the attempt with that reason: the caller, which retries,
  // decides how often it is written.
  ErrInfo resolved = remote.Resolve(server, static_cast<int32_t>(port));
  SockAddr localAddr;
  if (local != nullptr) ResolveOwnAddress(local, localPort, localAddr);
  const std::wstring serverText = resolved.IsOk() ? remote.ToString() : std::wstring(server ? server : L"");
  const std::wstring prefix = cmn::FormatW(L"%ls(id=%ls addr=%ls): ", logPrefix_, name, serverText);
  std::shared_ptr<JsonTcpManager> manager = std::atomic_load(&manager_);
  if (!manager || !manager->IsStarted()) {
    // The call fails for another reason, so the lookup result is marked checked before it is
    // dropped.
    resolved.SetChecked();
    return ei.SetAppError(prefix + L"Wrong call to ConnectToJsonServer() before Init()");
  }
  if (!resolved.IsOk()) {
    connect.reset();
    Plain(prefix.substr(logPrefix_.size()) + L"Outgoing TCP connect request to: " + serverText + L", Failed: " +
          resolved.ToShortString());
    return resolved;
  }
  Detail(prefix.substr(logPrefix_.size()) +
         (secure ? L"Outgoing secure TCP connect request to: " : L"Outgoing TCP connect request to: ") + serverText);
  // A server given by name is checked against that name (TLS); one given by
  // address against its address.
  std::wstring hostName = server ? server : L"";
  in_addr probe{};
  // inet_pton returns 1 only for a dotted IPv4 text. Such a text leaves hostName empty for the
  // manager, while a host name is passed on unchanged.
  if (inet_pton(AF_INET, cmn::WideToUtf8(hostName).c_str(), &probe) == 1) hostName.clear();
  ErrInfo result = manager->CreateClientConnectToHost(connect, localAddr, remote, hostName, name, secure);
  // An OK result without a connection is logged as a failure too; in both cases connect is empty
  // on return.
  if (!result.IsOk() || !connect) {
    connect.reset();
    Plain(prefix.substr(logPrefix_.size()) +
          (secure ? L"Outgoing Secure TCP connect request to: " : L"Outgoing TCP connect request to: ") + serverText +
          L", Failed: " + result.ToShortString());
  }
  return result;
}

ErrInfo JsonMessageXchange::ResolveOwnAddress(const wchar_t* local, uint32_t localPort, SockAddr& address) {
  ErrInfo own = address.Resolve(local, static_cast<int32_t>(localPort));
  if (own.IsOk()) return own;
  // Removes whatever the failed lookup may have left, so that the caller sees an unset address.
  address.Clear();
  if (!diag::LogRefusalNow(L"own address " + std::wstring(local ? local : L"") + L": " + own.GetText())) {
    own.SetChecked();
  }
  return own;
}

ErrInfo JsonMessageXchange::StartJsonServer(const wchar_t* address, uint32_t port, bool secure) {
  ERRINFO(ei);
  Detail(secure ? L"Start Secure JSON server called" : L"Start JSON server called");
  if (listening_) {
    Detail(secure ? L"Secure JSON server already started" : L"JSON server already started");
    return ei;
  }
  std::shared_ptr<JsonTcpManager> manager = std::atomic_load(&manager_);
  if (!manager || !manager->IsStarted()) {
    return ei.SetAppError(logPrefix_ + L"Wrong call to StartJsonServer() before Init()");
  }
  SockAddr local(address, static_cast<int32_t>(port));
  ErrInfo result = manager->StartListen(local, secure);
  if (result.IsOk()) {
    // Set only once the manager is listening, so a call that failed can be repeated.
    listening_ = true;
    Detail(L"JSON TCP-server started OK -- " + manager->GetListenAddr().ToString());
    return ei;
  }
  if (log_) log_->Write(logPrefix_ + L"Listen: " + local.ToString() + L", Error: " + result.ToShortString());
  return result;
}

void JsonMessageXchange::Stop() {
  LogLevel(1, L"Stop called");
  // Cleared before the timer is stopped, so that a callback in the middle of its tick finds it
  // false at its second test.
  ticking_ = false;
  timer_.Stop();
  std::shared_ptr<JsonTcpManager> manager = std::atomic_load(&manager_);
  // Stop may run before Init, when there is no manager, and a second time from the destructor,
  // when the manager has already been stopped; both pass this test without effect.
  if (manager && manager->IsStarted()) {
    if (listening_) manager->StopListen();
    manager->Stop();
  }
  LogLevel(1, L"Stopped");
}

void JsonMessageXchange::OnTimer() {
  std::shared_ptr<JsonTcpManager> manager = std::atomic_load(&manager_);
  if (manager) manager->Tick();
}

void JsonMessageXchange::OnIncomingConnection(std::shared_ptr<IJsonTcpConnect> connect) {
  std::wstring address;
  if (connect && connect->GetSock()) address = connect->GetSock()->GetInfo().RemoteAddr.ToString();
  Detail(L"TCP notification: Incoming TCP connection from address: \"" + address + L"\"");
  if (params_.onConnected) params_.onConnected(connect, ownerContext_);
}

void JsonMessageXchange::OnOutgoingConnected(std::shared_ptr<IJsonTcpConnect> connect) {
  std::wstring address;
  if (connect && connect->GetSock()) address = connect->GetSock()->GetInfo().RemoteAddr.ToString();
  Detail(L"TCP notification: outgoing TCP connected OK to address: \"" + address + L"\"");
  // Incoming and outgoing connections reach the same onConnected callback, and nothing in its
  // arguments tells the direction.
  if (params_.onConnected) params_.onConnected(connect, ownerContext_);
}

void JsonMessageXchange::OnDisconnected(std::shared_ptr<IJsonTcpConnect> connect) {
  Detail(ConnectionPrefix(connect).substr(logPrefix_.size()) + L"TCP notification: Disconnect ");
  if (params_.onDisconnected) params_.onDisconnected(connect, nullptr);
}

void JsonMessageXchange::OnError(std::shared_ptr<IJsonTcpConnect> connect, ErrInfo error) {
  error.SetChecked();
  const std::wstring text = error.ToShortString();
  Detail(ConnectionPrefix(connect).substr(logPrefix_.size()) + L"TCP notification: Error: " + text);
  // The text is a local of this method, so the callback must copy it if it needs it after
  // returning.
  if (params_.onDisconnected) params_.onDisconnected(connect, &text);
}

void JsonMessageXchange::OnMessage(std::shared_ptr<IJsonTcpConnect> connect, std::shared_ptr<JsonMsg> msg) {
  if (!connect || !msg) return;
  // While a connection has no name, each message goes to the login handler alone, whether or not
  // it assigns one. If the handler returns an empty name for the first message and "A" for the
  // second, neither reaches onMessage; the third is the first to go on. Without a login handler,
  // messages of unnamed connections pass straight through.
  if (connect->GetName().empty() && params_.loginHandler) {
    const std::wstring assigned = params_.loginHandler(connect, msg, ownerContext_);
    if (!assigned.empty()) {
      connect->SetName(assigned);
      Detail(ConnectionPrefix(connect).substr(logPrefix_.size()) + L"login handler has assigned peer ID");
    }
    return;
  }
  // A hook on the connection comes first; when it returns true it has taken the message and
  // onMessage does not see it.
  if (connect->CallMsgHook(msg)) return;
  if (params_.onMessage) params_.onMessage(connect, msg);
}

}  // namespace Network
