#pragma once
// The socket types of the event log service's HTTP servers: RESTinio's
// plain and TLS sockets, except that the end of a client's data is held
// back from RESTinio while requests of the connection are still being
// answered (ConnectionWork, ClientConnections.h).
//
// RESTinio reads ahead for the requests that a client pipelines (several
// requests sent in one go), and takes the end of the client's data for the
// end of the connection: it closes it at once, replies unwritten. A client
// that only shut its sending side after its requests (HTTP/1.0 scripts,
// `nc -N`, socat at the end of its input) still reads its replies; so the
// end reaches RESTinio once they are answered, and the connection closes
// after the last reply, as it would without the read ahead.
//
// The TLS socket needs RESTinio's customisations of its own TLS socket
// (the pool of sockets for accepts, the TLS context setting) for the new
// type; they are copied below. This leans on RESTinio 0.6's internals.
//
// Thread affinity: as RESTinio's sockets, on the connection's strand; a
// held end runs on the strand the read was bound to.

#include <memory>
#include <utility>

#include "db_service/core/ClientConnections.h"
#include "db_service/core/RestinioInclude.h"

namespace Web::Restinio {

template <class Base>
class HalfCloseAwareSocket : public Base {
 public:
  using Base::Base;
  explicit HalfCloseAwareSocket(Base&& base) : Base(std::move(base)) {}
  HalfCloseAwareSocket(HalfCloseAwareSocket&&) = default;
  HalfCloseAwareSocket& operator=(HalfCloseAwareSocket&&) = default;
  // A socket that goes without close() closes its descriptor all the same.
  ~HalfCloseAwareSocket() {
    if (work_) work_->Closing();
  }

  // Set when the connection starts, before its first read.
  void SetWork(std::shared_ptr<ConnectionWork> work) { work_ = std::move(work); }

  template <class Buffers, class Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
    auto executor = restinio::asio_ns::get_associated_executor(handler, this->get_executor());
    Base::async_read_some(
        buffers, restinio::asio_ns::bind_executor(
                     executor, [work = work_, executor, handler = std::forward<Handler>(handler)](
                                   const restinio::asio_ns::error_code& error, std::size_t size) mutable {
                       if (!work || !IsEndOfData(error)) {
                         handler(error, size);
                         return;
                       }
                       auto held = std::make_shared<std::decay_t<Handler>>(std::move(handler));
                       work->ClientFinishedSending(
                           [executor, held](const restinio::asio_ns::error_code& result) {
                             restinio::asio_ns::post(executor, [held, result] { (*held)(result, 0); });
                           });
                     }));
  }

  void close() {
    if (work_) work_->Closing();
    Base::close();
  }

 private:
  static bool IsEndOfData(const restinio::asio_ns::error_code& error) {
    return error == restinio::asio_ns::error::eof || error == restinio::asio_ns::ssl::error::stream_truncated;
  }

  std::shared_ptr<ConnectionWork> work_;
};

using ServicePlainSocket = HalfCloseAwareSocket<restinio::asio_ns::ip::tcp::socket>;
using ServiceTlsSocket = HalfCloseAwareSocket<restinio::tls_socket_t>;

}  // namespace Web::Restinio

namespace restinio {

// The TLS context setting of RESTinio's TLS socket, for the service's.
template <typename Settings>
class socket_type_dependent_settings_t<Settings, Web::Restinio::ServiceTlsSocket>
    : public socket_type_dependent_settings_t<Settings, tls_socket_t> {
 protected:
  ~socket_type_dependent_settings_t() = default;

 public:
  socket_type_dependent_settings_t() = default;
  socket_type_dependent_settings_t(socket_type_dependent_settings_t&&) = default;
};

namespace impl {

// RESTinio's pool of TLS sockets for accepts, for the service's TLS socket.
template <>
class socket_supplier_t<Web::Restinio::ServiceTlsSocket> {
 protected:
  template <typename Settings>
  socket_supplier_t(Settings& settings, asio_ns::io_context& io_context)
      : m_tls_context{settings.giveaway_tls_context()}, m_io_context{io_context} {
    m_sockets.reserve(settings.concurrent_accepts_count());
    while (m_sockets.size() < settings.concurrent_accepts_count()) m_sockets.emplace_back(m_io_context, m_tls_context);
  }

  virtual ~socket_supplier_t() = default;

  Web::Restinio::ServiceTlsSocket& socket(std::size_t idx) { return m_sockets.at(idx); }

  auto move_socket(std::size_t idx) {
    Web::Restinio::ServiceTlsSocket res{m_io_context, m_tls_context};
    std::swap(res, m_sockets.at(idx));
    return res;
  }

  auto concurrent_accept_sockets_count() const { return m_sockets.size(); }

 private:
  std::shared_ptr<asio_ns::ssl::context> m_tls_context;
  asio_ns::io_context& m_io_context;
  std::vector<Web::Restinio::ServiceTlsSocket> m_sockets;
};

}  // namespace impl
}  // namespace restinio
