// The stand-in server's tone is what its "connect" announces: a client of
// our own logs in to the server peer (with its RTP end and a tone, as
// vtl-server-peer --rtp on --tone runs it) and takes the tone on a UDP port
// of its own. The rate of the "connect" is the rate of the packets: 10 ms
// of it in each, time stamps counting its frames, its samples per second on
// the wire; and the tone measured at that rate has the asked pitch.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeAmbrelinkUnit.h"
#include "ServerPeer.h"
#include "UdpPeer.h"
#include "json/transport/JsonMessageXchange.h"
#include "json/transport/JsonMsg.h"
#include "media/AudioFormat.h"
#include "rtp/RtpStreamSettings.h"
#include "sockets/INetManager.h"
#include "sockets/RtpHeader.h"
#include "vastrel_common/json/JsonMsgFactory.h"
#include "vastrel_common/json/SetupMessages.h"

namespace {

using EmuTest::ServerPeer;
using namespace std::chrono_literals;

constexpr size_t kRtpHeader = 12;
constexpr double kToneHz = 440;

// A client that logs in and keeps the "connect" it is answered with.
class LoginClient {
 public:
  LoginClient() {
    net_ = Network::INetManager::CreateShared(L"RateTest.NetManager", true, 0);
    client_.reset(Network::JsonMessageXchange::Create(L"RateTest", 0));
    Network::JsonMessageXchangeParams params;
    params.msgFactory = &Network::Vastrel::JsonMsgFactory::Instance();
    params.onMessage = [this](std::shared_ptr<Network::IJsonTcpConnect>, std::shared_ptr<Network::JsonMsg> m) {
      auto* connect = dynamic_cast<Network::Vastrel::JsonMsgConnect*>(m.get());
      if (!connect) return;
      std::lock_guard<std::mutex> lock(mutex_);
      samplingRate_ = connect->samplingRate;
      changed_.notify_all();
    };
    init_ = client_->Init(*net_, params).IsOk();
  }
  ~LoginClient() {
    if (client_) client_->Stop();
  }

  bool LogIn(uint32_t serverPort, uint16_t rtpPort) {
    if (!init_) return false;
    ErrInfo connected = client_->ConnectToJsonServer(connection_, L"127.0.0.1", serverPort, L"server", false);
    if (!connected.IsOk()) return false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (connection_->GetState() != Network::Connected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    // What a "login" must hold to be taken: a peer id and type, channels.
    Network::Vastrel::JsonMsgLogin login;
    login.peerId = L"rate-test";
    login.peerType = ::Vastrel::Core::DeviceType::KV522;
    login.rtpAddr = L"127.0.0.1";
    login.rtpPort = rtpPort;
    login.numChans = 1;
    return connection_->Post(login).IsOk();
  }

  // The "sampling-rate" of the "connect" answer, once it has come.
  std::optional<uint32_t> AnnouncedRate() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, 20s, [&] { return samplingRate_.has_value(); });
    return samplingRate_;
  }

 private:
  std::shared_ptr<Network::INetManager> net_;
  std::unique_ptr<Network::JsonMessageXchange> client_;
  std::shared_ptr<Network::IJsonTcpConnect> connection_;
  bool init_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<uint32_t> samplingRate_;
};

TEST(ServerPeerRate, TheToneIsSentAtTheAnnouncedRate) {
  ServerPeer::Options options;
  options.rtp = true;
  options.toneHz = kToneHz;
  ServerPeer peer(options);
  ASSERT_TRUE(peer.Start().IsOk());

  TestSupport::UdpPeer panel;
  LoginClient client;
  ASSERT_TRUE(client.LogIn(peer.Port(), panel.Port()));
  const std::optional<uint32_t> announced = client.AnnouncedRate();
  ASSERT_TRUE(announced.has_value()) << "the login is answered with a connect (logins received: "
                                     << peer.Count(L"login") << ")";

  // A second of packets, from the first on.
  std::vector<std::string> packets;
  std::optional<std::string> first = panel.Receive(20s);
  ASSERT_TRUE(first.has_value()) << "the tone comes after the login";
  const auto start = std::chrono::steady_clock::now();
  packets.push_back(*first);
  while (packets.size() < 101) {
    std::optional<std::string> packet = panel.Receive(5s);
    ASSERT_TRUE(packet.has_value()) << "the tone goes on";
    packets.push_back(*packet);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::vector<float> samples;
  size_t frames = 0;
  size_t otherType = 0, otherSize = 0, otherStep = 0;
  // The payload type of 16-bit mono at that rate (with the peer's protocol
  // version it names no rate: the "connect" gives it).
  const uint8_t payloadType = Network::Rtp::PayloadTypeForFormat(
      media::AudioFormat(media::AudioCodecType::PCM16Fixed, *announced, 1), EmuTest::RtpPeer::kProtocolVersion);
  for (size_t i = 0; i < packets.size(); ++i) {
    const auto* data = reinterpret_cast<const uint8_t*>(packets[i].data());
    ASSERT_GT(packets[i].size(), kRtpHeader);
    if (Network::RtpHeader::GetPayloadType(data) != payloadType) ++otherType;
    // 10 ms in every packet at the announced rate.
    const size_t packetFrames = (packets[i].size() - kRtpHeader) / 2;
    if (packetFrames != *announced / 100) ++otherSize;
    if (i > 0) {
      // Time stamps count the frames sent.
      const auto* previous = reinterpret_cast<const uint8_t*>(packets[i - 1].data());
      const size_t previousFrames = (packets[i - 1].size() - kRtpHeader) / 2;
      if (Network::RtpHeader::GetTimestamp(data) - Network::RtpHeader::GetTimestamp(previous) != previousFrames)
        ++otherStep;
      frames += previousFrames;
    }
    for (size_t at = kRtpHeader; at + 1 < packets[i].size(); at += 2) {
      samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(data[at] | (data[at + 1] << 8))) / 32768.0f);
    }
  }
  EXPECT_EQ(otherType, 0u) << "packets of another payload type";
  EXPECT_EQ(otherSize, 0u) << "packets without 10 ms at " << *announced << " Hz (the first has "
                           << (packets[0].size() - kRtpHeader) / 2 << " frames)";
  EXPECT_EQ(otherStep, 0u) << "time stamps that do not count the frames";
  // A hundred packets' frames came in about a second: the frames on the
  // wire per second are the announced rate (the pacing is loose on a busy
  // machine, so within a fifth).
  EXPECT_NEAR(double(frames) / seconds, double(*announced), 0.2 * *announced)
      << frames << " frames in " << seconds << " s";
  EXPECT_NEAR(TestSupport::FakeAmbrelinkUnit::ToneFrequency(samples, *announced, *announced / 100), kToneHz, 2.0)
      << "the tone measured at the announced rate";
}

TEST(ServerPeerRate, APeerWithItsRtpEndRefusesToAnnounceAnotherRate) {
  ServerPeer::Options options;
  options.rtp = true;
  options.samplingRate = EmuTest::RtpPeer::kRate * 3;
  ServerPeer peer(options);
  ErrInfo started = peer.Start();
  EXPECT_FALSE(started.IsOk());
  EXPECT_NE(started.GetText().find(L"The RTP end sends"), std::wstring::npos);
  started.SetChecked();
}

}  // namespace
