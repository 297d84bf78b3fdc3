// The server client against small JSON servers of our own on 127.0.0.1
// (servers A over two paths and B): connects and the events posted to a test
// brain, sends to every connected server, the duplicate filter across the
// paths of one server, dropped keep-alives, disconnects, retries no sooner
// than 5000 ms (also when the owner hands it another refusing server after
// every end), configuration changes and the life-cycle refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/JsonFramePeer.h"
#include "core/Event.h"
#include "core/TextConv.h"
#include "core/EventInterfaces.h"
#include "sockets/NetManager.h"
#include "vastrel_common/json/AbonentJsonClient.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::JsonFramePeer;
using VtlClient::JsonClientParams;

// The brain's event queue as far as the client sees it.
class TestBrain : public Sync::IEventSender {
 public:
  void SendEvent(const std::shared_ptr<Sync::Event>& event) override { PostEvent(event); }
  void PostEvent(const std::shared_ptr<Sync::Event>& event) override {
    std::function<void(const Sync::Event&)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back({event, std::chrono::steady_clock::now()});
      hook = hook_;
      changed_.notify_all();
    }
    if (hook) hook(*event);
  }
  // Called for every event on the posting thread, as an owner's handler.
  void SetHook(std::function<void(const Sync::Event&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }

  struct Entry {
    std::shared_ptr<Sync::Event> event;
    std::chrono::steady_clock::time_point at;
  };
  bool WaitFor(int32_t id, size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return CountLocked(id) >= count; });
  }
  std::vector<Entry> Of(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Entry> out;
    for (const Entry& e : events_) {
      if (e.event->GetId() == id) out.push_back(e);
    }
    return out;
  }
  size_t Count(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(id);
  }

 private:
  size_t CountLocked(int32_t id) const {
    size_t n = 0;
    for (const Entry& e : events_) n += e.event->GetId() == id ? 1 : 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> events_;
  std::function<void(const Sync::Event&)> hook_;
};

JsonClientParams Entry(const wchar_t* name, uint16_t port) {
  JsonClientParams p;
  p.name = name;
  p.serverAddress = L"127.0.0.1";
  p.serverPort = port;
  return p;
}

std::string Msg(const char* type, uint32_t id) {
  return std::string("{\"msg\":\"") + type + "\",\"msg_id\":" + std::to_string(id) + "}";
}

class AbonentJsonClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = std::make_shared<Network::NetManager>(L"ClientTest", true, false);
    client_.reset(VtlClient::CreateAbonentJsonClient(&brain_, net_, nullptr));
  }
  void TearDown() override {
    brain_.SetHook(nullptr);
    if (client_) client_->Stop().SetChecked();
    client_.reset();
    net_.reset();
  }

  // Message events whose message has id `msgId`.
  size_t Delivered(uint32_t msgId) {
    size_t n = 0;
    for (const auto& e : brain_.Of(VtlClient::kServerTcpMessage)) {
      n += static_cast<VtlClient::ServerTcpMessageEvent&>(*e.event).message->msgId == msgId ? 1 : 0;
    }
    return n;
  }

  TestBrain brain_;
  std::shared_ptr<Network::NetManager> net_;
  std::unique_ptr<VtlClient::AbonentJsonClient> client_;
};

// A connect event carries the connection's own address, taken when it came
// up: the one the entry binds to, or the one the system chose.
TEST_F(AbonentJsonClientTest, AConnectEventCarriesTheConnectionsOwnAddress) {
  ASSERT_TRUE(client_->Start().IsOk());
  for (const wchar_t* self : {L"", L"127.0.0.5"}) {
    SCOPED_TRACE(cmn::WideToUtf8(self));
    JsonFramePeer a;
    JsonClientParams entry = Entry(L"A", a.Port());
    entry.selfAddress = self;
    const size_t before = brain_.Count(VtlClient::kServerTcpConnect);
    client_->SetConnections({entry});
    ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpConnect, before + 1));
    const std::shared_ptr<Sync::Event> last = brain_.Of(VtlClient::kServerTcpConnect).back().event;
    const auto& event = static_cast<VtlClient::ServerTcpConnectEvent&>(*last);
    EXPECT_EQ(event.localAddress.AddressToString(), *self ? self : L"127.0.0.1");
    EXPECT_NE(event.localAddress.Port(), 0);
    client_->SetConnections({});
  }
}

TEST_F(AbonentJsonClientTest, ConnectsSendsAndFiltersTheSecondPath) {
  JsonFramePeer a1, a2, b;
  client_->SetConnections({Entry(L"A", a1.Port()), Entry(L"A", a2.Port()), Entry(L"B", b.Port())});
  ASSERT_TRUE(client_->Start().IsOk());
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpConnect, 3));
  std::vector<std::wstring> names;
  for (const auto& e : brain_.Of(VtlClient::kServerTcpConnect)) {
    names.push_back(static_cast<VtlClient::ServerTcpConnectEvent&>(*e.event).connection->GetName());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::wstring>({L"A#Abonent-JSON-client.0", L"A#Abonent-JSON-client.1",
                                              L"B#Abonent-JSON-client.2"}));
  EXPECT_TRUE(client_->GetFilter().IsEnabled());
  std::vector<VtlClient::JsonClientStateInfo> states;
  // The connect event can come just before the state reads connected.
  for (int i = 0; i < 100 && client_->GetConnectionsState(&states) < 3; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(client_->GetConnectionsState(&states), 3u);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[1].serverPort, a2.Port());
  EXPECT_EQ(states[1].state, 2u);

  // One send reaches every server with one id.
  const uint32_t id = client_->SendOk(555);
  for (JsonFramePeer* peer : {&a1, &a2, &b}) {
    ASSERT_TRUE(peer->WaitFrames(1));
    const auto frame = peer->Frames()[0];
    EXPECT_EQ(frame.json.GetInt64Or(L"msg_id", 0), id);
    EXPECT_EQ(frame.json.GetInt64Or(L"ack_msg_id", 0), 555);
  }

  // 77 over both paths of A, once from B, keep-alives, then one message
  // behind each on the same connections so that everything before has been
  // handled.
  a1.SendText(Msg("idle", 70));
  a1.SendText(Msg("ok", 77));
  a2.SendText(Msg("ok", 77));
  b.SendText(Msg("ok", 77));
  a1.SendText(Msg("ok", 100));
  a2.SendText(Msg("ok", 101));
  b.SendText(Msg("ok", 102));
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpMessage, 5));
  for (uint32_t last : {100u, 101u, 102u}) {
    for (int i = 0; i < 500 && Delivered(last) == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Delivered(last), 1u) << last;
  }
  EXPECT_EQ(Delivered(77), 2u) << "once from A, once from B";
  EXPECT_EQ(Delivered(70), 0u) << "keep-alives are dropped";
  EXPECT_EQ(brain_.Count(VtlClient::kServerTcpMessage), 5u);

  // A server that ends its connection: event 4 with no error text.
  b.Shutdown();
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpDisconnect, 1));
  const auto& gone = static_cast<VtlClient::ServerTcpDisconnectEvent&>(*brain_.Of(VtlClient::kServerTcpDisconnect)[0].event);
  EXPECT_EQ(gone.connection->GetName(), L"B#Abonent-JSON-client.2");

  EXPECT_EQ(client_->Start().GetText(), L"AbonentJsonClient: already started.");
  EXPECT_EQ(client_->Deinit().GetText(), L"AbonentJsonClient: not stopped yet.");
  ASSERT_TRUE(client_->Stop().IsOk());
  EXPECT_EQ(client_->Stop().GetText(), L"AbonentJsonClient: already stopped.");
  EXPECT_TRUE(a1.WaitClosed()) << "Stop disconnects every connection";
  EXPECT_EQ(client_->GetConnectionsState(nullptr), 0u);
  ASSERT_TRUE(client_->Deinit().IsOk());
  EXPECT_EQ(client_->GetClientCount(), 0u);
}

TEST_F(AbonentJsonClientTest, RefusedServerIsRetriedNoSoonerThanEveryFiveSeconds) {
  uint16_t closedPort = 0;
  {
    JsonFramePeer gone;  // a port that was just free, now refusing
    closedPort = gone.Port();
  }
  client_->SetConnections({Entry(L"A", closedPort)});
  ASSERT_TRUE(client_->Start().IsOk());
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpDisconnect, 2, 20s));
  const auto events = brain_.Of(VtlClient::kServerTcpDisconnect);
  EXPECT_GE(events[1].at - events[0].at, 4900ms);
  // The transport reports a refusal as a plain close; it is no orderly
  // disconnect, and its end says so.
  const auto& refused = static_cast<VtlClient::ServerTcpDisconnectEvent&>(*events[0].event);
  EXPECT_EQ(refused.errorText, L"the connection never came up (refused or unanswered)");
  EXPECT_FALSE(client_->GetFilter().IsEnabled()) << "one entry: the filter is off";
  EXPECT_EQ(brain_.Count(VtlClient::kServerTcpConnect), 0u);
  // Sending with nothing connected sends nothing and still gives the id.
  EXPECT_NE(client_->SendButtonEvent(1, 2, 3), 0u);
}

// An attempt that fails before anything is dialled (here the own address
// belongs to no interface of this machine) is reported as an end like a
// refusal, so that an owner moving on after each end moves on from it too.
TEST_F(AbonentJsonClientTest, AnAttemptThatFailsAtOnceIsReportedAsAnEnd) {
  JsonFramePeer server;
  JsonClientParams entry = Entry(L"A", server.Port());
  entry.selfAddress = L"192.0.2.1";  // a documentation address no machine holds
  client_->SetConnections({entry});
  ASSERT_TRUE(client_->Start().IsOk());
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpDisconnect, 1));
  const auto& gone =
      static_cast<VtlClient::ServerTcpDisconnectEvent&>(*brain_.Of(VtlClient::kServerTcpDisconnect)[0].event);
  EXPECT_FALSE(gone.connection);
  EXPECT_NE(gone.errorText.find(L"bind"), std::wstring::npos) << cmn::WideToUtf8(gone.errorText);
  EXPECT_EQ(brain_.Count(VtlClient::kServerTcpConnect), 0u);
  EXPECT_EQ(client_->GetConnectionsState(nullptr), 0u);
}

// A port that was just free, now refusing.
uint16_t RefusingPort() {
  JsonFramePeer gone;
  return gone.Port();
}

// The panel's server link hands the client one server at a time and the
// next one on every end. With both refusing, the client still dials no
// server twice within 5000 ms and makes at most two attempts (the one move
// that may go at once) in any 5000 ms, however often its list changes.
TEST_F(AbonentJsonClientTest, RefusingServersHandedOneAtATimeKeepTheRetryPeriod) {
  const std::vector<JsonClientParams> servers = {Entry(L"A", RefusingPort()), Entry(L"B", RefusingPort())};
  std::mutex mutex;
  size_t next = 0;
  std::vector<std::pair<std::chrono::steady_clock::time_point, uint32_t>> attempts;  // (end, port)
  brain_.SetHook([&](const Sync::Event& event) {
    const auto* gone = dynamic_cast<const VtlClient::ServerTcpDisconnectEvent*>(&event);
    if (gone == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex);
    attempts.emplace_back(std::chrono::steady_clock::now(),
                          gone->connection ? gone->connection->GetSock()->GetInfo().RemoteAddr.Port() : 0);
    next = (next + 1) % servers.size();
    client_->SetConnections({servers[next]});
  });
  client_->SetConnections({servers[0]});
  ASSERT_TRUE(client_->Start().IsOk());
  std::this_thread::sleep_for(12s);
  ASSERT_TRUE(client_->Stop().IsOk());
  brain_.SetHook(nullptr);

  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(attempts.size(), 4u) << "it goes on dialling";
  EXPECT_LE(attempts.size(), 6u) << "two servers, twice per 5000 ms at most, over 12 s";
  size_t threeInAPeriod = 0;
  for (size_t i = 2; i < attempts.size(); ++i) threeInAPeriod += attempts[i].first - attempts[i - 2].first < 4500ms;
  EXPECT_EQ(threeInAPeriod, 0u) << "times three attempts came within 5000 ms";
  size_t sameTooSoon = 0;
  for (const JsonClientParams& server : servers) {
    std::optional<std::chrono::steady_clock::time_point> previous;
    for (const auto& [at, port] : attempts) {
      if (port != server.serverPort) continue;
      if (previous) sameTooSoon += at - *previous < 4500ms;
      previous = at;
    }
  }
  EXPECT_EQ(sameTooSoon, 0u) << "times a server was dialled again within 5000 ms";
}

TEST_F(AbonentJsonClientTest, ChangedListRebuildsAndEqualListKeepsConnections) {
  JsonFramePeer a, b;
  const std::vector<JsonClientParams> list = {Entry(L"A", a.Port()), Entry(L"B", b.Port())};
  client_->SetConnections(list);
  ASSERT_TRUE(client_->Start().IsOk());
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpConnect, 2));
  client_->SetConnections(list);  // equal: nothing happens
  client_->Reconnect();           // but a reconnect drops both and dials them again at once
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpConnect, 4, 20s));
  const auto connects = brain_.Of(VtlClient::kServerTcpConnect);
  EXPECT_LT(connects[3].at - connects[0].at, 2000ms) << "a reconnect forgets the attempts before it";
  EXPECT_TRUE(a.WaitAccepted(2));
  client_->SetConnections({list[1], list[0]});  // the same entries in another order: a move for each position
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpConnect, 6, 20s));
  EXPECT_TRUE(a.WaitAccepted(3));
  EXPECT_TRUE(b.WaitAccepted(3));
  client_->SetConnections({});
  for (int i = 0; i < 500 && client_->GetClientCount() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(client_->GetClientCount(), 0u);
  EXPECT_FALSE(client_->GetFilter().IsEnabled());
  EXPECT_EQ(brain_.Count(VtlClient::kServerTcpConnect), 6u);
}

// A connection that ends is reported to the owner, who answers with the
// next server or the same one. Until the answer comes (or the retry period
// since the end has passed) the client does not dial that entry on its
// own: an owner moving on after every end would otherwise hear of a second
// end, of an attempt it never asked for. The answer dials at once.
TEST_F(AbonentJsonClientTest, AnEndedEntryWaitsForTheOwnersAnswer) {
  JsonFramePeer a;
  client_->SetConnections({Entry(L"A", a.Port())});
  ASSERT_TRUE(client_->Start().IsOk());
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpConnect, 1));
  std::this_thread::sleep_for(5200ms);  // the attempt lies a retry period back
  a.CloseConnection();
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpDisconnect, 1));
  EXPECT_FALSE(a.WaitAccepted(2, 1500ms)) << "dialled again before the owner answered";
  const auto answered = std::chrono::steady_clock::now();
  client_->SetConnections({Entry(L"A", a.Port())});  // the owner's answer: the same server
  ASSERT_TRUE(a.WaitAccepted(2));
  EXPECT_LT(std::chrono::steady_clock::now() - answered, 1000ms);
  EXPECT_EQ(brain_.Count(VtlClient::kServerTcpDisconnect), 1u);
}

// A start after a stop dials at once, however recent the last attempt.
TEST_F(AbonentJsonClientTest, AStartAfterAStopDialsAtOnce) {
  JsonFramePeer a;
  client_->SetConnections({Entry(L"A", a.Port())});
  ASSERT_TRUE(client_->Start().IsOk());
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpConnect, 1));
  ASSERT_TRUE(client_->Stop().IsOk());
  ASSERT_TRUE(client_->Deinit().IsOk());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(client_->Start().IsOk());
  ASSERT_TRUE(brain_.WaitFor(VtlClient::kServerTcpConnect, 2));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms) << "the retry period was waited out";
}

}  // namespace
