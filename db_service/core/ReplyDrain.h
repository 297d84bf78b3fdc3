#pragma once
// Web::Restinio::ReplyDrain: the replies of the event log service's HTTP
// server that are still being written, so that an orderly stop lets them
// reach their clients before the I/O threads end. Each reply the routers
// hand to RESTinio is registered here (Started) until it has been written
// or has failed (Done); the server's Stop waits for none to be left, for a
// bounded time (Wait).
//
// A reply being written and its connection hold each other (the reply's
// response builder holds the connection, the connection holds the write
// whose callback holds the reply) until the write's callback runs. When the
// I/O threads end with a write outstanding, that callback never runs:
// ReleaseAll then makes every reply still registered let go of its
// connection, so that the connections go with the I/O context's pending
// operations instead of keeping each other for good.
//
// Life cycle: made by the HTTP server and shared with its routers and the
// replies in flight, so a reply that RESTinio still holds when the server
// goes finds it.
//
// Thread affinity: every operation from any thread; a mutex guards the
// registry. ReleaseAll only once no I/O thread runs any more.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Web::Restinio {

class ReplyDrain {
 public:
  // A reply being written, as the drain sees it.
  class Reply {
   public:
    virtual ~Reply() = default;
    // Lets go of the reply's connection; the reply is not written further.
    virtual void Release() = 0;
  };

  // `reply` is being written; it calls Done once when it no longer is.
  void Started(const std::shared_ptr<Reply>& reply);
  void Done(const Reply* reply);
  // Waits until no reply is in flight, at most `limit`; true when none is.
  bool Wait(std::chrono::milliseconds limit);
  size_t InFlight() const;
  // Every reply still in flight lets go of its connection.
  void ReleaseAll();

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::unordered_map<const Reply*, std::weak_ptr<Reply>> inFlight_;
};

}  // namespace Web::Restinio
