// Two RTP audio managers over 127.0.0.1 in real socket services: the
// sender's packets on the wire (payload types, one sequence number and
// timestamp for every channel of a call), the receiver's ticks driving
// RecvAudio, float samples through 16-bit PCM and back, silence for an
// absent buffer, and re-pointing a send channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/LogCapture.h"
#include "../support/UdpPeer.h"
#include "sockets/NetManager.h"
#include "sockets/RtpAudioManager.h"
#include "sockets/RtpHeader.h"

namespace {

using namespace std::chrono_literals;
using Network::SockAddr;

constexpr uint32_t kFrames = 48;

Network::RtpManagerInfo BaseInfo(uint32_t frames = kFrames) {
  Network::RtpManagerInfo info;
  info.SampleFreq = 48000;
  info.PacketSmplSize = frames;
  return info;
}

// Plays the device: on every tick with a time of 0 or more it takes one
// packet time of audio (one mono and one stereo channel).
class AudioDevice : public Network::ISyncTarget {
 public:
  AudioDevice(Network::RtpAudioManager& manager, uint32_t frames) : manager_(manager), frames_(frames) {}

  void OnSync(Network::ISyncSource*, int64_t time, uint32_t) override {
    if (time < 0) return;
    std::vector<float> a(frames_, 9.0f), b(frames_, 9.0f), c(frames_, 9.0f);
    manager_.RecvAudio({a.data(), b.data(), c.data()}, frames_);
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back({a, b, c});
    changed_.notify_all();
  }

  bool WaitForTicks(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return received_.size() >= count; });
  }
  std::vector<std::vector<std::vector<float>>> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  Network::RtpAudioManager& manager_;
  const uint32_t frames_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::vector<float>>> received_;
};

class RtpAudioNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sendService_ = std::make_shared<Network::NetManager>(L"RtpSend", true, false);
    recvService_ = std::make_shared<Network::NetManager>(L"RtpRecv", true, false);
    sender_.reset(Network::CreateRtpAudioManager(ComponentInfo{L"Sender"}, sendService_.get()));
    receiver_.reset(Network::CreateRtpAudioManager(ComponentInfo{L"Receiver"}, recvService_.get()));
  }
  void TearDown() override {
    sender_.reset();
    receiver_.reset();
  }

  // A send channel per payload type, no destinations yet.
  void InitSender(std::vector<uint8_t> types, uint32_t frames = kFrames) {
    Network::RtpManagerInfo info = BaseInfo(frames);
    for (uint8_t pt : types) {
      Network::RtpSendChanInfo chan;
      chan.PayloadType = pt;
      info.SendChans.push_back(chan);
    }
    ASSERT_TRUE(sender_->Init(info).IsOk());
    ASSERT_TRUE(sender_->Start().IsOk());
  }

  std::vector<float> Ramp(float start, uint32_t frames = kFrames) {
    std::vector<float> v(frames);
    for (uint32_t i = 0; i < frames; ++i) v[i] = start + static_cast<float>(i % 512) / 1024.0f;
    return v;
  }

  std::shared_ptr<Network::NetManager> sendService_;
  std::shared_ptr<Network::NetManager> recvService_;
  std::unique_ptr<Network::RtpAudioManager> sender_;
  std::unique_ptr<Network::RtpAudioManager> receiver_;
};

TEST_F(RtpAudioNetTest, PacketsOnTheWireShareSequenceAndTimestamp) {
  InitSender({110, 95});
  TestSupport::UdpPeer mono, stereo, redundant;
  ASSERT_TRUE(sender_->SetSendChanAddr(0, mono.Address()).IsOk());
  ASSERT_TRUE(sender_->SetSendChanAddr(1, stereo.Address()).IsOk());
  ASSERT_TRUE(sender_->SetSendChanAddr2(1, redundant.Address()).IsOk());

  const std::vector<float> one(kFrames, 1.0f), minus(kFrames, -1.0f);
  sender_->SendAudio({one.data(), minus.data()}, kFrames);  // two buffers for three channels: nothing
  sender_->SendAudio({one.data(), minus.data(), nullptr}, kFrames);
  sender_->SendAudio({one.data(), minus.data(), nullptr}, kFrames);

  for (int call = 0; call < 2; ++call) {
    auto m = mono.Receive();
    auto s = stereo.Receive();
    auto r = redundant.Receive();
    ASSERT_TRUE(m && s && r) << "call " << call;
    EXPECT_EQ(m->size(), 12u + kFrames * 2);
    EXPECT_EQ(s->size(), 12u + kFrames * 4);
    EXPECT_EQ(*r, *s) << "the redundant destination gets the same bytes";
    const auto* mb = reinterpret_cast<const uint8_t*>(m->data());
    const auto* sb = reinterpret_cast<const uint8_t*>(s->data());
    EXPECT_EQ(mb[0], 0x80);
    EXPECT_EQ(mb[1], 110);
    EXPECT_EQ(sb[1], 95);
    EXPECT_EQ(Network::RtpHeader::GetSequenceNumber(mb), call);
    EXPECT_EQ(Network::RtpHeader::GetSequenceNumber(sb), call);
    EXPECT_EQ(Network::RtpHeader::GetTimestamp(mb), call * kFrames);
    EXPECT_EQ(Network::RtpHeader::GetTimestamp(sb), call * kFrames);
    EXPECT_EQ(std::vector<uint8_t>(mb + 8, mb + 12), std::vector<uint8_t>(4, 0)) << "SSRC stays 0";
    // Mono 1.0 is FF 7F; the stereo frame is -1.0 (01 80) then silence.
    EXPECT_EQ(std::vector<uint8_t>(mb + 12, mb + 14), std::vector<uint8_t>({0xFF, 0x7F}));
    EXPECT_EQ(std::vector<uint8_t>(sb + 12, sb + 16), std::vector<uint8_t>({0x01, 0x80, 0x00, 0x00}));
  }
  EXPECT_FALSE(mono.Receive(200ms).has_value()) << "the mismatched call sent nothing";

  // An unset address closes that socket; a new one opens again.
  ASSERT_TRUE(sender_->SetSendChanAddr2(1, SockAddr()).IsOk());
  sender_->SendAudio({one.data(), minus.data(), nullptr}, kFrames);
  ASSERT_TRUE(stereo.Receive().has_value());
  EXPECT_FALSE(redundant.Receive(200ms).has_value());
  TestSupport::UdpPeer moved;
  ASSERT_TRUE(sender_->SetSendChanAddr2(1, moved.Address()).IsOk());
  sender_->SendAudio({one.data(), minus.data(), nullptr}, kFrames);
  auto again = moved.Receive();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(Network::RtpHeader::GetSequenceNumber(reinterpret_cast<const uint8_t*>(again->data())), 3);
}

// One packet time in one datagram, also where that is longer than an
// Ethernet frame (20 ms of stereo: 3852 bytes); a datagram longer than the
// channel's packets is refused, counted and logged once. One row for each
// packet size, each with managers and services of its own.
class RtpAudioNetReceive : public RtpAudioNetTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RtpAudioNetReceive, ReceiverTicksAndReadsTheSentAudio) {
  const uint32_t frames = GetParam();
  TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);
  Network::RtpManagerInfo info = BaseInfo(frames);
  for (uint8_t pt : {uint8_t{110}, uint8_t{0}}) {  // mono, then "0" = stereo
    Network::RtpRecvChanInfo chan;
    chan.Addr1 = SockAddr(L"127.0.0.1", 0);
    chan.PayloadType = pt;
    info.RecvChans.push_back(chan);
  }
  ASSERT_TRUE(receiver_->Init(info).IsOk());
  Network::RtpRecvChan& stereoChannel = *receiver_->GetManager().GetRecvChan(1);
  EXPECT_EQ(stereoChannel.GetInfo().LargestPacket, std::max(1472u, 12 + frames * 4));
  AudioDevice device(*receiver_, frames);
  receiver_->AddTarget(&device);
  ASSERT_TRUE(receiver_->Start().IsOk());
  const SockAddr monoAddr = receiver_->GetManager().GetRecvChan(0)->GetBoundAddr(0);
  const SockAddr stereoAddr = stereoChannel.GetBoundAddr(0);
  ASSERT_NE(monoAddr.Port(), 0);
  ASSERT_NE(stereoAddr.Port(), 0);

  InitSender({110, 95}, frames);
  ASSERT_TRUE(sender_->SetSendChanAddr(0, monoAddr).IsOk());
  ASSERT_TRUE(sender_->SetSendChanAddr(1, stereoAddr).IsOk());
  constexpr int kCalls = 8;
  for (int call = 0; call < kCalls; ++call) {
    const std::vector<float> a = Ramp(call * 0.1f, frames), b = Ramp(-call * 0.1f, frames);
    sender_->SendAudio({a.data(), b.data(), nullptr}, frames);
    // Paced like a device: both sockets' packets of a call are read long
    // before the tick five calls later reads their slots.
    ASSERT_TRUE(device.WaitForTicks(call + 1));
  }

  TestSupport::UdpPeer peer;
  const std::string tooLong(stereoChannel.GetInfo().LargestPacket + 1, '\0');
  ASSERT_TRUE(peer.SendTo(stereoAddr, tooLong));
  ASSERT_TRUE(peer.SendTo(stereoAddr, tooLong));
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (stereoChannel.GetRefusedPackets() < 2 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(stereoChannel.GetRefusedPackets(), 2u);
  const std::wstring said = L"RtpRecvChan \"Receiver.Recv[1]\": RTP packet refused, it is longer than this channel "
                            L"takes (UDP socket: recv failed: a datagram of " +
                            std::to_wstring(tooLong.size()) + L" bytes is longer than the " +
                            std::to_wstring(tooLong.size() - 1) + L"-byte receive buffer)";
  ASSERT_TRUE(log.WaitFor(said));
  EXPECT_TRUE(log.Flush(L"refusals done"));
  EXPECT_EQ(log.Count(L"RTP packet refused"), 1u);

  receiver_->DelTarget(&device).SetChecked();
  receiver_->Stop();
  const auto received = device.Received();

  // The window starts 5 packets behind: the first five ticks read empty
  // slots (zeros), the sixth reads the first packet.
  for (int tick = 0; tick < 5; ++tick) {
    for (const auto& buffer : received[tick]) EXPECT_EQ(buffer, std::vector<float>(frames, 0.0f)) << tick;
  }
  for (int tick = 5; tick < kCalls; ++tick) {
    const int call = tick - 5;
    const std::vector<float> a = Ramp(call * 0.1f, frames), b = Ramp(-call * 0.1f, frames);
    for (uint32_t i = 0; i < frames; ++i) {
      EXPECT_NEAR(received[tick][0][i], a[i], 1.0 / 32767) << tick << "/" << i;
      EXPECT_NEAR(received[tick][1][i], b[i], 1.0 / 32767) << tick << "/" << i;
      EXPECT_EQ(received[tick][2][i], 0.0f) << "an absent send buffer is silence";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PacketSizes, RtpAudioNetReceive, ::testing::Values(kFrames, 960u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::to_string(info.param) + "Frames";
                         });

}  // namespace
