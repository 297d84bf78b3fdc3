#pragma once
// JSON messages over UDP, one message per datagram (the byte form of
// JsonMsg::ToPacket), without acknowledgement, retransmission or segments.
// Network::JsonUdpManager is the lower layer of the reliable connection
// (JsonUdpConnect.h), which makes one for itself and is its only user.
//
// Life cycle: created stopped → Init (stops, takes the settings) → Start
// (opens the socket) → Stop → may be initialised and started again. A
// datagram that does not make a message reaches the owner as "Bad message
// received", never as a message. Nothing is retried here.
//
// Thread affinity: received datagrams and socket errors reach the owner on
// the socket service's thread; SendDirect runs on the caller's thread and
// sends at once. Init, Start and Stop come from the owner's control thread;
// the socket and the settings are read under a small lock, so a send on
// another thread always sees a whole socket and address.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/ComponentInfo.h"
#include "core/ErrInfo.h"
#include "json/transport/JsonMsg.h"
#include "sockets/IUdpSock.h"
#include "sockets/SockAddr.h"

class IDebugLog;

namespace Network {

class INetManager;
class IJsonUdpManager;

class IJsonUdpReceiver {
 public:
  virtual ~IJsonUdpReceiver() = default;
  // A message was handed to the socket (the manager) or completely
  // acknowledged (the reliable connection).
  virtual void OnMsgSent(IJsonUdpManager* source, const std::shared_ptr<JsonMsg>& message) = 0;
  virtual void OnMsgReceived(IJsonUdpManager* source, const std::shared_ptr<JsonMsg>& message,
                             const SockAddr& from) = 0;
  virtual void OnError(IJsonUdpManager* source, ErrInfo error) = 0;
};

// Asked before each send; false lets SendDirect succeed without sending.
class IJsonUdpSendFilter {
 public:
  virtual ~IJsonUdpSendFilter() = default;
  virtual bool AllowSend(IJsonUdpManager* manager, const JsonMsg& message, const SockAddr& address) = 0;
};

struct JsonUdpInfo {
  IJsonUdpReceiver* Receiver = nullptr;   // not owned
  IJsonMsgFactory* Factory = nullptr;     // not owned
  IJsonUdpSendFilter* SendFilter = nullptr;  // not owned
  SockAddr DefaultSendAddr;
  SockAddr LocalAddr;
  bool Broadcast = false;
  uint32_t MaxDatagram = 1472;
};

class IJsonUdpManager {
 public:
  static std::shared_ptr<IJsonUdpManager> Create(const ComponentInfo& info, INetManager* netManager);

  virtual ~IJsonUdpManager() = default;
  virtual ErrInfo Init(const JsonUdpInfo& info) = 0;
  virtual ErrInfo Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual ErrInfo SetDefaultSendAddr(const SockAddr& address) = 0;
  // The configured addresses, not the socket's.
  virtual SockAddr GetLocalAddr() = 0;
  virtual SockAddr GetDefaultSendAddr() = 0;
  // Sends one message at once to `address`, or to the default destination
  // when `address` is not set.
  virtual ErrInfo SendDirect(const std::shared_ptr<JsonMsg>& message, const SockAddr& address) = 0;
};

class JsonUdpManager : public IJsonUdpManager,
                       public IUdpReceiver,
                       public std::enable_shared_from_this<JsonUdpManager> {
 public:
  static std::shared_ptr<JsonUdpManager> Create(const ComponentInfo& info, INetManager* netManager);
  JsonUdpManager(const ComponentInfo& info, INetManager* netManager);
  ~JsonUdpManager() override;
  JsonUdpManager(const JsonUdpManager&) = delete;
  JsonUdpManager& operator=(const JsonUdpManager&) = delete;

  ErrInfo Init(const JsonUdpInfo& info) override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override;
  ErrInfo SetDefaultSendAddr(const SockAddr& address) override;
  SockAddr GetLocalAddr() override;
  SockAddr GetDefaultSendAddr() override;
  ErrInfo SendDirect(const std::shared_ptr<JsonMsg>& message, const SockAddr& address) override;

  // IUdpReceiver
  void OnDataReceived(IUdpSock& sock, std::unique_ptr<Packet> packet, const SockAddr& from) override;
  void OnError(IUdpSock& sock, ErrInfo error) override;
  void OnClose(IUdpSock& sock, ErrInfo reason) override;

  const std::wstring& GetName() const { return name_; }
  // The address the socket is bound to (the port the system chose for a
  // configured port 0); not set while stopped.
  SockAddr GetBoundAddr();

 private:
  void OnDatagramReceived(std::unique_ptr<Packet> datagram, const SockAddr& from);
  bool IsLogging(int level) const;

  std::wstring name_;
  INetManager* netManager_;
  std::mutex mutex_;
  JsonUdpInfo info_;
  std::shared_ptr<IUdpSock> socket_;
  std::shared_ptr<IDebugLog> log_;
};

}  // namespace Network
