#include "db_service/core/RestController.h"

#include "core/TextConv.h"
#include "db_service/core/Brain.h"
#include "diag/Environment.h"
#include "storage/TypedValue.h"

namespace DbService {

RestController::RestController(Brain& brain, ControllerId id) : Controller(brain, id) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();
  StoreConfig();
  brain.Subscribe(Sync::kEventBrainStarted, [this](const Sync::Event&) {
    ErrInfo started = Start();
    started.SetChecked();
  });
  brain.Subscribe(Sync::kEventBrainStopping, [this](const Sync::Event&) { StopServer(); });
}

RestController::~RestController() = default;

void RestController::StoreConfig() {
  const std::shared_ptr<Storage::IKeyStorage>& storage = GetBrain().GetStorage();
  std::shared_ptr<ConfigValue> config = Storage::GetValue<Config>(storage, kConfigKey);
  if (!config) {
    config = Storage::CreateValue<Config>();
    if (!config) config = std::make_shared<ConfigValue>();
    ApplyWrittenWhenNoneDefaults(config->Record());
  }
  Storage::StoreValue(storage, kConfigKey, config, nullptr);
}

std::unique_ptr<RestApi::DatabaseContext> RestController::CreateDatabaseContext() const {
  std::shared_ptr<ConfigValue> config = Storage::GetValue<Config>(GetBrain().GetStorage(), kConfigKey);
  if (!config) return nullptr;
  auto context = std::make_unique<RestApi::DatabaseContext>();
  context->ConnectionString = cmn::WideToUtf8(config->GetConnectionString());
  context->Config = std::move(config);
  return context;
}

ErrInfo RestController::Start() {
  ERRINFO(ei);
  databaseContext_ = CreateDatabaseContext();
  return ei;
}

void RestController::StopServer() {}

}  // namespace DbService
