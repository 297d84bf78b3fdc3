// The audio system's discovery of Ambrelink units through the real search
// (the driver table's own hooks, a broadcast per interface) against a
// stand-in unit on a loopback subnet of its own, with an interface list the
// test puts in place.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/FakeAmbrelinkUnit.h"
#include "../../../subm_common/tests/support/LogCapture.h"
#include "audiodevs/AudioSystem.h"
#include "audiodevs/IAmbrelinkDevice.h"

namespace {

using media::AudioDeviceRef;
using media::AudioDeviceType;
using media::AudioDriverType;
using TestSupport::FakeAmbrelinkUnit;

// Puts a fixed interface list in place for the life of the object.
class Interfaces {
 public:
  explicit Interfaces(std::vector<Ambrelink::IPv4Interface> list)
      : previous_(Ambrelink::SetIPv4InterfaceSource([list](std::vector<Ambrelink::IPv4Interface>& out) {
          out = list;
          return true;
        })) {}
  ~Interfaces() { Ambrelink::SetIPv4InterfaceSource(previous_); }

 private:
  Ambrelink::IPv4InterfaceSource previous_;
};

TEST(AudioSystemDiscovery, AnInterfaceThatFailsHidesNoUnitOfTheOthers) {
  // A /30 subnet of 127.3.0.0/16 per attempt, so that parallel test
  // processes meet on no address: the search goes out from .1 to the
  // subnet's broadcast address .3, where the unit listens.
  std::mt19937 random(uint32_t(::getpid()) * 7919u + uint32_t(std::random_device()()));
  FakeAmbrelinkUnit::Answer answer;
  answer.unitId = L"unit-7";
  answer.inputs = 2;
  answer.outputs = 1;
  std::unique_ptr<FakeAmbrelinkUnit> unit;
  std::wstring local;
  for (int attempt = 0; attempt < 20 && !(unit && unit->Bound()); ++attempt) {
    const std::wstring subnet = L"127.3." + std::to_wstring(random() % 250 + 1) + L".";
    const uint32_t base = uint32_t(random() % 60 + 1) * 4;
    local = subnet + std::to_wstring(base + 1);
    unit = std::make_unique<FakeAmbrelinkUnit>((subnet + std::to_wstring(base + 3)).c_str(),
                                               Ambrelink::kDiscoveryPort, answer);
  }
  ASSERT_TRUE(unit->Bound());
  const Interfaces interfaces({
      {L"192.0.2.1", L"255.255.255.0"},  // not an address of this machine: its search fails
      {local, L"255.255.255.252"},
  });
  TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);
  ASSERT_TRUE(log.HasLog());

  media::AudioSystem system;
  std::vector<AudioDeviceRef> refs;
  system.GetCaptureDevices(refs, {AudioDriverType::Ambrelink}, true);
  EXPECT_EQ(unit->Finds(), 1);
  EXPECT_EQ(refs, (std::vector<AudioDeviceRef>{{L"unit-7", AudioDeviceType::Capture, AudioDriverType::Ambrelink}}));
  EXPECT_TRUE(system.IsAmbrelinkPresent(L"unit-7"));
  const std::shared_ptr<Ambrelink::DeviceInfoEx> info = system.GetAmbrelinkDevice(L"unit-7");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->localAddress, Network::SockAddr(local.c_str(), Ambrelink::kDiscoveryPort));
  // The failure is reported all the same.
  ASSERT_TRUE(log.WaitFor(L"Ambrelink discovery failed"));
  const std::wstring line = log.Matching(L"Ambrelink discovery failed").front();
  EXPECT_NE(line.find(L"units found and kept: 1"), std::wstring::npos) << line;
  EXPECT_NE(line.find(L"192.0.2.1"), std::wstring::npos) << line;
}

}  // namespace
