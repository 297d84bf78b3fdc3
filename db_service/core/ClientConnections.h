#pragma once
// Web::Restinio::ClientConnections: what the event log service's HTTP
// server knows of its client connections beyond what RESTinio tells it.
//
// - The socket of each connection, so that a request that waited in the
//   request queue can be dropped unrun when its client has gone meanwhile
//   (ClientGone: the connection was reset or hung up, or failed). RESTinio
//   reads nothing from a connection while its request is handled, so it
//   would not notice until the reply failed. A client that only shut its
//   sending side after its request (HTTP/1.0 scripts, `nc -N`, socat at the
//   end of its input) still reads and is not gone: from here it cannot be
//   told from one that closed its socket quietly, which the reply's first
//   writes find out.
// - The socket of each connection, so that a reply can tell how much its
//   client has taken and be cut for the replies' budget (ReplyDrain.h).
// - The listeners' monitors, so that an HTTPS connection whose handshake
//   ran out (ConnectionStart.h) is counted by its own listener.
//
// It is an I/O context service of the server's context: the connections
// find it through their sockets' executor. The server registers its
// listeners' monitors before it starts; the connections are added by the
// step RESTinio calls when it has made one (ConnectionStart.h).
//
// Life cycle: made by the server's constructor (use_service) and destroyed
// with the I/O context, after every connection and router.
//
// Thread affinity: every operation may be called from any thread; a mutex
// guards the table. Connections are added on I/O threads, ClientGone is
// asked on the request workers.

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "db_service/core/AcceptGuard.h"
#include "db_service/core/RestinioInclude.h"

namespace Web::Restinio {

class ClientConnections : public restinio::asio_ns::execution_context::service {
 public:
  using key_type = ClientConnections;
  static inline restinio::asio_ns::execution_context::id id;

  explicit ClientConnections(restinio::asio_ns::execution_context& context);
  ~ClientConnections() override = default;

  // The service of the context that a socket with `executor` runs on.
  static ClientConnections& Of(const restinio::asio_ns::any_io_executor& executor);

  // A listener's monitor, to count the handshakes that ran out on it; the
  // monitor outlives the connections.
  void AddListener(AcceptMonitor* monitor);

  // A connection RESTinio has just made, and its socket's descriptor.
  void Add(const restinio::impl::connection_base_t* connection,
           std::weak_ptr<restinio::tcp_connection_ctx_base_t> alive, int fd);
  // True when the client of `request`'s connection has reset or hung it up,
  // or the connection failed; false while it is open (a client that has
  // only shut its sending side included) or when it is unknown.
  bool ClientGone(const restinio::request_handle_t& request) const;
  // The descriptor of `request`'s connection's socket; -1 when unknown. It
  // stays that socket's as long as something holds the connection.
  int SocketOf(const restinio::request_handle_t& request) const;

  // A TLS handshake that ran out on a connection accepted at `local`.
  void HandshakeTimedOut(const restinio::asio_ns::ip::tcp::endpoint& local);

 private:
  struct Socket {
    std::weak_ptr<restinio::tcp_connection_ctx_base_t> alive;
    int fd = -1;
  };

  void shutdown() override {}
  // Drops the entries of connections that have gone. Called with the mutex
  // held.
  void Sweep();

  mutable std::mutex mutex_;
  std::unordered_map<const void*, Socket> sockets_;
  size_t sweepAt_ = 64;
  std::vector<AcceptMonitor*> monitors_;
};

}  // namespace Web::Restinio
