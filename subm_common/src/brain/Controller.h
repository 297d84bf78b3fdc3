#pragma once
// Core::Controller<Brain, Id>: the typed controller base of a program's
// controllers. It knows its brain by its own type, follows the brain's life
// (brain started, brain stopping) through two handlers it subscribes at
// construction, and keeps the key-storage subscriptions that the derived
// controller takes, so that they all end when the brain stops:
//
//   class RestController : public Core::Controller<DbService::Brain, DbService::ControllerId> {
//     RestController(DbService::Brain& brain) : Controller(brain, DbService::ControllerId::Rest) {
//       AddStorageSubscription(GetStorage()->SubscribeKey(...));
//     }
//   };
//
// Life cycle: made by the brain in its Init (after the base Init), kept in
// the brain's controller map, destroyed by the brain's Deinit. The derived
// class's own brain subscriptions follow the two of this base.
//
// Thread affinity: constructed and destroyed on the brain's initialising
// thread; OnBrainStarted runs on the brain thread, OnBrainStopping on the
// thread that stops the brain (the brain thread no longer runs then).
// The subscription list is touched by those calls only, which never overlap.

#include <cstdint>
#include <memory>
#include <vector>

#include "brain/BaseController.h"
#include "core/Event.h"
#include "storage/IKeyStorage.h"

namespace Core {

template <class Brain, class Id>
class Controller : public BaseController {
 public:
  Controller(Brain& brain, Id id) : BaseController(static_cast<int32_t>(id)), brain_(brain) {
    brain_.Subscribe(Sync::kEventBrainStarted, [this](const Sync::Event&) { OnBrainStarted(); });
    brain_.Subscribe(Sync::kEventBrainStopping, [this](const Sync::Event&) { OnBrainStopping(); });
  }
  ~Controller() override = default;

  // Called when the brain has started; nothing to do in the base.
  virtual void OnBrainStarted() {}
  // Cancels every key-storage subscription of the list and empties it.
  virtual void OnBrainStopping() { CancelStorageSubscriptions(); }

  // What OnBrainStopping of the base does; the brain's Deinit calls it again
  // (the list is empty by then).
  void CancelStorageSubscriptions() {
    const std::shared_ptr<Storage::IKeyStorage>& storage = brain_.GetStorage();
    if (storage) {
      for (Storage::NotifyHandle handle : storageSubscriptions_) storage->Unsubscribe(handle);
    }
    storageSubscriptions_.clear();
  }

  Brain& GetBrain() const { return brain_; }
  size_t StorageSubscriptionCount() const { return storageSubscriptions_.size(); }

 protected:
  // Keeps a handle of SubscribeKey, SubscribeType or SubscribeAll of the
  // brain's key storage for cancelling at brain stopping.
  void AddStorageSubscription(Storage::NotifyHandle handle) { storageSubscriptions_.push_back(handle); }

 private:
  Brain& brain_;
  std::vector<Storage::NotifyHandle> storageSubscriptions_;
};

}  // namespace Core
