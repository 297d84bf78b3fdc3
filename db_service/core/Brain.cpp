/*
 * Ties the REST controller to the base brain's life cycle: Init registers it after the base's
 * step, and Deinit cancels its subscriptions before the base's step. A base failure is returned at
 * once, so no controller is registered on a base that failed to initialise.
 */
#include "db_service/core/Brain.h"

#include "brain/Controller.h"
#include "db_service/core/ControllerId.h"
#include "db_service/core/RestController.h"

namespace DbService {

Core::BaseBrainParams Brain::MakeParams() {
  Core::BaseBrainParams params;
  params.ConfigDefaults.OperationLogEnabled = false;
  params.ConfigDefaults.OperationLogRetentionDays = 365;
  params.ConfigDefaults.OperationLogTotalBytesLimit = 0;
  params.ConfigDefaults.RedundancyOperationLogEnabled = true;
  params.ConfigDefaults.WatchDogTimeoutSec = 0;
  params.ConfigDefaults.IgnoreStorageReadFailure = false;
  params.ConfigDefaults.NetworkMonitorEnabled = false;
  params.AppFolder.clear();
  params.StorageFolderName = L"storage";
  params.EditFolderName = L"storage-edit";
  params.NoTickEvents = false;
  params.ClearStorage = false;
  params.InitialValues.clear();
  return params;
}

Brain::Brain(const Core::BaseBrainParams& params) : Core::BaseBrain(params) {}

Brain::~Brain() = default;

ErrInfo Brain::Init() {
  ERRINFO(ei);
  ErrInfo base = Core::BaseBrain::Init();
  if (!base.IsOk()) return base;
  base.SetChecked();
  RegisterController(std::make_unique<RestController>(*this, ControllerId::Rest));
  return ei;
}

void Brain::RegisterController(std::unique_ptr<Core::BaseController> controller) {
  // The pointer is taken by value, so a refused controller is destroyed on return, and the caller
  // gets no sign of it.
  if (!controller || controller->GetId() == 0 || controllers_.count(controller->GetId()) != 0) return;
  AddController(std::move(controller));
}

void Brain::Deinit() {
  using ServiceController = Core::Controller<Brain, ControllerId>;
  for (auto& [id, controller] : controllers_) {
    // Must come before the base's Deinit, while the controllers are still there to be asked. The
    // cast skips a controller of another type, which has no such method to call through the base.
    if (auto* typed = dynamic_cast<ServiceController*>(controller.get())) typed->CancelStorageSubscriptions();
  }
  Core::BaseBrain::Deinit();
}

ErrInfo Brain::Start() {
  ERRINFO(ei);
  ErrInfo base = Core::BaseBrain::Start();
  if (!base.IsOk()) return base;
  base.SetChecked();
  return ei;
}

}  // namespace DbService
