#pragma once
// Kv5xx::ServerMessageController: the emulated panel's side of the
// conversation with its servers. It starts the server client when the
// panel is switched on (running state Started) and stops it when the panel
// is switched off or the brain stops; it builds up to four connection
// candidates from the network record (server A main, B main, A reserve,
// B reserve) and hands the client one of them at a time, moving to the
// next on a disconnect, an "error" message or a server mode it cannot
// use, round and round without limit; a server that leaves its "login"
// unanswered for EmuNetConfig's LoginTimeoutMs is left the same way. On
// every new connection it sends "login" and "connections_state"; the
// connection fields of the running state (ConnectedToServer, the active
// server, the own address, and the own RTP port: the one the last login
// announced, where the audio listens) are kept here. The controller
// touches no audio: it writes the stored records and the other controllers
// follow their change notifications.
//
// Life cycle: made by Kv5xx::Brain::Init (subscriptions are taken in the
// constructor), runs while the brain runs, destroyed by the brain's Deinit.
// Failures (a client that does not start, a missing record, no usable
// server address) are logged and leave the client without connections;
// nothing is thrown. Lines that repeat with every attempt (a server lost
// right after each login, or connected with no active connection, a login
// left unanswered, an own address of the record that does not resolve) are
// written once a minute per server and reason (diag::LogRefusalNow).
//
// The other half handles the servers' messages: "connect" and "setup" are
// stored into the records (never echoed back while they are handled),
// "reset" restarts the link, "error" and an unusable "server_mode" move to
// the next server, "screen" and "led" go to the window as events, and a
// "user-authorization" request or result is relayed to the window and the
// window's answer back to the servers. Local changes of the gains, the
// queue settings, the device identity or the streaming protocol send a
// "setup"; panel actions go out as "btn".
//
// Thread affinity: every handler runs on the brain's event-queue thread,
// except OnBrainStopping, which runs on the thread that stops the brain
// once the queue no longer runs. The server client reports back only by
// posting events to the brain's queue; events and messages of a connection
// the link has left are stale and ignored. The login time-out fires on the
// process timer thread and is handed to the brain thread. No member is
// locked.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brain/Controller.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "kv5xx/emu/core/ServerLinkTracker.h"
#include "vastrel_common/json/AbonentJsonClient.h"

class IDebugLog;

namespace Network {
class IJsonTcpConnect;
class JsonMsg;
struct MacAddress;
namespace Vastrel {
class JsonMsgConnect;
class JsonMsgLogin;
class JsonMsgSetup;
class JsonMsgIntercomDeviceSettings;
class JsonMsgUserAuthorization;
class DeviceSpecificSetupData;
}  // namespace Vastrel
namespace Vastrel::Core {
class JsonMsgBasicSetup;
class JsonMsgServerMode;
}
class JsonMsgError;
}  // namespace Network

namespace Kv5xx {

struct EmuAudioConfig;
struct EmuConfig;
struct EmuNetConfig;

class ServerMessageController : public Core::Controller<Brain, ControllerId> {
 public:
  // The stream name of RTP carried inside the server connection.
  static constexpr wchar_t kTcpAudioStreamName[] = L"EmulatorTcpAudio";
  // How long a connect event waits for the client to count the connection.
  static constexpr int kConnectRecheckMs = 500;

  ServerMessageController(Brain& brain, std::shared_ptr<VtlClient::IAbonentJsonClient> jsonClient);
  ~ServerMessageController() override;

  void OnBrainStarted() override;
  void OnBrainStopping() override;

  // The link.
  void StartClient();
  void StopClient();
  // Marks the panel disconnected and hands the client the current candidate,
  // after moving to the next one when `next` is set (also when the set is
  // unchanged: the client waits for that answer before it dials again).
  // A candidate without an own address is dialled from any address. Without
  // candidates the index stays 0 and the client is given no connection. A
  // move that hands the client the connection it has already (a single
  // candidate) ends the connection the link stood on; the client dials the
  // candidate again within its retry period.
  void ReconnextOnNextInterface(bool next);
  void OnServerConnect(const VtlClient::ServerTcpConnectEvent& event);
  void OnServerDisconnect(const VtlClient::ServerTcpDisconnectEvent& event);
  // The server did not answer the "login" of the connection of link state
  // `linkState` in time: moves on as after a lost connection.
  void OnLoginTimeout(uint64_t linkState);
  void OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications);
  void SendLogin(const std::shared_ptr<Network::IJsonTcpConnect>& connection);
  // The "login" of this panel; false (nothing to send) without the device
  // or network record.
  bool BuildLogin(Network::Vastrel::JsonMsgLogin& login);
  void SendConnectionsState();
  // Writes the connection fields of `state`; `message` (with `connected`)
  // brings the connect message's fields. True when anything changed. The
  // own address (ClientIpAddr1) is the one the login announced for the
  // path of the connection the link stands on (the record's IpAddrMain or
  // IpAddrReserve, or, where that is empty, the connection's own address);
  // without such a connection, the record's for the server that answered.
  bool UpdateConnectionState(EmuWorkState& state, bool connected, const Network::Vastrel::JsonMsgConnect* message);
  // The own address that faces the server endpoint "address:port"; empty
  // when the endpoint is none of the configured four.
  std::wstring GetSelfAddressForServer(const std::wstring& endpoint);

  // Server messages (ServerMessageHandling.cpp).
  void OnServerMessage(const VtlClient::ServerTcpMessageEvent& event);
  void HandleConnect(const Network::Vastrel::JsonMsgConnect& message);
  void HandleSetup(const Network::Vastrel::JsonMsgSetup& message);
  void HandleServerMode(const Network::Vastrel::Core::JsonMsgServerMode& message);
  void HandleScreen(const std::shared_ptr<Network::JsonMsg>& message);
  void HandleLed(const std::shared_ptr<Network::JsonMsg>& message);
  void HandleError(const Network::JsonMsgError& message);
  void HandleReset();
  void HandleIntercomDeviceSettings(const Network::Vastrel::JsonMsgIntercomDeviceSettings& message);
  void HandleBootloader();
  void HandleServerMsgUserAuthorization(const Network::Vastrel::JsonMsgUserAuthorization& message);
  bool UpdateNetConfigFromMessage(EmuNetConfig& config, const Network::Vastrel::Core::JsonMsgBasicSetup& message);
  // `packetMs`: the stream's packet length, by which the delays (counted in
  // packets) are multiplied.
  bool UpdateAudioConfigFromMessage(EmuAudioConfig& config, const Network::Vastrel::Core::JsonMsgBasicSetup& message,
                                    uint32_t packetMs);
  // A number from a server that the panel cannot use is refused: one line
  // (level 0) names the message, the key and the value, and the field it
  // would set keeps its value. True when the number is usable.
  bool DelayFits(const Network::JsonMsg& message, const wchar_t* key, uint32_t packets, uint32_t packetMs) const;
  // The packet length of the stored work state (10 ms without one).
  uint32_t StreamPacketMs();
  bool UpdateDeviceInfoFromMessage(EmuConfig& config, const Network::Vastrel::Core::JsonMsgBasicSetup& message);
  void SendDeviceSetup(const EmuConfig& config, const EmuNetConfig& net);
  void OnGainChange(const GainChangeEvent& event);
  void OnScreenJoystickAction(const ScreenJoystickActionData& action);
  void OnButtonAction(const wchar_t* what, const MenuJoystickActionData& action);
  void OnUserAuthorizationDesktopRequest(const UserAuthorizationDesktopRequestEvent& event);
  void OnEmuConfigChanged(const std::vector<Storage::NotifyStruct>& notifications);
  void OnNetConfigChanged(const std::vector<Storage::NotifyStruct>& notifications);
  void OnAudioConfigChanged(const std::vector<Storage::NotifyStruct>& notifications);

  // The text of an adapter's physical address for "mac-addr"; none for an
  // address no adapter holds or an all-zero one (loopback's), which names
  // no hardware.
  static std::optional<std::wstring> MacAddressForLogin(const Network::MacAddress& mac);

  // The setup keys the panel reports, from the stored records.
  void BuildSetupMessage(Network::Vastrel::Core::JsonMsgBasicSetup& message,
                         Network::Vastrel::DeviceSpecificSetupData& deviceSpecific);
  // The setup keys of a "connect" or "setup" message applied to the
  // running state; true when anything changed.
  bool UpdateWorkStateFromMessage(EmuWorkState& state, const Network::Vastrel::Core::JsonMsgBasicSetup& message,
                                  const Network::Vastrel::DeviceSpecificSetupData& deviceSpecific);

  // For tests.
  const std::vector<VtlClient::JsonClientParams>& GetClientParams() const { return clientParams_; }
  uint32_t GetClientParamsIndex() const { return clientParamsIndex_; }
  bool IsHandlingServerMessage() const { return handlingServerMessage_; }
  bool IsAuthorizationRequested() const { return authorizationRequested_; }

 private:
  void Log(int level, const std::wstring& text) const;
  // The candidate the link dials now: its server slot and endpoint.
  std::wstring CurrentCandidateText() const;
  // An own address of the network record (IpAddrReserve where `reserve`,
  // else IpAddrMain) that the server client could not use (`reason`: it
  // does not resolve to an IPv4 address) is said, once a minute: the audio
  // cannot listen on it. The client looks it up on its own thread; the
  // brain thread never waits for a name server here.
  void SayOwnAddressUnusable(const std::wstring& own, bool reserve, const std::wstring& reason) const;
  // Log lines written only while the log id is enabled.
  void Trace(int level, const std::wstring& text) const;
  // Reads the record under `key`, lets `change` change a copy and stores
  // the copy when `change` reports a change; false without the record.
  template <class T, class Change>
  bool UpdateRecord(const std::wstring& key, Change change, const wchar_t* operation);
  void SendSetup(const Network::Vastrel::JsonMsgSetup& message);
  void StoreWorkStateIfChanged(bool changed, const std::shared_ptr<EmuWorkStateValue>& state,
                               const wchar_t* operation);

  std::shared_ptr<IDebugLog> debugLog_;
  bool logEnabled_ = false;
  std::wstring logPrefix_ = L"ServerMessageController: ";
  bool handlingServerMessage_ = false;
  bool authorizationRequested_ = false;
  // The "rtp-port" of the last login sent (0: none yet); the connection
  // that answers it receives RTP there.
  uint32_t announcedRtpPort_ = 0;
  std::shared_ptr<VtlClient::IAbonentJsonClient> jsonClient_;
  uint32_t clientParamsIndex_ = 0;
  std::vector<VtlClient::JsonClientParams> clientParams_;
  // Beside each candidate: whether it is a reserve server address.
  std::vector<bool> candidateOnReserve_;
  std::vector<VtlClient::JsonClientStateInfo> connectionStates_;
  // The set last handed to the client by a move or a start.
  std::vector<VtlClient::JsonClientParams> handedConnections_;
  ServerLinkTracker link_;
};

}  // namespace Kv5xx
