#pragma once
// Web::Restinio::ClientConnections: what the event log service's HTTP
// server knows of its client connections beyond what RESTinio tells it.
//
// - The socket of each connection, so that a request that waited in the
//   request queue can be dropped unrun when its client has closed the
//   connection meanwhile (ClientGone: the peer's end is shut or the socket
//   failed). RESTinio reads nothing from a connection while its request is
//   handled, so it would not notice until the reply failed.
// - The replies still being written, so that an orderly stop can let them
//   finish before the I/O threads end (ReplyStarted, WaitForReplies).
// - The TLS handshake limit: an HTTPS connection whose handshake has not
//   finished kTlsHandshakeLimit after it was accepted is closed and counted
//   by its listener's AcceptMonitor. RESTinio's own time limits start only
//   after the handshake, so clients that connect and send nothing would
//   otherwise hold the listener's connections for good.
//
// It is an I/O context service of the server's context: the connections
// find it through their sockets' executor. The server registers its
// listeners' monitors before it starts; the two overloads of
// prepare_connection_and_start_read below are the step RESTinio calls when
// it has made a connection of the service's traits (MonitoredTraits,
// AcceptGuard.h), found through the traits, and more specialised than
// RESTinio's own.
//
// Life cycle: made by the server's constructor (use_service) and destroyed
// with the I/O context, after every connection and router.
//
// Thread affinity: every operation may be called from any thread; a mutex
// guards the table and the count. Connections are added on I/O threads,
// ClientGone is asked on the request workers, WaitForReplies on the owner's
// thread at stop.

#include <chrono>
#include <condition_variable>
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
  // True when the client of `request`'s connection has closed it or the
  // connection failed; false while it is open or when it is unknown.
  bool ClientGone(const restinio::request_handle_t& request) const;

  // A TLS handshake that ran out on a connection accepted at `local`.
  void HandshakeTimedOut(const restinio::asio_ns::ip::tcp::endpoint& local);

  // One more reply handed to RESTinio; the returned callback, given to the
  // reply's done(), counts it written (or failed) again.
  restinio::write_status_cb_t ReplyStarted();
  // Waits until every reply handed over has been written or has failed, at
  // most `limit`; true when none is left.
  bool WaitForReplies(std::chrono::milliseconds limit);
  size_t RepliesInFlight() const;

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
  // Shared with the callbacks of the replies, which RESTinio may still hold
  // when the context shuts down.
  struct Replies {
    std::mutex mutex;
    std::condition_variable done;
    size_t inFlight = 0;
  };
  const std::shared_ptr<Replies> replies_ = std::make_shared<Replies>();
};

template <class Logger, class RouterType, class StartRead, class Failed>
void prepare_connection_and_start_read(
    restinio::asio_ns::ip::tcp::socket& socket,
    restinio::impl::connection_t<MonitoredTraits<Logger, RouterType, restinio::asio_ns::ip::tcp::socket>>& connection,
    StartRead startRead, Failed) {
  ClientConnections::Of(socket.get_executor()).Add(&connection, connection.shared_from_this(), socket.native_handle());
  startRead();
}

// Starts the handshake; closes the connection quietly when it has not
// finished within kTlsHandshakeLimit (the handshake's failure is not
// reported then: a flood of silent clients must not flood the log too).
template <class Logger, class RouterType, class StartRead, class Failed>
void prepare_connection_and_start_read(
    restinio::tls_socket_t& socket,
    restinio::impl::connection_t<MonitoredTraits<Logger, RouterType, restinio::tls_socket_t>>& connection,
    StartRead startRead, Failed failed) {
  ClientConnections& connections = ClientConnections::Of(socket.get_executor());
  connections.Add(&connection, connection.shared_from_this(), socket.lowest_layer().native_handle());
  // Both handlers run on the connection's strand, so `over` needs no lock;
  // the first of them to run decides.
  struct Handshake {
    explicit Handshake(restinio::asio_ns::any_io_executor executor) : timer(std::move(executor)) {}
    restinio::asio_ns::steady_timer timer;
    bool over = false;
  };
  auto handshake = std::make_shared<Handshake>(socket.get_executor());
  auto self = connection.shared_from_this();
  handshake->timer.expires_after(kTlsHandshakeLimit);
  handshake->timer.async_wait(restinio::asio_ns::bind_executor(
      connection.get_executor(),
      [handshake, self, &socket, &connections](const restinio::asio_ns::error_code& error) {
        if (error || handshake->over) return;
        handshake->over = true;
        restinio::asio_ns::error_code ignored;
        connections.HandshakeTimedOut(socket.lowest_layer().local_endpoint(ignored));
        // The handshake ends with an error, and the connection goes with
        // its last handler.
        socket.lowest_layer().close(ignored);
      }));
  socket.async_handshake(
      restinio::asio_ns::ssl::stream_base::server,
      restinio::asio_ns::bind_executor(
          connection.get_executor(), [handshake, self, startRead = std::move(startRead),
                                      failed = std::move(failed)](const restinio::asio_ns::error_code& error) mutable {
            if (handshake->over) return;
            handshake->over = true;
            handshake->timer.cancel();
            if (!error) {
              startRead();
            } else {
              failed(error);
            }
          }));
}

}  // namespace Web::Restinio
