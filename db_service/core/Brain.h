#pragma once
// DbService::Brain: the brain of the event log service, a Core::BaseBrain
// with the service's one controller, the REST controller (id 1), which it
// creates in Init after the base has opened the key storage.
//
// Life cycle, driven by the runner (DbService::RunService) on the main
// thread: construct -> Init -> Start -> Stop -> Deinit -> destroy. A failed
// Init or Start is not followed by Stop or Deinit: the brain is destroyed.
//
// Thread affinity: as Core::BaseBrain; the controllers' brain-started
// handlers run on the brain thread, the brain-stopping handlers on the
// thread that calls Stop.

#include "brain/BaseBrain.h"
#include "core/ErrInfo.h"

namespace DbService {

class Brain : public Core::BaseBrain {
 public:
  // The base brain's parameters of the service: storage "storage", edit
  // folder "storage-edit" in the program folder, no watchdog, no
  // operation log, tick events on.
  static Core::BaseBrainParams MakeParams();

  explicit Brain(const Core::BaseBrainParams& params = MakeParams());
  ~Brain() override;

  ErrInfo Init() override;
  void Deinit() override;
  ErrInfo Start() override;

 private:
  // Takes the controller when its id is not 0 and no controller holds the
  // id yet; otherwise the controller is destroyed.
  void RegisterController(std::unique_ptr<Core::BaseController> controller);
};

}  // namespace DbService
