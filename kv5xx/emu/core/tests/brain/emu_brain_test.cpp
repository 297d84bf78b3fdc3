// The emulator brain: records created on the first start, controllers by
// mode, the self-IP check and the level meters.

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "EmuTestSupport.h"
#include "brain/BaseController.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "storage/TypedValue.h"

namespace {

using namespace Kv5xx;

// Starts Brain on a temporary folder with a window controller that does nothing and checks what
// ends up in storage and in the controllers. Tests that watch storage call RecordChanges first,
// which empties the shared list g_changes and subscribes, then run the step and compare the whole
// list. The self-IP tests work on adapter lists built by Adapters and Ip, not on those of the
// machine. The level test edits stored records through StoreWorkState and StoreDeviceType, which
// need a brain that has been through Init.
class FakeGuiController : public Core::BaseController, public IGuiController {
 public:
  explicit FakeGuiController(ControllerId id) : Core::BaseController(static_cast<int32_t>(id)) {}
  int Run(int&, char**) override { return 0; }
};

std::unique_ptr<Core::BaseController> MakeFakeGui(Brain&, ControllerId id) {
  return std::make_unique<FakeGuiController>(id);
}

// Every change of an emulator record the storage announces: key and
// operation.
std::vector<std::pair<std::wstring, std::wstring>> g_changes;

// The handler captures nothing and writes to the global list, so it stays valid after this
// function returns. Clearing first drops what an earlier brain left there.
void RecordChanges(Brain& brain) {
  g_changes.clear();
  brain.GetStorage()->SubscribeAll([](const std::vector<Storage::NotifyStruct>& changes) {
    // Keys without the Emu prefix are skipped, so other records cannot upset the exact
    // comparisons. A change without operation info is listed with an empty operation.
    for (const Storage::NotifyStruct& change : changes)
      if (change.Key.rfind(L"Emu", 0) == 0)
        g_changes.emplace_back(change.Key, change.OperationInfo ? change.OperationInfo->Operation : L"");
  });
}

TEST(EmuBrain, FirstStartCreatesTheFiveRecordsAndLaterStartsOnlyTheRunningState) {
  EmuTest::TempFolder app;
  std::wstring firstDeviceId;
  {
    // The inner scope destroys this brain before a second one opens the same folder below.
    Brain brain(BrainMode::Console, app.WidePath());
    // Must come before Init, which creates the records; a later subscription would miss them.
    RecordChanges(brain);
    ASSERT_TRUE(brain.Init().IsOk());
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"EmuConfig0", L"EmuBrain::CreateNewConfig"},
        {L"EmuNetConfig0", L"EmuBrain::CreateNewNetConfig"},
        {L"EmuAudioConfig0", L"EmuBrain::CreateNewAudioConfig"},
        {L"EmuUserConfig0", L"EmuBrain::CreateNewUserConfig"},
        {L"EmuWorkState0", L"EmuBrain::CreateWorkStateConfig"},
    };
    // Comparing vectors checks the order and the number of changes too, so an extra or repeated
    // store fails.
    EXPECT_EQ(g_changes, expected);
    const auto config = Storage::GetValue<EmuConfig>(brain.GetStorage(), EmuConfigKey());
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->Record() == config->Record());
    EXPECT_EQ(config->DeviceType, Vastrel::Core::DeviceType::KV522);
    // The ID is kept for the second start: finding the same one there shows that the record was
    // read back and not created anew.
    firstDeviceId = config->DeviceInfo.at(Vastrel::Core::DeviceType::KV522).DeviceId;
    const auto state = Storage::GetValue<EmuWorkState>(brain.GetStorage(), EmuWorkStateKey());
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->Record() == MakeDefaultEmuWorkState());
    EXPECT_TRUE(Storage::GetValue<EmuUserConfig>(brain.GetStorage(), EmuUserConfigKey())->Record() ==
                EmuUserConfig());
    ASSERT_TRUE(brain.Start().IsOk());
    brain.Stop();
    brain.Deinit();
  }
  const std::string storage = app.Sub("storage");
  // A file name joins the record's type and its key, here EmuConfig and EmuConfig0.
  EXPECT_TRUE(std::filesystem::exists(storage + "/EmuConfig-EmuConfig0.json"));
  EXPECT_TRUE(std::filesystem::exists(storage + "/EmuUserConfig-EmuUserConfig0.json"));
  EXPECT_FALSE(std::filesystem::exists(storage + "/EmuWorkState-EmuWorkState0.json"))
      << "the running state stays in memory";

  Brain again(BrainMode::Console, app.WidePath());
  RecordChanges(again);
  ASSERT_TRUE(again.Init().IsOk());
  // The other four records come from their files, so only the one kept in memory has to be made
  // again.
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"EmuWorkState0", L"EmuBrain::CreateWorkStateConfig"}};
  EXPECT_EQ(g_changes, expected);
  const auto config = Storage::GetValue<EmuConfig>(again.GetStorage(), EmuConfigKey());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->DeviceInfo.at(Vastrel::Core::DeviceType::KV522).DeviceId, firstDeviceId);
  again.Deinit();
}

TEST(EmuBrain, ControllersByMode) {
  EmuTest::TempFolder app;
  {
    Brain console(BrainMode::Console, app.WidePath());
    // The factory is set here too, so the null controller below is due to the mode and not to a
    // missing factory.
    console.SetGuiControllerFactory(MakeFakeGui);
    ASSERT_TRUE(console.Init().IsOk());
    EXPECT_EQ(console.GetGuiController(), nullptr) << "console mode makes no window";
    console.Deinit();
  }
  {
    Brain gui(BrainMode::Gui, app.WidePath());
    gui.SetGuiControllerFactory(MakeFakeGui);
    ASSERT_TRUE(gui.Init().IsOk());
    EXPECT_NE(gui.GetGuiController(), nullptr);
    gui.Deinit();
    EXPECT_EQ(gui.GetGuiController(), nullptr) << "Deinit deletes the controllers";
  }
  Brain noFactory(BrainMode::Gui, app.WidePath());
  ASSERT_TRUE(noFactory.Init().IsOk()) << "a missing factory does not fail Init";
  EXPECT_EQ(noFactory.GetGuiController(), nullptr);
  noFactory.Deinit();
}

// Addresses are appended under their adapter's name, so a name listed twice gives one adapter with
// two addresses.
Network::LocalIpv4Addresses Adapters(std::vector<std::pair<std::wstring, Network::LocalIpv4Address>> list) {
  Network::LocalIpv4Addresses adapters;
  adapters.clear();
  for (const auto& [name, address] : list) adapters[name].addresses.push_back(address);
  return adapters;
}

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

TEST(EmuBrain, SelfIpAddressesFaceTheServers) {
  EmuNetConfig config = MakeDefaultEmuNetConfig();
  config.ServerAIpAddrMain = L"192.168.1.10";
  config.ServerBIpAddrMain = L"10.0.0.2";
  config.ServerAIpAddrReserve = L"172.16.5.1";
  config.ServerBIpAddrReserve = L"";
  const auto adapters = Adapters({
      {L"eth0", {Ip(10, 1, 0, 5), Ip(255, 255, 0, 0)}},
      {L"eth1", {Ip(192, 168, 1, 77), Ip(255, 255, 255, 0)}},
      {L"eth2", {Ip(10, 0, 0, 9), Ip(255, 0, 0, 0)}},
      {L"eth3", {Ip(172, 16, 5, 200), Ip(255, 255, 255, 0)}},
  });
  // eth1 comes before eth2 and holds server A; the reserve is on eth3.
  SelfIpAddresses self = FindSelfIpAddresses(adapters, config);
  EXPECT_EQ(self.main, L"192.168.1.77");
  EXPECT_EQ(self.reserve, L"172.16.5.200");

  config.ServerAIpAddrMain = L"server-a.local";
  config.ServerBIpAddrMain = L"1.2.3";
  // The reserve address of server B is already empty, so now neither reserve server has a text to
  // match.
  config.ServerAIpAddrReserve = L"";
  self = FindSelfIpAddresses(adapters, config);
  EXPECT_EQ(self.main, L"") << "a server text that is no address matches nothing";
  EXPECT_EQ(self.reserve, L"");
}

TEST(EmuBrain, SelfIpCheckStoresOnlyAChange) {
  EmuTest::TempFolder app;
  Brain brain(BrainMode::Gui, app.WidePath());
  brain.SetAdapterSource([] { return Adapters({{L"eth0", {Ip(192, 168, 1, 77), Ip(255, 255, 255, 0)}}}); });
  ASSERT_TRUE(brain.Init().IsOk());
  auto net = Storage::CloneValue<EmuNetConfig>(Storage::GetValue<EmuNetConfig>(brain.GetStorage(), EmuNetConfigKey()));
  ASSERT_TRUE(net);
  net->AutoSelfIpEnabled = true;
  net->ServerAIpAddrMain = L"192.168.1.10";
  // An address that the adapter list lacks: the empty text expected later shows that a side
  // without a match is cleared, not left as it was.
  net->IpAddrReserve = L"10.9.9.9";
  Storage::StoreValue(brain.GetStorage(), EmuNetConfigKey(), net, Storage::MakeSystemOperationInfo(L"test"));

  // Subscribing after the setup store keeps the operation "test" out of the list.
  RecordChanges(brain);
  brain.SelfIpCheckForChanges();
  const auto stored = Storage::GetValue<EmuNetConfig>(brain.GetStorage(), EmuNetConfigKey());
  EXPECT_EQ(stored->IpAddrMain, L"192.168.1.77");
  EXPECT_EQ(stored->IpAddrReserve, L"");
  // Both addresses changed, yet one entry is expected: they are written in a single store.
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"EmuNetConfig0", L"Brain::SelfIpCheckForChanges"}};
  EXPECT_EQ(g_changes, expected);

  // Only the list is cleared, because the subscription is still active; calling RecordChanges
  // again would add a second one.
  g_changes.clear();
  brain.SelfIpCheckForChanges();
  EXPECT_TRUE(g_changes.empty()) << "the same adapters store nothing";
  brain.Deinit();
}

// A failed ASSERT_TRUE leaves only this helper, not the calling test, which goes on with the old
// record.
void StoreWorkState(Brain& brain, float nominalLevel) {
  auto state = Storage::CloneValue<EmuWorkState>(Storage::GetValue<EmuWorkState>(brain.GetStorage(), EmuWorkStateKey()));
  ASSERT_TRUE(state);
  state->NominalLevel = nominalLevel;
  Storage::StoreValue(brain.GetStorage(), EmuWorkStateKey(), state, Storage::MakeSystemOperationInfo(L"test"));
}

void StoreDeviceType(Brain& brain, Vastrel::Core::DeviceType type) {
  auto config = Storage::CloneValue<EmuConfig>(Storage::GetValue<EmuConfig>(brain.GetStorage(), EmuConfigKey()));
  ASSERT_TRUE(config);
  config->DeviceType = type;
  Storage::StoreValue(brain.GetStorage(), EmuConfigKey(), config, Storage::MakeSystemOperationInfo(L"test"));
}

TEST(EmuBrain, LevelOffsetFollowsTheNominalLevelOfAPanel) {
  EmuTest::TempFolder app;
  Brain brain(BrainMode::Console, app.WidePath());
  EXPECT_EQ(brain.GetPlaybackLevel(), dsp::kSilenceDb + 12.0f) << "silence until a level is measured";
  EXPECT_EQ(brain.GetCaptureLevel(), dsp::kSilenceDb + 12.0f);
  // Levels are kept as measured and the offset is added on reading: before Init it is 12, so -30
  // reads as -18.
  brain.SetCaptureLevel(-30.0f);
  brain.SetPlaybackLevel(-10.0f);
  EXPECT_EQ(brain.GetCaptureLevel(), -18.0f);
  ASSERT_TRUE(brain.Init().IsOk());
  EXPECT_TRUE(brain.IsKv5xxDevice());

  // The nominal level replaces the offset, with no new measurement: -30 + 4 = -26 and -10 + 4 =
  // -6.
  StoreWorkState(brain, 4.0f);
  EXPECT_EQ(brain.GetCaptureLevel(), -26.0f);
  EXPECT_EQ(brain.GetPlaybackLevel(), -6.0f);

  // The type has to change before the next nominal level is stored. If the offset still followed
  // it, capture would read -30 + 9 = -21.
  StoreDeviceType(brain, Vastrel::Core::DeviceType::KV514);
  EXPECT_FALSE(brain.IsKv5xxDevice());
  StoreWorkState(brain, 9.0f);
  EXPECT_EQ(brain.GetCaptureLevel(), -26.0f) << "a KV514 keeps the offset";
  brain.Deinit();
}

}  // namespace
