// The reconnecting front-panel TCP client against the front-panel peer on
// 127.0.0.1: connect, bytes both ways, a second Start ignored, reconnection
// after the peer drops the connection and after it comes back, the last
// reference let go during a callback; with no peer every refused attempt
// is reported and the next one waits its second, and said as refused with
// the address at the pace of repeated failures; an address that cannot be
// opened is logged and tried once a second. What was received and not yet
// let go by the owner stays within the bound: the client stops reading
// (nothing waits), and a stop ends a client so stalled.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrontPanelPeer.h"
#include "LogCapture.h"
#include "RefusalPacePeriod.h"
#include "core/TextConv.h"
#include "diag/RefusalPace.h"
#include "sockets/Packet.h"
#include "subm_devavivov/FrontPanelTCPClient.h"

namespace {

using Bytes = std::vector<uint8_t>;
using DevAvivov::FrontPanelTCPClient;
using EmuTest::FrontPanelPeer;
using Clock = std::chrono::steady_clock;

// What the client's callbacks report, for the test thread to wait on.
class Recorder {
 public:
  DevAvivov::FrontPanelTCPClientCallbacks Callbacks() {
    DevAvivov::FrontPanelTCPClientCallbacks callbacks;
    callbacks.onConnect = [this](const Network::TcpSockInfo& info) {
      std::lock_guard<std::mutex> lock(mutex_);
      connects_.push_back(info);
      changed_.notify_all();
    };
    callbacks.onReceive = [this](const std::shared_ptr<Network::Packet>& packet) {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.insert(received_.end(), packet->Data(), packet->Data() + packet->Size());
      changed_.notify_all();
    };
    callbacks.onError = [this](const std::wstring& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      errors_.push_back(text);
      errorTimes_.push_back(Clock::now());
      changed_.notify_all();
    };
    return callbacks;
  }

  template <class Predicate>
  bool WaitUntil(Predicate predicate, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(*this); });
  }

  size_t Connects() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_.size();
  }
  Network::TcpSockInfo LastConnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_.back();
  }
  Bytes Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  std::vector<Clock::time_point> ErrorTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errorTimes_;
  }

  // Unlocked views for WaitUntil's predicates.
  std::vector<Network::TcpSockInfo> connects_;
  Bytes received_;
  std::vector<std::wstring> errors_;
  std::vector<Clock::time_point> errorTimes_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

std::shared_ptr<Network::Packet> PacketOf(const Bytes& bytes) {
  auto packet = std::make_shared<Network::Packet>(bytes.size());
  packet->Append(bytes.data(), bytes.size());
  return packet;
}

// A port on 127.0.0.1 where nobody listens (a peer's, after it stopped).
uint16_t ClosedPort() {
  FrontPanelPeer peer({});
  EXPECT_TRUE(peer.Start().IsOk());
  const uint16_t port = peer.Port();
  peer.Stop();
  return port;
}

TEST(FrontPanelClient, ConnectsCarriesBytesBothWaysAndIgnoresASecondStart) {
  FrontPanelPeer peer({});
  ASSERT_TRUE(peer.Start().IsOk());
  Recorder recorder;
  auto client = std::make_shared<FrontPanelTCPClient>(recorder.Callbacks());
  client->Start(L"127.0.0.1", peer.Port());
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return !r.connects_.empty(); }));
  const Network::TcpSockInfo info = recorder.LastConnect();
  EXPECT_EQ(info.RemoteAddr.ToString(), L"127.0.0.1:" + std::to_wstring(peer.Port()));
  EXPECT_EQ(info.LocalAddr.AddressToString(), L"127.0.0.1");
  EXPECT_NE(info.LocalAddr.Port(), 0);
  EXPECT_EQ(info.RecvChunkSize, 8192u);

  // A second Start, even toward another address, changes nothing.
  client->Start(L"127.0.0.1", ClosedPort());

  const Bytes joystick = {0xAA, 0x02, 3, 2, 1};
  client->Send(PacketOf(joystick));
  ASSERT_TRUE(peer.WaitForFrame(joystick));
  // The peer acknowledged it; then a frame of its own.
  const Bytes gpo = {0xAA, 0x21, 1, 0, 1, 1};
  ASSERT_TRUE(peer.Send(gpo));
  Bytes expected = {0x55, 0x02};
  expected.insert(expected.end(), gpo.begin(), gpo.end());
  ASSERT_TRUE(recorder.WaitUntil([&](Recorder& r) { return r.received_ == expected; }))
      << FrontPanelPeer::Hex(recorder.Received());
  EXPECT_EQ(client->GetOpenCount(), 1u);
  EXPECT_EQ(recorder.Connects(), 1u);
  EXPECT_TRUE(recorder.ErrorTimes().empty());

  client->Stop();
  EXPECT_FALSE(client->IsRunning());
  client->Stop();  // stopped: nothing
  // Without a socket a packet is dropped.
  client->Send(PacketOf(joystick));
}

TEST(FrontPanelClient, ReconnectsAfterTheConnectionEndsAndAfterThePeerComesBack) {
  FrontPanelPeer peer({});
  ASSERT_TRUE(peer.Start().IsOk());
  Recorder recorder;
  auto client = std::make_shared<FrontPanelTCPClient>(recorder.Callbacks());
  client->Start(L"127.0.0.1", peer.Port());
  ASSERT_TRUE(peer.WaitAccepted(1));
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return r.connects_.size() == 1; }));

  peer.CloseConnections();
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return r.errors_.size() == 1; }));
  ASSERT_TRUE(peer.WaitAccepted(2));
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return r.connects_.size() == 2; }));

  // The peer goes away and comes back on the same port.
  peer.Stop();
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return r.errors_.size() >= 2; }));
  ASSERT_TRUE(peer.Start().IsOk());
  ASSERT_TRUE(peer.WaitAccepted(3));
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return r.connects_.size() == 3; }));
  const Bytes gpi = {0xAA, 0x20, 1, 0, 0, 0};
  client->Send(PacketOf(gpi));
  EXPECT_TRUE(peer.WaitForFrame(gpi));
  client.reset();  // the destructor stops the client
  EXPECT_TRUE(peer.WaitOpenConnections(0, std::chrono::seconds(5)));
}

// The owner lets its last reference go while a callback runs on the
// network thread. The client is still destroyed by the owner, once that
// callback has returned, and closes its connection (destroyed on its own
// network thread it would wait forever for its socket thread, which waits
// for the socket's lock that the callback holds).
TEST(FrontPanelClient, ReleasedDuringACallbackItStillClosesItsConnection) {
  FrontPanelPeer peer({});
  ASSERT_TRUE(peer.Start().IsOk());
  std::mutex mutex;
  std::condition_variable changed;
  bool inCallback = false;
  bool leave = false;
  DevAvivov::FrontPanelTCPClientCallbacks callbacks;
  callbacks.onReceive = [&](const std::shared_ptr<Network::Packet>&) {
    std::unique_lock<std::mutex> lock(mutex);
    inCallback = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return leave; });
  };
  auto client = std::make_shared<FrontPanelTCPClient>(callbacks);
  client->Start(L"127.0.0.1", peer.Port());
  ASSERT_TRUE(peer.WaitAccepted(1));
  ASSERT_TRUE(peer.Send({0xAA, 0x21, 1, 0, 1, 1}));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return inCallback; }));
  }
  // The callback returns a moment after the owner began letting go.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> lock(mutex);
    leave = true;
    changed.notify_all();
  });
  client.reset();
  releaser.join();
  EXPECT_TRUE(peer.WaitOpenConnections(0, std::chrono::seconds(5)));
}

// Refused attempts: each is reported, and the next waits its second (no
// busy loop). Stop ends the wait at once.
TEST(FrontPanelClient, RefusedAttemptsAreReportedAndSpacedBySeconds) {
  Recorder recorder;
  auto client = std::make_shared<FrontPanelTCPClient>(recorder.Callbacks());
  client->Start(L"127.0.0.1", ClosedPort());
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return r.errors_.size() >= 3; }));
  const std::vector<Clock::time_point> times = recorder.ErrorTimes();
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(FrontPanelTCPClient::kRetryDelayMs - 50)) << i;
  }
  EXPECT_EQ(recorder.Connects(), 0u);
  client->Stop();
  const size_t opened = client->GetOpenCount();
  EXPECT_GE(opened, 3u);
}

// A refused connection is said as such, with the address, whatever the
// log flag: the first, then once per pace period with the count between;
// a connection that comes up makes the next refusal news again.
TEST(FrontPanelClient, ARefusedConnectionIsSaidWithItsAddressAtThePaceOfRepeatedFailures) {
  diag::ResetRefusalPace();
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  ASSERT_TRUE(capture.HasLog());
  capture.Log()->SetLogStreamState(L"FrontPanelTCPClient", false);
  FrontPanelPeer peer({});
  ASSERT_TRUE(peer.Start().IsOk());
  const uint16_t port = peer.Port();
  peer.Stop();
  const std::wstring refused =
      L"FrontPanelTCPClient: Connection to 127.0.0.1:" + std::to_wstring(port) + L" refused";
  Recorder recorder;
  auto client = std::make_shared<FrontPanelTCPClient>(recorder.Callbacks());
  client->Start(L"127.0.0.1", port);
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return r.errors_.size() >= 3; }));
  ASSERT_TRUE(capture.Flush(L"front panel client test marker 1"));
  EXPECT_EQ(capture.Count(refused), 1u) << "one line for three refusals within the minute";
  EXPECT_EQ(capture.Count(L"more since the last line"), 0u);

  // A short period: the next line counts the refusals left unwritten.
  {
    TestSupport::RefusalPacePeriod shortPace(1);
    ASSERT_TRUE(capture.WaitFor(L" more since the last line)", 1, std::chrono::seconds(20)));
  }
  const std::vector<std::wstring> counted = capture.Matching(L" more since the last line)");
  ASSERT_FALSE(counted.empty());
  EXPECT_NE(counted[0].find(refused), std::wstring::npos) << cmn::WideToUtf8(counted[0]);

  // The board listens: connected; gone again, its first refusal is news.
  ASSERT_TRUE(peer.Start().IsOk());
  ASSERT_TRUE(recorder.WaitUntil([](Recorder& r) { return r.connects_.size() == 1; }));
  ASSERT_TRUE(capture.Flush(L"front panel client test marker 2"));
  const size_t before = capture.Count(refused);
  peer.Stop();
  ASSERT_TRUE(capture.WaitFor(refused, before + 1, std::chrono::seconds(20)));
  client->Stop();
  diag::ResetRefusalPace();
}

// An owner that keeps every packet: the client holds at most the bound
// and stops reading; once the owner lets go, every byte follows in order.
TEST(FrontPanelClient, WhatTheOwnerHasNotLetGoStaysWithinTheBound) {
  FrontPanelPeer peer({});
  peer.KeepAcknowledgements(false);
  ASSERT_TRUE(peer.Start().IsOk());
  std::mutex mutex;
  std::condition_variable changed;
  bool keep = true;
  std::vector<std::shared_ptr<Network::Packet>> kept;
  Bytes received;
  DevAvivov::FrontPanelTCPClientCallbacks callbacks;
  callbacks.onReceive = [&](const std::shared_ptr<Network::Packet>& packet) {
    std::lock_guard<std::mutex> lock(mutex);
    received.insert(received.end(), packet->Data(), packet->Data() + packet->Size());
    if (keep) kept.push_back(packet);
    changed.notify_all();
  };
  auto client = std::make_shared<FrontPanelTCPClient>(callbacks);
  client->Start(L"127.0.0.1", peer.Port());
  ASSERT_TRUE(peer.WaitAccepted(1));

  // 4 MiB of noise that counts up, sent on a thread of its own: the
  // client stops reading long before the end.
  Bytes flood(4 << 20);
  for (size_t i = 0; i < flood.size(); ++i) flood[i] = uint8_t(i % 251);
  std::thread sender([&] { EXPECT_TRUE(peer.Send(flood)); });
  const DevAvivov::ReceiveBacklog& backlog = client->GetReceiveBacklog();
  // Wait until nothing more arrives for 300 ms (or everything did).
  size_t held = 0;
  auto still = Clock::now();
  const auto deadline = still + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    size_t now = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      now = received.size();
    }
    if (now != held) {
      held = now;
      still = Clock::now();
    } else if (held != 0 && Clock::now() - still > std::chrono::milliseconds(300)) {
      break;
    }
    if (held == flood.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, FrontPanelTCPClient::kMaxReceiveBacklogBytes) << "the owner kept everything";
  EXPECT_EQ(backlog.HeldBytes(), held);
  EXPECT_GT(backlog.Stalls(), 0u);

  {
    std::lock_guard<std::mutex> lock(mutex);
    keep = false;
    kept.clear();
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return received.size() == flood.size(); }))
        << received.size();
  }
  sender.join();
  EXPECT_TRUE(received == flood);
  EXPECT_LE(backlog.PeakBytes(), FrontPanelTCPClient::kMaxReceiveBacklogBytes);
  EXPECT_EQ(backlog.HeldBytes(), 0u);
  client->Stop();
}

// The reading stalls for room while the owner keeps everything; Stop (and
// HoldReceiving before it) ends the client so stalled, and the destructor
// does not hang either.
TEST(FrontPanelClient, StopEndsAClientStalledForRoom) {
  for (const bool hold : {false, true}) {
    FrontPanelPeer peer({});
    peer.KeepAcknowledgements(false);
    ASSERT_TRUE(peer.Start().IsOk());
    std::mutex mutex;
    std::vector<std::shared_ptr<Network::Packet>> kept;
    DevAvivov::FrontPanelTCPClientCallbacks callbacks;
    callbacks.onReceive = [&](const std::shared_ptr<Network::Packet>& packet) {
      std::lock_guard<std::mutex> lock(mutex);
      kept.push_back(packet);
    };
    auto client = std::make_shared<FrontPanelTCPClient>(callbacks);
    client->Start(L"127.0.0.1", peer.Port());
    ASSERT_TRUE(peer.WaitAccepted(1));
    std::thread sender([&] { peer.Send(Bytes(1 << 20, 0x13)); });
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (client->GetReceiveBacklog().Stalls() == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(client->GetReceiveBacklog().Stalls(), 0u) << hold;
    if (hold) client->HoldReceiving();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
      client->Stop();
      stopped = true;
    });
    const auto stopDeadline = Clock::now() + std::chrono::seconds(20);
    while (!stopped && Clock::now() < stopDeadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool stoppedInTime = stopped;
    if (!stoppedInTime) {
      // Let it end anyway, so the test can fail rather than hang.
      std::lock_guard<std::mutex> lock(mutex);
      kept.clear();
    }
    stopper.join();
    EXPECT_TRUE(stoppedInTime) << hold;
    EXPECT_LE(client->GetReceiveBacklog().PeakBytes(), FrontPanelTCPClient::kMaxReceiveBacklogBytes);
    peer.Stop();  // ends the sender's blocked send
    sender.join();
    client.reset();
    std::lock_guard<std::mutex> lock(mutex);
    kept.clear();  // released after the client: the backlog outlives it
  }
}

// An address that cannot be opened: logged at every attempt, once a
// second, and never reported through onError (no connection failed).
TEST(FrontPanelClient, AnAddressThatCannotBeOpenedIsLoggedAndRetried) {
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  ASSERT_TRUE(capture.HasLog());
  capture.Log()->SetLogStreamState(L"FrontPanelTCPClient", true);
  Recorder recorder;
  auto client = std::make_shared<FrontPanelTCPClient>(recorder.Callbacks());
  client->Start(L"", 9070);  // no host: the address is not set
  ASSERT_TRUE(capture.WaitFor(L"FrontPanelTCPClient: Socket couldn't be open: ", 2, std::chrono::seconds(20)));
  client->Stop();
  EXPECT_TRUE(recorder.ErrorTimes().empty());
  ASSERT_TRUE(capture.Flush(L"front panel client test marker"));
  EXPECT_EQ(capture.Count(L"FrontPanelTCPClient: Started"), 1u);
  EXPECT_EQ(capture.Count(L"FrontPanelTCPClient: Stopped"), 1u);
  EXPECT_EQ(capture.Count(L"FrontPanelTCPClient: Socket thread finished its job"), 1u);
}

}  // namespace
