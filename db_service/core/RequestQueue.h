#pragma once
// Web::Restinio::RequestQueue: the requests of the event log service that
// wait on the database, queued by the routers and run oldest first by the
// request workers (an os::BackgroundWorker, "RestRequests"), so that such a
// request never holds an I/O thread while it waits.
//
// The queue holds at most `capacity` requests besides the running ones; Add
// refuses one more (the router answers 503), so that a flood of requests
// costs bounded memory and a request behind it waits a bounded time. Each
// job is called exactly once: with Turn::kRun on a worker, or with
// Turn::kRefuse when the queue closes before a worker took it (the router
// answers 503 then). What running means is the job's: a request whose
// client has gone is dropped unrun.
//
// Life cycle: construct -> Start (the workers start) -> Close (new jobs are
// refused; queued ones are called with kRefuse on the caller's thread, so
// that nothing queued keeps its request, and the request its connection,
// once the server stops) -> Join (returns when the running jobs are done)
// -> destroy (closes and joins first when that was not done).
//
// Thread affinity: Add and Waiting from any thread (the I/O threads); Start,
// Close and Join on the owner's thread, never from a job. A mutex guards the
// queue; jobs are called outside it and must not throw.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "brain/BackgroundWorker.h"

namespace Web::Restinio {

class RequestQueue {
 public:
  enum class Turn { kRun, kRefuse };
  using Job = std::function<void(Turn)>;
  enum class Added { kQueued, kFull, kClosed };

  RequestQueue(const std::wstring& name, size_t workerCount, size_t capacity);
  ~RequestQueue();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  void Start();
  // kQueued: the job will be called. kFull or kClosed: it will not, and the
  // caller answers the request itself.
  Added Add(Job job);
  void Close();
  void Join();

  // Jobs queued and not yet taken by a worker.
  size_t Waiting() const;
  size_t Capacity() const { return capacity_; }

 private:
  struct Entry {
    explicit Entry(Job j) : job(std::move(j)) {}
    Job job;
  };

  // A worker's turn: runs `entry` unless Close took it first.
  void Run(const std::weak_ptr<Entry>& entry);
  // Removes `entry` from the waiting list; false when it is not there.
  // Called with the mutex held.
  bool Take(const Entry* entry);

  const size_t workerCount_;
  const size_t capacity_;
  os::BackgroundWorker workers_;
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<Entry>> waiting_;
  bool closed_ = false;
};

}  // namespace Web::Restinio
