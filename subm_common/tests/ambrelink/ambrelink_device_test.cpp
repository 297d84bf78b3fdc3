// The Ambrelink device base and its models against a stand-in unit on
// 127.0.0.1 that speaks the unit's side of the control protocol and sends
// and receives RTP: connection and its failures, the payload types, the
// ports of "set_inputs" and of the send channels, a tone from the unit
// reaching the exchange at its frequency, playback reaching the unit, the
// peer check, the acknowledgement bookkeeping, and the KV140 and KV260
// state.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../support/FakeAmbrelinkUnit.h"
#include "../support/LogCapture.h"
#include "../support/UdpPeer.h"
#include "audiodevs/AmbrelinkDeviceKv140.h"
#include "audiodevs/AmbrelinkDeviceKv2.h"
#include "audiodevs/AmbrelinkDeviceKv260.h"
#include "audiodevs/IAmbrelinkDevice.h"
#include "sockets/NetManager.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::FakeAmbrelinkUnit;

FakeAmbrelinkUnit::Answer UnitAnswer(const wchar_t* type, uint32_t inputs = 1, uint32_t outputs = 1) {
  FakeAmbrelinkUnit::Answer answer;
  answer.unitId = L"unit-1";
  answer.unitType = type;
  answer.rtpPort = 0;  // the unit's own RTP ports
  answer.inputs = inputs;
  answer.outputs = outputs;
  return answer;
}

// A base port for `streams` RTP streams. The device places input i at base + 2 * (i + 1), so a
// test asks for as many streams as the unit has inputs or outputs.
uint16_t FreeRtpBase(int streams) { return FakeAmbrelinkUnit::FreeRtpBase(streams); }

// Each test gets its own pair of network managers, one for the control messages and one for RTP.
// The devices receive raw pointers to them, so the fixture must keep both alive for as long as a
// test's device exists.
class AmbrelinkDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    json_ = std::make_shared<Network::NetManager>(L"Test/JSON", true, false);
    rtp_ = std::make_shared<Network::NetManager>(L"Test/RTP", true, false);
  }
  void TearDown() override {
    // By now the locals of the test body are destroyed, the device among them, so the managers
    // stop with no device left on them.
    json_->Stop();
    rtp_->Stop();
  }

  // Makes a device by unit type: 0 is KV140, 1 is KV260 and 2 is KV2. The managers remain owned by
  // the fixture.
  std::unique_ptr<Ambrelink::IDevice> Make(int32_t unitType) {
    return Ambrelink::CreateDevice(unitType, json_.get(), rtp_.get());
  }

  static Ambrelink::DeviceConnectParams Connect(const FakeAmbrelinkUnit& unit) {
    Ambrelink::DeviceConnectParams params;
    params.deviceHost = L"127.0.0.1";
    params.devicePort = unit.Address().Port();
    params.localHost = L"127.0.0.1";
    params.localPort = 0;
    return params;
  }

  std::shared_ptr<Network::NetManager> json_;
  std::shared_ptr<Network::NetManager> rtp_;
};

TEST_F(AmbrelinkDeviceTest, ConnectsAndDisconnects) {
  // Made before the unit and the device so that it catches what they log while connecting.
  TestSupport::LogCapture log;
  FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(L"KV140", 2, 1));
  ASSERT_TRUE(unit.Bound());
  // Made before the device: its receive thread calls the observer until the
  // device is gone, also after the last check.
  int observed = 0;
  // The observer counts on the receive thread while the test thread reads the count.
  std::mutex observedMutex;
  auto device = Make(0);
  ASSERT_NE(device->AsKv140(), nullptr);
  Ambrelink::DeviceConnectParams params = Connect(unit);
  params.messageObserver = [&](const std::shared_ptr<Network::JsonMsg>&) {
    std::lock_guard<std::mutex> lock(observedMutex);
    ++observed;
  };
  // Init returns only after the whole opening exchange, so the unit id, channel counts and rate
  // can be checked right after it without waiting.
  ErrInfo result = device->Init(params);
  ASSERT_TRUE(result.IsOk()) << result.ToString();
  // The states as numbers: 0 before Init, after Deinit or after a failed Init; 1 connected; 2
  // started.
  EXPECT_EQ(device->GetState(), 1);
  EXPECT_EQ(device->GetUnitId(), L"unit-1");
  EXPECT_EQ(device->GetInputCount(), 2);
  EXPECT_EQ(device->GetOutputCount(), 1);
  EXPECT_EQ(device->GetSampleRate(), 48000);
  // Samples per channel in one block: 192 at 48000 Hz is 4 ms of sound.
  EXPECT_EQ(device->GetFrameSize(), 192);
  EXPECT_EQ(unit.Count(L"get_dev_info"), 1);
  EXPECT_EQ(unit.Count(L"get_state"), 1);
  // "dev_info" and "state"; the observer runs after the waiters are woken.
  EXPECT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(observedMutex);
    return observed >= 2;
  }));
  ASSERT_TRUE(log.WaitFor(L"Device connected: "));
  EXPECT_EQ(log.Matching(L"Device connected: ").front(),
            L"Device connected: " + unit.Address().ToString() + L" type=KV140 id=unit-1; rec.chans=2 play.chans=1");
  EXPECT_EQ(log.Count(L"Unit unit-1 : \"dev_info\" from " + unit.Address().ToString() +
                      L" type=KV140 id=unit-1; rec.chans=2 play.chans=1"),
            1u);

  // A second Init is refused with an error and leaves the existing connection as it was.
  EXPECT_EQ(device->Init(params).GetText(), L"Can not init object, device already connected");
  EXPECT_EQ(device->GetState(), 1);

  // The unit asks for the time; the host answers at once.
  ASSERT_TRUE(unit.SendToHost(Network::JsonMsgGetTime()));
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return unit.Count(L"cur_time") == 1; }));

  device->Stop();  // connected, not started: nothing
  EXPECT_EQ(device->GetState(), 1);
  // A Stop that had acted would have sent "set_inputs" to switch the inputs off, so a count of 0
  // shows that it did nothing.
  EXPECT_EQ(unit.Count(L"set_inputs"), 0);
  device->Deinit();
  EXPECT_EQ(device->GetState(), 0);
  EXPECT_EQ(device->GetUnitId(), L"");
  EXPECT_EQ(device->GetSampleRate(), 0);

  // Connected again after Deinit.
  ASSERT_TRUE(device->Init(params).IsOk());
  // The unit counts over its whole life: one request from the first Init and one from this one.
  EXPECT_EQ(unit.Count(L"get_dev_info"), 2);
}

// Each row breaks the opening exchange at a different point, with a new unit and a new device. A
// "dev_info" that the device rejects is only logged; Init does not report the reason but runs into
// its timeout, as if no answer had come.
TEST_F(AmbrelinkDeviceTest, InitFailures) {
  TestSupport::LogCapture log;
  // `deviceType` is the model the host expects and `unitType` the one the unit claims to be.
  // `error` is the text Init must return; `logged` is a text the log must also hold, empty when
  // there is none to look for.
  const struct {
    const char* what;
    int32_t deviceType;
    const wchar_t* unitType;
    uint32_t inputs;
    bool ack, answerState;
    std::wstring error, logged;
  } rows[] = {
      {"no state", 0, L"KV140", 1, true, false, L"Ambrelink device Init() : Timeout on response to 'get_state'", L""},
      {"another model", 1, L"KV140", 1, true, true,
       L"Ambrelink device Init() : Timeout on response to 'get_dev_info'",
       L"Unexpected device type: 'KV140' instead of 'KV260'"},
      {"too many inputs", 2, L"KV2", 33, true, true, L"Ambrelink device Init() : Timeout on response to 'get_dev_info'",
       L"\"dev_info\" ignored: 33 inputs and 1 outputs, at most 32 each"},
      {"no ack", 2, L"KV2", 1, false, true, L"Ambrelink device : send 'get_dev_info' : Timeout on 'ack' response",
       L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    FakeAmbrelinkUnit::Behaviour behaviour;
    behaviour.ackRequests = row.ack;
    behaviour.answerState = row.answerState;
    FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(row.unitType, row.inputs), behaviour);
    ASSERT_TRUE(unit.Bound());
    auto device = Make(row.deviceType);
    const auto began = std::chrono::steady_clock::now();
    ErrInfo result = device->Init(Connect(unit));
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(result.GetText(), row.error);
    // Every row fails by waiting in vain, not by an early refusal, so Init must take at least this
    // long.
    EXPECT_GE(took, 1900ms);
    // A failed Init keeps nothing it has learnt. In the "no state" row the device had already
    // accepted "dev_info", and still the unit id and the rate are empty again.
    EXPECT_EQ(device->GetState(), 0);
    EXPECT_EQ(device->GetUnitId(), L"");
    EXPECT_EQ(device->GetSampleRate(), 0);
    // The log capture is shared by all rows, but the texts differ, so one row's line cannot
    // satisfy another row's check.
    if (!row.logged.empty()) {
      EXPECT_TRUE(log.WaitFor(row.logged));
    }
  }
}

TEST_F(AmbrelinkDeviceTest, PayloadTypeByRateAndAudioProtocol) {
  // The payload type depends on both the sample rate and the unit's audio protocol: 48000 Hz gives
  // 72 with protocol 1 and 100 with protocol 2. 0 means that there is none for this rate.
  const struct {
    uint32_t rate, audioProtocol;
    uint8_t payloadType;
  } rows[] = {{48000, 1, 72}, {48000, 2, 100}, {44100, 1, 74}, {44100, 2, 101}, {32000, 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.rate) + "/" + std::to_string(row.audioProtocol));
    // The choice is checked twice: here as a plain function, and below in the RTP packets that
    // reach the unit.
    EXPECT_EQ(Ambrelink::DeviceBase::ChoosePayloadType(int32_t(row.rate), int32_t(row.audioProtocol)),
              row.payloadType);
    FakeAmbrelinkUnit::Answer answer = UnitAnswer(L"KV140");
    answer.audioProtocol = row.audioProtocol;
    FakeAmbrelinkUnit::Behaviour behaviour;
    behaviour.deviceFreq = row.rate;
    FakeAmbrelinkUnit unit(L"127.0.0.1", 0, answer, behaviour);
    ASSERT_TRUE(unit.Bound());
    auto device = Make(0);
    ASSERT_TRUE(device->Init(Connect(unit)).IsOk());
    Ambrelink::DeviceStartParams start;
    start.rtpBasePort = FreeRtpBase(1);
    ErrInfo started = device->Start(start);
    // An unsupported rate does not hinder Init; only Start refuses it. It does so before sending
    // "set_inputs", so the device stays connected and the unit's inputs are untouched.
    if (row.payloadType == 0) {
      EXPECT_EQ(started.GetText(), L"Cannot start: invalid sample frequency");
      EXPECT_EQ(device->GetState(), 1);
      EXPECT_EQ(unit.Count(L"set_inputs"), 0);
      continue;
    }
    ASSERT_TRUE(started.IsOk()) << started.ToString();
    EXPECT_EQ(device->GetState(), 2);
    // Start may return before the first packet has arrived, so the payload type is read only once
    // there is one.
    ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return unit.GetReceived(0).packets > 0; }));
    EXPECT_EQ(unit.GetReceived(0).payloadType, row.payloadType);
  }
}

TEST_F(AmbrelinkDeviceTest, InputPortsAndOutputPorts) {
  FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(L"KV2", 2, 2));
  ASSERT_TRUE(unit.Bound());
  auto device = Make(2);
  ASSERT_TRUE(device->Init(Connect(unit)).IsOk());
  EXPECT_EQ(unit.Count(L"get_state"), 0) << "a KV2 is not asked for its state";
  // The rate is known although no "get_state" was sent.
  EXPECT_EQ(device->GetSampleRate(), 48000);
  Ambrelink::DeviceStartParams start;
  start.rtpBasePort = FreeRtpBase(2);
  ASSERT_NE(start.rtpBasePort, 0);
  ASSERT_TRUE(device->Start(start).IsOk());
  // Start needs state 1. A device already started is in state 2 and gets the same error text as
  // one that is not connected.
  EXPECT_EQ(device->Start(start).GetText(), L"Cannot start: device not connected");

  // Tells the unit where to send each input: input 0 to base + 2 and input 1 to base + 4.
  const auto setInputs = unit.Last<Network::JsonMsgSetInputs>(L"set_inputs");
  ASSERT_TRUE(setInputs);
  const std::vector<Network::DeviceInputDestination> expected{
      {true, Network::SockAddr(L"127.0.0.1", start.rtpBasePort + 2)},
      {true, Network::SockAddr(L"127.0.0.1", start.rtpBasePort + 4)}};
  EXPECT_EQ(setInputs->inputs, expected);
  // After setting the inputs the device asks for them once; GetInputDestinations() below must show
  // the same two addresses.
  EXPECT_EQ(unit.Count(L"get_inputs"), 1);
  auto* base = dynamic_cast<Ambrelink::DeviceBase*>(device.get());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetInputDestinations(),
            (std::vector<Network::SockAddr>{expected[0].address, expected[1].address}));

  // Both outputs reach the unit's ports rtp_port and rtp_port + 2.
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil(
      [&] { return unit.GetReceived(0).packets > 10 && unit.GetReceived(1).packets > 10; }));

  device->Stop();
  EXPECT_EQ(device->GetState(), 1);
  const auto off = unit.Last<Network::JsonMsgSetInputs>(L"set_inputs");
  ASSERT_TRUE(off);
  // One message from Start and one from Stop; the refused second Start sent none.
  EXPECT_EQ(unit.Count(L"set_inputs"), 2);
  // Switching off still lists both inputs, but with an empty address in place of the host's.
  EXPECT_EQ(off->inputs, (std::vector<Network::DeviceInputDestination>(2, {true, Network::SockAddr()})));
  EXPECT_EQ(unit.Count(L"get_inputs"), 2);
  // Started again on the same ports.
  ASSERT_TRUE(device->Start(start).IsOk());
  // Deinit from the started state, without a Stop before it, must also end in state 0.
  device->Deinit();
  EXPECT_EQ(device->GetState(), 0);
}

TEST_F(AmbrelinkDeviceTest, ToneFromTheUnitAndPlaybackToTheUnit) {
  FakeAmbrelinkUnit::Behaviour behaviour;
  behaviour.toneHz = 750.0;  // input 0: 750 Hz left, 1500 Hz right
  FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(L"KV140", 1, 1), behaviour);
  ASSERT_TRUE(unit.Bound());
  auto device = Make(0);
  ASSERT_TRUE(device->Init(Connect(unit)).IsOk());

  std::mutex mutex;
  std::vector<float> left, right;
  std::vector<float> played(192 * 2);
  // One block with the channels one after the other: samples 0 to 191 are left, 192 to 383 right.
  // The two values differ so that swapped channels would show.
  for (size_t i = 0; i < 192; ++i) {
    played[i] = 0.25f;
    played[192 + i] = -0.5f;
  }
  Ambrelink::DeviceStartParams start;
  start.rtpBasePort = FreeRtpBase(1);
  // With false, the exchange puts pointers to its own samples into `playback`; otherwise it fills
  // blocks supplied by the device, as in the test after this one.
  start.ownPlaybackBuffers = false;
  // Runs on a thread of the device, hence the lock around the vectors that the test thread reads.
  start.exchange = [&](const std::vector<float*>& capture, std::vector<float*>& playback, uint32_t frames) {
    std::lock_guard<std::mutex> lock(mutex);
    // One stereo input arrives as two channel pointers. Collecting ends at 48000 samples, one
    // second, which is 250 blocks of 192.
    if (capture.size() == 2 && left.size() < 48000) {
      left.insert(left.end(), capture[0], capture[0] + frames);
      right.insert(right.end(), capture[1], capture[1] + frames);
    }
    if (playback.size() == 2) {
      playback[0] = played.data();
      playback[1] = played.data() + 192;
    }
  };
  ASSERT_TRUE(device->Start(start).IsOk());
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return left.size() >= 48000;
  }));
  // Waits for plenty of packets, so that the last samples the unit holds come from `played`.
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return unit.GetReceived(0).packets > 100; }));
  device->Stop();
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The first blocks of the receive window are silence.
    const std::vector<float> tail(left.end() - 24000, left.end());
    const std::vector<float> tailRight(right.end() - 24000, right.end());
    // The last half second holds 375 periods of 750 Hz. The right channel carries twice that
    // frequency, so mixed-up channels would fail far outside the 5 Hz tolerance.
    EXPECT_NEAR(FakeAmbrelinkUnit::ToneFrequency(tail, 48000.0), 750.0, 5.0);
    EXPECT_NEAR(FakeAmbrelinkUnit::ToneFrequency(tailRight, 48000.0), 1500.0, 5.0);
    float peak = 0.0f;
    for (float v : tail) peak = std::max(peak, std::fabs(v));
    // At 64 samples per period the highest sample lies very close to the true peak, so the level
    // must come through unchanged within 0.01.
    EXPECT_NEAR(peak, 0.5f, 0.01f);
  }
  const FakeAmbrelinkUnit::Received received = unit.GetReceived(0);
  ASSERT_GE(received.left.size(), 192u);
  EXPECT_NEAR(received.left.back(), 0.25f, 1e-4);
  EXPECT_NEAR(received.right.back(), -0.5f, 1e-4);
}

TEST_F(AmbrelinkDeviceTest, OwnPlaybackBlocksAndANegativeTick) {
  FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(L"KV2", 1, 1));
  ASSERT_TRUE(unit.Bound());
  auto device = Make(2);
  ASSERT_TRUE(device->Init(Connect(unit)).IsOk());
  // Atomic because the exchange counts on a thread of the device while the test thread reads.
  std::atomic<int> exchanges{0};
  Ambrelink::DeviceStartParams start;
  start.rtpBasePort = FreeRtpBase(1);
  // ownPlaybackBuffers keeps its default here, so the pointers in `playback` already lead to
  // blocks of `frames` samples that the exchange has to fill.
  start.exchange = [&](const std::vector<float*>&, std::vector<float*>& playback, uint32_t frames) {
    for (float* block : playback)
      for (uint32_t i = 0; i < frames; ++i) block[i] = 0.125f;
    ++exchanges;
  };
  ASSERT_TRUE(device->Start(start).IsOk());
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return unit.GetReceived(0).packets > 20; }));
  EXPECT_NEAR(unit.GetReceived(0).left.back(), 0.125f, 1e-4);
  device->Stop();
  // Taken after Stop; from here on any further exchange would change the count.
  const int seen = exchanges;
  auto* base = dynamic_cast<Ambrelink::DeviceBase*>(device.get());
  base->OnSync(nullptr, -1, 48000);  // also when started it would do nothing
  base->OnSync(nullptr, 100, 48000);  // stopped: nothing
  EXPECT_EQ(exchanges, seen);
}

// Only the unit's own address is heard: a message from another sender is
// neither acknowledged nor applied.
TEST_F(AmbrelinkDeviceTest, MessagesFromAnotherAddressAreIgnored) {
  FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(L"KV2", 1, 1));
  ASSERT_TRUE(unit.Bound());
  auto device = Make(2);
  ASSERT_TRUE(device->Init(Connect(unit)).IsOk());
  auto* base = dynamic_cast<Ambrelink::DeviceBase*>(device.get());

  TestSupport::UdpPeer intruder;
  Network::JsonMsgInputs inputs;
  // If the device took this message, the address would turn up in GetInputDestinations().
  inputs.inputs = {Network::SockAddr(L"10.1.2.3", 5000)};
  Network::Packet packet;
  ASSERT_TRUE(inputs.ToPacket(packet, false, 0).IsOk());
  ASSERT_TRUE(intruder.SendTo(unit.HostAddress(), std::string(reinterpret_cast<const char*>(packet.Data()),
                                                              packet.Size())));
  // The unit's own message, sent after it, is applied.
  Network::JsonMsgState state;
  // Differs from the 48000 Hz a unit reports by default. Once this later message has taken effect,
  // the foreign one sent before it has had its turn, so the checks below do not pass merely by
  // being early.
  state.deviceFreq = 32000;
  ASSERT_TRUE(unit.SendToHost(state));
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return device->GetSampleRate() == 32000; }));
  EXPECT_TRUE(base->GetInputDestinations().empty());
  EXPECT_FALSE(intruder.Receive(200ms).has_value()) << "no ack to another sender";
}

// An ack wait finds its id among the ids acknowledged since it sent, also
// when another message's ack came after it.
TEST_F(AmbrelinkDeviceTest, AnAckIsNotHiddenByALaterOne) {
  // Used without Init and without a unit; the test calls the device's callback itself.
  Ambrelink::DeviceKv2 device(json_.get(), rtp_.get());
  auto first = std::make_shared<Network::JsonMsgGetState>();
  auto second = std::make_shared<Network::JsonMsgCurTime>();
  // These calls play the part of the network reporting both messages as acknowledged. The waits
  // come afterwards and in the same order, so the first id is no longer the latest when it is
  // looked for.
  device.OnMsgSent(nullptr, first);
  device.OnMsgSent(nullptr, second);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(device.WaitForAck(first->msgId));
  EXPECT_TRUE(device.WaitForAck(second->msgId));
  // Both waits must find their id at once instead of sitting out a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1000ms);
}

// Needs no fixture: a device can be made with null managers as long as it is only asked for its
// type, frame size, state and model.
TEST(AmbrelinkCreateDevice, ModelsByUnitType) {
  // The three models, and one value beyond each end of the range, for which no device is made.
  for (int32_t type : {0, 1, 2, 3, -1}) {
    SCOPED_TRACE(type);
    auto device = Ambrelink::CreateDevice(type, nullptr, nullptr);
    if (type < 0 || type > 2) {
      EXPECT_EQ(device, nullptr);
      continue;
    }
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetUnitType(), type);
    EXPECT_EQ(device->GetFrameSize(), 192);
    EXPECT_EQ(device->GetState(), 0);
    // Exactly one of the three model accessors answers, the one for the device's own type; the
    // other two return null.
    EXPECT_EQ(device->AsKv140() != nullptr, type == 0);
    EXPECT_EQ(device->AsKv260() != nullptr, type == 1);
    EXPECT_EQ(device->AsKv2() != nullptr, type == 2);
  }
}

// --- KV140 ---------------------------------------------------------------------

TEST_F(AmbrelinkDeviceTest, Kv140BypassByControlProtocol) {
  // The expected bypass state: 0 when control protocol 1 offers no bypass, 1 when the unit did not
  // answer, 2 for off and 3 for on.
  const struct {
    uint32_t controlProtocol;
    bool answer, on;
    int state;
  } rows[] = {{1, true, true, 0}, {2, true, true, 3}, {2, true, false, 2}, {2, false, false, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.controlProtocol) + (row.answer ? " answered" : " unanswered"));
    FakeAmbrelinkUnit::Answer answer = UnitAnswer(L"KV140");
    answer.controlProtocol = row.controlProtocol;
    FakeAmbrelinkUnit::Behaviour behaviour;
    behaviour.answerBypass = row.answer;
    behaviour.bypass = row.on;
    FakeAmbrelinkUnit unit(L"127.0.0.1", 0, answer, behaviour);
    ASSERT_TRUE(unit.Bound());
    auto device = Make(0);
    ASSERT_TRUE(device->Init(Connect(unit)).IsOk());
    Ambrelink::IDeviceKv140* kv140 = device->AsKv140();
    int state = -1;
    ASSERT_TRUE(kv140->GetBypass(state, false));
    EXPECT_EQ(state, row.state);
    EXPECT_EQ(unit.Count(L"get_bypass"), row.controlProtocol >= 2 ? 1 : 0);
    if (row.controlProtocol < 2) {
      // With control protocol 1 the device refuses by itself and sends the unit nothing.
      EXPECT_FALSE(kv140->SetBypass(true));
      EXPECT_EQ(unit.Count(L"set_bypass"), 0);
    } else if (row.answer) {
      EXPECT_TRUE(kv140->SetBypass(!row.on));
      EXPECT_EQ(unit.Count(L"set_bypass"), 1);
      // With true the unit is asked again. SetBypass turned the value round, so a unit that began
      // with bypass on (3) must now report off (2).
      ASSERT_TRUE(kv140->GetBypass(state, true));
      EXPECT_EQ(state, row.on ? 2 : 3);
    }
  }
}

TEST_F(AmbrelinkDeviceTest, Kv140InputState) {
  TestSupport::LogCapture log;
  FakeAmbrelinkUnit::Behaviour behaviour;
  // The input's own rate differs from the device's 48000 Hz, so that the two cannot be confused in
  // the result or in the log.
  behaviour.inputStates = {{Network::DeviceInputState::kSelectDigital, Network::DeviceInputState::kGainMinus10dBu,
                            44100}};
  FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(L"KV140"), behaviour);
  ASSERT_TRUE(unit.Bound());
  auto device = Make(0);
  ASSERT_TRUE(device->Init(Connect(unit)).IsOk());
  Ambrelink::IDeviceKv140* kv140 = device->AsKv140();
  int select = -1, gain = -1, rate = -1;
  ASSERT_TRUE(kv140->GetInputState(select, gain, rate, false));
  EXPECT_EQ(select, 1);  // "aes"
  EXPECT_EQ(gain, 1);    // "-10dBu"
  EXPECT_EQ(rate, 44100);
  EXPECT_TRUE(log.WaitFor(L"Device.Freq=48000 Input.Freq=44100 Input.Select=Digital(AES) Analog.Gain=-10dBu"));

  // Set and read back: analog at +4 dBu.
  ASSERT_TRUE(kv140->SetInput(0, 0));
  const auto set = unit.Last<Network::JsonMsgSetState>(L"set_state");
  ASSERT_TRUE(set);
  // One entry for each input of the unit, and this unit has one.
  ASSERT_EQ(set->inputs.size(), 1u);
  EXPECT_EQ(set->inputs[0].select, Network::DeviceInputState::kSelectAnalog);
  EXPECT_EQ(set->inputs[0].gain, Network::DeviceInputState::kGainPlus4dBu);
  // With false no new query is asked for; the values must already be those SetInput brought about.
  ASSERT_TRUE(kv140->GetInputState(select, gain, rate, false));
  EXPECT_EQ(select, 0);
  EXPECT_EQ(gain, 0);

  // A select the host does not know leaves the selection.
  behaviour = unit.GetBehaviour();
  // Changed in a copy fetched from the unit, because "set_state" altered the unit's settings: the
  // gain there is now +4 dBu, as the log line below expects, while the test's old copy still said
  // -10 dBu.
  behaviour.inputStates[0].select = Network::DeviceInputState::kSelectNone;
  unit.SetBehaviour(behaviour);
  ASSERT_TRUE(kv140->GetInputState(select, gain, rate, true));
  EXPECT_EQ(select, 0);
  EXPECT_TRUE(log.WaitFor(L"Input.Select=*undef* Analog.Gain=+4dBu"));

  ASSERT_TRUE(kv140->SetDeviceFreq(44100));
  // The new rate is in force as soon as SetDeviceFreq returns.
  EXPECT_EQ(device->GetSampleRate(), 44100);

}

// A "state" without inputs is no answer. (A unit of its own: the protocol
// has no reply correlation, so a late "state" of an earlier request would
// count as the answer.)
TEST_F(AmbrelinkDeviceTest, Kv140StateWithoutInputsIsNoAnswer) {
  TestSupport::LogCapture log;
  FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(L"KV140"));
  ASSERT_TRUE(unit.Bound());
  auto device = Make(0);
  // Init succeeds all the same: the empty list only means that nothing is known about the input.
  ASSERT_TRUE(device->Init(Connect(unit)).IsOk());
  EXPECT_TRUE(log.WaitFor(L"DeviceFreq=48000 contains empty inputs vector"));
  int select = -1, gain = -1, rate = -1;
  const auto began = std::chrono::steady_clock::now();
  // Asks the unit afresh. The reply comes but does not count, so the call fails only after its
  // timeout and leaves the caller's variables at -1.
  EXPECT_FALSE(device->AsKv140()->GetInputState(select, gain, rate, true));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1900ms);
  EXPECT_EQ(select, -1);
}

// --- KV260 ---------------------------------------------------------------------

TEST_F(AmbrelinkDeviceTest, Kv260Tuners) {
  TestSupport::LogCapture log;
  FakeAmbrelinkUnit::Behaviour behaviour;
  behaviour.fmFreq = {1, 2, 3};  // three entries for two tuners: ignored
  behaviour.fmRssi = {40, 50};
  behaviour.rdsText = {L"news", L"music"};
  FakeAmbrelinkUnit unit(L"127.0.0.1", 0, UnitAnswer(L"KV260", 2, 1), behaviour);
  ASSERT_TRUE(unit.Bound());
  auto device = Make(1);
  ASSERT_TRUE(device->Init(Connect(unit)).IsOk());
  // Init itself asks a KV260 for frequencies, quality and RDS data, once each; the getters called
  // with false below return what came of that.
  EXPECT_EQ(unit.Count(L"get_fm_freq"), 1);
  EXPECT_EQ(unit.Count(L"get_fm_quality"), 1);
  EXPECT_EQ(unit.Count(L"get_rds_data"), 1);
  EXPECT_TRUE(log.WaitFor(L"Freq list size is not correct"));
  Ambrelink::IDeviceKv260* kv260 = device->AsKv260();
  std::vector<int32_t> freq;
  ASSERT_TRUE(kv260->GetFmFreq(freq, false));
  // The list of three was ignored, so both tuners still have the frequency the device starts with.
  EXPECT_EQ(freq, (std::vector<int32_t>{100500, 100500}));
  std::vector<Ambrelink::FmQuality> quality;
  ASSERT_TRUE(kv260->GetFmQuality(quality, false));
  ASSERT_EQ(quality.size(), 2u);
  // The quality lists are joined by position: tuner 1 gets the second rssi value, 50.
  EXPECT_EQ(quality[1].rssi, 50);
  EXPECT_EQ(quality[1].snr, 1);
  std::vector<Ambrelink::RdsData> rds;
  ASSERT_TRUE(kv260->GetRdsData(rds, false));
  ASSERT_EQ(rds.size(), 2u);
  EXPECT_EQ(rds[0].text, L"news");

  // Set: the first two entries go, and are read back.
  ASSERT_TRUE(kv260->SetFmFreq({98000, 99000, 7}));
  // A unit with two inputs has two tuners, so the third entry, 7, is cut off before sending.
  EXPECT_EQ(unit.Last<Network::JsonMsgSetFmFreq>(L"set_fm_freq")->freq, (std::vector<int32_t>{98000, 99000}));
  ASSERT_TRUE(kv260->GetFmFreq(freq, false));
  EXPECT_EQ(freq, (std::vector<int32_t>{98000, 99000}));

  // Quality lists of unequal length: ignored, and the query times out.
  behaviour = unit.GetBehaviour();
  behaviour.fmRssi = {40};
  unit.SetBehaviour(behaviour);
  EXPECT_FALSE(kv260->GetFmQuality(quality, true));
  EXPECT_TRUE(log.WaitFor(L"Fm quality list size is not correct"));
  // The rejected reply did not overwrite the last good values, so tuner 1 still shows 50.
  ASSERT_TRUE(kv260->GetFmQuality(quality, false));
  EXPECT_EQ(quality[1].rssi, 50);

  device->Deinit();
  // `kv260` points into the device, which Deinit does not destroy. The call succeeds, but the list
  // is empty because the tuners went with the connection.
  ASSERT_TRUE(kv260->GetFmFreq(freq, false));
  EXPECT_TRUE(freq.empty());
}

}  // namespace
