#pragma once
// DbService::RestController: the service's only controller (id 1). At
// construction it makes sure the configuration record "Config" is stored
// (the stored one written back, so the file holds every key in the current
// form, or a default one); when the brain has started it builds the
// database context and the REST server from the record and opens the
// listeners; when the brain stops it stops the server.
//
// Life cycle: made by DbService::Brain::Init, destroyed by the brain's
// Deinit after the server was stopped at brain stopping, so no request
// outlives the database context.
//
// Thread affinity: constructed and destroyed on the main thread; Start runs
// on the brain thread (brain started), the stop handler on the main thread
// (brain stopping, after the brain thread ended), so the server and context
// members are never touched by two threads at once.

#include <memory>
#include <string>

#include "brain/Controller.h"
#include "core/ErrInfo.h"
#include "core/Event.h"
#include "db_service/core/ControllerId.h"
#include "db_service/core/DatabaseContext.h"
#include "db_service/core/HttpServer.h"

class IDebugLog;

namespace Web {

// A server that can be started and stopped.
class IServer {
 public:
  virtual ~IServer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Reserved() = 0;
};

}  // namespace Web

namespace DbService {

class Brain;

// Posted to the brain when a listener opened (Opened) or failed to open.
struct RestServerListenerStateChanged : Sync::Event {
  static constexpr int32_t kId = 23;
  RestServerListenerStateChanged(std::wstring address, bool opened)
      : Sync::Event(kId), Address(std::move(address)), Opened(opened) {}
  std::wstring Address;
  bool Opened;
};

// The TLS files of the secure listeners beside the program:
// certs/rest/server.pem (chain and key) and certs/rest/dh4096.pem, TLS 1.3.
Web::Restinio::TlsConfig MakeTlsConfig(const std::string& programFolder);

class RestController : public Core::Controller<Brain, ControllerId> {
 public:
  RestController(Brain& brain, ControllerId id);
  ~RestController() override;

  // Builds the database context and the server from the stored record and
  // starts the server. Always a success: a missing record or an empty
  // address list leaves the service without listeners.
  ErrInfo Start();

  // The context of the current start; empty before Start or without a record.
  const RestApi::DatabaseContext* GetDatabaseContext() const { return databaseContext_.get(); }

  std::unique_ptr<RestApi::DatabaseContext> CreateDatabaseContext() const;
  // The server of the stored record's listeners; empty without a record or
  // addresses. Throws when a TLS file cannot be loaded.
  std::shared_ptr<Web::IServer> BuildServer();

 private:
  void StoreConfig();
  void StopServer();

  std::shared_ptr<IDebugLog> debugLog_;
  std::shared_ptr<Web::IServer> server_;
  std::unique_ptr<RestApi::DatabaseContext> databaseContext_;
};

}  // namespace DbService
