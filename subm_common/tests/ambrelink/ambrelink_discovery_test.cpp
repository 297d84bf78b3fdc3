// Discovery of Ambrelink units against stand-in units of our own on
// loopback addresses: each test puts its own interface list in place (one
// /30 subnet of 127.0.0.0/8 per interface, so that parallel test processes
// use different addresses), and the stand-ins listen on the subnets'
// broadcast addresses at the discovery port.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../support/FakeAmbrelinkUnit.h"
#include "audiodevs/IAmbrelinkDevice.h"
#include "json/transport/JsonMsgAsioDriver.h"

namespace {

using Ambrelink::DeviceInfoEx;
using Ambrelink::IPv4Interface;
using TestSupport::FakeAmbrelinkUnit;

// Puts a fixed interface list in place for the life of the object.
class Interfaces {
 public:
  explicit Interfaces(std::vector<IPv4Interface> list, bool ok = true)
      : previous_(Ambrelink::SetIPv4InterfaceSource([list, ok](std::vector<IPv4Interface>& out) {
          out = list;
          return ok;
        })) {}
  ~Interfaces() { Ambrelink::SetIPv4InterfaceSource(previous_); }

 private:
  Ambrelink::IPv4InterfaceSource previous_;
};

std::vector<const DeviceInfoEx*> Named(const std::vector<DeviceInfoEx>& devices, const std::wstring& id) {
  std::vector<const DeviceInfoEx*> out;
  for (const DeviceInfoEx& device : devices)
    if (device.unitId == id) out.push_back(&device);
  return out;
}

TEST(AmbrelinkDiscovery, FindsTheUnitsOfEveryInterfaceWithinTwoSeconds) {
  FakeAmbrelinkUnit::Answer prompt;
  prompt.unitId = L"A-1";
  prompt.unitType = L"KV2";
  prompt.rtpPort = 70000;
  prompt.copies = 2;  // answers twice: listed twice
  FakeAmbrelinkUnit::Answer other;
  other.unitId = L"C-1";
  FakeAmbrelinkUnit::Answer late;
  late.unitId = L"D-late";
  late.delay = std::chrono::milliseconds(2500);
  FakeAmbrelinkUnit unitA(L"127.0.0.7", Ambrelink::kDiscoveryPort, prompt);
  FakeAmbrelinkUnit unitC(L"127.0.0.11", Ambrelink::kDiscoveryPort, other);
  FakeAmbrelinkUnit unitD(L"127.0.0.15", Ambrelink::kDiscoveryPort, late);
  ASSERT_TRUE(unitA.Bound() && unitC.Bound() && unitD.Bound());
  Interfaces interfaces({
      {L"127.0.0.5", L"255.255.255.252"},
      {L"192.0.2.1", L"255.255.255.0"},  // not an address of this machine: its bind fails
      {L"127.0.0.9", L"255.255.255.252"},
      {L"127.0.0.13", L"255.255.255.252"},
  });

  std::vector<DeviceInfoEx> devices(3);  // emptied first
  const auto began = std::chrono::steady_clock::now();
  ErrInfo result = Ambrelink::FindActiveDevices(devices);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, std::chrono::seconds(2));

  // The failing interface's text, and the units of the others.
  EXPECT_FALSE(result.IsOk());
  EXPECT_FALSE(result.GetText().empty());
  EXPECT_EQ(result.GetText().find(L"\r\n"), std::wstring::npos) << result.GetText();  // one failure
  result.SetChecked();
  EXPECT_EQ(unitA.Finds(), 1);
  EXPECT_EQ(unitA.FindSource(), Network::SockAddr(L"127.0.0.5", 15001));

  const auto a = Named(devices, L"A-1");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0]->localAddress, Network::SockAddr(L"127.0.0.5", 15001));
  EXPECT_EQ(a[0]->deviceAddress, Network::SockAddr(L"127.0.0.7", 15001));
  EXPECT_EQ(a[0]->unitType, 2);
  EXPECT_EQ(a[0]->rtpPort, 4464);
  EXPECT_EQ(a[0]->sampleRate, 48000);
  const auto c = Named(devices, L"C-1");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->localAddress, Network::SockAddr(L"127.0.0.9", 15001));
  EXPECT_EQ(c[0]->deviceAddress, Network::SockAddr(L"127.0.0.11", 15001));
  EXPECT_EQ(unitD.Finds(), 1);
  EXPECT_TRUE(Named(devices, L"D-late").empty());
  EXPECT_EQ(devices.size(), 3u);
  // In interface order.
  EXPECT_EQ(devices[2].unitId, L"C-1");
}

TEST(AmbrelinkDiscovery, TwoFailingInterfacesJoinTheirTextsAndAFailedListIsReported) {
  {
    Interfaces interfaces({{L"192.0.2.1", L"255.255.255.0"}, {L"not-an-address", L"255.0.0.0"}});
    std::vector<DeviceInfoEx> devices;
    ErrInfo result = Ambrelink::FindActiveDevices(devices);
    EXPECT_NE(result.GetText().find(L"\r\n"), std::wstring::npos) << result.GetText();
    EXPECT_NE(result.GetText().find(L"Invalid interface address not-an-address"), std::wstring::npos);
    EXPECT_TRUE(devices.empty());
  }
  Interfaces failing({}, false);
  std::vector<DeviceInfoEx> devices;
  EXPECT_EQ(Ambrelink::FindActiveDevices(devices).GetText(),
            L"Error enumerating network interfaces (sensing Ambrelink devices)");
}

TEST(AmbrelinkDiscovery, ALoopbackOnlyHostSearchesNothing) {
  // The system's own list never holds loopback addresses, and every record
  // is a dotted address with a dotted mask.
  std::vector<IPv4Interface> system;
  ASSERT_TRUE(Ambrelink::GetIPv4Interfaces(system));
  for (const IPv4Interface& record : system) {
    EXPECT_NE(record.address.rfind(L"127.", 0), 0u) << record.address;
    EXPECT_TRUE(Network::SockAddr(record.mask.c_str(), 0).IsValid()) << record.mask;
  }
  // A stand-in on the loopback broadcast address would hear a search.
  FakeAmbrelinkUnit listener(L"127.255.255.255", Ambrelink::kDiscoveryPort, {});
  Interfaces loopbackOnly({});
  std::vector<DeviceInfoEx> devices(2);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(Ambrelink::FindActiveDevices(devices).IsOk());
  EXPECT_TRUE(devices.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  EXPECT_EQ(listener.Finds(), 0);
}

TEST(AmbrelinkDiscovery, AnswersAreBoundedPerInterface) {
  Ambrelink::BroadcastReceiver receiver;
  receiver.localAddress = Network::SockAddr(L"127.0.0.5", 15001);
  const uint64_t droppedBefore = Ambrelink::GetDroppedDiscoveryAnswers();
  auto answer = std::make_shared<Network::JsonMsgDevInfo>();
  answer->unitId = L"flood";
  for (int i = 0; i < 300; ++i) receiver.OnMsgReceived(nullptr, answer, Network::SockAddr(L"127.0.0.7", 15001));
  receiver.OnMsgReceived(nullptr, std::make_shared<Network::JsonMsgBypass>(), Network::SockAddr(L"127.0.0.7", 15001));
  EXPECT_EQ(receiver.found.size(), Ambrelink::kMaxAnswersPerInterface);
  EXPECT_EQ(Ambrelink::GetDroppedDiscoveryAnswers() - droppedBefore, 300u - Ambrelink::kMaxAnswersPerInterface);
}

}  // namespace
