#pragma once
// Web::Restinio::ClientConnections: what the event log service's HTTP
// server knows of its client connections beyond what RESTinio tells it.
//
// - The socket of each connection, so that a request that waited in the
//   request queue can be dropped unrun when its client has gone meanwhile
//   (ConnectionWork::ClientGone: the connection was reset or hung up, or failed, and
//   RESTinio, reading ahead for pipelined requests, may have closed it
//   already). A client that only shut its
//   sending side after its request (HTTP/1.0 scripts, `nc -N`, socat at the
//   end of its input) still reads and is not gone: from here it cannot be
//   told from one that closed its socket quietly, which the reply's first
//   writes find out.
// - The socket of each connection, so that a reply can tell how much its
//   client has taken and be cut for the replies' budget (ReplyDrain.h).
// - The requests of each connection not yet answered (ConnectionWork), so
//   that a client that has finished sending is not taken for gone while
//   they are: RESTinio reads ahead for the requests a client pipelines, and
//   would end the connection at the end of the client's data, replies
//   unwritten (ServiceSockets.h holds that end back).
// - The listeners' monitors, so that an HTTPS connection whose handshake
//   ran out (ConnectionStart.h) is counted by its own listener.
// - The connections whose requests wait on work outside (their closing
//   hooks: database queries), so that a client that goes is seen going
//   whatever RESTinio reads meanwhile (CheckGoneClients): at its pipelining
//   limit RESTinio reads nothing more from a connection until a reply of it
//   is written, and would not see the reset until then.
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
// guards the table. Connections are added on I/O threads, a connection's
// work is asked for on the request workers, and CheckGoneClients runs on an
// I/O thread.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db_service/core/AcceptGuard.h"
#include "db_service/core/RestinioInclude.h"

namespace Web::Restinio {

// One client connection's socket and its requests not yet answered. Made
// when the connection starts; the connection's socket, ClientConnections
// and the replies of its requests share it.
//
// Thread affinity: any thread; a mutex guards the count, the held end and
// the uses of the socket.
class ConnectionWork {
 public:
  // Tells RESTinio that the client's data has ended (eof), or that the
  // read is over because the connection closes (operation_aborted).
  using EndOfInput = std::function<void(const restinio::asio_ns::error_code& result)>;

  explicit ConnectionWork(int fd);
  ConnectionWork(const ConnectionWork&) = delete;
  ConnectionWork& operator=(const ConnectionWork&) = delete;

  // Runs `use` with the connection's socket descriptor while it is still
  // this connection's, and says whether it ran. Once RESTinio closes the
  // socket the number may belong to another connection: a close waits for
  // a `use` under way (Closing), and none runs after it.
  bool WithSocket(const std::function<void(int fd)>& use) const;

  // True when the client has reset or hung up the connection, or it failed,
  // or RESTinio has closed its socket; false while it is open, a client
  // that has only shut its sending side included.
  bool ClientGone() const;

  // A request of the connection has reached the router; it has been
  // answered (its reply written whole or failed) or dropped unanswered.
  void RequestArrived();
  void RequestAnswered();
  // The client has sent all it will send: `end` runs (with eof) at once
  // when no request of the connection waits for its reply, else once the
  // last of them is answered.
  void ClientFinishedSending(EndOfInput end);
  // The connection closes (RESTinio closes its socket, or the socket goes):
  // a held end runs with operation_aborted, and so do the closing hooks.
  void Closing();

  // Runs `hook` once when the connection closes, on the thread that closes
  // it (an I/O thread: the hook must not block), or at once when it has
  // closed already; a request's work that is of no use once its client
  // has gone (its database query) is cancelled so. Returns the hook's
  // number for RemoveClosingHook.
  uint64_t AddClosingHook(std::function<void()> hook);
  // The hook will not run after this returns, unless it runs already.
  void RemoveClosingHook(uint64_t id);
  // Whether a closing hook waits to run.
  bool HasClosingHooks() const;
  // The client has gone while the connection is still open: the closing
  // hooks run now, on the calling thread, and Closing runs none of them
  // again. The connection itself is RESTinio's to close.
  void RunClosingHooks();

 private:
  const int fd_;
  ino_t inode_ = 0;
  mutable std::mutex mutex_;
  size_t pending_ = 0;
  bool closed_ = false;
  EndOfInput held_;
  uint64_t nextHook_ = 1;
  std::vector<std::pair<uint64_t, std::function<void()>>> hooks_;
};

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

  // A connection RESTinio has just made, and what is known of it.
  void Add(const restinio::impl::connection_base_t* connection,
           std::weak_ptr<restinio::tcp_connection_ctx_base_t> alive, std::shared_ptr<ConnectionWork> work);
  // What is known of `request`'s connection; empty when it is unknown. Ask
  // before the request's response takes its connection over.
  std::shared_ptr<ConnectionWork> WorkOf(const restinio::request_handle_t& request) const;

  // A TLS handshake that ran out on a connection accepted at `local`.
  void HandshakeTimedOut(const restinio::asio_ns::ip::tcp::endpoint& local);

  // Runs the closing hooks of every open connection whose client has gone
  // (ConnectionWork::RunClosingHooks). Called by the server's check timer,
  // on an I/O thread, every fraction of a second.
  void CheckGoneClients();

 private:
  struct Socket {
    std::weak_ptr<restinio::tcp_connection_ctx_base_t> alive;
    std::shared_ptr<ConnectionWork> work;
  };

  // The I/O context ends: a held end of a client's data holds its
  // connection, which holds the end; that circle goes now.
  void shutdown() override;
  // Drops the entries of connections that have gone. Called with the mutex
  // held.
  void Sweep();

  mutable std::mutex mutex_;
  std::unordered_map<const void*, Socket> sockets_;
  size_t sweepAt_ = 64;
  std::vector<AcceptMonitor*> monitors_;
};

}  // namespace Web::Restinio
