/*
 * Assembles the emulated panel: stored records, network services, controllers and the level offset
 * used by the meters. Init runs the base brain first, since the storage is needed for everything
 * after it, then fills in missing records, enters the controllers for the mode and subscribes to
 * the running state. From then on, changes of that record arrive in OnWorkStateChanged, which
 * updates the atomic offset that the level getters add. Stop quiets the front-panel link before
 * the base brain drains its queue.
 */
#include "kv5xx/emu/core/Brain.h"

#include "brain/BaseController.h"
#include "core/IDebugLog.h"
#include "kv5xx/emu/core/AudioController.h"
#include "kv5xx/emu/core/ButtonPressEmulatorController.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/Kv514MessageController.h"
#include "kv5xx/emu/core/ServerMessageController.h"
#include "sockets/INetManager.h"
#include "sockets/PacketPipe.h"
#include "storage/KeyStorageFiler.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/AbonentJsonClient.h"

namespace Kv5xx {

namespace {

// A function because the base class takes its parameters in the constructor's initialiser list;
// only the application folder varies.
Core::BaseBrainParams MakeBrainParams(const std::wstring& appFolder) {
  Core::BaseBrainParams params;
  params.ConfigDefaults.OperationLogEnabled = false;
  params.ConfigDefaults.OperationLogRetentionDays = 365;
  params.ConfigDefaults.OperationLogTotalBytesLimit = 0;
  params.ConfigDefaults.RedundancyOperationLogEnabled = true;
  params.ConfigDefaults.WatchDogTimeoutSec = 0;
  params.ConfigDefaults.IgnoreStorageReadFailure = false;
  params.AppFolder = appFolder;
  params.StorageFolderName = L"storage";
  params.EditFolderName = L"storage-edit";
  params.NoTickEvents = false;
  params.ClearStorage = false;
  return params;
}

// Stores a new value of T made by `make` under `key` when nothing of type T
// is stored there.
template <class T, class Make>
void CreateWhenMissing(Storage::IKeyStorage& storage, const std::wstring& key, Make make,
                       const wchar_t* operation) {
  // A record of another type under the key also counts as missing and is replaced. `make` runs
  // only when a new record is really needed.
  if (Storage::GetValue<T>(storage, key)) return;
  std::shared_ptr<Storage::TypedValue<T>> value = Storage::CreateValue<T>();
  if (!value) return;
  value->Record() = make();
  Storage::StoreValue(storage, key, value, Storage::MakeSystemOperationInfo(operation));
}

// The first local address whose subnet holds one of the two servers, as
// text; empty when none does.
std::wstring FirstFacing(const Network::LocalIpv4Addresses& adapters, const std::wstring& first,
                         const std::wstring& second) {
  const Network::LocalIpv4Address* address = Network::FindAddressFacing(adapters, first, second);
  return address ? address->AddressToString() : std::wstring();
}

}  // namespace

// Main and reserve are looked up independently, so one can be empty while the other is found.
SelfIpAddresses FindSelfIpAddresses(const Network::LocalIpv4Addresses& adapters, const EmuNetConfig& config) {
  SelfIpAddresses result;
  result.main = FirstFacing(adapters, config.ServerAIpAddrMain, config.ServerBIpAddrMain);
  result.reserve = FirstFacing(adapters, config.ServerAIpAddrReserve, config.ServerBIpAddrReserve);
  return result;
}

// The default adapter source yields an empty list. SetAdapterSource therefore has to come before
// Init in window mode: with AutoSelfIpEnabled set, a check against the empty list finds no address
// and stores both own addresses as empty.
Brain::Brain(BrainMode mode, const std::wstring& appFolder)
    : Core::BaseBrain(MakeBrainParams(appFolder)),
      packetPipes_(std::make_shared<Network::PacketPipeManager>()),
      mode_(mode),
      adapterSource_([] { return Network::LocalIpv4Addresses(); }) {
  Log(1, L"Created");
}

Brain::~Brain() {
  Log(1, L"Destroyed");
  rtpIoHook_ = nullptr;
  // The client was created with the socket service and a plain pointer to the packet pipes, so its
  // reference is dropped before theirs.
  serverClient_.reset();
  netManager_.reset();
  packetPipes_.reset();
}

void Brain::Log(int level, const std::wstring& text) const { WriteLog(debugLog_, level, prefix_ + text); }

ErrInfo Brain::Init() {
  ERRINFO(ei);
  Log(1, L"Initialization");
  ErrInfo base = Core::BaseBrain::Init();
  if (!base.IsOk()) return base;
  base.SetChecked();

  // The running state is rebuilt at every start and never reaches a file.
  if (filer_ && storageIndex_ >= 0) filer_->ExcludeType(storageIndex_, EmuWorkStateTypeId);

  netManager_ = Network::INetManager::CreateShared(L"EmuNetmanager", true, 0, false);
  serverClient_.reset(VtlClient::CreateAbonentJsonClient(this, netManager_, packetPipes_.get()));

  // Runs before any controller is entered, so that controllers find the records already stored.
  CreateMissingRecords();

  EnterController(std::make_unique<AudioController>(*this, mode_));
  EnterController(std::make_unique<ServerMessageController>(*this, serverClient_));
  EnterController(std::make_unique<Kv514MessageController>(*this));
  if (mode_ == BrainMode::Gui) {
    // A missing factory is only logged: Init still succeeds, and GetGuiController then returns
    // null.
    if (guiFactory_) {
      EnterController(guiFactory_(*this, ControllerId::GuiController));
    } else {
      Log(0, L"Failed to run GUI: factory not set");
    }
    SelfIpCheckForChanges();
  } else {
    EnterController(std::make_unique<ButtonPressEmulatorController>(*this));
  }

  // The handler captures this brain and touches only the storage and the atomic offset, so it
  // needs no lock against the threads that read the levels.
  storage_->SubscribeKey(EmuWorkStateKey(), [this](const std::vector<Storage::NotifyStruct>& notifications) {
    OnWorkStateChanged(notifications);
  });

  if (debugLog_) debugLog_->Write(std::wstring_view(L"Brain initialized"));
  return ei;
}

void Brain::CreateMissingRecords() {
  Storage::IKeyStorage& storage = *storage_;
  CreateWhenMissing<EmuConfig>(storage, EmuConfigKey(), MakeDefaultEmuConfig, L"EmuBrain::CreateNewConfig");
  CreateWhenMissing<EmuNetConfig>(storage, EmuNetConfigKey(), MakeDefaultEmuNetConfig,
                                  L"EmuBrain::CreateNewNetConfig");
  CreateWhenMissing<EmuAudioConfig>(storage, EmuAudioConfigKey(), MakeDefaultEmuAudioConfig,
                                    L"EmuBrain::CreateNewAudioConfig");
  CreateWhenMissing<EmuUserConfig>(storage, EmuUserConfigKey(), [] { return EmuUserConfig(); },
                                   L"EmuBrain::CreateNewUserConfig");
  CreateWhenMissing<EmuWorkState>(storage, EmuWorkStateKey(), MakeDefaultEmuWorkState,
                                  L"EmuBrain::CreateWorkStateConfig");
}

void Brain::EnterController(std::unique_ptr<Core::BaseController> controller) {
  // The first controller under an id wins. A null one, one with id 0 or a later duplicate is
  // dropped silently, and a dropped controller is destroyed on return.
  if (!controller || controller->GetId() == 0 || controllers_.count(controller->GetId()) != 0) return;
  AddController(std::move(controller));
}

void Brain::Deinit() {
  Log(1, L"De-initialization");
  Core::BaseBrain::Deinit();
}

ErrInfo Brain::Start() {
  ERRINFO(ei);
  Log(1, L"Start");
  ErrInfo base = Core::BaseBrain::Start();
  if (!base.IsOk()) return base;
  base.SetChecked();
  return ei;
}

void Brain::Stop() {
  Log(1, L"Stop");
  // The brain thread's last drain handles what is queued; the front-panel
  // link must stop feeding it first, or a board that keeps sending would
  // keep the drain, and so the stop, going.
  if (auto* frontPanel = GetController<Kv514MessageController>(static_cast<int32_t>(ControllerId::Kv514MessageController))) {
    frontPanel->OnBrainStopRequested();
  }
  Core::BaseBrain::Stop();
}

IGuiController* Brain::GetGuiController() const {
  // IGuiController is not derived from the controller base, so the cast has to be a dynamic one
  // across the object. It gives null in console mode, where Init enters nothing under this id.
  return dynamic_cast<IGuiController*>(GetController(static_cast<int32_t>(ControllerId::GuiController)));
}

bool Brain::IsKv5xxDevice() const {
  // Read from the storage on each call, so a changed DeviceType counts from the next call on.
  const auto config = Storage::GetValue<EmuConfig>(storage_, EmuConfigKey());
  return config && Vastrel::Core::IsKv5xxDeviceType(config->DeviceType);
}

void Brain::SelfIpCheckForChanges() {
  const auto config = Storage::GetValue<EmuNetConfig>(storage_, EmuNetConfigKey());
  if (!config || !config->AutoSelfIpEnabled) return;
  const SelfIpAddresses self = FindSelfIpAddresses(adapterSource_(), *config);
  // Unchanged addresses end here, which avoids a needless store of the record.
  if (self.main == config->IpAddrMain && self.reserve == config->IpAddrReserve) return;
  // The edit is made on a clone, leaving the stored record untouched until StoreValue replaces it.
  // Both addresses are written together: if only the main one was found, the reserve one becomes
  // empty.
  auto changed = Storage::CloneValue<EmuNetConfig>(config);
  if (!changed) return;
  changed->IpAddrMain = self.main;
  changed->IpAddrReserve = self.reserve;
  Storage::StoreValue(storage_, EmuNetConfigKey(), changed,
                      Storage::MakeSystemOperationInfo(L"Brain::SelfIpCheckForChanges"));
}

void Brain::OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const Storage::NotifyStruct& change = notifications.front();
  const auto newState = Storage::CastValue<EmuWorkState>(change.NewValue);
  if (!newState) return;
  const auto oldState = Storage::CastValue<EmuWorkState>(change.OldValue);
  const bool differs = !oldState || oldState->Record() != newState->Record();
  // With no old state, the new one counts as different. For example, a NominalLevel of 10 makes a
  // measured -30 dB read as -20 dB. For other panels the offset keeps its last value, and a change
  // of DeviceType alone does not reach this handler, which is subscribed to the running state
  // only.
  if (differs && IsKv5xxDevice()) levelOffset_.store(newState->NominalLevel);
}

}  // namespace Kv5xx
