// The GUI controller's subscriptions and handlers: on the brain thread each
// decides whether the window is to follow a record change or an event, and
// hands the update of GuiUpdates.h to the main thread with what it needs
// (shared stored records, the shared message, or a copy of the payload).

#include <functional>
#include <memory>
#include <utility>

#include "kv5xx/emu/core/AudioEvents.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/FrontPanelEvents.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "kv5xx/emu/gui/GuiController.h"
#include "kv5xx/emu/gui/GuiUpdates.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "storage/TypedValue.h"
#include "vastrel_common/gui/EnumValueMaps.h"

namespace Kv5xx {

namespace {

// A read-only stored record under shared ownership. The queued updates hold such pointers, so a
// record lives on until the main thread has used it, even if the storage has replaced it by then.
template <class T>
using Shared = std::shared_ptr<const Storage::TypedValue<T>>;

// The two sides of one notification, each empty when missing or of another
// type.
template <class T>
struct RecordChange {
  Shared<T> before;
  Shared<T> after;

  explicit RecordChange(const Storage::NotifyStruct& change)
      : before(Storage::CastValue<T>(std::shared_ptr<const Storage::ValueBase>(change.OldValue))),
        after(Storage::CastValue<T>(std::shared_ptr<const Storage::ValueBase>(change.NewValue))) {}

  // Both sides present and different.
  bool Changed() const { return before && after && !(before->Record() == after->Record()); }
  // A new record that differs from the previous one or has none before it.
  bool NewOrChanged() const { return after && (!before || !(before->Record() == after->Record())); }
};

// Hands over the changes of one notification one by one, in their order. A return inside f
// therefore skips a single change and not those after it. Callers name T explicitly because it
// cannot be deduced from a lambda through std::function.
template <class T>
void ForEachChange(const std::vector<Storage::NotifyStruct>& changes, const std::function<void(RecordChange<T>)>& f) {
  for (const Storage::NotifyStruct& change : changes) f(RecordChange<T>(change));
}

}  // namespace

void GuiController::SubscribeRecordsAndScreens() {
  Brain& brain = GetBrain();
  const std::shared_ptr<Storage::IKeyStorage>& storage = brain.GetStorage();
  if (storage) {
    // The subscription is kept so that the destructor can cancel it; the callback captures this
    // and must not be called once the controller is gone.
    AddStorageSubscription(storage->SubscribeKey(
        EmuConfigKey(), [this](const std::vector<Storage::NotifyStruct>& c) { OnConfigChanged(c); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuNetConfigKey(), [this](const std::vector<Storage::NotifyStruct>& c) { OnNetConfigChanged(c); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuWorkStateKey(), [this](const std::vector<Storage::NotifyStruct>& c) { OnWorkStateChanged(c); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuAudioConfigKey(), [this](const std::vector<Storage::NotifyStruct>& c) { OnAudioConfigChanged(c); }));
  }
  // These events need no storage, so they are subscribed even without one. Each event id must be
  // paired with the handler that casts to its event type, because the casts are static and nothing
  // checks them at run time.
  brain.Subscribe(kEventServerScreen, [this](const Sync::Event& e) { OnDrawOnKv5xxScreenCmdReceived(e); });
  brain.Subscribe(kEventFrontPanelScreen, [this](const Sync::Event& e) { OnDrawOnKv514ScreenCmdReceived(e); });
  brain.Subscribe(kEventDectServerData, [this](const Sync::Event& e) { OnSetLed516NCmdReceived(e); });
  brain.Subscribe(kEventServerLed, [this](const Sync::Event& e) { OnLedCmdReceived(e); });
}

void GuiController::OnInit() {
  Brain& brain = GetBrain();
  const std::shared_ptr<Storage::IKeyStorage>& storage = brain.GetStorage();
  Shared<EmuConfig> config = Storage::GetValue<EmuConfig>(storage, EmuConfigKey());
  Shared<EmuNetConfig> net = Storage::GetValue<EmuNetConfig>(storage, EmuNetConfigKey());
  Shared<EmuWorkState> work = Storage::GetValue<EmuWorkState>(storage, EmuWorkStateKey());
  Shared<EmuAudioConfig> audio = Storage::GetValue<EmuAudioConfig>(storage, EmuAudioConfigKey());
  Shared<EmuUserConfig> user = Storage::GetValue<EmuUserConfig>(storage, EmuUserConfigKey());
  // The device and network records are required: without either, this returns before the user
  // record and the device, RTP and authorization events are subscribed. The other three records
  // may be missing and are then passed on as null.
  if (!config || !net) {
    Log(L"Internal storage error");
    return;
  }
  AddStorageSubscription(storage->SubscribeKey(
      EmuUserConfigKey(), [this](const std::vector<Storage::NotifyStruct>& c) { OnUserConfigChanged(c); }));
  QmlBridge* bridge = bridge_.get();
  // The closure owns the records through its shared pointers; the raw pointers made from them
  // inside are valid only during the call.
  InGuiThread([bridge, config, net, work, audio, user] {
    ApplyAllRecords(*bridge, config->Record(), net->Record(), work ? &work->Record() : nullptr,
                    audio ? &audio->Record() : nullptr, user ? &user->Record() : nullptr);
  });
  brain.Subscribe(kEventCaptureDeviceState, [this](const Sync::Event& e) { OnCaptureDeviceState(e); });
  brain.Subscribe(kEventPlaybackDeviceState, [this](const Sync::Event& e) { OnPlaybackDeviceState(e); });
  brain.Subscribe(kEventRtpInputState, [this](const Sync::Event& e) { OnRtpInputEvent(e); });
  brain.Subscribe(kEventUserAuthorizationServerRequest,
                  [this](const Sync::Event& e) { OnUserAuthorizationRequest(e); });
  // Shows the RTP input as stopped until an event reports otherwise. It is handed over after the
  // initial load, so it runs after it.
  SetRtpInputState(1);
  InGuiThread([bridge] { bridge->updateVolumeIndicators(); });
}

void GuiController::OnConfigChanged(const std::vector<Storage::NotifyStruct>& changes) {
  QmlBridge* bridge = bridge_.get();
  ForEachChange<EmuConfig>(changes, [this, bridge](const RecordChange<EmuConfig>& change) {
    // A first record, with nothing before it, is not shown from here; the initial load in OnInit
    // reads what is stored at that time.
    if (!change.Changed()) return;
    // Captures the bridge's address and the new record only, so the update does not depend on the
    // change object, which ends with this call.
    InGuiThread([bridge, config = change.after] { ApplyConfig(*bridge, config->Record()); });
  });
}

void GuiController::OnNetConfigChanged(const std::vector<Storage::NotifyStruct>& changes) {
  QmlBridge* bridge = bridge_.get();
  ForEachChange<EmuNetConfig>(changes, [this, bridge](const RecordChange<EmuNetConfig>& change) {
    if (!change.Changed()) return;
    InGuiThread([bridge, net = change.after] { ApplyNetConfig(*bridge, net->Record()); });
  });
}

void GuiController::OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& changes) {
  QmlBridge* bridge = bridge_.get();
  ForEachChange<EmuWorkState>(changes, [this, bridge](const RecordChange<EmuWorkState>& change) {
    if (!change.Changed()) return;
    const EmuWorkState& now = change.after->Record();
    // Switched off but not yet told of the lost connection: the next state
    // (connection gone) is the one to show.
    if (!now.Started && now.ConnectedToServer) return;
    // Read here on the brain thread, so that the main thread does not have to go to the storage; a
    // missing record is passed on as null.
    Shared<EmuConfig> config = Storage::GetValue<EmuConfig>(GetBrain().GetStorage(), EmuConfigKey());
    // The previous record is the stored one, not necessarily the last one shown. Going from
    // started and connected through stopped and connected to stopped and disconnected, the middle
    // state is skipped above, yet it is the one handed over as before.
    InGuiThread([bridge, before = change.before, after = change.after, config] {
      ApplyWorkState(*bridge, after->Record(), before->Record(), config ? &config->Record() : nullptr);
    });
  });
}

void GuiController::OnAudioConfigChanged(const std::vector<Storage::NotifyStruct>& changes) {
  QmlBridge* bridge = bridge_.get();
  ForEachChange<EmuAudioConfig>(changes, [this, bridge](const RecordChange<EmuAudioConfig>& change) {
    // Unlike the device and network records, a first audio record counts too, because OnInit goes
    // on without one and the window may not have shown any yet.
    if (!change.NewOrChanged()) return;
    InGuiThread([bridge, audio = change.after] { ApplyAudioConfig(*bridge, audio->Record()); });
  });
}

void GuiController::OnUserConfigChanged(const std::vector<Storage::NotifyStruct>& changes) {
  QmlBridge* bridge = bridge_.get();
  ForEachChange<EmuUserConfig>(changes, [this, bridge](const RecordChange<EmuUserConfig>& change) {
    // A first user record, where none was stored, is applied like a change.
    if (!change.NewOrChanged()) return;
    // Captures this besides the bridge because the language change is a member function. The
    // previous record may be null here, which tells ApplyUserConfig that there is nothing to
    // compare with.
    InGuiThread([this, bridge, before = change.before, after = change.after] {
      const EmuUserConfig& now = after->Record();
      // The result decides whether the language is switched. This already runs on the main thread,
      // so the language steps are carried out at once, after the record has been applied.
      if (ApplyUserConfig(*bridge, now, before ? &before->Record() : nullptr)) {
        ChangeUiLanguage(VastrelCommon::Ui::ToUiLanguage(static_cast<uint32_t>(now.Language)));
      }
    });
  });
}

void GuiController::OnDrawOnKv5xxScreenCmdReceived(const Sync::Event& event) {
  // Copying the shared pointer keeps the message alive after the event itself is gone; an event
  // without a message is dropped.
  std::shared_ptr<Network::JsonMsg> message = static_cast<const ServerScreenEvent&>(event).data;
  if (!message) return;
  QmlBridge* bridge = bridge_.get();
  InGuiThread([bridge, message] { DrawServerScreen(*bridge, *message); });
}

void GuiController::OnDrawOnKv514ScreenCmdReceived(const Sync::Event& event) {
  std::shared_ptr<DevAvivov::FrontPanelMsg> message = static_cast<const FrontPanelScreenEvent&>(event).data;
  if (!message) return;
  QmlBridge* bridge = bridge_.get();
  InGuiThread([bridge, message] { DrawFrontPanelScreen(*bridge, *message); });
}

void GuiController::OnSetLed516NCmdReceived(const Sync::Event& event) {
  // The payload is copied by value because the queued function runs after this handler has
  // returned and must not refer to the event.
  const DevAvivov::Message::Dect516NServerData data = static_cast<const DectServerDataEvent&>(event).data;
  QmlBridge* bridge = bridge_.get();
  InGuiThread([bridge, data] { SetDectLamps(*bridge, data.bytes); });
}

void GuiController::OnLedCmdReceived(const Sync::Event& event) {
  std::shared_ptr<Network::JsonMsg> message = static_cast<const ServerLedEvent&>(event).data;
  if (!message) return;
  QmlBridge* bridge = bridge_.get();
  InGuiThread([bridge, message] { SetServerLed(*bridge, *message); });
}

void GuiController::OnCaptureDeviceState(const Sync::Event& event) {
  // A copy of the flag and the text; the text becomes a QString only on the main thread, when the
  // update runs.
  const std::pair<bool, std::wstring> state = static_cast<const CaptureDeviceStateEvent&>(event).data;
  QmlBridge* bridge = bridge_.get();
  InGuiThread([bridge, state] { bridge->setCaptureDeviceErrState(state.first, QString::fromStdWString(state.second)); });
}

void GuiController::OnPlaybackDeviceState(const Sync::Event& event) {
  const std::pair<bool, std::wstring> state = static_cast<const PlaybackDeviceStateEvent&>(event).data;
  QmlBridge* bridge = bridge_.get();
  InGuiThread(
      [bridge, state] { bridge->setPlaybackDeviceErrState(state.first, QString::fromStdWString(state.second)); });
}

void GuiController::OnRtpInputEvent(const Sync::Event& event) {
  // Goes through the same filter as the initial state: 0 switches the flag on, 1 switches it off,
  // and any other value of the event is ignored.
  SetRtpInputState(static_cast<int>(static_cast<const RtpInputStateEvent&>(event).data));
}

void GuiController::OnUserAuthorizationRequest(const Sync::Event& event) {
  // The whole event is copied, since the reference is not to be used after the handler returns;
  // the copy is then moved into the closure, which spares a second one.
  UserAuthorizationServerRequestEvent request = static_cast<const UserAuthorizationServerRequestEvent&>(event);
  QmlBridge* bridge = bridge_.get();
  InGuiThread([bridge, request = std::move(request)] { ApplyUserAuthorization(*bridge, request); });
}

}  // namespace Kv5xx
