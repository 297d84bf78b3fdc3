/*
 * Holds a JSON connection for each configured server entry and dials again those that are down.
 * The owner's calls only leave a request under configMutex_ and signal wake_; the processing
 * thread in Run picks the requests up, drops or rebuilds the entries and dials. The endpoint's
 * handlers run on the socket service thread and turn connects, ends and messages into events for
 * the owner. Both threads and the senders share the entries in clients_ under clientsMutex_, which
 * is let go before a dial or a disconnect. Deinit is refused until Stop has been called.
 */
#include "vastrel_common/json/AbonentJsonClient.h"

#include <algorithm>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "diag/RefusalPace.h"
#include "sockets/ConnectFailureText.h"
#include "sockets/INetManager.h"
#include "sockets/PacketPipe.h"
#include "vastrel_common/json/JsonMsgFactory.h"

namespace VtlClient {
namespace {

constexpr const wchar_t* kEndpointName = L"Abonent-JSON-client";
constexpr const wchar_t* kNeverConnected = L"the connection never came up (refused or unanswered)";

// Gives an empty text when the connection or its socket is gone, so the log lines about an ended
// connection can use it as well.
std::wstring RemoteText(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  if (!connection) return L"";
  std::shared_ptr<Network::ITcpSock> sock = connection->GetSock();
  return sock ? sock->GetInfo().RemoteAddr.ToString() : std::wstring();
}

// An entry without a connection counts as state 0, the one state in which ConnectPending dials.
uint32_t StateOf(const JsonClient& client) {
  return client.connection ? static_cast<uint32_t>(client.connection->GetState()) : 0u;
}

}  // namespace

// An entry named Hall at index 1 gets the label "Hall#Abonent-JSON-client.1". The index keeps
// entries of the same name apart for OnConnected, while OnMessage uses only the part before the
// first '#', so the separator must stay. Members are initialised in the order of their
// declaration, and errorState is built from label, so label has to be declared before it.
JsonClient::JsonClient(const JsonClientParams& entry, size_t index)
    : label(cmn::FormatW(L"%ls#%ls.%u", entry.name, kEndpointName, static_cast<unsigned>(index))),
      params(entry),
      errorState((entry.secure ? L"Secure JsonClient." : L"JsonClient.") + label,
                 cmn::FormatW(L"%ls to %ls:%u", entry.secure ? L"Secure JsonClient" : L"JsonClient",
                              entry.serverAddress, static_cast<unsigned>(entry.serverPort))) {}

AbonentJsonClient* CreateAbonentJsonClient(Sync::IEventSender* events, std::shared_ptr<Network::INetManager> net,
                                           Network::PacketPipeManager* pipes) {
  return new AbonentJsonClient(events, std::move(net), pipes);
}

AbonentJsonClient::AbonentJsonClient(Sync::IEventSender* events, std::shared_ptr<Network::INetManager> net,
                                     Network::PacketPipeManager* pipes)
    : events_(events),
      net_(std::move(net)),
      pipes_(pipes),
      endpoint_(Network::JsonMessageXchange::Create(kEndpointName, 0)) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  logEnabled_ = log_ && log_->IsLogEnabled(L"AbonentJsonClient");
  SetThreadName("AbonentJsonCli");
}

// The thread goes before the endpoint: it dials through endpoint_, and its last act is to
// disconnect the clients.
AbonentJsonClient::~AbonentJsonClient() {
  if (running_) Stop().SetChecked();
  endpoint_->Stop();
}

// The flag is tested only here, so callers pay for building the text even while the log is off.
void AbonentJsonClient::Log(int level, const std::wstring& text) {
  if (logEnabled_ && log_) log_->WriteLevel(L"AbonentJsonClient: " + text, level);
}

// Only stores the list; the entries change in the next pass of Run. A list equal to the one in use
// leaves the connections alone, but it still raises handovers_, which tells ConnectPending that
// the owner has answered an earlier end. The signal comes after the lock is released, so the woken
// thread does not run straight into it.
void AbonentJsonClient::SetConnections(const std::vector<JsonClientParams>& connections) {
  {
    std::lock_guard<std::mutex> lock(configMutex_);
    configured_ = connections;
    ++handovers_;
  }
  wake_.Signal();
}

// The request is a flag, so several calls before the next pass lead to one reconnect.
void AbonentJsonClient::Reconnect() {
  {
    std::lock_guard<std::mutex> lock(configMutex_);
    reconnectRequested_ = true;
    ++handovers_;
  }
  wake_.Signal();
}

// Closes the connections but keeps the entries, so each is dialled again as soon as its pacing
// allows. To end them for good, hand over an empty list or stop the client.
void AbonentJsonClient::EndConnections() {
  {
    std::lock_guard<std::mutex> lock(configMutex_);
    endRequested_ = true;
    ++handovers_;
  }
  wake_.Signal();
}

// A period of zero or less becomes 1 ms, so the waits computed from it stay positive.
void AbonentJsonClient::SetRetryPeriodMs(int64_t periodMs) { retryPeriodMs_ = std::max<int64_t>(periodMs, 1); }

ErrInfo AbonentJsonClient::Start() {
  ERRINFO(ei);
  if (running_) return ei.SetAppError(L"AbonentJsonClient: already started.");
  if (!net_) return ei.SetAppError(L"AbonentJsonClient: no network service.");
  Network::JsonMessageXchangeParams params;
  params.msgFactory = &Network::Vastrel::JsonMsgFactory::Instance();
  // The handlers hold a bare pointer to this object, so none may run once it is gone; the
  // destructor stops the endpoint while the members still exist.
  params.onConnected = [this](std::shared_ptr<Network::IJsonTcpConnect> connection, uint64_t) {
    OnConnected(connection);
  };
  params.onMessage = [this](std::shared_ptr<Network::IJsonTcpConnect> connection,
                            std::shared_ptr<Network::JsonMsg> message) { OnMessage(connection, message); };
  params.onDisconnected = [this](std::shared_ptr<Network::IJsonTcpConnect> connection, const std::wstring* error) {
    OnDisconnected(connection, error);
  };
  params.inactivityTimeoutMs = 10000;
  params.idlePeriodMs = 1000;
  ErrInfo initialised = endpoint_->Init(*net_, params);
  if (!initialised.IsOk()) return initialised;
  Log(1, L"Starting processing thread");
  // A start may dial every entry at once, but not once per start: a server
  // that makes the owner stop and start the client after every login is
  // dialled once per retry period (the thread is not running: nothing else
  // touches the history).
  for (ConnectAttemptPacing& position : pacing_) position.NoteRestart();
  // Must be set before the thread starts: Run leaves its loop when it finds the flag false, so a
  // quick first pass could otherwise end the thread at once. A failed start takes the flag back,
  // so that Start can be tried again.
  running_ = true;
  // The first pass runs at once, also for a list handed over before.
  wake_.Signal();
  if (!os::MyThread::Start(1)) {
    running_ = false;
    return ei.SetAppError(L"AbonentJsonClient: the processing thread could not start.");
  }
  return ei;
}

ErrInfo AbonentJsonClient::Stop() {
  ERRINFO(ei);
  if (!running_) return ei.SetAppError(L"AbonentJsonClient: already stopped.");
  Log(1, L"Stopping processing thread");
  // The flag falls before the signal. The other way round the thread could wake, still find it
  // true and make one more pass, dialling servers that are about to be dropped.
  running_ = false;
  wake_.Signal();
  os::MyThread::Stop(1);
  return ei;
}

// Drops the entries but not the configured list, so a non-empty list is built into new entries
// after the next Start.
ErrInfo AbonentJsonClient::Deinit() {
  ERRINFO(ei);
  if (running_) return ei.SetAppError(L"AbonentJsonClient: not stopped yet.");
  std::lock_guard<std::mutex> lock(clientsMutex_);
  clients_.clear();
  return ei;
}

size_t AbonentJsonClient::GetClientCount() {
  std::lock_guard<std::mutex> lock(clientsMutex_);
  return clients_.size();
}

// The list gets every entry in configured order, also those without a connection (state 0), while
// the return value counts only the connected ones. Pass null to get the count alone.
uint32_t AbonentJsonClient::GetConnectionsState(std::vector<JsonClientStateInfo>* states) {
  if (states != nullptr) states->clear();
  uint32_t connected = 0;
  std::lock_guard<std::mutex> lock(clientsMutex_);
  for (const std::shared_ptr<JsonClient>& client : clients_) {
    const uint32_t state = StateOf(*client);
    if (state == Network::Connected) ++connected;
    if (states != nullptr) states->push_back({client->params.serverAddress, client->params.serverPort, state});
  }
  return connected;
}

// The id comes back even when no connection was up, so it is no sign of delivery. The lock is held
// while posting, so that no entry loses or changes its connection in the middle.
uint32_t AbonentJsonClient::Send(const Network::JsonMsg& message) {
  std::lock_guard<std::mutex> lock(clientsMutex_);
  for (const std::shared_ptr<JsonClient>& client : clients_) {
    if (StateOf(*client) != Network::Connected) continue;
    // One connection's failure does not keep the message from the others.
    client->connection->Post(message).SetChecked();
  }
  return message.msgId;
}

uint32_t AbonentJsonClient::SendOk(uint32_t ackMsgId) { return Send(Network::JsonMsgOk(ackMsgId)); }

uint32_t AbonentJsonClient::SendError(uint32_t code, const std::wstring& text, uint32_t ackMsgId) {
  Network::JsonMsgError message;
  message.code = code;
  message.text = text;
  message.ackMsgId = ackMsgId;
  return Send(message);
}

uint32_t AbonentJsonClient::SendButtonEvent(uint32_t buttonId, uint32_t directionId, uint32_t action) {
  Network::Vastrel::JsonMsgButtonEvent message;
  message.btnId = buttonId;
  message.directionId = directionId;
  message.action = action;
  return SendMsg(message);
}

uint32_t AbonentJsonClient::SendDectUnitPresence(const std::vector<Network::Vastrel::DectUnitPresenceInfo>& presences) {
  Network::Vastrel::JsonMsgDectUnitPresence message;
  message.presences = presences;
  return Send(message);
}

uint32_t AbonentJsonClient::SendDectRegistrationMode(VastrelCommon::DectRegistrationMode mode, int32_t dectNumber) {
  Network::Vastrel::JsonMsgDectRegistrationMode message;
  message.registrationMode = mode;
  message.dectNumber = dectNumber;
  return Send(message);
}

uint32_t AbonentJsonClient::SendDectUnitCallState(const std::wstring& dectUnitId, int32_t buttonNumber,
                                                  uint32_t action) {
  Network::Vastrel::JsonMsgDectUnitButtonEvent message;
  message.dectUnitId = dectUnitId;
  message.buttonNumber = buttonNumber;
  message.action = action;
  return Send(message);
}

// --- processing thread ---------------------------------------------------------

int AbonentJsonClient::Run() {
  // Starts empty at each start of the thread, so a non-empty configured list counts as changed in
  // the first pass and its entries are built anew.
  std::vector<JsonClientParams> applied;
  // Each turn follows a signal or a timeout of a quarter of the retry period, kept between 1 and
  // 1000 ms: a period of 2000 waits 500, one of 10000 waits 1000, and one of 3 gives 0, raised to
  // 1.
  for (;;) {
    // Passes come often enough for the retry period to be kept to a
    // quarter of it.
    wake_.WaitForMs(static_cast<uint32_t>(std::clamp<int64_t>(retryPeriodMs_ / 4, 1, 1000)));
    if (!running_) break;
    bool changed = false;
    bool reconnect = false;
    bool end = false;
    uint64_t handovers = 0;
    {
      // The requests and the counter are copied under one lock, so the count passed to
      // ConnectPending covers exactly the calls this pass has seen.
      std::lock_guard<std::mutex> lock(configMutex_);
      if (configured_ != applied) {
        applied = configured_;
        changed = true;
      }
      reconnect = reconnectRequested_;
      reconnectRequested_ = false;
      end = endRequested_;
      endRequested_ = false;
      handovers = handovers_;
    }
    // Only one request is carried out per pass: a new list goes before a reconnect, and a
    // reconnect before an end. The flags of the others are already cleared, so they are not made
    // up for later.
    if (changed) {
      Log(1, L"Received new configuration parameters. Restarting JSON clients now.");
      // An owner that moves to the next server on every failure changes the
      // list each time: the retry period of the positions stays.
      DisconnectAll(false);
      ApplyConfiguration(applied);
    } else if (reconnect) {
      Log(1, L"Received reconnect request. Reconnecting JSON clients now.");
      DisconnectAll(true);
    } else if (end) {
      Log(1, L"Received end request. Ending JSON client connections now.");
      DisconnectAll(false);
    }
    // Runs in each pass, with or without a request; this is what brings a lost connection back.
    ConnectPending(handovers);
  }
  DisconnectAll(false);
  return 0;
}

// Expects DisconnectAll to have run: clearing the list only lets go of the entries and does not
// disconnect what they hold.
void AbonentJsonClient::ApplyConfiguration(const std::vector<JsonClientParams>& params) {
  Log(1, cmn::FormatW(L"Initializing %u JSON clients connections.", static_cast<unsigned>(params.size())));
  std::lock_guard<std::mutex> lock(clientsMutex_);
  clients_.clear();
  for (size_t i = 0; i < params.size(); ++i) {
    auto client = std::make_shared<JsonClient>(params[i], i);
    Log(1, cmn::FormatW(L"Initialized new JSON client connection: \"%ls\", %ls:%u", client->label,
                        client->params.serverAddress, client->params.serverPort));
    clients_.push_back(std::move(client));
  }
  // With a single client there is no second connection to bring the same message again, so the
  // filter works only from two clients up.
  filter_.SetEnabled(clients_.size() > 1);
}

void AbonentJsonClient::ConnectPending(uint64_t handovers) {
  const int64_t now = os::GetTimeMs();
  const int64_t period = retryPeriodMs_;
  std::vector<std::shared_ptr<JsonClient>> clients;
  {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    // The loop works on a copy, because looking up names and dialling may take long and must not
    // hold up senders and handlers. The shared pointers keep the entries alive meanwhile.
    clients = clients_;
  }
  // Pacing belongs to the position in the list, not to the entry, so it outlives a new
  // configuration. It only grows: a shorter list leaves the history of the later positions in
  // place.
  if (pacing_.size() < clients.size()) pacing_.resize(clients.size(), ConnectAttemptPacing(period));
  unsigned attempts = 0;
  for (size_t position = 0; position < clients.size(); ++position) {
    const std::shared_ptr<JsonClient>& client = clients[position];
    uint32_t state = 0;
    bool awaitingOwner = false;
    {
      std::lock_guard<std::mutex> lock(clientsMutex_);
      state = StateOf(*client);
      // After an end the owner gets one retry period to hand over something else. With a period of
      // 5000, an end noted at 20000 under count 3 holds the entry back until 25000, unless a call
      // of the owner raises the count to 4 first.
      awaitingOwner = client->endedAtMs && client->endedAtHandover == handovers &&
                      now < *client->endedAtMs + period;
    }
    if (state != 0 || awaitingOwner || !pacing_[position].MayAttempt(client->params, now)) continue;
    const JsonClientParams& p = client->params;
    Log(2, cmn::FormatW(L"Attempt to connect JSON client \"%ls\" with self addr %ls:%u to %ls:%u.", client->label,
                        p.selfAddress, p.selfPort, p.serverAddress, p.serverPort));
    // Noted before the dial, so an attempt that fails at once uses up its turn too.
    pacing_[position].NoteAttempt(p, now);
    // The own address is looked up here, not where the connect event is
    // handled (the owner's thread must not wait for a name server), and
    // before the dial, so that the event finds the outcome. The endpoint is
    // given the address found, which it need not look up again.
    Network::SockAddr own;
    std::wstring ownAddressError;
    if (!p.selfAddress.empty()) {
      ErrInfo looked = Network::JsonMessageXchange::ResolveOwnAddress(p.selfAddress.c_str(), p.selfPort, own);
      if (!looked.IsOk()) ownAddressError = looked.GetText();
    }
    {
      // Written on each attempt, also when empty, so that an error of an earlier look-up does not
      // show up in a later connect event.
      std::lock_guard<std::mutex> lock(clientsMutex_);
      client->ownAddressError = ownAddressError;
    }
    // A failed look-up does not stop the attempt: without a valid own address the dial gets null
    // for it, and the error text waits in the entry for the connect event.
    const std::wstring dialFrom = own.IsValid() ? own.AddressToString() : std::wstring();
    std::shared_ptr<Network::IJsonTcpConnect> connection;
    ErrInfo result = endpoint_->ConnectToJsonServerFrom(connection, dialFrom.empty() ? nullptr : dialFrom.c_str(),
                                                        p.selfPort, p.serverAddress.c_str(), p.serverPort,
                                                        client->label, p.secure);
    std::shared_ptr<Network::IJsonTcpConnect> previous;
    bool replaced = false;
    {
      std::lock_guard<std::mutex> lock(clientsMutex_);
      client->endedAtMs.reset();
      // When the dial gave no connection and the entry held none, nothing is replaced. Otherwise
      // the old connection is moved out here and disconnected below without the lock, since
      // OnDisconnected needs the same mutex.
      if (connection != client->connection) {
        previous = std::move(client->connection);
        client->connection = connection;
        replaced = true;
      }
    }
    if (previous) previous->Disconnect();
    // A failure that repeats within a minute (also of the entries made for
    // the same server after this one) is marked checked, so its own log
    // entry appears for the first failure and then once a minute.
    client->errorState.SetState(result);
    if (replaced && connection && pipes_ != nullptr) {
      if (!p.toTcpPipe.empty()) connection->AttachSendPipe(*pipes_, p.toTcpPipe);
      if (!p.fromTcpPipe.empty()) connection->AttachRecvPipe(*pipes_, p.fromTcpPipe);
    }
    if (!result.IsOk()) {
      const std::wstring text = result.ToShortString();
      Log(2, cmn::FormatW(L"Error connecting JSON client \"%ls\" to %ls:%u: %ls", client->label, p.serverAddress,
                          p.serverPort, text));
      // No connection will report this end: the owner hears of it here, as
      // of a refusal that comes later.
      if (!connection) {
        // There is no connection to search by, so the entry is named directly. The end is noted
        // before the event is posted, as in OnDisconnected.
        NoteEnd(nullptr, client.get());
        PostDisconnected(nullptr, text);
      }
    }
    ++attempts;
  }
  if (attempts > 0) Log(2, cmn::FormatW(L"%u attempts to connect done.", attempts));
}

// With restart set, the pacing of the positions is told of a restart before the connections go;
// without it the retry history stays as it is.
void AbonentJsonClient::DisconnectAll(bool restart) {
  Log(2, L"Disconnecting JSON clients...");
  if (restart) {
    for (ConnectAttemptPacing& position : pacing_) position.NoteRestart();
  }
  std::vector<std::shared_ptr<JsonClient>> clients;
  {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    clients = clients_;
  }
  for (const std::shared_ptr<JsonClient>& client : clients) {
    filter_.UnregisterClient(client->label);
    std::shared_ptr<Network::IJsonTcpConnect> connection;
    {
      std::lock_guard<std::mutex> lock(clientsMutex_);
      // The entry gives up its connection before the disconnect. NoteEnd then finds no entry for
      // the end that follows, so a disconnect made here does not start the wait for the owner. The
      // owner still gets the disconnect event.
      connection = std::move(client->connection);
      client->connection.reset();
      client->endedAtMs.reset();
    }
    if (connection) connection->Disconnect();
    Log(2, cmn::FormatW(L"JSON client \"%ls\" disconnected.", client->label));
  }
}

// --- endpoint handlers (socket service thread) -------------------------------------

void AbonentJsonClient::OnConnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  auto event = std::make_shared<ServerTcpConnectEvent>();
  if (connection) {
    // The connection may come up before the attempt has handed it to its
    // entry: the entry is found by the connection's name, its label.
    const std::wstring label = connection->GetName();
    std::lock_guard<std::mutex> lock(clientsMutex_);
    // Holds the connections that came up and have not ended yet, which is how OnDisconnected tells
    // a lost connection from one that was never made. Weak pointers keep none of them alive, and
    // clearing out expired ones stops the list from growing.
    std::erase_if(upConnections_, [](const std::weak_ptr<Network::IJsonTcpConnect>& up) { return up.expired(); });
    upConnections_.push_back(connection);
    for (const std::shared_ptr<JsonClient>& client : clients_) {
      if (client->label == label) event->ownAddressError = client->ownAddressError;
    }
  }
  event->connection = connection;
  // Taken here, once, while the connection is up.
  if (std::shared_ptr<Network::ITcpSock> sock = connection ? connection->GetSock() : nullptr) {
    event->localAddress = sock->GetLocalAddr();
  }
  if (events_ != nullptr) events_->PostEvent(event);
  Log(2, cmn::FormatW(L"Connected JSON client \"%ls\" to %ls", connection ? connection->GetName() : std::wstring(),
                      RemoteText(connection)));
}

// Called on the processing thread when a dial gives no connection, and on the socket service
// thread for other ends. In the first case the event carries a null connection, so its receiver
// must allow for that.
void AbonentJsonClient::PostDisconnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                                         const std::wstring& errorText) {
  auto event = std::make_shared<ServerTcpDisconnectEvent>();
  event->connection = connection;
  event->errorText = errorText;
  if (events_ != nullptr) events_->PostEvent(event);
}

void AbonentJsonClient::NoteEnd(const std::shared_ptr<Network::IJsonTcpConnect>& connection, JsonClient* client) {
  const int64_t now = os::GetTimeMs();
  std::lock_guard<std::mutex> lock(clientsMutex_);
  if (client == nullptr) {
    // A connection that its entry has since replaced or given up matches nothing, so its late end
    // does not hold back the entry's next dial.
    for (const std::shared_ptr<JsonClient>& candidate : clients_) {
      if (connection && candidate->connection == connection) client = candidate.get();
    }
  }
  // An end before the connection was handed to its entry came within the
  // attempt's retry period anyway.
  if (client == nullptr) return;
  // The time and the count belong together: ConnectPending waits only while the period runs and
  // the count is still the same.
  client->endedAtMs = now;
  client->endedAtHandover = handovers_;
}

// Answers true once per connection that came up, since the match is removed. A null connection is
// never listed and gives false.
bool AbonentJsonClient::TakeUpConnection(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  std::lock_guard<std::mutex> lock(clientsMutex_);
  // Two pointers share an owner when neither is ordered before the other. This compares them
  // without turning each weak pointer into a shared one.
  const auto it = std::find_if(upConnections_.begin(), upConnections_.end(),
                               [&](const std::weak_ptr<Network::IJsonTcpConnect>& up) {
                                 return !up.owner_before(connection) && !connection.owner_before(up);
                               });
  if (it == upConnections_.end()) return false;
  upConnections_.erase(it);
  return true;
}

void AbonentJsonClient::SayConnectFailure(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  std::shared_ptr<Network::ITcpSock> sock = connection ? connection->GetSock() : nullptr;
  const int code = sock ? sock->GetConnectError() : 0;
  if (code == 0 || !log_) return;
  // The pace is kept by this text, so nothing that differs between attempts, such as a time or a
  // counter, may go into it; each line would then count as new.
  const std::wstring line = Network::ConnectFailureText(RemoteText(connection), code, std::wstring(), L"server");
  // Met again at every attempt: once a minute per server and reason, said
  // whatever the client's log flag.
  if (diag::LogRefusalNow(line)) log_->WriteLevel(L"AbonentJsonClient: " + line, 0);
}

void AbonentJsonClient::OnDisconnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                                       const std::wstring* error) {
  std::wstring text = error != nullptr ? *error : std::wstring();
  // The transport reports a refused connect as a plain close.
  if (!TakeUpConnection(connection)) {
    // An error given by the transport is kept; the fixed text only fills an empty one, so that the
    // owner can tell a failed connect from an ordinary close.
    if (text.empty()) text = kNeverConnected;
    SayConnectFailure(connection);
  }
  // Must come before the event is posted. The owner may answer the event at once with a new list,
  // raising the count from 3 to 4; an end noted under 3 then no longer holds the dial back. Noted
  // afterwards it would carry 4, and the entry would wait although the owner had answered.
  NoteEnd(connection, nullptr);
  PostDisconnected(connection, text);
  wake_.Signal();
  Log(2, cmn::FormatW(L"Disconnected JSON client \"%ls\" from %ls (%ls)",
                      connection ? connection->GetName() : std::wstring(), RemoteText(connection),
                      text.empty() ? std::wstring(L"OK") : text));
}

void AbonentJsonClient::OnMessage(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                                  const std::shared_ptr<Network::JsonMsg>& message) {
  // Idle messages go no further: they neither reach the owner nor take a key in the filter.
  if (!message || message->type == L"idle") return;
  const std::wstring name = connection ? connection->GetName() : std::wstring();
  const size_t hash = name.find(L'#');
  // Message 42 on "Hall#Abonent-JSON-client.0" and on "Hall#Abonent-JSON-client.1" gives the key
  // "Hall-42" both times, so entries of one name pass it on once. Entries with different names
  // keep their ids apart. A name without '#', or no connection, leaves the bare id as the key.
  const std::wstring key = hash != std::wstring::npos
                               ? cmn::FormatW(L"%ls-%u", name.substr(0, hash), message->msgId)
                               : cmn::FormatW(L"%u", message->msgId);
  if (filter_.IsDuplicate(key)) return;
  auto event = std::make_shared<ServerTcpMessageEvent>();
  event->connection = connection;
  event->message = message;
  if (events_ != nullptr) events_->PostEvent(event);
}

}  // namespace VtlClient
