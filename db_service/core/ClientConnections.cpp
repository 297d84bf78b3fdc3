#include "db_service/core/ClientConnections.h"

#include <poll.h>

#include <algorithm>

namespace Web::Restinio {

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
                            std::weak_ptr<restinio::tcp_connection_ctx_base_t> alive, int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A new connection may sit where a gone one sat.
  sockets_[connection] = Socket{std::move(alive), fd};
  if (sockets_.size() >= sweepAt_) Sweep();
}

void ClientConnections::Sweep() {
  for (auto it = sockets_.begin(); it != sockets_.end();) {
    it = it->second.alive.expired() ? sockets_.erase(it) : std::next(it);
  }
  // Swept again once the table has doubled: each entry is looked at a
  // bounded number of times.
  sweepAt_ = std::max<size_t>(64, 2 * sockets_.size());
}

int ClientConnections::SocketOf(const restinio::request_handle_t& request) const {
  if (!request) return -1;
  const restinio::impl::connection_handle_t& connection = restinio::impl::access_req_connection(*request);
  if (!connection) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sockets_.find(connection.get());
  return found == sockets_.end() ? -1 : found->second.fd;
}

bool ClientConnections::ClientGone(const restinio::request_handle_t& request) const {
  const int fd = SocketOf(request);
  if (fd < 0) return false;
  // The request holds its connection, so the socket is still open: RESTinio
  // closes it only when the connection goes or fails. An end of the
  // client's data alone (POLLRDHUP) is a client that has finished sending;
  // a reset or a connection shut both ways is gone.
  pollfd state{fd, 0, 0};
  return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void ClientConnections::HandshakeTimedOut(const restinio::asio_ns::ip::tcp::endpoint& local) {
  AcceptMonitor* counting = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (AcceptMonitor* monitor : monitors_) {
      if (monitor->Serves(local)) counting = monitor;
    }
    if (counting == nullptr && !monitors_.empty()) counting = monitors_.front();
  }
  if (counting != nullptr) counting->OnHandshakeTimedOut();
}

}  // namespace Web::Restinio
