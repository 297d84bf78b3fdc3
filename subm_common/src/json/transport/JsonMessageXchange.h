#pragma once
// Network::JsonMessageXchange: the endpoint a component uses to speak the
// JSON message protocol over TCP without handling connections itself. It
// owns one JSON TCP connection manager, opens outgoing plain or TLS
// connections, can run one listening JSON server, ticks the manager once a
// second on the process-wide timer thread, and turns the manager's
// notifications into the four callbacks its owner gives to Init. A login
// handler may name a new connection from its first message.
//
// Life cycle: Create → Init (makes and starts the manager, arms the tick) →
// connects / StartJsonServer → Stop or destruction (no tick, manager
// stopped, connections disconnected).
//
// Thread affinity: Init, the connects, StartJsonServer and Stop on the
// owner's thread; the callbacks and the login handler on the socket
// service's thread; the tick on the timer thread, holding its own reference
// to the manager. The endpoint has no lock of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "core/SimpleTimer.h"
#include "json/transport/JsonTcpManager.h"

class IDebugLog;

namespace Network {

struct JsonMessageXchangeParams {
  IJsonMsgFactory* msgFactory = nullptr;
  std::function<void(std::shared_ptr<IJsonTcpConnect>, uint64_t)> onConnected;
  std::function<std::wstring(std::shared_ptr<IJsonTcpConnect>, std::shared_ptr<JsonMsg>, uint64_t)> loginHandler;
  std::function<void(std::shared_ptr<IJsonTcpConnect>, std::shared_ptr<JsonMsg>)> onMessage;
  // A null text for an orderly disconnect, the error's short text else.
  std::function<void(std::shared_ptr<IJsonTcpConnect>, const std::wstring*)> onDisconnected;
  uint64_t inactivityTimeoutMs = 0;
  uint64_t idlePeriodMs = 0;
  // Settings of this build (defaults are the protocol's):
  uint32_t tickPeriodMs = 1000;
  uint32_t releaseDelayMs = 10000;
  uint32_t replyTimeoutMs = 10000;
};

class IJsonMessageXchange {
 public:
  virtual ~IJsonMessageXchange() = default;
  virtual uint64_t GetOwnerContext() = 0;
  virtual const std::wstring& GetName() = 0;
  virtual ErrInfo Init(INetManager& net, const JsonMessageXchangeParams& params) = 0;
  virtual ErrInfo StartJsonServer(const wchar_t* address, uint32_t port, bool secure) = 0;
  virtual ErrInfo ConnectToJsonServer(std::shared_ptr<IJsonTcpConnect>& connect, const wchar_t* server, uint32_t port,
                                      const std::wstring& name, bool secure) = 0;
  virtual ErrInfo ConnectToJsonServerFrom(std::shared_ptr<IJsonTcpConnect>& connect, const wchar_t* local,
                                          uint32_t localPort, const wchar_t* server, uint32_t port,
                                          const std::wstring& name, bool secure) = 0;
  virtual void Stop() = 0;
  virtual void OnTimer() = 0;
};

class JsonMessageXchange : public IJsonMessageXchange, public IJsonTcpReceiver {
 public:
  // The caller owns the result.
  static JsonMessageXchange* Create(const std::wstring& name, uint64_t ownerContext);
  JsonMessageXchange(const std::wstring& name, uint64_t ownerContext);
  ~JsonMessageXchange() override;

  uint64_t GetOwnerContext() override { return ownerContext_; }
  const std::wstring& GetName() override { return name_; }
  ErrInfo Init(INetManager& net, const JsonMessageXchangeParams& params) override;
  ErrInfo StartJsonServer(const wchar_t* address, uint32_t port, bool secure) override;
  ErrInfo ConnectToJsonServer(std::shared_ptr<IJsonTcpConnect>& connect, const wchar_t* server, uint32_t port,
                              const std::wstring& name, bool secure) override;
  ErrInfo ConnectToJsonServerFrom(std::shared_ptr<IJsonTcpConnect>& connect, const wchar_t* local, uint32_t localPort,
                                  const wchar_t* server, uint32_t port, const std::wstring& name,
                                  bool secure) override;
  void Stop() override;
  void OnTimer() override;

  // IJsonTcpReceiver
  void OnIncomingConnection(std::shared_ptr<IJsonTcpConnect> connect) override;
  void OnOutgoingConnected(std::shared_ptr<IJsonTcpConnect> connect) override;
  void OnDisconnected(std::shared_ptr<IJsonTcpConnect> connect) override;
  void OnMessage(std::shared_ptr<IJsonTcpConnect> connect, std::shared_ptr<JsonMsg> msg) override;
  void OnError(std::shared_ptr<IJsonTcpConnect> connect, ErrInfo error) override;

  // The own address `local` with `localPort` that a connection is dialled
  // from, into `address`. A text that does not resolve leaves `address`
  // unset (the connection is dialled from any address) and the result
  // names why; its line is due at the pace of repeated failures, so the
  // result is marked checked unless the line is due (dropped unchecked, it
  // reaches the debug log). Blocks for the lookup of a host name.
  static ErrInfo ResolveOwnAddress(const wchar_t* local, uint32_t localPort, SockAddr& address);

  // For tests: the manager (empty before Init).
  std::shared_ptr<JsonTcpManager> GetManager() { return std::atomic_load(&manager_); }

 private:
  void LogLevel(int level, const std::wstring& text);
  void Detail(const std::wstring& text);
  void Plain(const std::wstring& text);
  std::wstring ConnectionPrefix(const std::shared_ptr<IJsonTcpConnect>& connect);

  std::wstring name_;
  uint64_t ownerContext_;
  std::shared_ptr<IDebugLog> log_;
  bool logEnabled_ = false;
  std::wstring logPrefix_;
  JsonMessageXchangeParams params_;
  std::shared_ptr<JsonTcpManager> manager_;
  bool listening_ = false;
  std::atomic<bool> ticking_{false};
  std::atomic<uint32_t> tickPeriodMs_{1000};
  cmn::SimpleTimerCb timer_;
};

}  // namespace Network
