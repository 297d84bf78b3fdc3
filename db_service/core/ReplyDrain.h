#pragma once
// Web::Restinio::ReplyDrain: the replies of the event log service's HTTP
// server that are still being written, so that an orderly stop lets them
// reach their clients before the I/O threads end. The routers count each
// reply they hand to RESTinio (Started) and the reply's writer reports it
// written or failed through the returned callback; the server's Stop waits
// for the count to reach zero, for a bounded time (Wait).
//
// Life cycle: made by the HTTP server and shared with its routers; the
// callbacks share its count, so a callback that RESTinio still holds when
// the server goes is harmless.
//
// Thread affinity: every operation from any thread; a mutex guards the
// count.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "db_service/core/RestinioInclude.h"

namespace Web::Restinio {

class ReplyDrain {
 public:
  // One more reply in flight; the returned callback counts it done. Called
  // more than once, the callback counts once.
  restinio::write_status_cb_t Started();
  // Waits until no reply is in flight, at most `limit`; true when none is.
  bool Wait(std::chrono::milliseconds limit);
  size_t InFlight() const;

 private:
  struct Count {
    std::mutex mutex;
    std::condition_variable done;
    size_t inFlight = 0;
  };
  const std::shared_ptr<Count> count_ = std::make_shared<Count>();
};

}  // namespace Web::Restinio
