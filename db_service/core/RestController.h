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

#include "brain/Controller.h"
#include "core/ErrInfo.h"
#include "db_service/core/ControllerId.h"
#include "db_service/core/DatabaseContext.h"

class IDebugLog;

namespace DbService {

class Brain;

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

 private:
  void StoreConfig();
  void StopServer();

  std::shared_ptr<IDebugLog> debugLog_;
  std::unique_ptr<RestApi::DatabaseContext> databaseContext_;
};

}  // namespace DbService
