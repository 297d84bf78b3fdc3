#pragma once
// How the event log service's HTTP server starts each connection RESTinio
// has just made, before RESTinio reads from it: every connection, plain or
// TLS, gets its ConnectionWork, shared by its socket and ClientConnections,
// and an HTTPS connection gets kTlsHandshakeLimit to finish its TLS
// handshake. One whose
// handshake has not finished by then is closed quietly and counted by its
// listener's AcceptMonitor. RESTinio's own time limits start only after the
// handshake, so clients that connect and send nothing would otherwise hold
// the listener's connections for good.
//
// The two overloads of prepare_connection_and_start_read below are the step
// RESTinio 0.6 calls for a new connection: found through the service's
// traits (MonitoredTraits, AcceptGuard.h) and more specialised than
// RESTinio's own, they take its place for the service's connections. This
// leans on RESTinio's internals (its connection type and that step's
// arguments): a newer RESTinio may need this file changed.
//
// Thread affinity: both run on the new connection's strand; the
// handshake's two handlers too.

#include <chrono>
#include <memory>

#include "db_service/core/AcceptGuard.h"
#include "db_service/core/ClientConnections.h"
#include "db_service/core/RestinioInclude.h"
#include "db_service/core/ServiceSockets.h"

namespace Web::Restinio {

// How long an accepted HTTPS client has to finish its TLS handshake.
inline constexpr std::chrono::seconds kTlsHandshakeLimit{5};

template <class Logger, class RouterType, class StartRead, class Failed>
void prepare_connection_and_start_read(
    ServicePlainSocket& socket,
    restinio::impl::connection_t<MonitoredTraits<Logger, RouterType, ServicePlainSocket>>& connection,
    StartRead startRead, Failed) {
  auto work = std::make_shared<ConnectionWork>(socket.native_handle());
  socket.SetWork(work);
  ClientConnections::Of(socket.get_executor()).Add(&connection, connection.shared_from_this(), std::move(work));
  startRead();
}

// Starts the handshake; closes the connection quietly when it has not
// finished within kTlsHandshakeLimit (the handshake's failure is not
// reported then: a flood of silent clients must not flood the log too).
template <class Logger, class RouterType, class StartRead, class Failed>
void prepare_connection_and_start_read(
    ServiceTlsSocket& socket,
    restinio::impl::connection_t<MonitoredTraits<Logger, RouterType, ServiceTlsSocket>>& connection,
    StartRead startRead, Failed failed) {
  ClientConnections& connections = ClientConnections::Of(socket.get_executor());
  auto work = std::make_shared<ConnectionWork>(socket.lowest_layer().native_handle());
  socket.SetWork(work);
  connections.Add(&connection, connection.shared_from_this(), std::move(work));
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
