/*
 * Runs the panel's link to its servers. When the work state turns to started, it builds a list of
 * candidate addresses from the network record and hands the client one of them at a time. A
 * connection that comes up gets a login, and a lost connection or an unanswered login moves the
 * link to the next candidate. The builders turn the stored records into outgoing messages, and the
 * updaters fold received ones into a copy of the work state, which is stored only if something
 * changed. The link tracker decides which reports still count, so it must leave the old connection
 * before the client is told of a new set.
 */
#include "kv5xx/emu/core/ServerMessageController.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/BuildInfo.h"
#include "diag/Environment.h"
#include "diag/RefusalPace.h"
#include "json/transport/JsonTcpConnect.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "media/CodecParameters.h"
#include "sockets/LocalIpv4Addresses.h"
#include "ssl/OpenSSLSessionImpl.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/DeviceTypeRules.h"
#include "vastrel_common/json/Redundancy.h"
#include "vastrel_common/json/SetupMessages.h"
#include "vastrel_core/json/CoreEnums.h"
#include "vastrel_core/json/CoreMessages.h"

namespace Kv5xx {

namespace {

std::wstring Endpoint(const std::wstring& address, uint32_t port) { return address + L":" + std::to_wstring(port); }

// Gives an empty text for an empty connection, for one of another type and for one without a
// socket, so callers can log it without checks.
std::wstring RemoteAddressText(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  auto* tcp = dynamic_cast<Network::JsonTcpConnect*>(connection.get());
  return tcp && tcp->GetSock() ? tcp->GetRemoteAddrStr() : std::wstring();
}

// The result points into the map of the record passed in, so the caller must keep that record
// alive while using it. Null means the map has no entry for the configured device type.
const EmuDeviceInfo* FindDeviceInfo(const EmuConfig& config) {
  const auto it = config.DeviceInfo.find(config.DeviceType);
  return it == config.DeviceInfo.end() ? nullptr : &it->second;
}

// Reports whether the field really changed. Callers collect the results with |=, which runs each
// assignment; a short-circuiting || would skip those after the first change.
template <class T>
bool Assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Floats differ also when either is NaN.
bool AssignFloat(float& field, float value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Reads the first channel's entry of a per-channel list. Null covers both an empty list and a
// first entry without a value, so a non-null result can be dereferenced twice, as the callers do
// with **gain.
template <class T>
const std::optional<T>* First(const std::vector<std::optional<T>>& list) {
  return list.empty() || !list.front() ? nullptr : &list.front();
}

}  // namespace

ServerMessageController::ServerMessageController(Brain& brain,
                                                 std::shared_ptr<VtlClient::IAbonentJsonClient> jsonClient)
    : Controller(brain, ControllerId::ServerMessageController),
      jsonClient_(std::move(jsonClient)),
      link_([this](uint64_t linkState) {
        // Runs on the timer thread, so it only queues the work for the brain. The state number
        // travels along, because the link may move on before the queued call is run.
        GetBrain().DoVoidFuncAsync([this, linkState] { OnLoginTimeout(linkState); });
      }) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();
  logEnabled_ = debugLog_ && debugLog_->IsLogEnabled(L"ServerMessageController");

  // Handlers are chosen by event id, and the cast then checks the type: an event with the right id
  // but another class is dropped without a word.
  brain.Subscribe(VtlClient::kServerTcpConnect, [this](const Sync::Event& event) {
    if (auto* connect = dynamic_cast<const VtlClient::ServerTcpConnectEvent*>(&event)) OnServerConnect(*connect);
  });
  brain.Subscribe(VtlClient::kServerTcpDisconnect, [this](const Sync::Event& event) {
    if (auto* gone = dynamic_cast<const VtlClient::ServerTcpDisconnectEvent*>(&event)) OnServerDisconnect(*gone);
  });
  brain.Subscribe(VtlClient::kServerTcpMessage, [this](const Sync::Event& event) {
    if (auto* message = dynamic_cast<const VtlClient::ServerTcpMessageEvent*>(&event)) OnServerMessage(*message);
  });
  brain.Subscribe(kEventScreenJoystickAction, [this](const Sync::Event& event) {
    if (auto* e = dynamic_cast<const ScreenJoystickActionEvent*>(&event)) OnScreenJoystickAction(e->data);
  });
  brain.Subscribe(kEventMenuJoystickAction, [this](const Sync::Event& event) {
    if (auto* e = dynamic_cast<const MenuJoystickActionEvent*>(&event)) OnButtonAction(L"menu joystick", e->data);
  });
  brain.Subscribe(kEventGainJoystickAction, [this](const Sync::Event& event) {
    if (auto* e = dynamic_cast<const GainJoystickActionEvent*>(&event)) OnButtonAction(L"gain joystick", e->data);
  });
  brain.Subscribe(kEventDialerButtonAction, [this](const Sync::Event& event) {
    if (auto* e = dynamic_cast<const DialerButtonActionEvent*>(&event)) OnButtonAction(L"dialer button", e->data);
  });
  brain.Subscribe(kEventUserAuthorizationDesktopRequest, [this](const Sync::Event& event) {
    if (auto* e = dynamic_cast<const UserAuthorizationDesktopRequestEvent*>(&event)) {
      OnUserAuthorizationDesktopRequest(*e);
    }
  });
  brain.Subscribe(kEventGainChange, [this](const Sync::Event& event) {
    if (auto* e = dynamic_cast<const GainChangeEvent*>(&event)) OnGainChange(*e);
  });

  const std::shared_ptr<Storage::IKeyStorage>& storage = brain.GetStorage();
  if (storage) {
    AddStorageSubscription(storage->SubscribeKey(
        EmuWorkStateKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnWorkStateChanged(n); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuConfigKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnEmuConfigChanged(n); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuNetConfigKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnNetConfigChanged(n); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuAudioConfigKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnAudioConfigChanged(n); }));
  }
  Trace(1, logPrefix_ + L"Created");
}

ServerMessageController::~ServerMessageController() {
  jsonClient_.reset();
  Trace(1, logPrefix_ + L"Destroyed");
}

// Leaves the address out of the login when the lookup found none, gave no bytes or gave only zero
// bytes. A single non-zero byte is enough for the text to be sent.
std::optional<std::wstring> ServerMessageController::MacAddressForLogin(const Network::MacAddress& mac) {
  if (!mac.found || mac.bytes.empty()) return std::nullopt;
  if (std::all_of(mac.bytes.begin(), mac.bytes.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
  return mac.ToString();
}

void ServerMessageController::Log(int level, const std::wstring& text) const { WriteLog(debugLog_, level, text); }

// Unlike Log, writes only if the log was enabled for this controller when it was constructed.
// Failures an operator should see go through Log at level 0 instead.
void ServerMessageController::Trace(int level, const std::wstring& text) const {
  if (logEnabled_) Log(level, text);
}

void ServerMessageController::OnBrainStarted() { Trace(1, logPrefix_ + L"Initialized"); }

// The client is stopped while the storage is still in use, since StopClient writes the
// disconnected state there.
void ServerMessageController::OnBrainStopping() {
  StopClient();
  CancelStorageSubscriptions();
}

// The caller passes its own clone, already edited. Skipping unchanged states spares the record's
// subscribers, this controller among them, a notification that says nothing new.
void ServerMessageController::StoreWorkStateIfChanged(bool changed, const std::shared_ptr<EmuWorkStateValue>& state,
                                                      const wchar_t* operation) {
  if (!changed || !state) return;
  Storage::StoreValue(GetBrain().GetStorage(), EmuWorkStateKey(), state, Storage::MakeSystemOperationInfo(operation));
}

// Acts only when Started flips. The controller's own writes to this record, such as a new
// connection state, come back here too and end at the Started comparison; without it each of them
// would start or stop the client again. A notification lacking the old or the new value is
// ignored.
void ServerMessageController::OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const auto newState = Storage::CastValue<EmuWorkState>(notifications.front().NewValue);
  const auto oldState = Storage::CastValue<EmuWorkState>(notifications.front().OldValue);
  if (!newState || !oldState) return;
  if (oldState->Record() == newState->Record()) return;
  if (oldState->Started == newState->Started) return;
  if (newState->Started) {
    StartClient();
  } else {
    StopClient();
  }
}

// Starts the client, rebuilds the candidate list from the network record and dials the first
// entry. Does nothing on a device of another kind or without a client.
void ServerMessageController::StartClient() {
  Brain& brain = GetBrain();
  if (!brain.IsKv5xxDevice() || !jsonClient_) return;

  const auto config = Storage::GetValue<EmuConfig>(brain.GetStorage(), EmuConfigKey());
  const auto net = Storage::GetValue<EmuNetConfig>(brain.GetStorage(), EmuNetConfigKey());
  // The extra CA is read when the first TLS session of the process is made,
  // which is the server link's own in this program.
  if (net && net->UseTls && !net->TlsCaFile.empty()) Network::OpenSSLSessionImpl::SetClientCaFile(net->TlsCaFile);

  ErrInfo started = jsonClient_->Start();
  if (!started.IsOk()) {
    started.SetChecked();
    Log(0, logPrefix_ + L"Couldn't start JSON TCP client: " + started.GetText());
    return;
  }
  if (!config || !net) return;

  // clientParams_ and candidateOnReserve_ run in parallel under the one index, so they are cleared
  // together here and grow together in the loop below.
  clientParams_.clear();
  clientParamsIndex_ = 0;
  candidateOnReserve_.clear();
  // The rows refer to strings inside the network record held by `net`, so they must not outlive
  // this function.
  struct Row {
    const std::wstring& server;
    uint32_t port;
    const std::wstring& self;
    uint32_t slot;
    bool reserve;
  };
  // The order here is the order of dialling: both main addresses before the reserve ones. With
  // only A main and B reserve filled in, the list is A at index 0 and B at index 1,
  // candidateOnReserve_ holds false and true, and moving on alternates between the two.
  const Row rows[] = {
      {net->ServerAIpAddrMain, net->ServerAPort, net->IpAddrMain, 0, false},
      {net->ServerBIpAddrMain, net->ServerBPort, net->IpAddrMain, 1, false},
      {net->ServerAIpAddrReserve, net->ServerAPort, net->IpAddrReserve, 0, true},
      {net->ServerBIpAddrReserve, net->ServerBPort, net->IpAddrReserve, 1, true},
  };
  for (const Row& row : rows) {
    if (row.server.empty() || row.port == 0) continue;
    VtlClient::JsonClientParams candidate;
    // The slot, 0 for server A and 1 for server B, is the same for a server's main and reserve
    // rows, so both get the same name and the same outgoing audio stream. The incoming stream's
    // name does not depend on the server.
    candidate.name = Redundancy::ServerIdToStr(row.slot);
    candidate.serverAddress = row.server;
    candidate.serverPort = row.port;
    candidate.secure = net->UseTls;
    candidate.selfAddress = row.self;
    candidate.toTcpPipe = Vastrel::Core::MakeToTcpStreamName(kTcpAudioStreamName, row.slot);
    candidate.fromTcpPipe = Vastrel::Core::MakeFromTcpStreamName(kTcpAudioStreamName);
    clientParams_.push_back(std::move(candidate));
    candidateOnReserve_.push_back(row.reserve);
  }
  if (clientParams_.empty()) {
    Log(0, logPrefix_ + L"Couldn't start JSON TCP client: no valid addresses found in config");
    return;
  }
  // False keeps the index at 0, so the first candidate is dialled and not skipped.
  ReconnextOnNextInterface(false);
}

void ServerMessageController::StopClient() {
  Brain& brain = GetBrain();
  if (!brain.IsKv5xxDevice() || !jsonClient_) return;
  // Left before the client stops, so that an end reported for this connection is already stale and
  // a login time-out still on its way is ignored.
  link_.Leave();
  // Forgotten so that a later start is not compared with the set handed over before this stop.
  handedConnections_.clear();
  jsonClient_->Stop().SetChecked();
  jsonClient_->Deinit().SetChecked();
  const auto state = Storage::CloneValue<EmuWorkState>(Storage::GetValue<EmuWorkState>(brain.GetStorage(),
                                                                                       EmuWorkStateKey()));
  // The state is written after the client has stopped, and only if the panel still counted as
  // connected. The clone is edited because the stored value may be in use by others.
  if (state) {
    StoreWorkStateIfChanged(UpdateConnectionState(state->Record(), false, nullptr), state,
                            L"ServerMessageController::StopClient::updateWorkStateValue");
  }
  Trace(1, logPrefix_ + L"JSON TCP client stopped");
}

// Drops the present connection state and hands the client one candidate: the following one if
// `next` is true, else the one at the present index. Without a device record it returns before
// touching the link.
void ServerMessageController::ReconnextOnNextInterface(bool next) {
  Brain& brain = GetBrain();
  if (!Storage::GetValue<EmuConfig>(brain.GetStorage(), EmuConfigKey())) return;
  const auto state = Storage::CloneValue<EmuWorkState>(Storage::GetValue<EmuWorkState>(brain.GetStorage(),
                                                                                       EmuWorkStateKey()));
  // The loss is recorded before anything is dialled, so the outputs and lamps set over the old
  // connection do not linger while the next one is tried.
  if (state) {
    StoreWorkStateIfChanged(UpdateConnectionState(state->Record(), false, nullptr), state,
                            L"ServerMessageController::ReconnextOnNextInterface::updateWorkStateValue");
  }
  // With no candidate the index cannot move; it stays 0 and nothing connects.
  if (next && !clientParams_.empty()) {
    // Wraps around after the last candidate: with three of them, index 2 goes to (2 + 1) % 3 = 0.
    // The rotation has no end, so a server that was down is tried again on a later round.
    clientParamsIndex_ = (clientParamsIndex_ + 1) % static_cast<uint32_t>(clientParams_.size());
    Trace(2, L"Going to next address: " + std::to_wstring(clientParamsIndex_));
  } else if (!next) {
    Trace(2, L"Staying on the same address: " + std::to_wstring(clientParamsIndex_));
  }
  // Must come before the client gets the new set. Ending the old connection makes the client
  // report it, and unless it is already marked as left, that report would move the index a second
  // time.
  link_.Leave();
  std::vector<VtlClient::JsonClientParams> connections;
  const VtlClient::JsonClientParams* current =
      clientParamsIndex_ < clientParams_.size() ? &clientParams_[clientParamsIndex_] : nullptr;
  // A candidate without an own address (the record's reserve address is
  // empty by default) is dialled from whichever address the system picks:
  // left out, it would leave the client with nothing to dial and the link
  // with nothing that ever reports again.
  if (current && !current->serverAddress.empty()) connections.push_back(*current);
  // With a single candidate the "next" address is the one the client has:
  // an unchanged set would keep a connection the link has just left. The
  // client ends it on its own thread, which does every connect and
  // disconnect, and dials the candidate again within its retry period.
  const bool again = next && !connections.empty() && connections == handedConnections_;
  // Overwritten only after the comparison above. With one candidate the index goes from 0 to (0 +
  // 1) % 1 = 0, so the set equals the one handed over before and `again` is true. With two
  // different candidates the sets differ and it is false.
  handedConnections_ = connections;
  if (again && jsonClient_) jsonClient_->EndConnections();
  // Handed over also when unchanged: the client waits for this answer to
  // the end it reported before it dials again.
  if (jsonClient_) jsonClient_->SetConnections(connections);
  if (current) Trace(2, L"Connecting to " + Endpoint(current->serverAddress, current->serverPort));
}

// Settles the panel's own address for this path, puts the link on the connection, logs in and then
// reports the connection states. A connection the link has already left gets no login.
void ServerMessageController::OnServerConnect(const VtlClient::ServerTcpConnectEvent& event) {
  if (!jsonClient_ || link_.IsLeft(event.connection)) return;
  const auto net = Storage::GetValue<EmuNetConfig>(GetBrain().GetStorage(), EmuNetConfigKey());
  // The connection is the current candidate's: the client is handed one
  // candidate at a time, and those of candidates left are stale. The
  // panel's address on its path is the record's, or, where the record names
  // none for the path, the one the connection came from (taken when it came
  // up); the login announces it and the audio uses it.
  const bool reserve = clientParamsIndex_ < candidateOnReserve_.size() && candidateOnReserve_[clientParamsIndex_];
  std::wstring own = !net ? std::wstring() : reserve ? net->IpAddrReserve : net->IpAddrMain;
  // An address named by the record is kept even when the connection reports it as unusable; that
  // is only logged. The connection's local address steps in only where the record's field is
  // empty.
  if (!own.empty() && !event.ownAddressError.empty()) SayOwnAddressUnusable(own, reserve, event.ownAddressError);
  if (own.empty() && event.localAddress.IsValid()) own = event.localAddress.AddressToString();
  // Must precede SendLogin: BuildLogin reads the own address and the kind of path from the link.
  // It also arms the answer timer, so the time spent building and posting the login counts towards
  // the limit.
  link_.Connected(event.connection, own, reserve, net ? net->LoginTimeoutMs : EmuNetConfig::kDefaultLoginTimeoutMs);
  SendLogin(event.connection);
  // Also refreshes connectionStates_, which SendConnectionsState reads below.
  uint32_t connected = jsonClient_->GetConnectionsState(&connectionStates_);
  if (connected == 0) {
    // The connect event can arrive before the client counts the connection as active. The wait
    // blocks the thread that handles this event, so it is taken once and not repeated.
    std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRecheckMs));
    connected = jsonClient_->GetConnectionsState(&connectionStates_);
  }
  if (connected != 0) {
    SendConnectionsState();
  } else if (diag::LogRefusalNow(L"Server " + RemoteAddressText(event.connection) + L" has no active connection")) {
    // A server that closes after every login meets this at every attempt,
    // as it does the line of the server lost: once a minute.
    Log(0, logPrefix_ + L"Connection is not fully succeed: Connected but got 0 active connections...");
  }
  Trace(4, logPrefix_ + L"Connected to " + RemoteAddressText(event.connection));
}

void ServerMessageController::SayOwnAddressUnusable(const std::wstring& own, bool reserve,
                                                    const std::wstring& reason) const {
  // Met again at every login: once a minute.
  const wchar_t* field = reserve ? L"IpAddrReserve" : L"IpAddrMain";
  // The text is the key for the pacing, so a different address, field or reason gets its own line
  // at once.
  if (!diag::LogRefusalNow(std::wstring(L"Own address ") + field + L" " + own + L": " + reason)) return;
  Log(0, logPrefix_ + cmn::FormatW(L"The network record's own address %ls \"%ls\" is not usable (%ls): the audio "
                                   L"opens no receiver",
                                   field, own, reason));
}

// Moves to the next candidate when the current connection ended or an attempt failed. An event
// without a connection is never counted as left, so it moves the link on as well.
void ServerMessageController::OnServerDisconnect(const VtlClient::ServerTcpDisconnectEvent& event) {
  const auto state = Storage::GetValue<EmuWorkState>(GetBrain().GetStorage(), EmuWorkStateKey());
  if (!state) return;
  // An end reported from before the switch-off: the stopped link stays.
  if (!state->Started) return;
  if (link_.IsLeft(event.connection)) {
    Trace(4, logPrefix_ + L"Disconnected from " + RemoteAddressText(event.connection) + L", a server already left");
    return;
  }
  Trace(4, logPrefix_ + L"Disconnected from " + RemoteAddressText(event.connection));
  // The server the link stood on, lost or gone silent, is always worth a
  // line; an attempt that never came up is the client's to report.
  const bool lost = event.connection && event.connection == link_.Current();
  // This text and `lost` are taken before the move, because it makes the link leave and
  // link_.Current() is empty afterwards.
  const std::wstring server = RemoteAddressText(event.connection);
  ReconnextOnNextInterface(true);
  // A server that ends every connection the same way (closes after each
  // login) gets the line once a minute.
  const std::wstring reason = event.errorText.empty() ? std::wstring(L"closed") : event.errorText;
  if (lost && diag::LogRefusalNow(L"Server " + server + L" lost: " + reason)) {
    // Written after the move, so CurrentCandidateText names the candidate now being dialled and
    // not the lost one.
    Log(0, logPrefix_ + cmn::FormatW(L"Server %ls lost (%ls); next: %ls", server, reason, CurrentCandidateText()));
  }
}

std::wstring ServerMessageController::CurrentCandidateText() const {
  if (clientParamsIndex_ >= clientParams_.size()) return L"none";
  const VtlClient::JsonClientParams& candidate = clientParams_[clientParamsIndex_];
  return candidate.name + L" " + Endpoint(candidate.serverAddress, candidate.serverPort);
}

// An answer does not stop the timer, so it also fires on a healthy link, and the ConnectedToServer
// check ends the call there. The state number guards the other case, where the link moved on or
// stopped after the timer fired.
void ServerMessageController::OnLoginTimeout(uint64_t linkState) {
  if (!link_.IsCurrent(linkState)) return;
  const auto state = Storage::GetValue<EmuWorkState>(GetBrain().GetStorage(), EmuWorkStateKey());
  if (!state || state->ConnectedToServer) return;
  const auto net = Storage::GetValue<EmuNetConfig>(GetBrain().GetStorage(), EmuNetConfigKey());
  // Read before the move, which empties the link's connection.
  const std::wstring server = RemoteAddressText(link_.Current());
  ReconnextOnNextInterface(true);
  // A frozen server is met again at every round: once a minute.
  if (!diag::LogRefusalNow(L"No answer to \"login\" from " + server)) return;
  Log(0, logPrefix_ + cmn::FormatW(L"No answer to \"login\" from %ls within %u ms: moving on to %ls", server,
                                   static_cast<unsigned>(net ? net->LoginTimeoutMs : 0), CurrentCandidateText()));
}

// Nothing is sent if the records for a login are missing, and a failed post is not handled here.
// In both cases the answer timer moves the link on, unless its limit is 0.
void ServerMessageController::SendLogin(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  if (!connection) return;
  Network::Vastrel::JsonMsgLogin login;
  if (BuildLogin(login)) connection->Post(login).SetChecked();
}

// Fills the login from the stored records and returns false if the device or the network record is
// missing. A missing work state only leaves its own fields unset. The link must already stand on
// the connection for the path's own address to be announced.
bool ServerMessageController::BuildLogin(Network::Vastrel::JsonMsgLogin& login) {
  const std::shared_ptr<Storage::IKeyStorage>& storage = GetBrain().GetStorage();
  const auto config = Storage::GetValue<EmuConfig>(storage, EmuConfigKey());
  const auto net = Storage::GetValue<EmuNetConfig>(storage, EmuNetConfigKey());
  const auto state = Storage::GetValue<EmuWorkState>(storage, EmuWorkStateKey());
  if (!config || !net) return false;

  login.peerType = config->DeviceType;
  if (const EmuDeviceInfo* info = FindDeviceInfo(config->Record())) login.peerId = info->DeviceId;
  login.device5xxClass = config->DeviceClass;
  login.rtpAddr = net->IpAddrMain;
  login.rtpAddr2 = net->IpAddrReserve;
  // The field of the path the login goes over names the address the audio
  // uses over it, also where the record names none.
  if (link_.IsUp()) (link_.OnReservePath() ? login.rtpAddr2 : login.rtpAddr) = link_.OwnAddress();
  login.rtpPort = net->RtpPort;
  // Remembered for UpdateConnectionState: the audio has to listen on the port the server was told,
  // even if the record changes before the answer comes.
  announcedRtpPort_ = net->RtpPort;
  login.tcpAddrServerA = net->ServerAIpAddrMain;
  login.tcpAddrServerA2 = net->ServerAIpAddrReserve;
  login.tcpPortServerA = net->ServerAPort;
  login.tcpAddrServerB = net->ServerBIpAddrMain;
  login.tcpAddrServerB2 = net->ServerBIpAddrReserve;
  login.tcpPortServerB = net->ServerBPort;
  // One channel, in step with the one-element lists of BuildSetupMessage.
  login.numChans = 1;
  login.chanMask = 1;
  login.buildVer = diag::VersionText();
  login.buildDate = diag::BuildDateText();
  login.hwFirmware = L"Emu-1";
  login.fpFirmware = L"0v123456";
  Network::Vastrel::Core::JsonMsgBasicLogin::Capabilities capabilities;
  capabilities.rtpOverTcp = true;
  login.capabilities = capabilities;
  login.protocolVersion = static_cast<uint32_t>(net->RtpProtocolVersion);
  if (state) login.rtpSyncProtocolVersion = static_cast<uint32_t>(state->RtpSyncProtocolVer);
  // Looked up from the login's own fields, after the path's address has been put in, so the
  // hardware address belongs to the address announced. An empty field is not looked up.
  if (!login.rtpAddr.empty()) login.macAddr = MacAddressForLogin(Network::FindMacAddressByIp(login.rtpAddr));
  if (!login.rtpAddr2.empty()) login.macAddr2 = MacAddressForLogin(Network::FindMacAddressByIp(login.rtpAddr2));
  const uint32_t type = static_cast<uint32_t>(config->DeviceType);
  login.gpiAmount = VastrelCommon::GetGpiCount(type);
  login.gpoAmount = VastrelCommon::GetGpoCount(type);
  login.gpi = config->GPI;
  login.boardRevision = 1;
  // The login is passed twice because it is both the basic setup message and the device-specific
  // part, so the server gets the panel's setup along with it.
  BuildSetupMessage(login, login);
  return true;
}

// Translates the client's list into the message's four fields. The list is the one last filled by
// GetConnectionsState, so that call has to come first.
void ServerMessageController::SendConnectionsState() {
  const auto net = Storage::GetValue<EmuNetConfig>(GetBrain().GetStorage(), EmuNetConfigKey());
  if (!net || !jsonClient_) return;
  Network::Vastrel::Core::JsonMsgConnectState message;
  // Pairs each configured endpoint with the message field it reports into; the pointers lead into
  // the local message above.
  const std::pair<std::wstring, uint32_t*> endpoints[] = {
      {Endpoint(net->ServerAIpAddrMain, net->ServerAPort), &message.connectionStateA1},
      {Endpoint(net->ServerAIpAddrReserve, net->ServerAPort), &message.connectionStateA2},
      {Endpoint(net->ServerBIpAddrMain, net->ServerBPort), &message.connectionStateB1},
      {Endpoint(net->ServerBIpAddrReserve, net->ServerBPort), &message.connectionStateB2},
  };
  for (const VtlClient::JsonClientStateInfo& entry : connectionStates_) {
    const std::wstring endpoint = Endpoint(entry.serverAddress, entry.serverPort);
    // An entry for B's reserve address and port with state 2 sets connectionStateB2 to 1, and with
    // another state to 0. If two rows have the same text, only the first is written. An entry
    // matching no row is skipped.
    for (const auto& [text, field] : endpoints) {
      if (text != endpoint) continue;
      *field = entry.state == 2 ? 1 : 0;
      break;
    }
  }
  jsonClient_->SendMsg(message);
}

// Edits the given state in place and returns whether anything in it changed; storing it is up to
// the caller. Callers reporting a loss pass false and no message.
bool ServerMessageController::UpdateConnectionState(EmuWorkState& state, bool connected,
                                                    const Network::Vastrel::JsonMsgConnect* message) {
  bool changed = false;
  if (connected != state.ConnectedToServer) {
    state.ConnectedToServer = connected;
    // Outputs and lamps belong to the connection that is gone, so they are cleared on the change
    // to disconnected. A repeated report of the same loss does not reach this point.
    if (!connected) {
      state.GPO = 0;
      state.led.assign(4, 0);
    }
    changed = true;
  }
  if (connected && message) {
    const Network::SockAddr& sender = message->peerAddr;
    // The audio uses the address the login announced for the path it went
    // over: the record's, or, where the record names none for that path,
    // the address the panel logged in from. Without a connection of the
    // link (a message handed in by hand), the record's for that server.
    const std::wstring self = link_.IsUp() ? link_.OwnAddress() : GetSelfAddressForServer(sender.ToString());
    changed |= Assign(state.ClientIpAddr1, self);
    changed |= Assign(state.ActiveServerIpAddr1, sender.AddressToString());
    // The message set refuses a "connect" whose port is none.
    changed |= Assign(state.ActiveServerRtpPort, message->rtpPort);
    // The audio listens where the login said it would (a login without a
    // port keeps the one the state holds).
    if (announcedRtpPort_ != 0) changed |= Assign(state.ClientRtpPort, announcedRtpPort_);
    // The control port is the port the answer was sent from, whereas the RTP port above is named
    // inside the message.
    changed |= Assign(state.ControlPort, static_cast<uint32_t>(sender.Port()));
    changed |= Assign(state.RedundancyRole, static_cast<int32_t>(message->redundRole));
    changed |= UpdateWorkStateFromMessage(state, *message, *message);
  }
  if (message) {
    // Applied also when `connected` is false. After a full update the id is already in place, and
    // Assign then reports no change.
    if (const auto* id = First(message->chanId)) changed |= Assign(state.AbonentId, **id);
  }
  if (changed) {
    Trace(1, logPrefix_ + cmn::FormatW(L"%ls, self: %ls, RTP -> %ls:%d",
                                       state.ConnectedToServer ? L"Connected" : L"Disconnected",
                                       state.ClientIpAddr1.c_str(), state.ActiveServerIpAddr1.c_str(),
                                       static_cast<int>(state.ActiveServerRtpPort)));
  }
  return changed;
}

// Picks the panel's address on the same path as the server endpoint, which must have the
// address:port form that Endpoint builds. B's reserve endpoint gives IpAddrReserve. Main rows are
// compared first, so they win if a reserve one is identical. An unknown endpoint gives an empty
// text.
std::wstring ServerMessageController::GetSelfAddressForServer(const std::wstring& endpoint) {
  const auto net = Storage::GetValue<EmuNetConfig>(GetBrain().GetStorage(), EmuNetConfigKey());
  if (!net) return std::wstring();
  if (endpoint == Endpoint(net->ServerAIpAddrMain, net->ServerAPort)) return net->IpAddrMain;
  if (endpoint == Endpoint(net->ServerBIpAddrMain, net->ServerBPort)) return net->IpAddrMain;
  if (endpoint == Endpoint(net->ServerAIpAddrReserve, net->ServerAPort)) return net->IpAddrReserve;
  if (endpoint == Endpoint(net->ServerBIpAddrReserve, net->ServerBPort)) return net->IpAddrReserve;
  return std::wstring();
}

// Each stored record fills its own group of fields, and a missing record leaves that group as the
// caller passed it.
void ServerMessageController::BuildSetupMessage(Network::Vastrel::Core::JsonMsgBasicSetup& message,
                                                Network::Vastrel::DeviceSpecificSetupData& deviceSpecific) {
  const std::shared_ptr<Storage::IKeyStorage>& storage = GetBrain().GetStorage();
  if (const auto config = Storage::GetValue<EmuConfig>(storage, EmuConfigKey())) {
    const EmuDeviceInfo* info = FindDeviceInfo(config->Record());
    // A device type without an entry sends empty names, but the channel list still has its one
    // element.
    message.deviceName = info ? info->DeviceName : std::wstring();
    message.chanName.assign(1, info ? info->AbonentName : std::wstring());
    deviceSpecific.system = 1;
  }
  if (const auto audio = Storage::GetValue<EmuAudioConfig>(storage, EmuAudioConfigKey())) {
    message.useOwnRtpQueueParams = audio->UseOwnRtpQueueParams;
    message.rtpDelay = audio->RtpQueueParams.recvDelay;
    message.rtpDelayMax = audio->RtpQueueParams.recvDelayMax;
  }
  if (const auto net = Storage::GetValue<EmuNetConfig>(storage, EmuNetConfigKey())) {
    message.streamingProtocol = net->Protocol;
  }
  if (const auto state = Storage::GetValue<EmuWorkState>(storage, EmuWorkStateKey())) {
    // One element for the panel's one channel; UpdateWorkStateFromMessage reads the gains back
    // from the same first position.
    message.gainOut.assign(1, state->OutputGain);
    message.gainIn.assign(1, state->InputGain);
    message.nominalLevel = state->NominalLevel;
    message.levelOverflow = state->OverflowLevel;
    message.silenceAudioThr = state->SilenceAudioThreshold;
    message.silenceCountThr = state->SilenceCountThreshold;
    message.rtpAudioDataLength = state->RtpAudioDataLengthMs;
  }
}

// Takes over only what the message carries: an absent optional or an empty list leaves the state's
// value alone. A true result means the edited state still has to be stored by the caller.
bool ServerMessageController::UpdateWorkStateFromMessage(
    EmuWorkState& state, const Network::Vastrel::Core::JsonMsgBasicSetup& message,
    const Network::Vastrel::DeviceSpecificSetupData& deviceSpecific) {
  bool changed = false;
  if (const auto* id = First(message.chanId)) changed |= Assign(state.AbonentId, **id);
  if (message.rtpAudioDataLength) changed |= Assign(state.RtpAudioDataLengthMs, *message.rtpAudioDataLength);
  if (const auto* gain = First(message.gainIn)) changed |= AssignFloat(state.InputGain, **gain);
  if (const auto* gain = First(message.gainOut)) changed |= AssignFloat(state.OutputGain, **gain);
  if (message.nominalLevel) changed |= AssignFloat(state.NominalLevel, *message.nominalLevel);
  if (message.levelOverflow) changed |= AssignFloat(state.OverflowLevel, *message.levelOverflow);
  if (message.silenceAudioThr) changed |= AssignFloat(state.SilenceAudioThreshold, *message.silenceAudioThr);
  if (message.silenceCountThr) changed |= Assign(state.SilenceCountThreshold, *message.silenceCountThr);
  if (message.rtpIoSyncProfile) {
    const Network::RtpIoSyncParams& sync = *message.rtpIoSyncProfile;
    // A differing scheme or resampler type makes the profile count as new, and it is then copied
    // whole.
    if (sync.scheme != state.RtpIoSyncParams.scheme || sync.resamplerType != state.RtpIoSyncParams.resamplerType) {
      state.RtpIoSyncParams = sync;
      changed = true;
    }
  }
  // This field is not an optional; 0 stands for a message that names no rate.
  if (message.samplingRate != 0) changed |= Assign(state.SamplingRate, message.samplingRate);
  // The codec type goes first, so the parameters compared below are the ones the format holds
  // under the new type.
  if (message.rtpAudioCodecType && *message.rtpAudioCodecType != state.RtpAudioFormat.GetCodecType()) {
    state.RtpAudioFormat.SetCodecType(*message.rtpAudioCodecType);
    changed = true;
  }
  if (message.rtpAudioCodecParams) {
    const std::shared_ptr<media::CodecParameters> current = state.RtpAudioFormat.GetCodecParameters();
    if (!current || !current->IsEqual(*message.rtpAudioCodecParams)) {
      // Cloned so that the state does not share a parameter object with the message.
      state.RtpAudioFormat.SetCodecParameters(message.rtpAudioCodecParams->Clone());
      changed = true;
    }
  }
  if (deviceSpecific.gpo) changed |= Assign(state.GPO, *deviceSpecific.gpo);
  if (message.enabled) changed |= Assign(state.Enabled, *message.enabled);
  if (const auto* enabled = First(message.chanEnabled)) {
    // Assign is true only on a real change, so a server repeating that the channel is off does not
    // bring up the login request again.
    if (Assign(state.AbonentEnabled, **enabled)) {
      changed = true;
      // The abonent was switched off while a login was asked for: ask again.
      if (!state.AbonentEnabled && authorizationRequested_) {
        auto again = std::make_shared<UserAuthorizationServerRequestEvent>();
        again->NeedAuthorize = true;
        GetBrain().PostEvent(again);
      }
    }
  }
  return changed;
}

}  // namespace Kv5xx
