#pragma once
// VtlClient::AbonentJsonClient: the panel's JSON control connections to the
// intercom servers. The owner hands it one entry per server address to use
// at the same time (servers A and B, each over one or two network paths);
// the client opens one connection per entry through its message exchange
// endpoint, retries the entries that are not connected (no sooner than
// every 5000 ms per entry), and reports connects (event 3), disconnects
// (event 4) and received messages (event 2) to the owner's event queue.
// Every attempt that fails, at once or later, is reported as event 4, once;
// an attempt that fails at once (a name that does not resolve) writes its
// reason at the pace of repeated failures, once a minute per server and
// reason; so does a connect that fails later (a server port where nothing
// listens: "Connection to ... refused: no server listens there"). A
// connect event carries the connection's own address, and why
// the own address the entry names could not be used, if it could not (the
// attempt was then dialled from any address). That address is looked up on
// the client's thread before each attempt, so a slow name server holds up
// the client's dialling only.
// The retry period belongs to the list position and outlives changes of
// the list (ConnectAttemptPacing): an owner that answers every failure
// with the next server's address gets one immediate move, then attempts no
// more often than once per 5000 ms per position. A start and a reconnect
// request dial at once, once: starts that follow each other (a server that
// makes the owner restart the client after every login) get one attempt
// per position per 5000 ms. The period can be set for tests.
// An entry whose end was reported is not dialled again on the client's
// own until the owner has answered the report (any SetConnections or
// Reconnect after it) or 5000 ms have passed since the end: an owner that
// moves on after every end must not see a second end, of an attempt it
// did not ask for, before its move arrives.
// Keep-alive "idle" messages are dropped; when one server's messages come
// over two paths, only the first copy passes (JsonMsgFilter). Sends go out
// on every connection that is connected at that moment.
//
// Life cycle: construct → SetConnections (any time) → Start (endpoint
// initialised, thread running) → sends, Reconnect, EndConnections → Stop (thread ended, all
// connections disconnected) → Start again or Deinit (clients dropped) →
// destroy. Start while running, Stop while stopped and Deinit while running
// are refused with an error and change nothing.
//
// Thread affinity: the client's own thread does every connect and
// disconnect (and the lookups of the own addresses); the endpoint's handlers (and the event posts) run on the
// socket service's thread; SetConnections, Reconnect, EndConnections,
// Start, Stop, Deinit, GetConnectionsState and the sends run on the callers'
// threads. The
// configuration mutex guards the configured list and the reconnect request;
// the clients mutex guards the client list and each client's connection and
// is never held across a connect or a disconnect. The two are never held
// together.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ErrInfo.h"
#include "core/Event.h"
#include "core/EventInterfaces.h"
#include "core/MyThread.h"
#include "core/Waiter.h"
#include "diag/StatisticsPeriod.h"
#include "json/transport/JsonMessageXchange.h"
#include "sockets/SockAddr.h"
#include "vastrel_common/json/ConnectAttemptPacing.h"
#include "vastrel_common/json/DectMessages.h"
#include "vastrel_common/json/FrontMessages.h"
#include "vastrel_common/json/JsonClientParams.h"
#include "vastrel_common/json/JsonMsgFilter.h"
#include "vastrel_common/json/SessionMessages.h"
#include "vastrel_common/json/SetupMessages.h"
#include "vastrel_core/json/CoreMessages.h"

class IDebugLog;

namespace Network {
class INetManager;
class PacketPipeManager;
}  // namespace Network

namespace VtlClient {

struct JsonClientStateInfo {
  std::wstring serverAddress;
  uint32_t serverPort = 0;
  uint32_t state = 0;  // 2: connected
};

enum ServerEventId : int32_t {
  kServerTcpMessage = 2,
  kServerTcpConnect = 3,
  kServerTcpDisconnect = 4,
};

class ServerTcpMessageEvent : public Sync::EventBase<kServerTcpMessage> {
 public:
  std::shared_ptr<Network::IJsonTcpConnect> connection;
  std::shared_ptr<Network::JsonMsg> message;
};

class ServerTcpConnectEvent : public Sync::EventBase<kServerTcpConnect> {
 public:
  std::shared_ptr<Network::IJsonTcpConnect> connection;
  // This end's address of the connection, taken when it came up (not set
  // when it was no IPv4 address): the owner need not ask the socket later,
  // when it may be closed.
  Network::SockAddr localAddress;
  // Why the own address of the entry (JsonClientParams::selfAddress) could
  // not be used: the attempt was dialled from any address. Empty when it
  // could, or the entry names none.
  std::wstring ownAddressError;
};

// Every attempt that does not stay connected ends in one of these: a
// connection that closes or fails, and an attempt that fails at once (then
// without a connection).
class ServerTcpDisconnectEvent : public Sync::EventBase<kServerTcpDisconnect> {
 public:
  std::shared_ptr<Network::IJsonTcpConnect> connection;  // empty for an attempt that failed at once
  std::wstring errorText;  // empty for an orderly disconnect
};

// One configured entry while the configuration is applied.
struct JsonClient {
  JsonClient(const JsonClientParams& params, size_t index);

  std::wstring label;  // name + "#Abonent-JSON-client." + index: the connection's name
  JsonClientParams params;
  std::shared_ptr<Network::IJsonTcpConnect> connection;  // under the clients mutex
  // Paces the lines of failed attempts per server and reason, shared with
  // the entries made for the same server after it (one per move).
  ErrorState errorState;
  // When the last end of this entry was reported, and how many times the
  // owner had handed over its list by then (under the clients mutex).
  std::optional<int64_t> endedAtMs;
  uint64_t endedAtHandover = 0;
  // Why the own address of the last attempt could not be used (empty: it
  // could, or there is none); under the clients mutex, set before the
  // attempt dials, so that its connect event finds it.
  std::wstring ownAddressError;
};

class IAbonentJsonClient {
 public:
  virtual ~IAbonentJsonClient() = default;
  virtual void SetConnections(const std::vector<JsonClientParams>& connections) = 0;
  virtual void Reconnect() = 0;
  // Ends the connections of the entries on the client's thread; the entries
  // stay and are dialled again within their retry period.
  virtual void EndConnections() = 0;
  virtual ErrInfo Start() = 0;
  virtual ErrInfo Stop() = 0;
  virtual ErrInfo Deinit() = 0;
  // Connected clients; `states` (may be null) gets every client in order.
  virtual uint32_t GetConnectionsState(std::vector<JsonClientStateInfo>* states) = 0;
  // Every send returns the id of the message it sent, whether or not a
  // connection took it.
  virtual uint32_t SendOk(uint32_t ackMsgId) = 0;
  virtual uint32_t SendError(uint32_t code, const std::wstring& text, uint32_t ackMsgId) = 0;
  virtual uint32_t SendMsg(const Network::Vastrel::JsonMsgSetup& message) = 0;
  virtual uint32_t SendMsg(const Network::Vastrel::Core::JsonMsgConnectState& message) = 0;
  virtual uint32_t SendButtonEvent(uint32_t buttonId, uint32_t directionId, uint32_t action) = 0;
  virtual uint32_t SendMsg(const Network::Vastrel::JsonMsgButtonEvent& message) = 0;
  virtual uint32_t SendDectUnitPresence(const std::vector<Network::Vastrel::DectUnitPresenceInfo>& presences) = 0;
  virtual uint32_t SendDectRegistrationMode(VastrelCommon::DectRegistrationMode mode, int32_t dectNumber) = 0;
  virtual uint32_t SendDectUnitCallState(const std::wstring& dectUnitId, int32_t buttonNumber, uint32_t action) = 0;
  virtual uint32_t SendMsg(const Network::Vastrel::JsonMsgUserAuthorization& message) = 0;
  virtual uint32_t SendMsg(const Network::Vastrel::JsonMsgBootloader& message) = 0;
  // Any other message of the set.
  virtual uint32_t SendMsg(const Network::JsonMsg& message) = 0;
};

class AbonentJsonClient : public IAbonentJsonClient, public os::MyThread {
 public:
  AbonentJsonClient(Sync::IEventSender* events, std::shared_ptr<Network::INetManager> net,
                    Network::PacketPipeManager* pipes);
  ~AbonentJsonClient() override;

  void SetConnections(const std::vector<JsonClientParams>& connections) override;
  void Reconnect() override;
  void EndConnections() override;
  // The retry period (5000 ms unless a test sets another before the start).
  void SetRetryPeriodMs(int64_t periodMs);
  ErrInfo Start() override;
  ErrInfo Stop() override;
  ErrInfo Deinit() override;
  uint32_t GetConnectionsState(std::vector<JsonClientStateInfo>* states) override;
  uint32_t SendOk(uint32_t ackMsgId) override;
  uint32_t SendError(uint32_t code, const std::wstring& text, uint32_t ackMsgId) override;
  uint32_t SendMsg(const Network::Vastrel::JsonMsgSetup& message) override { return Send(message); }
  uint32_t SendMsg(const Network::Vastrel::Core::JsonMsgConnectState& message) override { return Send(message); }
  uint32_t SendButtonEvent(uint32_t buttonId, uint32_t directionId, uint32_t action) override;
  uint32_t SendMsg(const Network::Vastrel::JsonMsgButtonEvent& message) override { return Send(message); }
  uint32_t SendDectUnitPresence(const std::vector<Network::Vastrel::DectUnitPresenceInfo>& presences) override;
  uint32_t SendDectRegistrationMode(VastrelCommon::DectRegistrationMode mode, int32_t dectNumber) override;
  uint32_t SendDectUnitCallState(const std::wstring& dectUnitId, int32_t buttonNumber, uint32_t action) override;
  uint32_t SendMsg(const Network::Vastrel::JsonMsgUserAuthorization& message) override { return Send(message); }
  uint32_t SendMsg(const Network::Vastrel::JsonMsgBootloader& message) override { return Send(message); }
  uint32_t SendMsg(const Network::JsonMsg& message) override { return Send(message); }

  // For tests.
  JsonMsgFilter& GetFilter() { return filter_; }
  size_t GetClientCount();

 protected:
  int Run() override;

 private:
  uint32_t Send(const Network::JsonMsg& message);
  void ApplyConfiguration(const std::vector<JsonClientParams>& params);
  // `handovers`: the owner's hand-overs seen by this pass.
  void ConnectPending(uint64_t handovers);
  // `restart`: the next attempt of every position follows the restart rule.
  void DisconnectAll(bool restart);
  // Notes, before the end of `connection` (empty: the attempt of `client`
  // that failed at once) is reported, that its entry waits for the owner.
  void NoteEnd(const std::shared_ptr<Network::IJsonTcpConnect>& connection, JsonClient* client);
  // Whether `connection` came up; forgets it (its end is being reported).
  bool TakeUpConnection(const std::shared_ptr<Network::IJsonTcpConnect>& connection);
  void OnConnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection);
  void OnDisconnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection, const std::wstring* error);
  void PostDisconnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection, const std::wstring& errorText);
  // A connection that never came up because its connect failed (refused,
  // timed out) is said at level 0, at the pace of repeated failures.
  void SayConnectFailure(const std::shared_ptr<Network::IJsonTcpConnect>& connection);
  void OnMessage(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                 const std::shared_ptr<Network::JsonMsg>& message);
  void Log(int level, const std::wstring& text);

  Sync::IEventSender* events_;
  std::shared_ptr<Network::INetManager> net_;
  Network::PacketPipeManager* pipes_;
  std::shared_ptr<Network::JsonMessageXchange> endpoint_;
  std::shared_ptr<IDebugLog> log_;
  bool logEnabled_ = false;
  std::atomic<bool> running_{false};
  std::atomic<int64_t> retryPeriodMs_{ConnectAttemptPacing::kRetryPeriodMs};
  EventWaiter wake_;

  std::mutex configMutex_;
  std::vector<JsonClientParams> configured_;
  bool reconnectRequested_ = false;
  bool endRequested_ = false;
  // SetConnections and Reconnect calls so far; read also by the endpoint's
  // handlers.
  std::atomic<uint64_t> handovers_{0};

  std::mutex clientsMutex_;
  std::vector<std::shared_ptr<JsonClient>> clients_;
  // Connections that came up and have not ended yet (under the clients
  // mutex): an end of any other is an attempt that failed, not an orderly
  // disconnect, even when the transport gives no reason.
  std::vector<std::weak_ptr<Network::IJsonTcpConnect>> upConnections_;

  // By list position; touched by the processing thread only.
  std::vector<ConnectAttemptPacing> pacing_;

  JsonMsgFilter filter_;
};

// The caller owns the result.
AbonentJsonClient* CreateAbonentJsonClient(Sync::IEventSender* events, std::shared_ptr<Network::INetManager> net,
                                           Network::PacketPipeManager* pipes);

}  // namespace VtlClient
