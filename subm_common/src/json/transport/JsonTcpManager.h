#pragma once
// Network::JsonTcpManager: the JSON connections of one owner. It opens
// client connections (plain or TLS) through a socket service, listens for
// incoming ones, keeps the table of live connections, reports connection
// events and received messages to one receiver, posts "idle" on connections
// that have been silent, disconnects those whose peer has gone quiet, and
// releases disconnected connections only after a 10 s grace period.
//
// Life cycle: Create → Init → Start → any number of CreateClientConnect,
// StartListen, StopListen and Tick → Stop → destruction (which stops).
// While not started the listener refuses connections and socket errors are
// not reported.
//
// Thread affinity: Tick runs on the owner's timer thread, OnAccept on the
// listener's service thread, RemoveConnect on whatever thread disconnects;
// the rest on the owner's thread. "JsonTcpManager::ConnectsMutex" guards the
// table and "JsonTcpManager::DestroyedConnectsMutex" the parked connections;
// they are never held together, and no post, disconnect or receiver call
// runs under either. Every receiver call goes through CallReceiver: none
// follows a Stop. A Stop made outside any receiver call, and the
// destruction, return only once no call is under way on another thread:
// the owner may destroy the receiver then, and a call never outlives the
// manager it runs through. A call that is still under way after
// kStopWaitMs is said (level 0), and again each pace period of repeated
// lines (a minute) while the wait goes on. A Stop made inside a receiver
// call (a receiver may stop its own manager) waits for no other call, so
// that two such calls on two threads cannot wait for each other: the owner
// destroys the receiver only after a Stop made outside every receiver
// call, or the destruction, has returned.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/ComponentInfo.h"
#include "core/ErrInfo.h"
#include "json/transport/JsonMsg.h"
#include "json/transport/JsonTcpConnect.h"
#include "sockets/INetManager.h"
#include "sockets/ITcpListenSock.h"
#include "sockets/NamedMutex.h"

class IDebugLog;

namespace Network {

class IJsonTcpReceiver {
 public:
  virtual void OnIncomingConnection(std::shared_ptr<IJsonTcpConnect> connect) = 0;
  virtual void OnOutgoingConnected(std::shared_ptr<IJsonTcpConnect> connect) = 0;
  virtual void OnDisconnected(std::shared_ptr<IJsonTcpConnect> connect) = 0;
  virtual void OnMessage(std::shared_ptr<IJsonTcpConnect> connect, std::shared_ptr<JsonMsg> msg) = 0;
  virtual void OnError(std::shared_ptr<IJsonTcpConnect> connect, ErrInfo error) = 0;

 protected:
  ~IJsonTcpReceiver() = default;
};

struct JsonTcpManagerParams {
  uint64_t inactivityTimeoutMs = 0;  // 0 = never
  uint64_t idlePeriodMs = 0;         // 0 = never
  IJsonTcpReceiver* receiver = nullptr;
  IJsonMsgFactory* msgFactory = nullptr;
  // Settings of this build (the defaults are what the protocol expects):
  uint32_t replyTimeoutMs = 10000;          // how long Send waits
  uint32_t releaseDelayMs = 10000;          // how long a disconnected connection is parked
  size_t maxFrameText = kDefaultMaxJsonFrameText;   // longest JSON text of a frame
  size_t maxAttachment = kDefaultMaxJsonAttachment;  // largest "att"
};

class IJsonTcpManager {
 public:
  virtual ~IJsonTcpManager() = default;
  virtual uint64_t GetOwnerContext() = 0;
  virtual ErrInfo Init(const JsonTcpManagerParams& params) = 0;
  virtual ErrInfo Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual ErrInfo CreateClientConnect(std::shared_ptr<IJsonTcpConnect>& connect, const SockAddr& local,
                                      const SockAddr& remote, const std::wstring& name, bool secure) = 0;
  virtual ErrInfo StartListen(const SockAddr& local, bool secure) = 0;
  virtual void StopListen() = 0;
  virtual void Tick() = 0;
};

class JsonTcpManager : public IJsonTcpManager,
                       public ITcpListenSockManager,
                       public std::enable_shared_from_this<JsonTcpManager> {
 public:
  static std::shared_ptr<JsonTcpManager> Create(const ComponentInfo& info, uint64_t ownerContext, INetManager& net,
                                                INetworkEncoder* encoder);
  JsonTcpManager(const ComponentInfo& info, uint64_t ownerContext, INetManager& net, INetworkEncoder* encoder);
  ~JsonTcpManager() override;

  // How long Stop waits for receiver calls under way on other threads
  // before it says that it still waits.
  static constexpr uint32_t kStopWaitMs = 5000;

  uint64_t GetOwnerContext() override { return ownerContext_; }
  ErrInfo Init(const JsonTcpManagerParams& params) override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override { return started_.load(); }
  ErrInfo CreateClientConnect(std::shared_ptr<IJsonTcpConnect>& connect, const SockAddr& local, const SockAddr& remote,
                              const std::wstring& name, bool secure) override;
  ErrInfo StartListen(const SockAddr& local, bool secure) override;
  void StopListen() override;
  void Tick() override;
  // CreateClientConnect to a server dialled by name: a TLS connection sends
  // `hostName` as SNI and checks the certificate against it.
  ErrInfo CreateClientConnectToHost(std::shared_ptr<IJsonTcpConnect>& connect, const SockAddr& local,
                                    const SockAddr& remote, const std::wstring& hostName, const std::wstring& name,
                                    bool secure);

  // ITcpListenSockManager
  std::weak_ptr<ITcpSockManager> OnAccept(ITcpListenSock* listener, std::shared_ptr<ITcpSock> sock) override;
  void OnListenError(ITcpListenSock* listener, const ErrInfo& error) override;

  // For the connections.
  IJsonMsgFactory* GetMsgFactory() const { return params_.msgFactory; }
  // Calls `call` with the receiver, unless there is none or the manager has
  // stopped (then nothing happens).
  void CallReceiver(const std::function<void(IJsonTcpReceiver&)>& call);
  const JsonTcpManagerParams& GetParams() const { return params_; }
  const std::shared_ptr<IDebugLog>& GetLog() const { return log_; }
  const std::wstring& GetLogPrefix() const { return logPrefix_; }
  bool IsLogEnabled() const { return logEnabled_; }
  std::shared_ptr<JsonTcpConnect> RemoveConnect(ITcpSock* sock);

  // For tests and diagnostics.
  size_t GetConnectCount();
  size_t GetParkedCount();
  SockAddr GetListenAddr();

 private:
  std::shared_ptr<JsonTcpConnect> MakeConnect(std::shared_ptr<ITcpSock> sock, bool isClient);

  std::shared_ptr<IDebugLog> log_;
  std::wstring logPrefix_;
  bool logEnabled_ = false;
  std::wstring name_;
  uint64_t ownerContext_;
  INetManager& net_;
  JsonTcpManagerParams params_;
  std::mutex listenerMutex_;
  std::shared_ptr<ITcpListenSock> listener_;
  std::map<ITcpSock*, std::shared_ptr<JsonTcpConnect>> connects_;
  NamedMutex connectsMutex_{L"JsonTcpManager::ConnectsMutex"};
  std::atomic<bool> started_{false};
  INetworkEncoder* encoder_;
  NamedMutex destroyedMutex_{L"JsonTcpManager::DestroyedConnectsMutex"};
  // Receiver calls under way, by thread: a Stop outside them waits for
  // them (a receiver may stop its own manager from inside a call).
  std::mutex receiverMutex_;
  std::condition_variable receiverIdle_;
  std::vector<std::thread::id> receiverCallers_;
  bool receiverOpen_ = false;
  std::deque<std::pair<int64_t, std::shared_ptr<JsonTcpConnect>>> destroyed_;
};

}  // namespace Network
