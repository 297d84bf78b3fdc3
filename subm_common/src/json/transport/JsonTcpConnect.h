#pragma once
// Network::JsonTcpConnect: one JSON connection over one TCP or TLS socket,
// client side (opened by its manager towards a server) or server side
// (accepted by the manager's listener). It posts messages without waiting or
// sends requests that wait for their reply, turns received text frames into
// messages for the manager's receiver, matches replies to waiting requests,
// carries binary frames between the socket and two packet pipes, and reports
// its socket's connect, close and error events.
//
// Life cycle: made only by Network::JsonTcpManager and handed to owners as
// std::shared_ptr<IJsonTcpConnect>; open until Disconnect (called by the
// socket's close or error, the manager's tick or Stop, or the owner); then
// parked by the manager for at least 10 s and released. Whoever ends the
// connection first decides whether its end is reported: the socket's close
// and error and the tick report it, the owner's Disconnect and the
// manager's Stop do not; an end is never reported twice.
//
// Failure promises: a frame that breaks the size limits closes the
// connection with a logged error; a text that does not parse or names no
// known message is logged and dropped. Password values never reach the log.
//
// Thread affinity: socket callbacks (OnConnect, OnDataReceived, OnError,
// OnClose) come from the socket service's thread, one at a time; posts,
// sends and pipe callbacks from any thread. Send blocks its caller and must
// not run on the thread that delivers the reply. Locks:
// "JsonTcpConnect::RequestsMutex" for the waiting requests, each request's
// own reply lock (never held with it), a plain mutex for the time-outs.
// Receiver calls are made without any lock of the connection.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/ErrInfo.h"
#include "diag/StatisticsPeriod.h"
#include "json/transport/JsonMsg.h"
#include "json/transport/JsonMsgStreamParser.h"
#include "sockets/ITcpSock.h"
#include "sockets/NamedMutex.h"
#include "sockets/PacketPipe.h"

class IDebugLog;

namespace Network {

class JsonTcpManager;

using JsonMsgHook = std::function<bool(std::shared_ptr<JsonMsg>&)>;

class IJsonTcpConnect {
 public:
  virtual ~IJsonTcpConnect() = default;
  virtual void SetName(const std::wstring& name) = 0;
  virtual std::wstring GetName() = 0;
  virtual uint64_t GetOwnerContext() = 0;
  virtual void SetPeerId(uint32_t peerId) = 0;
  virtual uint32_t GetPeerId() = 0;
  virtual std::shared_ptr<ITcpSock> GetSock() = 0;
  virtual bool IsClient() = 0;
  virtual TcpSockState GetState() = 0;
  virtual void SetTimeouts(uint64_t inactivityTimeoutMs, uint64_t idlePeriodMs) = 0;
  virtual void GetTimeouts(uint64_t& inactivityTimeoutMs, uint64_t& idlePeriodMs) = 0;
  // High-resolution counter ticks.
  virtual int64_t GetLastRecvTime() = 0;
  virtual int64_t GetLastSendTime() = 0;
  virtual ErrInfo Post(const JsonMsg& msg) = 0;
  virtual ErrInfo Post(const std::shared_ptr<Packet>& packet) = 0;
  virtual ErrInfo Post(std::unique_ptr<Packet>& packet) = 0;
  virtual ErrInfo Send(const JsonMsg& msg, std::shared_ptr<JsonMsg>& reply) = 0;
  virtual void Disconnect() = 0;
  virtual void SetMsgHook(JsonMsgHook hook) = 0;
  virtual void ResetMsgHook() = 0;
  virtual bool CallMsgHook(std::shared_ptr<JsonMsg>& msg) = 0;
  virtual void SetBinaryFlags(bool send, bool receive) = 0;
  virtual void AttachPipes(PacketPipeManager& pipes, const std::wstring& sendPipe, const std::wstring& recvPipe) = 0;
  virtual void AttachSendPipe(PacketPipeManager& pipes, const std::wstring& name) = 0;
  virtual void AttachRecvPipe(PacketPipeManager& pipes, const std::wstring& name) = 0;
  virtual void DetachPipes() = 0;
};

// A request waiting for its reply.
struct JsonTcpRequest {
  explicit JsonTcpRequest(uint32_t id) : msgId(id) {}
  uint32_t msgId;
  std::condition_variable replyReady;
  std::shared_ptr<JsonMsg> reply;
  std::mutex replyLock;
};

class JsonTcpConnect : public IJsonTcpConnect,
                       public ITcpSockManager,
                       public IPacketPipeReceiver,
                       public IPacketPipeSubscriber,
                       private IJsonFrameSink,
                       public std::enable_shared_from_this<JsonTcpConnect> {
 public:
  static std::shared_ptr<JsonTcpConnect> Create(std::weak_ptr<JsonTcpManager> manager, std::shared_ptr<ITcpSock> sock,
                                                INetworkEncoder* encoder, bool isClient);
  JsonTcpConnect(std::weak_ptr<JsonTcpManager> manager, std::shared_ptr<ITcpSock> sock, INetworkEncoder* encoder,
                 bool isClient);
  ~JsonTcpConnect() override;

  // IJsonTcpConnect
  void SetName(const std::wstring& name) override;
  std::wstring GetName() override;
  uint64_t GetOwnerContext() override;
  void SetPeerId(uint32_t peerId) override { peerId_ = peerId; }
  uint32_t GetPeerId() override { return peerId_; }
  std::shared_ptr<ITcpSock> GetSock() override { return sock_; }
  bool IsClient() override { return isClient_; }
  TcpSockState GetState() override { return sock_->GetState(); }
  void SetTimeouts(uint64_t inactivityTimeoutMs, uint64_t idlePeriodMs) override;
  void GetTimeouts(uint64_t& inactivityTimeoutMs, uint64_t& idlePeriodMs) override;
  int64_t GetLastRecvTime() override { return lastRecvTime_.load(); }
  int64_t GetLastSendTime() override { return lastSendTime_.load(); }
  ErrInfo Post(const JsonMsg& msg) override;
  ErrInfo Post(const std::shared_ptr<Packet>& packet) override;
  ErrInfo Post(std::unique_ptr<Packet>& packet) override;
  ErrInfo Send(const JsonMsg& msg, std::shared_ptr<JsonMsg>& reply) override;
  void Disconnect() override;
  void SetMsgHook(JsonMsgHook hook) override;
  void ResetMsgHook() override;
  bool CallMsgHook(std::shared_ptr<JsonMsg>& msg) override;
  void SetBinaryFlags(bool send, bool receive) override;
  void AttachPipes(PacketPipeManager& pipes, const std::wstring& sendPipe, const std::wstring& recvPipe) override;
  void AttachSendPipe(PacketPipeManager& pipes, const std::wstring& name) override;
  void AttachRecvPipe(PacketPipeManager& pipes, const std::wstring& name) override;
  void DetachPipes() override;

  // ITcpSockManager
  void OnConnect(ITcpSock* sock) override;
  void OnDataReceived(ITcpSock* sock, const std::shared_ptr<Packet>& data) override;
  void OnError(ITcpSock* sock, const ErrInfo& error) override;
  void OnClose(ITcpSock* sock, const ErrInfo& error) override;

  // Pipe callbacks: the receiver path takes packets; the subscriber path
  // (never used by the pipes) copies them.
  void OnPacket(std::unique_ptr<Packet>& packet) override;

  std::wstring GetRemoteAddrStr();
  bool IsOpenConnection() const { return open_.load(); }
  // Disconnect that tells whether this call ended the connection (false
  // when it had ended already), so that exactly one caller reports the end.
  bool DisconnectOnce();
  // Set by the manager while it opens the connection's socket: the tick
  // leaves such a connection alone.
  void SetOpening(bool opening) { opening_ = opening; }
  bool IsOpening() const { return opening_.load(); }
  void StampTimes();
  // How long Send waits for its reply (10000 ms unless set otherwise).
  void SetReplyTimeout(uint32_t ms) { replyTimeoutMs_ = ms; }

 private:
  TextResult OnMsgPartReceived(const uint8_t* data, size_t count) override;
  void OnBinaryPayload(std::unique_ptr<Packet> payload) override;
  ErrInfo CheckCanTakeBinPacket(const Packet& packet);
  ErrInfo DoSendBinPacket(std::shared_ptr<Packet> packet);
  ErrInfo& PassErrState(ErrInfo& result);
  void LogLine(int level, const std::wstring& text);
  void DetachSendPipe();
  void DetachRecvPipe();

  JsonFrameReader reader_;
  std::shared_ptr<ITcpSock> sock_;
  std::mutex nameMutex_;
  std::wstring name_;
  std::atomic<uint32_t> peerId_{0};
  std::shared_ptr<ErrorState> errState_;
  bool isClient_;
  std::atomic<bool> open_{true};
  std::atomic<bool> opening_{false};
  std::weak_ptr<JsonTcpManager> manager_;
  std::map<uint32_t, std::shared_ptr<JsonTcpRequest>> requests_;
  NamedMutex requestsMutex_{L"JsonTcpConnect::RequestsMutex"};
  JsonMsgStreamParser streamParser_;
  INetworkEncoder* encoder_;
  std::mutex timeoutsMutex_;
  uint64_t inactivityTimeoutMs_ = 0;
  uint64_t idlePeriodMs_ = 0;
  std::atomic<int64_t> lastRecvTime_;
  std::atomic<int64_t> lastSendTime_;
  std::mutex hookMutex_;
  JsonMsgHook msgHook_;
  std::atomic<bool> binSendEnabled_{true};
  std::mutex pipesMutex_;
  std::shared_ptr<PacketPipe> sendPipe_;
  std::atomic<bool> binRecvEnabled_{true};
  std::shared_ptr<PacketPipe> recvPipe_;
  std::atomic<bool> draining_{false};
  std::shared_ptr<IDebugLog> log_;
  std::wstring logPrefix_;
  bool logging_ = false;
  std::atomic<uint32_t> replyTimeoutMs_{10000};
};

}  // namespace Network
