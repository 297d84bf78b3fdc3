// JSON over UDP on 127.0.0.1 in real socket services: the manager's one
// message per datagram and its refusals, and the reliable connection
// against a hand-driven peer (acks, resends, giving up, segments on the
// wire, duplicates, peer-only, broken reassembly, pings) and against a
// second connection (a segmented message end to end).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../support/UdpPeer.h"
#include "json/transport/JsonUdpConnect.h"
#include "json/transport/JsonUdpManager.h"
#include "sockets/NetManager.h"

namespace {

using namespace std::chrono_literals;
using Network::JsonMsg;
using Network::SockAddr;
using TestSupport::UdpPeer;
using Clock = std::chrono::steady_clock;

// Everything a manager or connection tells its owner.
class Owner : public Network::IJsonUdpReceiver {
 public:
  // The connections that report here stop before this owner goes: their threads
  // would otherwise call a destroyed owner while the fixture still holds them.
  ~Owner() override {
    for (auto& c : reporters_) c->Stop();
  }
  // Holds a shared pointer, so the connection lives at least as long as this owner even when a
  // test drops the pointer that Connect returned.
  void StopOnExit(std::shared_ptr<Network::JsonUdpConnect> connect) { reporters_.push_back(std::move(connect)); }

  // The callbacks run on the connections' threads while the test thread waits, so each one changes
  // its list under the mutex and then wakes Wait.
  void OnMsgSent(Network::IJsonUdpManager*, const std::shared_ptr<JsonMsg>& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(message);
    changed_.notify_all();
  }
  void OnMsgReceived(Network::IJsonUdpManager*, const std::shared_ptr<JsonMsg>& message, const SockAddr& from) override {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(message);
    from_.push_back(from);
    changed_.notify_all();
  }
  // Only the text is kept, so tests tell errors apart by their wording.
  void OnError(Network::IJsonUdpManager*, ErrInfo error) override {
    error.SetChecked();
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(error.GetText());
    changed_.notify_all();
  }

  // The counts run from the owner's creation and are never reset: after WaitReceived(1),
  // WaitReceived(2) waits for just one more message.
  bool WaitSent(size_t n) { return Wait([&] { return sent_.size() >= n; }); }
  bool WaitReceived(size_t n) { return Wait([&] { return received_.size() >= n; }); }
  bool WaitErrors(size_t n) { return Wait([&] { return errors_.size() >= n; }); }
  // The getters return copies of the lists, which callbacks can go on extending. The messages
  // themselves are shared, so a test can compare pointers to see whether it got back the very
  // object it sent.
  std::vector<std::shared_ptr<JsonMsg>> Sent() { return Locked(sent_); }
  std::vector<std::shared_ptr<JsonMsg>> Received() { return Locked(received_); }
  std::vector<std::wstring> Errors() { return Locked(errors_); }

 private:
  template <typename P>
  bool Wait(P pred) {
    // The predicate is checked before the first wait, so an event that came before the call still
    // counts. After 10 seconds without it the result is false and the test fails instead of
    // hanging.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, pred);
  }
  template <typename T>
  T Locked(const T& value) {
    // The returned copy is made before the lock is released, so no callback can change the list
    // halfway through.
    std::lock_guard<std::mutex> lock(mutex_);
    return value;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<JsonMsg>> sent_;
  std::vector<std::shared_ptr<JsonMsg>> received_;
  std::vector<SockAddr> from_;
  std::vector<std::wstring> errors_;
  std::vector<std::shared_ptr<Network::JsonUdpConnect>> reporters_;
};

// Attachment byte i is i * 7 modulo 256, so 3 bytes give 0, 7, 14 and byte 37 wraps to 3. The
// pattern depends on the length alone, which lets a test build the expected bytes with a second
// call of the same size.
std::shared_ptr<Network::JsonMsgError> TextMsg(const std::wstring& text, size_t attachment = 0) {
  auto message = std::make_shared<Network::JsonMsgError>();
  message->text = text;
  for (size_t i = 0; i < attachment; ++i) message->attachment.push_back(static_cast<uint8_t>(i * 7));
  message->attSize = message->attachment.size();
  return message;
}

// The string is built from pointer and size, so the zero byte after the text and any zeros in the
// attachment are kept. A packing failure is recorded but does not stop the caller.
std::string Bytes(const JsonMsg& message) {
  Network::Packet packet;
  ErrInfo packed = message.ToPacket(packet, false, 0);
  EXPECT_TRUE(packed.IsOk()) << packed.ToString();
  return std::string(reinterpret_cast<const char*>(packet.Data()), packet.Size());
}

// The unique_ptr takes over the raw pointer from FromPacket. If that is null, a caller of
// HandPeer::Next sees the same result as after a timeout.
std::unique_ptr<JsonMsg> Parse(const std::string& bytes) {
  Network::Packet packet;
  packet.Append(bytes.data(), bytes.size());
  return std::unique_ptr<JsonMsg>(JsonMsg::FromPacket(packet, nullptr, nullptr));
}

// A peer that speaks the protocol by hand.
struct HandPeer {
  UdpPeer socket;
  // The next datagram as a message, or null.
  std::unique_ptr<JsonMsg> Next(std::chrono::milliseconds timeout = 10s, std::string* raw = nullptr) {
    auto bytes = socket.Receive(timeout);
    if (!bytes) return nullptr;
    // The bytes are handed out before parsing, so a test can look at the exact wire form as well
    // as the message.
    if (raw != nullptr) *raw = *bytes;
    return Parse(*bytes);
  }
  // The ack names the message by its id and leaves from this peer's own socket. Both matter, since
  // the connection also looks at where an ack comes from.
  void Ack(const JsonMsg& message, const SockAddr& to) { socket.SendTo(to, Bytes(Network::JsonMsgAck(message.msgId))); }
};

class JsonUdpTest : public ::testing::Test {
 protected:
  void SetUp() override { service_ = std::make_shared<Network::NetManager>(L"JsonUdpTest", true, false); }
  // Runs after the test body, when its local Owner objects are gone and have stopped their
  // connections, so the service is released last.
  void TearDown() override { service_.reset(); }

  // Receiver, LocalAddr and DefaultSendAddr are always overwritten here; every other setting in
  // info is used as the caller gave it. The caller's copy stays unchanged because info is passed
  // by value. The owner is handed over as a plain pointer and has to outlive the running
  // connection.
  std::shared_ptr<Network::JsonUdpConnect> Connect(Owner& owner, const SockAddr& peer,
                                                   Network::JsonUdpConnectInfo info = {}) {
    auto connect = Network::JsonUdpConnect::Create(ComponentInfo{L"Conn"}, service_.get());
    info.Receiver = &owner;
    // Port 0 lets the system pick a free port, so tests must ask GetBoundAddr for the real one.
    info.LocalAddr = SockAddr(L"127.0.0.1", 0);
    info.DefaultSendAddr = peer;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(connect->Init(info).IsOk());
    ErrInfo started = connect->Start();
    EXPECT_TRUE(started.IsOk()) << started.ToString();
    owner.StopOnExit(connect);
    return connect;
  }

  std::shared_ptr<Network::NetManager> service_;
};

// --- manager -----------------------------------------------------------------

TEST_F(JsonUdpTest, ManagerSendsOneMessagePerDatagramAndRefusesWhatItCannot) {
  Owner owner;
  auto manager = Network::JsonUdpManager::Create(ComponentInfo{L"Mgr"}, service_.get());
  Network::JsonUdpInfo info;
  info.Receiver = &owner;
  info.LocalAddr = SockAddr(L"127.0.0.1", 0);
  ASSERT_TRUE(manager->Init(info).IsOk());
  UdpPeer peer;
  auto message = TextMsg(L"one", 5);
  // Before Start there is no socket to send on, so even a good message and address are refused.
  EXPECT_EQ(manager->SendDirect(message, peer.Address()).GetText(), L"Bad socket");
  ASSERT_TRUE(manager->Start().IsOk());
  EXPECT_TRUE(manager->IsStarted());
  EXPECT_EQ(manager->GetLocalAddr(), SockAddr(L"127.0.0.1", 0)) << "the configured address, not the bound one";
  EXPECT_NE(manager->GetBoundAddr().Port(), 0);

  // An empty address means the default one, and none is set yet. The same call succeeds below once
  // SetDefaultSendAddr has run.
  EXPECT_EQ(manager->SendDirect(message, SockAddr()).GetText(), L"Bad send address");
  // The manager does not split messages, so one with a 1500-byte attachment is refused as a whole.
  EXPECT_EQ(manager->SendDirect(TextMsg(L"big", 1500), peer.Address()).GetText(),
            L"Can not deserialize msg. Packet too small");
  // The silence shows that none of the three refused sends put a datagram on the wire.
  EXPECT_FALSE(peer.Receive(100ms).has_value());

  ASSERT_TRUE(manager->SetDefaultSendAddr(peer.Address()).IsOk());
  ASSERT_TRUE(manager->SendDirect(message, SockAddr()).IsOk());
  SockAddr from;
  auto bytes = peer.Receive(10s, &from);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, Bytes(*message)) << "text, one zero byte, the attachment";
  EXPECT_EQ(from, manager->GetBoundAddr());
  ASSERT_TRUE(owner.WaitSent(1));

  // Received: a good datagram, then one naming a type nobody knows.
  peer.SendTo(from, Bytes(*TextMsg(L"back", 3)));
  // The zero byte that ends the text must be added by hand, because a std::string made from a
  // literal leaves out the terminator.
  peer.SendTo(from, std::string("{\"msg\":\"nonesuch\",\"msg_id\":5}") + '\0');
  ASSERT_TRUE(owner.WaitReceived(1));
  ASSERT_TRUE(owner.WaitErrors(1));
  auto got = std::dynamic_pointer_cast<Network::JsonMsgError>(owner.Received()[0]);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->text, L"back");
  EXPECT_EQ(got->attachment, std::vector<uint8_t>({0, 7, 14}));
  EXPECT_EQ(owner.Errors()[0], L"Bad message received");
  manager->Stop();
  EXPECT_FALSE(manager->IsStarted());
}

// --- reliable connection ---------------------------------------------------------

TEST_F(JsonUdpTest, UnacknowledgedMessageGoesThreeTimesThenIsGivenUp) {
  Owner owner;
  HandPeer peer;
  auto connect = Connect(owner, peer.socket.Address());
  ASSERT_TRUE(connect->Send(TextMsg(L"lost"), SockAddr()).IsOk());
  // Queued behind the first message. It must not appear on the wire until that one is given up,
  // which the id check in the loop confirms.
  ASSERT_TRUE(connect->Send(TextMsg(L"next"), SockAddr()).IsOk());
  std::vector<Clock::time_point> times;
  uint32_t id = 0;
  for (int i = 0; i < 3; ++i) {
    auto m = peer.Next();
    ASSERT_NE(m, nullptr) << "send " << i;
    times.push_back(Clock::now());
    if (i == 0) id = m->msgId;
    EXPECT_EQ(m->msgId, id) << "the same datagram again";
  }
  // The resends are 250 ms apart; the times are taken when this thread reads
  // each datagram, which a loaded machine can delay, so allow some slack.
  // A resend without its wait would come within a few milliseconds.
  EXPECT_GE(times[1] - times[0], 150ms);
  EXPECT_GE(times[2] - times[1], 150ms);
  // Two waits of 250 ms make 500 ms, so this total leaves 100 ms of slack.
  EXPECT_GE(times[2] - times[0], 400ms);
  ASSERT_TRUE(owner.WaitErrors(1));
  EXPECT_EQ(owner.Errors()[0], L"Protocol error. No ack received");
  // The connection goes on with the next message.
  auto next = peer.Next();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(dynamic_cast<Network::JsonMsgError&>(*next).text, L"next");
  peer.Ack(*next, connect->GetBoundAddr());
  ASSERT_TRUE(owner.WaitSent(1));
  EXPECT_EQ(owner.Sent().size(), 1u) << "no OnMsgSent for the message given up";
  const auto stats = connect->GetStatistics();
  // Three sends of the lost message are one first send and two resends; the second message is
  // acked on its first send and adds none.
  EXPECT_EQ(stats.Resends, 2u);
  EXPECT_EQ(stats.AcksMatched, 1u);
}

TEST_F(JsonUdpTest, LongAttachmentTravelsInSegmentsAndIsSentAfterTheLastAck) {
  Owner owner;
  HandPeer peer;
  auto connect = Connect(owner, peer.socket.Address());
  // 1300 and 1301 bytes sit on either side of the default limit: the first still fits in one
  // datagram, the second is the smallest that has to be split.
  auto inline1300 = TextMsg(L"inline", 1300);
  auto split1301 = TextMsg(L"split", 1301);
  ASSERT_TRUE(connect->Send(inline1300, SockAddr()).IsOk());
  ASSERT_TRUE(connect->Send(split1301, SockAddr()).IsOk());
  const SockAddr conn = connect->GetBoundAddr();

  std::string raw;
  auto first = peer.Next(10s, &raw);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->attachment.size(), 1300u) << "1300 bytes go inline";
  peer.Ack(*first, conn);
  ASSERT_TRUE(owner.WaitSent(1));

  auto leader = peer.Next(10s, &raw);
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(leader->attDeclared, 1301u);
  EXPECT_TRUE(leader->attachment.empty()) << "the leader carries no bytes";
  // The datagram ends with the zero byte after the text, so no attachment bytes follow it.
  EXPECT_EQ(raw.back(), '\0');
  peer.Ack(*leader, conn);
  std::vector<uint8_t> joined;
  // 1301 bytes are cut into 1300 and 1. Each segment is acked before the next one is awaited.
  for (uint32_t k = 0; k < 2; ++k) {
    auto segment = peer.Next();
    ASSERT_NE(segment, nullptr);
    auto* att = dynamic_cast<Network::JsonMsgAtt*>(segment.get());
    ASSERT_NE(att, nullptr) << "segment " << k;
    EXPECT_EQ(att->leaderId, leader->msgId);
    EXPECT_EQ(att->segNumber, k);
    EXPECT_EQ(att->segCount, 2u);
    EXPECT_EQ(att->attachment.size(), k == 0 ? 1300u : 1u);
    joined.insert(joined.end(), att->attachment.begin(), att->attachment.end());
    // Segment 0 has not been acked yet at this point, so the only message reported as sent is the
    // inline one.
    if (k == 0) {
      EXPECT_EQ(owner.Sent().size(), 1u) << "not sent before the last segment's ack";
    }
    peer.Ack(*segment, conn);
  }
  ASSERT_TRUE(owner.WaitSent(2));
  // Pointer equality: the owner is told about the message object given to Send, not about the
  // leader or a segment.
  EXPECT_EQ(owner.Sent()[1], split1301);
  EXPECT_EQ(joined, TextMsg(L"", 1301)->attachment);
}

TEST_F(JsonUdpTest, SegmentedMessageArrivesWholeAtASecondConnection) {
  Owner ownerA, ownerB;
  // The receiver is created first because the sender needs its bound port. It starts without a
  // peer and learns the sender's address below, before anything is sent, since a connection
  // listens only to its peer.
  auto b = Connect(ownerB, SockAddr());
  auto a = Connect(ownerA, b->GetBoundAddr());
  ASSERT_TRUE(b->SetDefaultSendAddr(a->GetBoundAddr()).IsOk());
  // 4000 bytes make three segments of 1300 and one of 100; with the leader that is the five
  // accepted messages checked below.
  ASSERT_TRUE(a->Send(TextMsg(L"whole", 4000), SockAddr()).IsOk());
  ASSERT_TRUE(ownerB.WaitReceived(1));
  auto got = std::dynamic_pointer_cast<Network::JsonMsgError>(ownerB.Received()[0]);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->text, L"whole");
  EXPECT_EQ(got->attachment, TextMsg(L"", 4000)->attachment);
  EXPECT_EQ(got->attSize, 4000u);
  ASSERT_TRUE(ownerA.WaitSent(1));
  EXPECT_EQ(b->GetStatistics().MsgsAccepted, 5u) << "the leader and four segments";
  EXPECT_EQ(ownerB.Received().size(), 1u);
}

TEST_F(JsonUdpTest, RepeatedDatagramIsAckedAgainButDeliveredOnce) {
  Owner owner;
  HandPeer peer;
  auto connect = Connect(owner, peer.socket.Address());
  const SockAddr conn = connect->GetBoundAddr();
  // Encoded once and sent twice, so both datagrams carry the same message id.
  const std::string datagram = Bytes(*TextMsg(L"twice"));
  const uint32_t id = Parse(datagram)->msgId;
  peer.socket.SendTo(conn, datagram);
  peer.socket.SendTo(conn, datagram);
  // The repeat needs its own ack: a sender repeats itself when the first ack was lost, and would
  // go on resending without another.
  for (int i = 0; i < 2; ++i) {
    auto ack = peer.Next();
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(ack->type, L"ack");
    EXPECT_EQ(ack->ackMsgId, id);
  }
  ASSERT_TRUE(owner.WaitReceived(1));
  // A later message serves as a marker: if the repeat had been delivered, the second entry would
  // be "twice" and not "after".
  peer.socket.SendTo(conn, Bytes(*TextMsg(L"after")));
  ASSERT_TRUE(owner.WaitReceived(2));
  EXPECT_EQ(dynamic_cast<Network::JsonMsgError&>(*owner.Received()[1]).text, L"after");
  EXPECT_EQ(connect->GetStatistics().Duplicates, 1u);
  EXPECT_EQ(connect->GetStatistics().DuplicatesAlso, 1u);
}

TEST_F(JsonUdpTest, OnlyThePeerIsHeard) {
  Owner owner;
  HandPeer peer, stranger;
  auto connect = Connect(owner, peer.socket.Address());
  const SockAddr conn = connect->GetBoundAddr();
  stranger.socket.SendTo(conn, Bytes(*TextMsg(L"intruder")));
  EXPECT_EQ(stranger.Next(300ms), nullptr) << "no ack to a stranger";

  // A stranger's ack does not complete the message in flight.
  ASSERT_TRUE(connect->Send(TextMsg(L"mine"), SockAddr()).IsOk());
  auto m = peer.Next();
  ASSERT_NE(m, nullptr);
  // The id is right and only the source address is wrong, so the address alone must make the
  // connection ignore this ack.
  stranger.Ack(*m, conn);
  auto again = peer.Next();
  ASSERT_NE(again, nullptr) << "still unacknowledged: sent again";
  EXPECT_EQ(again->msgId, m->msgId);
  peer.Ack(*again, conn);
  ASSERT_TRUE(owner.WaitSent(1));
  EXPECT_TRUE(owner.Received().empty());
  EXPECT_GE(connect->GetStatistics().AcksUnmatched, 1u);

  // Discovery hears everyone.
  Owner open;
  Network::JsonUdpConnectInfo info;
  info.AcceptFromAnyPeer = true;
  auto discovery = Connect(open, SockAddr(), info);
  stranger.socket.SendTo(discovery->GetBoundAddr(), Bytes(*TextMsg(L"reply")));
  // The same stranger that met silence above now gets an ack.
  ASSERT_NE(stranger.Next(), nullptr);
  ASSERT_TRUE(open.WaitReceived(1));
}

TEST_F(JsonUdpTest, BrokenReassemblyDeliversNothing) {
  Owner owner;
  HandPeer peer;
  Network::JsonUdpConnectInfo info;
  info.MaxAttachment = 100000;
  auto connect = Connect(owner, peer.socket.Address(), info);
  const SockAddr conn = connect->GetBoundAddr();
  // Waiting for the ack keeps the exchange in step, one datagram at a time. The ASSERT leaves only
  // this lambda, so the test itself runs on after a failure.
  auto send = [&](const JsonMsg& m) {
    peer.socket.SendTo(conn, Bytes(m));
    ASSERT_NE(peer.Next(), nullptr) << "every message is acked";
  };
  // The byte count is free of what the leader declared, which lets a test build segments that do
  // not fit.
  auto segment = [](uint32_t leader, uint32_t number, uint32_t count, size_t bytes) {
    Network::JsonMsgAtt att;
    att.leaderId = leader;
    att.segNumber = number;
    att.segCount = count;
    att.attachment.assign(bytes, 1);
    att.attSize = bytes;
    return att;
  };

  // Out of order: the leader is dropped together with the segment.
  auto leader = TextMsg(L"leader");
  // A declared size with no attachment bytes turns the text message into a leader that announces
  // 20 bytes to come.
  leader->attSize = 20;
  send(*leader);
  // Segment 1 comes while segment 0 is due. When segment 0 follows, its leader is already gone, so
  // nothing can be completed.
  send(segment(leader->msgId, 1, 2, 10));
  send(segment(leader->msgId, 0, 2, 10));
  // A segment longer than the room left.
  auto leader2 = TextMsg(L"leader2");
  leader2->attSize = 20;
  send(*leader2);
  // 21 bytes against the 20 declared.
  send(segment(leader2->msgId, 0, 2, 21));
  // An "att" over the bound: refused before anything is allocated.
  auto huge = TextMsg(L"huge");
  huge->attSize = 3000000000u;
  send(*huge);
  ASSERT_TRUE(owner.WaitErrors(1));
  // The size refusal is expected as the first error, so the two broken reassemblies above must not
  // have reported one.
  EXPECT_NE(owner.Errors()[0].find(L"over the limit"), std::wstring::npos) << owner.Errors()[0];
  // A complete one still goes through.
  auto leader3 = TextMsg(L"leader3");
  leader3->attSize = 15;
  send(*leader3);
  send(segment(leader3->msgId, 0, 2, 10));
  // 10 and 5 bytes add up to the declared 15, and this last segment completes the message. It must
  // be the only one delivered, which also rules out leftovers from the earlier leaders.
  send(segment(leader3->msgId, 1, 2, 5));
  ASSERT_TRUE(owner.WaitReceived(1));
  EXPECT_EQ(owner.Received().size(), 1u);
  EXPECT_EQ(dynamic_cast<Network::JsonMsgError&>(*owner.Received()[0]).text, L"leader3");
  EXPECT_EQ(owner.Received()[0]->attachment, std::vector<uint8_t>(15, 1));
}

TEST_F(JsonUdpTest, PingOnlyWhenEnabledAndSilent) {
  Owner owner;
  HandPeer peer;
  Network::JsonUdpConnectInfo info;
  info.PingEnabled = true;
  info.PingPeriodMs = 100;
  auto connect = Connect(owner, peer.socket.Address(), info);
  auto ping = peer.Next();
  ASSERT_NE(ping, nullptr);
  EXPECT_EQ(ping->type, L"ping");
  peer.Ack(*ping, connect->GetBoundAddr());
  ASSERT_TRUE(owner.WaitSent(1));
  // An acked ping is reported through OnMsgSent like an ordinary message.
  EXPECT_EQ(owner.Sent()[0]->type, L"ping");
  const auto stats = connect->GetStatistics();
  // A lower bound, because with a 100 ms period another ping may have gone out before the
  // statistics are read.
  EXPECT_GE(stats.PingsSent, 1u);
  EXPECT_EQ(stats.PingsAcked, 1u);

  Owner quiet;
  HandPeer other;
  Connect(quiet, other.socket.Address());  // pings off by default
  // Four times the ping period used above, so a connection that pinged at that rate would be
  // noticed.
  EXPECT_EQ(other.Next(400ms), nullptr);
}

TEST_F(JsonUdpTest, ZeroRetriesNeverGivesUp) {
  Owner owner;
  HandPeer peer;
  Network::JsonUdpConnectInfo info;
  info.AckTimeoutMs = 30;
  info.Retries = 0;
  auto connect = Connect(owner, peer.socket.Address(), info);
  ASSERT_TRUE(connect->Send(TextMsg(L"again"), SockAddr()).IsOk());
  std::unique_ptr<JsonMsg> m;
  // Six sends are twice the three after which the default settings give up, and the 30 ms timeout
  // keeps the test short.
  for (int i = 0; i < 6; ++i) {
    m = peer.Next();
    ASSERT_NE(m, nullptr) << i;
  }
  EXPECT_TRUE(owner.Errors().empty());
  peer.Ack(*m, connect->GetBoundAddr());
  ASSERT_TRUE(owner.WaitSent(1));
  // A connection takes its settings as JsonUdpConnectInfo; the Init that accepts the plain manager
  // settings is refused.
  EXPECT_EQ(connect->Init(Network::JsonUdpInfo{}).GetText(), L"Method not available");
}

// A segment size of 0 would leave no room for any attachment byte: Init
// refuses it and the running connection keeps the settings it has.
TEST_F(JsonUdpTest, SegmentSizeZeroIsRefused) {
  Owner owner;
  HandPeer peer;
  Network::JsonUdpConnectInfo info;
  info.SegmentSize = 10;
  auto connect = Connect(owner, peer.socket.Address(), info);
  // Connect filled in only its own copy, so these fields are set again here. That leaves the
  // segment size as the one thing wrong with the settings.
  info.Receiver = &owner;
  info.LocalAddr = SockAddr(L"127.0.0.1", 0);
  info.DefaultSendAddr = peer.socket.Address();
  info.SegmentSize = 0;
  EXPECT_EQ(connect->Init(info).GetText(), L"SegmentSize can not be 0");
  EXPECT_TRUE(connect->IsStarted());

  // With segments of 10 bytes, 11 bytes split into 10 and 1. Had the refused settings replaced the
  // old ones, the count and size below would differ.
  ASSERT_TRUE(connect->Send(TextMsg(L"split", 11), SockAddr()).IsOk());
  auto leader = peer.Next();
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(leader->attDeclared, 11u);
  peer.Ack(*leader, connect->GetBoundAddr());
  auto segment = peer.Next();
  ASSERT_NE(segment, nullptr);
  auto* att = dynamic_cast<Network::JsonMsgAtt*>(segment.get());
  ASSERT_NE(att, nullptr);
  EXPECT_EQ(att->segCount, 2u) << "still segments of 10 bytes";
  EXPECT_EQ(att->attachment.size(), 10u);
}

}  // namespace
