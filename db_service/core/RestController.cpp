/*
 * Ties the REST server to the brain's life cycle. The constructor stores the configuration record
 * and subscribes to the brain's start and stop events. On start the record becomes a database
 * context and then a server with one listener per configured address, each with a router on that
 * one context. The context's registry of running queries is also handed to the server, so that a
 * stop can cancel what the routers have under way. Listener results travel back to the brain as
 * events.
 */
#include "db_service/core/RestController.h"

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "db_service/core/Brain.h"
#include "db_service/core/DeploymentSettings.h"
#include "db_service/core/RestinioRestRouter.h"
#include "diag/Environment.h"
#include "fs/Paths.h"
#include "storage/TypedValue.h"

namespace DbService {
namespace {

// Counted apart from the database workers, so that /api/version is still answered while slow
// queries occupy all ten of those.
constexpr size_t kServerThreads = 10;
// The requests that wait on the database at once, each on a connection of
// its own.
constexpr size_t kDatabaseWorkers = 10;

using RestHttpServer = Web::Restinio::HttpServer<RestApi::RestinioRestRouter>;

// Adapts the HTTP server to Web::IServer. The callbacks are set in the constructor, thus before
// Start can open a listener.
class RestServer : public Web::IServer {
 public:
  RestServer(std::vector<Web::Restinio::ListenerConfig<RestApi::RestinioRestRouter>> listeners, Brain& brain,
             std::shared_ptr<RestApi::RunningQueries> queries, Web::Restinio::ReplyLimits replyLimits)
      : server_(std::make_shared<RestHttpServer>(kServerThreads, std::move(listeners), kDatabaseWorkers,
                                                 replyLimits)) {
    // The callback holds its own share of the registry, so CancelAll stays valid whatever becomes
    // of the context.
    if (queries) server_->SetCancelRunningCallback([queries] { queries->CancelAll(); });
    // The brain is captured by reference and must outlive the server. The result is posted as an
    // event, so no controller state is touched from the callback.
    server_->SetOpenedCallback([&brain](const std::wstring& address, uint16_t, bool) {
      brain.PostEvent(std::make_shared<RestServerListenerStateChanged>(address, true));
    });
    server_->SetFailedCallback([&brain](const std::wstring& address, uint16_t, bool, std::exception_ptr) {
      brain.PostEvent(std::make_shared<RestServerListenerStateChanged>(address, false));
    });
  }
  void Start() override { server_->Start(); }
  void Stop() override { server_->Stop(); }
  void Reserved() override {}

 private:
  std::shared_ptr<RestHttpServer> server_;
};

}  // namespace

Web::Restinio::TlsConfig MakeTlsConfig(const std::string& programFolder) {
  Web::Restinio::TlsConfig tls;
  tls.CertificateChainFile = fs::JoinPathA(programFolder, "certs", "rest", "server.pem");
  tls.PrivateKeyFile = tls.CertificateChainFile;
  tls.DhParamsFile = fs::JoinPathA(programFolder, "certs", "rest", "dh4096.pem");
  tls.Method = 18;
  tls.KeyPassPhrase = TlsKeyPassPhrase();
  return tls;
}

RestController::RestController(Brain& brain, ControllerId id) : Controller(brain, id) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();
  // Comes before the subscriptions, so the record is in place when the start event makes Start
  // read it.
  StoreConfig();
  brain.Subscribe(Sync::kEventBrainStarted, [this](const Sync::Event&) {
    // Start reports no failure through its result, so there is nothing to act on here.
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
    // Falls back to a plain record, so that config is never null when its defaults are filled in.
    // Those defaults go into a new record only; one read from storage keeps its values.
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
  context->Queries = std::make_shared<RestApi::RunningQueries>();
  // Moved last, because the connection string above is still read from it.
  context->Config = std::move(config);
  return context;
}

std::shared_ptr<Web::IServer> RestController::BuildServer() {
  std::shared_ptr<ConfigValue> config = Storage::GetValue<Config>(GetBrain().GetStorage(), kConfigKey);
  // Needs the context that Start creates first; without it, a record or an address there is no
  // server.
  if (!config || config->RestServerAddresses.empty() || !databaseContext_) return nullptr;
  cmn::SharedInstance<EnvironmentCommon> environment;
  std::vector<Web::Restinio::ListenerConfig<RestApi::RestinioRestRouter>> listeners;
  for (const std::wstring& address : config->RestServerAddresses) {
    Web::Restinio::ListenerConfig<RestApi::RestinioRestRouter> listener;
    listener.Address = cmn::WideToUtf8(address);
    listener.Port = config->RestServerPort;
    // One router per listener, all given the same context, which therefore has to outlive the
    // server's requests.
    listener.RequestHandler = std::make_unique<RestApi::RestinioRestRouter>(*databaseContext_);
    listener.Log = environment.Get()->GetDebugLog();
    if (config->SecuredRestServer) listener.Tls = MakeTlsConfig(cmn::WideToUtf8(environment.Get()->GetAppDir()));
    listeners.push_back(std::move(listener));
  }
  const DeployedReplyLimits deployed = ReplyLimitsOfThisMachine();
  const Web::Restinio::ReplyLimits& replyLimits = deployed.Limits;
  if (debugLog_) {
    // The division drops the remainder: a budget of 1,572,864 bytes is logged as 1 MiB.
    debugLog_->Write(cmn::FormatW(L"RestServer: budget of the replies being built and in flight %llu MiB (%ls); a reply none"
                                  L" of whose writes completes for %d s is cut",
                                  static_cast<unsigned long long>(replyLimits.BudgetBytes / (1024 * 1024)),
                                  deployed.BudgetFrom, static_cast<int>(replyLimits.StallLimit.count())));
  }
  return std::make_shared<RestServer>(std::move(listeners), GetBrain(), databaseContext_->Queries, replyLimits);
}

ErrInfo RestController::Start() {
  ERRINFO(ei);
  // Made before the server, whose routers and cancel callback are built from it.
  databaseContext_ = CreateDatabaseContext();
  if (!databaseContext_) return ei;
  try {
    server_ = BuildServer();
  } catch (const std::exception& e) {
    // A TLS file that is missing or cannot be loaded: the service runs on
    // without listeners and says why.
    if (debugLog_) debugLog_->Write(L"REST server not started: " + cmn::Utf8ToWide(e.what()));
    // A throw skips the assignment, so a server from an earlier start would still be here and be
    // started below.
    server_.reset();
  }
  if (server_) server_->Start();
  return ei;
}

void RestController::StopServer() {
  // Null when no listener was configured or the build failed. The object is kept after the stop
  // and goes with the controller.
  if (server_) server_->Stop();
}

}  // namespace DbService
