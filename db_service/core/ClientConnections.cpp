/*
 * Keeps a table from connection address to a shared ConnectionWork, through which other threads
 * probe the socket and cancel work whose client has gone. Closing hooks enter through
 * AddClosingHook and are swapped out under the mutex by Closing or RunClosingHooks, so each runs
 * at most once. Hooks and end handlers run after the mutexes here are released, since they may
 * call back into the same object. Where both locks are needed, the table's mutex is taken first,
 * then the connection's.
 */
#include "db_service/core/ClientConnections.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>

namespace Web::Restinio {

ConnectionWork::ConnectionWork(int fd) : fd_(fd) {
  struct stat st {};
  // The inode identifies the socket behind the number; when fstat fails it stays 0 and WithSocket
  // refuses every use.
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0) inode_ = st.st_ino;
}

bool ConnectionWork::WithSocket(const std::function<void(int fd)>& use) const {
  std::lock_guard<std::mutex> lock(mutex_);
  struct stat st {};
  // Descriptor numbers are reused: if 12 was closed and given to a new connection, fstat reports
  // another inode and the use is refused. The mutex is held while the callback runs, so Closing
  // waits for it, and the callback must not call a locking method of this object.
  if (closed_ || fd_ < 0 || inode_ == 0 || ::fstat(fd_, &st) != 0 || st.st_ino != inode_) return false;
  use(fd_);
  return true;
}

bool ConnectionWork::ClientGone() const {
  // A closed socket is a gone client: RESTinio, reading ahead for pipelined
  // requests, closes it when the client resets the connection.
  bool gone = true;
  WithSocket([&gone](int fd) {
    // The socket is still open. An end of the client's data alone
    // (POLLRDHUP) is a client that has finished sending; a reset or a
    // connection shut both ways is gone.
    pollfd state{fd, 0, 0};
    // poll reports these three conditions without being asked, so the requested events stay 0, and
    // the zero time-out keeps it from blocking while the mutex is held.
    gone = ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  });
  return gone;
}

void ConnectionWork::RequestArrived() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++pending_;
}

void ConnectionWork::RequestAnswered() {
  EndOfInput end;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_ > 0) --pending_;
    if (pending_ == 0) end = std::move(held_);
    held_ = nullptr;
  }
  if (end) end(restinio::asio_ns::error::eof);
}

void ConnectionWork::ClientFinishedSending(EndOfInput end) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_ > 0) {
      held_ = std::move(end);
      return;
    }
  }
  end(restinio::asio_ns::error::eof);
}

void ConnectionWork::Closing() {
  EndOfInput end;
  std::vector<std::pair<uint64_t, std::function<void()>>> hooks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    end = std::move(held_);
    held_ = nullptr;
    hooks.swap(hooks_);
  }
  // Runs after the lock is released: a hook that calls RemoveClosingHook would otherwise deadlock
  // on the non-recursive mutex. A second Closing finds the list empty.
  for (const auto& hook : hooks) hook.second();
  if (end) end(restinio::asio_ns::error::operation_aborted);
}

uint64_t ConnectionWork::AddClosingHook(std::function<void()> hook) {
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextHook_++;
    if (!closed_) {
      hooks_.emplace_back(id, std::move(hook));
      return id;
    }
  }
  // The list was already taken when the connection closed, so a stored hook would wait in vain. It
  // runs on the caller's thread, before the caller has the id.
  hook();
  return id;
}

void ConnectionWork::RemoveClosingHook(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](const auto& hook) { return hook.first == id; }),
               hooks_.end());
}

bool ConnectionWork::HasClosingHooks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !hooks_.empty();
}

void ConnectionWork::RunClosingHooks() {
  std::vector<std::pair<uint64_t, std::function<void()>>> hooks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks.swap(hooks_);
  }
  for (const auto& hook : hooks) hook.second();
}

ClientConnections::ClientConnections(restinio::asio_ns::execution_context& context)
    : restinio::asio_ns::execution_context::service(context) {}

ClientConnections& ClientConnections::Of(const restinio::asio_ns::any_io_executor& executor) {
  return restinio::asio_ns::use_service<ClientConnections>(
      restinio::asio_ns::query(executor, restinio::asio_ns::execution::context));
}

void ClientConnections::AddListener(AcceptMonitor* monitor) {
  std::lock_guard<std::mutex> lock(mutex_);
  monitors_.push_back(monitor);
}

void ClientConnections::Add(const restinio::impl::connection_base_t* connection,
                            std::weak_ptr<restinio::tcp_connection_ctx_base_t> alive,
                            std::shared_ptr<ConnectionWork> work) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A new connection may sit where a gone one sat.
  sockets_[connection] = Socket{std::move(alive), std::move(work)};
  if (sockets_.size() >= sweepAt_) Sweep();
}

// The weak pointer decides, since the key is a bare address that does not tell whether its
// connection still lives. With 100 entries left the next sweep comes at 200, with 10 left at the
// minimum of 64.
void ClientConnections::Sweep() {
  for (auto it = sockets_.begin(); it != sockets_.end();) {
    it = it->second.alive.expired() ? sockets_.erase(it) : std::next(it);
  }
  // Swept again once the table has doubled: each entry is looked at a
  // bounded number of times.
  sweepAt_ = std::max<size_t>(64, 2 * sockets_.size());
}

void ClientConnections::shutdown() {
  std::vector<std::shared_ptr<ConnectionWork>> works;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : sockets_) {
      // The copied pointer keeps the work alive past the clearing of the table, so Closing can run
      // without the table's mutex.
      if (entry.second.work) works.push_back(entry.second.work);
    }
    sockets_.clear();
  }
  for (const auto& work : works) work->Closing();
}

std::shared_ptr<ConnectionWork> ClientConnections::WorkOf(const restinio::request_handle_t& request) const {
  if (!request) return nullptr;
  const restinio::impl::connection_handle_t& connection = restinio::impl::access_req_connection(*request);
  if (!connection) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sockets_.find(connection.get());
  return found == sockets_.end() ? nullptr : found->second.work;
}

void ClientConnections::CheckGoneClients() {
  std::vector<std::shared_ptr<ConnectionWork>> waiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : sockets_) {
      if (entry.second.work && entry.second.work->HasClosingHooks()) waiting.push_back(entry.second.work);
    }
  }
  // Outside the table's mutex: the hooks cancel queries.
  for (const std::shared_ptr<ConnectionWork>& work : waiting) {
    if (work->ClientGone()) work->RunClosingHooks();
  }
}

void ClientConnections::HandshakeTimedOut(const restinio::asio_ns::ip::tcp::endpoint& local) {
  AcceptMonitor* counting = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (AcceptMonitor* monitor : monitors_) {
      // There is no break, so the last matching monitor counts the time-out; without a match the
      // first registered one does.
      if (monitor->Serves(local)) counting = monitor;
    }
    if (counting == nullptr && !monitors_.empty()) counting = monitors_.front();
  }
  if (counting != nullptr) counting->OnHandshakeTimedOut();
}

}  // namespace Web::Restinio
