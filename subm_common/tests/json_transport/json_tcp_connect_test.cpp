// JSON connections against a small peer of our own on 127.0.0.1 that speaks
// the frames: post, send with its reply, error replies, the reply time-out,
// "idle" dropped, binary frames to and from packet pipes with the queue
// draining rules, frame limits, and the manager's tick (also beside a
// stream of opens).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/JsonFramePeer.h"
#include "../support/LogCapture.h"
#include "../support/RefusalPacePeriod.h"
#include "TcpSegments.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "diag/RefusalPace.h"
#include "json/transport/JsonTcpManager.h"
#include "sockets/INetManager.h"
#include "sockets/BaseSock.h"
#include "sockets/PacketPipe.h"

namespace {

using namespace std::chrono_literals;
using Network::IJsonTcpConnect;
using Network::JsonMsg;
using TestSupport::JsonFramePeer;

// Records the manager's reports under one mutex and wakes WaitFor after each. Tests below derive
// from it to block inside a call or to own it on the heap. OnMessage stores the message without
// touching the connection, so it can also be called with null arguments.
class Receiver : public Network::IJsonTcpReceiver {
 public:
  void OnIncomingConnection(std::shared_ptr<IJsonTcpConnect> c) override { Note(incoming, c); }
  void OnOutgoingConnected(std::shared_ptr<IJsonTcpConnect> c) override { Note(connected, c); }
  void OnDisconnected(std::shared_ptr<IJsonTcpConnect> c) override { Note(disconnected, c); }
  void OnMessage(std::shared_ptr<IJsonTcpConnect>, std::shared_ptr<JsonMsg> msg) override {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(msg);
    changed.notify_all();
  }
  void OnError(std::shared_ptr<IJsonTcpConnect> c, ErrInfo error) override {
    error.SetChecked();
    Note(errors, c);
  }
  template <typename F>
  bool WaitFor(F f, std::chrono::milliseconds timeout = 10s) {
    // The predicate runs under the mutex, so it reads the lists directly; Count would lock the
    // mutex a second time.
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, f);
  }
  size_t Count(const std::vector<std::shared_ptr<IJsonTcpConnect>>& list) {
    std::lock_guard<std::mutex> lock(mutex);
    return list.size();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<IJsonTcpConnect>> incoming, connected, disconnected, errors;
  std::vector<std::shared_ptr<JsonMsg>> messages;

 private:
  void Note(std::vector<std::shared_ptr<IJsonTcpConnect>>& list, std::shared_ptr<IJsonTcpConnect> c) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(std::move(c));
    changed.notify_all();
  }
};

// Binary send failures carry the error state's note after their text.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// Builds the text of a reply to a received frame. For a frame with msg_id 5 and type "ok" it gives
// {"msg":"ok","msg_id":900,"ack_msg_id":5}. `extra` is put in before the closing brace and has to
// bring its own leading comma. A frame without msg_id is acknowledged as 0.
std::string ReplyTo(const JsonFramePeer::Frame& frame, const std::string& type, const std::string& extra = "") {
  return "{\"msg\":\"" + type + "\",\"msg_id\":900,\"ack_msg_id\":" +
         std::to_string(frame.json.GetInt64Or(L"msg_id", 0)) + extra + "}";
}

// Holds a manager that is created but not started; Connect starts it with `params_`, so a test
// changes limits and time-outs before it calls Connect. The reply time-out is cut to 400 ms to
// keep the no-reply test short.
class JsonTcpConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"JsonTcpManager", true);
    manager_ = Network::JsonTcpManager::Create(ComponentInfo{L"Test"}, 77, *net_, nullptr);
    params_.receiver = &receiver_;
    params_.replyTimeoutMs = 400;
  }
  void TearDown() override {
    if (manager_) manager_->Stop();
    // A close the service is still reporting (the peer went first) reaches
    // the receiver before the fixture's members go.
    net_->Stop();
  }
  std::shared_ptr<IJsonTcpConnect> Connect(JsonFramePeer& peer) {
    // Init takes the parameters as they stand now. Connect is meant to be called once per test: it
    // starts the manager, and its wait is satisfied by the first connection in the list.
    manager_->Init(params_);
    manager_->Start();
    std::shared_ptr<IJsonTcpConnect> c;
    ErrInfo ei = manager_->CreateClientConnect(c, Network::SockAddr(), Network::SockAddr(L"127.0.0.1", peer.Port()),
                                               L"conn", false);
    EXPECT_TRUE(ei.IsOk()) << cmn::WideToUtf8(ei.ToString());
    // Waits for both ends, so a test may post at once and the peer may send at once.
    EXPECT_TRUE(receiver_.WaitFor([&] { return !receiver_.connected.empty(); }));
    EXPECT_TRUE(peer.WaitConnected());
    return c;
  }

  TestSupport::LogCapture capture_{TestSupport::LogCapture::Filters::kLift};
  std::shared_ptr<Network::INetManager> net_ = Network::INetManager::CreateShared(L"JsonTest");
  Receiver receiver_;
  Network::JsonTcpManagerParams params_;
  // Declared last, so it is destroyed first, while the receiver and the socket service it works
  // with still exist.
  std::shared_ptr<Network::JsonTcpManager> manager_;
};

TEST_F(JsonTcpConnectTest, PostReachesThePeerAndPasswordsAreMaskedInTheLog) {
  JsonFramePeer peer;
  auto c = Connect(peer);
  ASSERT_EQ(c->GetOwnerContext(), 77u);
  struct Login : JsonMsg {
    Login() : JsonMsg(L"login") {}
    // Adds the password on top of the fields the base class writes, so the message goes through
    // the same serialization and logging as a real one.
    ErrInfo Serialize(JSON::Value& target) const override {
      ErrInfo ei = JsonMsg::Serialize(target);
      target.Item(L"password").SetString(L"hunter2");
      return ei;
    }
  } login;
  login.attachment = {9, 8, 7};
  // The attachment's size is kept apart from its bytes, and the two are set together.
  login.attSize = 3;
  ASSERT_TRUE(c->Post(login).IsOk());
  ASSERT_TRUE(peer.WaitFrames(1));
  const auto frame = peer.Frames()[0];
  // The masking is for the log alone: the peer must get the real value.
  EXPECT_NE(frame.text.find("\"password\":\"hunter2\""), std::string::npos);
  EXPECT_EQ(frame.bytes, (std::vector<uint8_t>{9, 8, 7}));
  // Post asks for no reply, so the frame has no "req" or a zero one; a frame from Send carries 1.
  EXPECT_EQ(frame.json.GetInt64Or(L"req", 0), 0);
  ASSERT_TRUE(capture_.WaitFor(L"JsonTcpManager: Test: (addr=127.0.0.1:" ));
  // Waiting for the line first makes sure the loop below has something to look at and does not
  // pass on an empty list.
  ASSERT_TRUE(capture_.WaitFor(L"==> post: "));
  for (const std::wstring& line : capture_.Matching(L"==> post: ")) EXPECT_EQ(line.find(L"hunter2"), std::wstring::npos) << line;
}

TEST_F(JsonTcpConnectTest, SendGetsItsReplyAndErrorRepliesFail) {
  JsonFramePeer peer;
  // The parity of the request's id picks the answer: even gets ok, odd gets an error with code 3
  // and a text.
  peer.SetResponder([](const JsonFramePeer::Frame& f) {
    if (f.json.GetInt64Or(L"msg_id", 0) % 2 == 0) return ReplyTo(f, "ok");
    return ReplyTo(f, "error", ",\"code\":3,\"txt\":\"refused\"");
  });
  auto c = Connect(peer);
  for (int i = 0; i < 4; ++i) {
    Network::JsonMsgPing ping;
    std::shared_ptr<JsonMsg> reply;
    ErrInfo ei = c->Send(ping, reply);
    ei.SetChecked();
    // An error reply makes Send fail with the peer's text, yet the reply is still handed out, so
    // the caller can look at both.
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->ackMsgId, ping.msgId);
    // `ping.msgId` is read after Send and judged by the same rule as in the responder, so the
    // expectation holds whichever number the ids start from.
    if (ping.msgId % 2 == 0) {
      EXPECT_TRUE(ei.IsOk());
      EXPECT_EQ(reply->type, L"ok");
    } else {
      EXPECT_EQ(ei.GetText(), L"refused");
      EXPECT_EQ(reply->type, L"error");
    }
  }
  // The request carried "req": 1; replies never reached OnMessage.
  EXPECT_EQ(peer.Frames()[0].json.GetInt64Or(L"req", 0), 1);
  // Gives a wrongly delivered reply time to show up before the list is checked for being empty.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(receiver_.messages.empty());
}

TEST_F(JsonTcpConnectTest, NoReplyIsReplyTimeoutAndALateReplyIsAMessage) {
  JsonFramePeer peer;
  auto c = Connect(peer);
  Network::JsonMsgPing ping;
  std::shared_ptr<JsonMsg> reply;
  const auto start = std::chrono::steady_clock::now();
  ErrInfo ei = c->Send(ping, reply);
  ei.SetChecked();
  EXPECT_EQ(ei.GetText(), L"Reply timeout");
  // 10 ms less than the 400 ms reply time-out, to allow for clocks that round differently.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 390ms);
  EXPECT_EQ(reply, nullptr);
  ASSERT_TRUE(peer.WaitFrames(1));
  // Send has given up, so nobody waits for this id any more. The reply is then delivered like a
  // message of the peer's own and not lost.
  peer.SendText(ReplyTo(peer.Frames()[0], "ok"));
  ASSERT_TRUE(receiver_.WaitFor([&] { return receiver_.messages.size() == 1; }));
  EXPECT_EQ(receiver_.messages[0]->type, L"ok");
}

TEST_F(JsonTcpConnectTest, IdleIsDroppedButRefreshesReceiveTime) {
  JsonFramePeer peer;
  auto c = Connect(peer);
  const int64_t before = c->GetLastRecvTime();
  // Moves the clock on, so that a refreshed receive time is strictly greater than `before`.
  std::this_thread::sleep_for(20ms);
  peer.SendText("{\"msg\":\"idle\",\"msg_id\":1}");
  peer.SendText("{\"msg\":\"ping\",\"msg_id\":2}");
  // Frames are handled in order, so when the ping has arrived the "idle" before it has been dealt
  // with. One message in the list, of type "ping", shows that "idle" was not passed on.
  ASSERT_TRUE(receiver_.WaitFor([&] { return receiver_.messages.size() == 1; }));
  EXPECT_EQ(receiver_.messages[0]->type, L"ping");
  EXPECT_GT(c->GetLastRecvTime(), before);
}

TEST_F(JsonTcpConnectTest, MessagesRefusedAgainAndAgainAreWrittenAtThePaceOfRepeatedFailures) {
  // The pace is shared by the process. It is reset here so that lines of an earlier test do not
  // hold back the first one, and again at the end for the tests that follow.
  diag::ResetRefusalPace();
  JsonFramePeer peer;
  auto c = Connect(peer);
  for (int i = 0; i < 40; ++i) peer.SendText("{\"msg\":\"no_such_message\",\"msg_id\":" + std::to_string(i + 1) + "}");
  // Marks the end of the 40 refused messages, and shows that refusing them did not close the
  // connection.
  peer.SendText("{\"msg\":\"ping\",\"msg_id\":100}");
  ASSERT_TRUE(receiver_.WaitFor([&] { return receiver_.messages.size() == 1; }));
  ASSERT_TRUE(capture_.Flush(L"after the refused messages"));
  // 40 refusals with the same reason inside one pace period make a single line.
  EXPECT_EQ(capture_.Count(L"conn: Can not create JsonMsg"), 1u);
  diag::ResetRefusalPace();
}

TEST_F(JsonTcpConnectTest, BinaryFramesGoToAndComeFromPipes) {
  JsonFramePeer peer;
  auto c = Connect(peer);
  Network::PacketPipeManager pipes;
  // Packets put into "to_tcp" leave as binary frames; binary frames from the peer come out of
  // "from_tcp".
  c->AttachPipes(pipes, L"to_tcp", L"from_tcp");
  // Copies each packet's bytes and then resets the pointer, by which it takes the packet. The lock
  // is there because packets may arrive on another thread than the one that checks `got`.
  struct Sink : Network::IPacketPipeReceiver {
    void OnPacket(std::unique_ptr<Network::Packet>& p) override {
      std::lock_guard<std::mutex> lock(mutex);
      got.emplace_back(p->Data(), p->Data() + p->Size());
      p.reset();
    }
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> got;
  } sink;
  // The address is what counts: it identifies this user of the pipes in Connect and AddReceiver.
  // The value is not used.
  int rtp = 0;
  auto fromTcp = pipes.Connect(L"from_tcp", &rtp);
  fromTcp->AddReceiver(&rtp, &sink);
  auto toTcp = pipes.Connect(L"to_tcp", &rtp);

  for (uint8_t i = 1; i <= 3; ++i) {
    auto packet = Network::Packet::Create(i);
    // Packet number i holds i bytes of value i, so the sizes 1, 2 and 3 also show the order at the
    // peer.
    for (uint8_t k = 0; k < i; ++k) packet->Append(&i, 1);
    toTcp->Send(packet);
    // Sending into the pipe takes the packet and leaves the caller's pointer null.
    EXPECT_EQ(packet, nullptr);
  }
  ASSERT_TRUE(peer.WaitFrames(3));
  const auto frames = peer.Frames();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(frames[i].binary);
    EXPECT_EQ(frames[i].bytes.size(), i + 1);
  }
  peer.SendBinary({5, 6, 7});
  // An empty binary frame is accepted but produces no packet. The ping after it shows that it has
  // been handled by the time `got` is checked for one entry.
  peer.SendBinary({});
  peer.SendText("{\"msg\":\"ping\",\"msg_id\":3}");
  ASSERT_TRUE(receiver_.WaitFor([&] { return receiver_.messages.size() == 1; }));
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0], (std::vector<uint8_t>{5, 6, 7}));
  }

  // Too big, and refused when sending is switched off.
  auto big = std::make_shared<Network::Packet>();
  // The limit is 65535 bytes of payload: 65536 is one too many, and 65535 goes through.
  big->Resize(65536);
  EXPECT_TRUE(StartsWith(c->Post(big).GetText(), L"Binary packet is too big"));
  big->Resize(65535);
  EXPECT_TRUE(c->Post(big).IsOk());
  // With sending switched off Post still answers ok, but leaves the packet with the caller, so
  // `kept` stays non-null.
  c->SetBinaryFlags(false, true);
  auto kept = Network::Packet::Create(1);
  kept->Resize(1);
  EXPECT_TRUE(c->Post(kept).IsOk());
  EXPECT_NE(kept, nullptr);
  c->DetachPipes();
  c->Disconnect();
  // Binary sending is still switched off here, so the refusal shows that the missing connection is
  // noticed before that flag counts.
  EXPECT_TRUE(StartsWith(c->Post(big).GetText(), L"Not connected"));
}

// A binary frame (its 4-byte header and the packet) leaves in one send, so
// one TCP segment carries it: a header sent apart goes out alone and the
// packet waits behind it for the header's acknowledgement (Nagle).
TEST_F(JsonTcpConnectTest, EachBinaryFrameGoesOutAsOneSegment) {
  JsonFramePeer peer;
  auto c = Connect(peer);
  // The segment count is read from the kernel for this very connection, which takes the handle
  // below the JSON connection.
  auto* sock = dynamic_cast<Network::BaseSock*>(c->GetSock().get());
  ASSERT_NE(sock, nullptr);
  const int fd = static_cast<int>(sock->GetHandle());
  const int64_t before = TestSupport::TcpDataSegmentsOut(fd);
  // A negative count means the kernel gives none. The test is then skipped, as it could neither
  // pass nor fail with meaning.
  if (before < 0) GTEST_SKIP() << "the kernel does not count data segments";
  constexpr size_t kFrames = 20;
  for (size_t i = 1; i <= kFrames; ++i) {
    // With the 4-byte header a frame is 176 bytes, far below what one segment can hold, so size is
    // no reason for a second segment.
    auto packet = std::make_shared<Network::Packet>(172);
    packet->Resize(172);
    ASSERT_TRUE(c->Post(packet).IsOk());
    // One frame at a time: frames queued together could share segments.
    ASSERT_TRUE(peer.WaitFrames(i));
  }
  for (const auto& frame : peer.Frames()) {
    EXPECT_TRUE(frame.binary);
    EXPECT_EQ(frame.bytes.size(), 172u);
  }
  // 20 frames must add exactly 20 data segments; a header sent on its own would bring the number
  // towards 40. The difference is taken because `before` covers whatever the connection sent
  // earlier.
  EXPECT_EQ(TestSupport::TcpDataSegmentsOut(fd) - before, static_cast<int64_t>(kFrames));
}

TEST_F(JsonTcpConnectTest, OversizedFrameClosesTheConnection) {
  // Set before Connect, which passes the parameters to the manager.
  params_.maxFrameText = 64;
  JsonFramePeer peer;
  auto c = Connect(peer);
  // The text is 134 characters: 32 before the padding, 100 of padding and 2 to close it. That is
  // well over 64, so the frame is refused before it can become a message.
  peer.SendText("{\"msg\":\"ping\",\"msg_id\":2,\"pad\":\"" + std::string(100, 'x') + "\"}");
  ASSERT_TRUE(receiver_.WaitFor([&] { return !receiver_.disconnected.empty(); }));
  EXPECT_TRUE(peer.WaitClosed());
  EXPECT_TRUE(capture_.WaitFor(L"JSON frame text is longer than 64 bytes; connection closed"));
  EXPECT_TRUE(receiver_.messages.empty());
}

TEST_F(JsonTcpConnectTest, MessageSentWithThePeersCloseArrives) {
  JsonFramePeer peer;
  auto c = Connect(peer);
  peer.SendText("{\"msg\":\"ping\",\"msg_id\":2}");
  peer.Shutdown();
  // The end is waited for, not the message: by the time the disconnect is reported, the message
  // sent just before it must already be in the list.
  ASSERT_TRUE(receiver_.WaitFor([&] { return !receiver_.disconnected.empty(); }));
  std::lock_guard<std::mutex> lock(receiver_.mutex);
  ASSERT_EQ(receiver_.messages.size(), 1u);
}

TEST_F(JsonTcpConnectTest, TickPostsIdleAndDropsTheQuietPeer) {
  // The peer is silent from the start, so "idle" falls due after 150 ms, the drop after 600 ms and
  // the release 200 ms after the drop.
  params_.inactivityTimeoutMs = 600;
  params_.idlePeriodMs = 150;
  params_.releaseDelayMs = 200;
  JsonFramePeer peer;
  auto c = Connect(peer);
  std::thread ticker;
  std::atomic<bool> stop{false};
  // The test makes the ticks itself, one each 50 ms, which gives several chances within each of
  // the three periods.
  ticker = std::thread([&] {
    while (!stop) {
      manager_->Tick();
      std::this_thread::sleep_for(50ms);
    }
  });
  ASSERT_TRUE(peer.WaitFrames(1));
  EXPECT_EQ(peer.Frames()[0].json.At(L"msg").AsWString(), L"idle");
  // A peer that went silent is no orderly end: it is reported as an error.
  ASSERT_TRUE(receiver_.WaitFor([&] { return !receiver_.errors.empty(); }));
  EXPECT_EQ(receiver_.Count(receiver_.disconnected), 0u);
  EXPECT_TRUE(capture_.WaitFor(L" : Disconnect peer. Peer idle timeout"));
  EXPECT_TRUE(peer.WaitClosed());
  // Parked, then released by a later tick.
  EXPECT_TRUE(TestSupport::LogCapture().HasLog());
  // The ticker has to go on running during this wait, because it is a tick that releases the
  // parked connection.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (manager_->GetParkedCount() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(manager_->GetParkedCount(), 0u);
  stop = true;
  ticker.join();
}

TEST(JsonTcpManagerInit, IdlePeriodIsAtMostHalfTheInactivityTimeout) {
  struct Row {
    uint64_t inactivity, idle, expected;
  };
  // Half is rounded down: 10001 / 2 gives 5000, so an idle period of 5001 is cut by one. A
  // time-out of 0 sets no limit and 8000 stays, and an idle period of 0 stays 0.
  const Row rows[] = {{10000, 1000, 1000}, {10000, 6000, 5000}, {10001, 5001, 5000}, {0, 8000, 8000}, {8000, 0, 0}};
  auto net = Network::INetManager::CreateShared(L"InitTest");
  for (const Row& row : rows) {
    auto manager = Network::JsonTcpManager::Create(ComponentInfo{L""}, 0, *net, nullptr);
    Network::JsonTcpManagerParams p;
    p.inactivityTimeoutMs = row.inactivity;
    p.idlePeriodMs = row.idle;
    ASSERT_TRUE(manager->Init(p).IsOk());
    EXPECT_EQ(manager->GetParams().idlePeriodMs, row.expected) << row.inactivity << "/" << row.idle;
  }
}

// Counts, per connection, how often the receiver heard of its end.
class EndCounter : public Network::IJsonTcpReceiver {
 public:
  void OnIncomingConnection(std::shared_ptr<IJsonTcpConnect>) override {}
  void OnOutgoingConnected(std::shared_ptr<IJsonTcpConnect>) override {}
  // An orderly end and an error both count as an end, so a connection reported once each way shows
  // up as 2.
  void OnDisconnected(std::shared_ptr<IJsonTcpConnect> c) override { Note(c.get()); }
  void OnMessage(std::shared_ptr<IJsonTcpConnect>, std::shared_ptr<JsonMsg>) override {}
  void OnError(std::shared_ptr<IJsonTcpConnect> c, ErrInfo error) override {
    error.SetChecked();
    Note(c.get());
  }
  size_t Ends(IJsonTcpConnect* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Looks the connection up without adding it, so asking about one that has not ended leaves the
    // map as it is and gives 0.
    auto it = ends_.find(c);
    return it == ends_.end() ? 0 : it->second;
  }
  size_t Total() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t total = 0;
    for (const auto& entry : ends_) total += entry.second;
    return total;
  }

 private:
  void Note(IJsonTcpConnect* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ends_[c];
  }
  std::mutex mutex_;
  // Keyed by the bare address. That works because the test keeps its opened connections in
  // `opened`, so no address is used again for another of them while the counts matter.
  std::map<IJsonTcpConnect*, size_t> ends_;
};

// The manager's tick runs all the time beside a stream of opens towards a
// port that refuses: a tick that meets a connection still being opened must
// leave it alone, so every open either fails at once (and is not reported)
// or ends with exactly one report, and no socket is left connecting where
// nothing serves it.
TEST(JsonTcpManagerTick, OpensBesideAContinuousTickEachEndOnce) {
  uint16_t refusing = 0;
  {
    // Takes a port from the system and gives it up again at the end of the scope. Nothing listens
    // there afterwards, so connects to it are refused.
    JsonFramePeer gone;
    refusing = gone.Port();
  }
  auto net = Network::INetManager::CreateShared(L"TickRace");
  auto manager = Network::JsonTcpManager::Create(ComponentInfo{L"TickRace"}, 0, *net, nullptr);
  EndCounter receiver;
  Network::JsonTcpManagerParams params;
  params.receiver = &receiver;
  params.inactivityTimeoutMs = 60000;  // the tick looks only at connections with a time-out
  // Ended connections are due for release at once, so the ticker is also busy releasing while new
  // opens go on.
  params.releaseDelayMs = 0;
  ASSERT_TRUE(manager->Init(params).IsOk());
  ASSERT_TRUE(manager->Start().IsOk());

  std::atomic<bool> stop{false};
  // No pause between ticks: the aim is to hit the short stretch in which a connection is known to
  // the manager but still being opened.
  std::thread ticker([&] {
    while (!stop) manager->Tick();
  });
  std::vector<std::shared_ptr<IJsonTcpConnect>> opened;
  size_t failed = 0;
  const auto until = std::chrono::steady_clock::now() + 8s;
  // Bounded by count and by time, so a slow machine ends after 8 s with fewer opens.
  for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < until; ++i) {
    std::shared_ptr<IJsonTcpConnect> c;
    ErrInfo ei = manager->CreateClientConnect(c, Network::SockAddr(), Network::SockAddr(L"127.0.0.1", refusing),
                                              L"race", false);
    if (ei.IsOk()) {
      opened.push_back(c);
    } else {
      ei.SetChecked();
      ++failed;
    }
  }
  stop = true;
  // From here on there are no more ticks, so the opens still under way have to end through the
  // socket service alone.
  ticker.join();

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  auto settled = [&] {
    for (const auto& c : opened) {
      // Both are needed: the report tells that the owner heard of the end, the state that the
      // socket is not left connecting.
      if (receiver.Ends(c.get()) == 0 || c->GetState() != Network::Disconnected) return false;
    }
    return true;
  };
  while (!settled() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  size_t hanging = 0;
  size_t reportedTwice = 0;
  for (const auto& c : opened) {
    hanging += receiver.Ends(c.get()) == 0 || c->GetState() != Network::Disconnected ? 1 : 0;
    reportedTwice += receiver.Ends(c.get()) > 1 ? 1 : 0;
  }
  EXPECT_EQ(hanging, 0u) << "of " << opened.size() << " opened (" << failed << " failed at once)";
  EXPECT_EQ(reportedTwice, 0u);
  // Opens that failed at once are not in `opened`, so a report for one of them would push the
  // total above the number of opened connections.
  EXPECT_EQ(receiver.Total(), opened.size()) << "an open that failed is not reported as an end besides";
  // Guards against a run that proves nothing because hardly any open was tried.
  EXPECT_GT(opened.size() + failed, 100u);
  manager->Stop();
}

// A socket whose send queue the test controls, for the draining rules.
class QueueSock : public Network::ITcpSock {
 public:
  Network::INetManagerImpl* GetNetManager() override { return nullptr; }
  ErrInfo Open(const Network::TcpSockInfo&) override { return ERRINFO_HERE(); }
  void Close() override {}
  // Leaves `queue` alone, unlike the overload below, so the count tells which of the two a frame
  // was sent through.
  ErrInfo Send(std::shared_ptr<Network::Packet>) override { return ERRINFO_HERE(); }
  ErrInfo Send(const std::shared_ptr<Network::Packet>*, size_t count) override {
    // Grows by the number of packets handed over and is not emptied by itself; the test lowers it
    // by hand to play the part of a network that drains.
    queue += count;
    return ERRINFO_HERE();
  }
  ErrInfo Send(const void*, size_t) override { return ERRINFO_HERE(); }
  const Network::TcpSockInfo& GetInfo() override { return info; }
  // Fixed, so that the connection's state is no reason for Post to refuse and the queue size alone
  // decides.
  Network::TcpSockState GetState() override { return Network::Connected; }
  void Log(const wchar_t*) override {}
  size_t GetSendQueueSize() override { return queue; }
  bool IsOpen() override { return true; }
  size_t queue = 0;
  Network::TcpSockInfo info;
};

TEST(JsonTcpConnectDraining, QueueAboveAThousandDrainsDownToTen) {
  auto sock = std::make_shared<QueueSock>();
  // No manager stands behind this connection; the queue rule needs just the connection and its
  // socket.
  auto c = Network::JsonTcpConnect::Create({}, sock, nullptr, true);
  auto packet = std::make_shared<Network::Packet>();
  packet->Resize(10);
  // One above the limit of 1000 starts the draining. It lasts until the queue is down to 10, so 11
  // is still refused and 10 is accepted.
  sock->queue = 1001;
  EXPECT_TRUE(StartsWith(c->Post(packet).GetText(), L"Can not send: queue size is too big, starting to drain"));
  // A refused packet is not handed to the socket, so the queue has not grown.
  EXPECT_EQ(sock->queue, 1001u);
  sock->queue = 11;
  EXPECT_TRUE(StartsWith(c->Post(packet).GetText(), L"Can not send: queue draining in progress"));
  sock->queue = 10;
  EXPECT_TRUE(c->Post(packet).IsOk());
  EXPECT_EQ(sock->queue, 11u);  // one frame: header and payload in one packet
  // Exactly 1000 is still allowed, and since the draining ended at 10 this Post is judged by the
  // upper limit again.
  sock->queue = 1000;
  EXPECT_TRUE(c->Post(packet).IsOk());
}

// The owner destroys its receiver once the manager has stopped: a close the
// socket thread took just before the stop must have left the receiver by
// then.
TEST_F(JsonTcpConnectTest, StopWaitsForAReceiverCallUnderWayAndEndsTheCalls) {
  // Stays inside OnDisconnected until the test sets `released`. Waiting on the condition variable
  // gives up the mutex, so the test can still look at the lists meanwhile. `left` is set on the
  // way out and shows whether the call was over.
  struct Blocking : Receiver {
    void OnDisconnected(std::shared_ptr<IJsonTcpConnect> c) override {
      std::unique_lock<std::mutex> lock(mutex);
      disconnected.push_back(std::move(c));
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      left = true;
    }
    bool released = false;
    bool left = false;
  } blocking;
  params_.receiver = &blocking;
  JsonFramePeer peer;
  // The fixture's Connect is not used, since it waits on `receiver_` and the reports go to
  // `blocking` here.
  manager_->Init(params_);
  manager_->Start();
  std::shared_ptr<IJsonTcpConnect> c;
  ASSERT_TRUE(manager_->CreateClientConnect(c, Network::SockAddr(), Network::SockAddr(L"127.0.0.1", peer.Port()),
                                            L"conn", false).IsOk());
  ASSERT_TRUE(blocking.WaitFor([&] { return !blocking.connected.empty(); }));
  ASSERT_TRUE(peer.WaitConnected());
  // The peer goes first, so the report is made by the socket service and is already under way when
  // Stop is called.
  peer.Shutdown();
  ASSERT_TRUE(blocking.WaitFor([&] { return !blocking.disconnected.empty(); }));

  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    manager_->Stop();
    stopped = true;
  });
  // Time for a Stop that does not wait to return and be noticed by the check below.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(stopped.load()) << "Stop returned while the receiver was still being called";
  {
    std::lock_guard<std::mutex> lock(blocking.mutex);
    blocking.released = true;
  }
  blocking.changed.notify_all();
  stopper.join();
  std::lock_guard<std::mutex> lock(blocking.mutex);
  EXPECT_TRUE(blocking.left);
  // The connection's end had been reported before the stop, and Stop must not report it a second
  // time.
  EXPECT_EQ(blocking.disconnected.size(), 1u);
}

// Two receiver calls on two threads that both stop the manager: neither
// waits for the other (each would wait for ever), and no call follows.
TEST_F(JsonTcpConnectTest, StopsInsideReceiverCallsOnTwoThreadsWaitForNeither) {
  manager_->Init(params_);
  manager_->Start();
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  int stopped = 0;
  // Runs as a receiver call of its own, without a connection, and stops the manager from inside
  // it.
  auto call = [&] {
    manager_->CallReceiver([&](Network::IJsonTcpReceiver&) {
      std::unique_lock<std::mutex> lock(mutex);
      ++inside;
      changed.notify_all();
      // Both calls are under way before either stops.
      changed.wait_for(lock, 10s, [&] { return inside == 2; });
      // Stop must run without the test's mutex: the other call needs it to come out of its wait
      // and reach its own Stop.
      lock.unlock();
      manager_->Stop();
      lock.lock();
      ++stopped;
      changed.notify_all();
    });
  };
  const auto start = std::chrono::steady_clock::now();
  std::thread a(call);
  std::thread b(call);
  a.join();
  b.join();
  EXPECT_EQ(inside, 2);
  EXPECT_EQ(stopped, 2);
  // A Stop that waited for the other call would use up at least this bound before it could go on.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(Network::JsonTcpManager::kStopWaitMs))
      << "a Stop inside a receiver call waited for the other call";
  bool called = false;
  // The manager is stopped, so the function must not be run at all.
  manager_->CallReceiver([&](Network::IJsonTcpReceiver&) { called = true; });
  EXPECT_FALSE(called) << "a receiver call after Stop";
}

// A receiver call that goes on past the bound (it waits for the test):
// Stop says so once the bound has passed, and again each pace period of
// repeated lines while it waits, and returns only once the call has ended.
TEST_F(JsonTcpConnectTest, StopWaitsForAReceiverCallPastItsBoundAndSaysSo) {
  // A short pace period, so that the repeated line comes soon enough to be waited for.
  TestSupport::RefusalPacePeriod pace(1000);
  manager_->Init(params_);
  manager_->Start();
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool released = false;
  std::atomic<bool> ended{false};
  std::thread caller([&] {
    manager_->CallReceiver([&](Network::IJsonTcpReceiver&) {
      std::unique_lock<std::mutex> lock(mutex);
      inside = true;
      changed.notify_all();
      // No time limit here: the call must outlast both log lines, and the test releases it after
      // them.
      changed.wait(lock, [&] { return released; });
      ended = true;
    });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside; }));
  }
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    manager_->Stop();
    stopped = true;
  });
  // The outcomes are kept in variables and checked after the threads are joined, so a missing line
  // still leads to the release of the blocked call.
  const bool said = capture_.WaitFor(L"Stop has waited ", 1, 30s);
  const auto firstLine = std::chrono::steady_clock::now() - start;
  const bool saidAgain = capture_.WaitFor(L"Stop has waited ", 2, 30s);
  // Taken before `released` is set, while the call is certainly still under way.
  const bool stoppedBeforeTheEnd = stopped.load();
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  changed.notify_all();
  caller.join();
  stopper.join();
  EXPECT_TRUE(said);
  EXPECT_TRUE(saidAgain) << "said again each period while the wait goes on";
  EXPECT_FALSE(stoppedBeforeTheEnd) << "Stop returned while a receiver call was under way";
  EXPECT_TRUE(ended.load());
  // `start` is taken before the stopping thread begins, so the first line should not come before
  // the bound; the 100 ms are slack.
  EXPECT_GE(firstLine, std::chrono::milliseconds(Network::JsonTcpManager::kStopWaitMs - 100));
  // The call is released right after the second line, so no third one is due. The text also gives
  // the number of calls waited for, which is 1.
  EXPECT_EQ(capture_.Count(L"for 1 receiver call(s) under way on other threads; it waits on until they end"), 2u);
}

// The owner destroys its receiver once Stop has returned, and may release
// the manager while a receiver call runs through it: a call that goes on
// past Stop's bound ends before either goes (else the sanitizers report
// the freed receiver or manager that the call still uses).
TEST_F(JsonTcpConnectTest, AReceiverCallPastStopsBoundEndsBeforeItsReceiverOrManagerGoes) {
  struct Row {
    const char* what;
    bool releaseManager;  // else Stop, then the receiver goes
  };
  const Row rows[] = {{"the receiver destroyed after Stop", false},
                      {"the manager released during the call", true}};
  struct OwnedReceiver final : Receiver {};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // On the heap and owned here, so that it can be destroyed at a chosen moment and a later use
    // can be detected.
    auto receiver = std::make_unique<OwnedReceiver>();
    std::shared_ptr<Network::JsonTcpManager> manager =
        Network::JsonTcpManager::Create(ComponentInfo{L"Outlived"}, 0, *net_, nullptr);
    Network::JsonTcpManagerParams params = params_;
    params.receiver = receiver.get();
    manager->Init(params);
    manager->Start();
    std::atomic<bool> inside{false};
    std::atomic<bool> ended{false};
    // The call runs through the manager as a socket thread's does, but
    // without a reference of its own: the owner's is the only one.
    Network::JsonTcpManager* through = manager.get();
    std::thread caller([&, through] {
      through->CallReceiver([&](Network::IJsonTcpReceiver& called) {
        inside = true;
        // One second longer than Stop's bound, so the call is still running when the bound has
        // passed and has yet to use its receiver.
        std::this_thread::sleep_for(std::chrono::milliseconds(Network::JsonTcpManager::kStopWaitMs + 1000));
        called.OnMessage(nullptr, nullptr);  // the receiver is used after the bound
        ended = true;
      });
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!inside && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(inside.load());
    if (row.releaseManager) {
      // Drops the last reference, so the manager is destroyed here; its destruction must wait for
      // the call, and `ended` has to be true when reset returns.
      manager.reset();
      EXPECT_TRUE(ended.load()) << "the manager was destroyed while its call ran";
    } else {
      // Here the manager lives on and the receiver goes, so Stop is what has to wait. The receiver
      // is destroyed after it, as an owner would do.
      manager->Stop();
      EXPECT_TRUE(ended.load()) << "Stop returned while its call ran";
      receiver.reset();
    }
    caller.join();
    // Releases the manager for the first row; in the second it is already gone and this does
    // nothing.
    manager.reset();
  }
}

}  // namespace
