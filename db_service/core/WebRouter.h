#pragma once
// Web::Restinio::Router: the request handler of every HTTP listener of the
// event log service. It walks an ordered list of routes (method and path,
// matched as RESTinio's express router matches them: whole path, letter
// case ignored, one trailing "/" allowed), calls the first that takes the
// request or else the non-matched handler, turns every exception a route
// handler lets out into a JSON error reply, and writes request, reply and
// elapsed-time lines at level 4 when the log switch is on (RequestLog.h:
// built only when the log's level admits them, their data cut to a bound).
// Web::Restinio::ServiceException (ServiceException.h) asks for an error
// reply with a status.
//
// Life cycle: the derived router adds its routes in its constructor; the
// HTTP server owns it and calls HandleRequest until it is destroyed.
//
// Thread affinity: after construction (and SetWorkers) the router is only
// read, so the HTTP server's threads call HandleRequest, and its workers the
// handlers of worker routes, concurrently without a lock; at stop the
// server's owner thread answers the requests still queued.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_service/core/ReplyDrain.h"
#include "db_service/core/RestinioInclude.h"
#include "db_service/core/ServiceException.h"

namespace Web::Restinio {

class ClientConnections;
class ConnectionWork;
class RequestQueue;

// The status line of a code; a code without a reason phrase of ours gives
// 500 "Internal Server Error".
restinio::http_status_line_t MakeStatusLine(uint16_t code);

// The first header field of that name (ASCII letter case ignored), decoded
// from UTF-8; absent when no field has the name.
std::optional<std::wstring> GetHeaderValue(const restinio::request_handle_t& request, const std::string& name);
// The same field's value as it came, undecoded; it lives as long as the
// request.
std::optional<std::string_view> FindHeaderField(const restinio::request_handle_t& request, const std::string& name);

// "name: value; name: value", for the log.
std::string JoinHeaderFields(const restinio::http_request_header_t& header);

// The size bounds of a request that the router answers: a request target
// longer than kMaxUrlSize gets 414 "URI Too Long", a header field value
// longer than kMaxFieldValueSize, more than kMaxFieldCount fields or fields
// of more than kMaxHeaderFieldsSize in all (names and values) get 431
// "Request Header Fields Too Large", and the connection is closed after the
// reply. The HTTP server reads requests up to twice these bounds, so that
// such a request still arrives whole; a larger one ends its connection
// without a reply.
inline constexpr size_t kMaxUrlSize = 8 * 1024;
inline constexpr size_t kMaxFieldValueSize = 16 * 1024;
inline constexpr size_t kMaxFieldCount = 100;
inline constexpr size_t kMaxHeaderFieldsSize = 80 * 1024;

// Sets the HTTP parser's bound on a request's start line and header fields
// together (process-wide; the parser's default is 80 KiB) to twice the
// router's, as the HTTP server reads requests. Called once, at the
// service's start, before any server is built.
void SetParserHeaderLimit();

// What a reply holds while its handler builds it, counted against the
// budget of the replies being built and in flight (ReplyDrain::Build);
// nothing is counted without a budget (a router outside an HTTP server).
// Router::BeginReply makes it, Router::Reply hands what it holds over to
// the reply; when it goes unsent, what it held is given back.
class ReplyBudget {
 public:
  ReplyBudget() = default;
  ReplyBudget(ReplyBudget&&) = default;
  ReplyBudget& operator=(ReplyBudget&&) = default;

  // The reply holds `bytes` now (they only grow). Throws ServiceException
  // 503 "Too many replies being sent" when they do not fit in the budget,
  // even after cutting what may be cut.
  void Hold(uint64_t bytes);

 private:
  friend class Router;
  explicit ReplyBudget(std::unique_ptr<ReplyDrain::Build> build) : build_(std::move(build)) {}

  std::unique_ptr<ReplyDrain::Build> build_;
  uint64_t held_ = 0;
};

class Router {
 public:
  using RouteHandler =
      std::function<restinio::request_handling_status_t(const restinio::request_handle_t&, restinio::router::route_params_t&)>;
  using NonMatchedHandler = std::function<restinio::request_handling_status_t(const restinio::request_handle_t&)>;

  // Where a route's handler runs: on the HTTP server's I/O thread that read
  // the request, or on one of the server's request workers, for a handler
  // that waits on something outside (a database). Such a route keeps the I/O
  // threads free for every other request while it waits; its reply goes out
  // from the worker.
  enum class RouteThread { kIoThread, kWorker };

  explicit Router(bool logSwitch) : logSwitch_(logSwitch) {}
  virtual ~Router() = default;
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  void AddRoute(restinio::http_method_id_t method, const std::string& path, RouteHandler handler,
                RouteThread thread = RouteThread::kIoThread);
  void SetNonMatchedHandler(NonMatchedHandler handler);
  // The queue of the kWorker routes, the server's connections and its
  // replies in flight, set by the HTTP server before it starts; without a
  // queue such a route runs on the I/O thread. A request that the queue
  // refuses (it is full, or the server is stopping) is answered 503, and so
  // is one still queued when the server stops. One whose client has gone
  // (reset or hung up the connection) before a worker takes it is dropped
  // unrun, with a line at level 2; a client that only shut its sending side
  // after the request still reads, and is answered. The connections
  // outlive the router.
  void SetWorkers(std::shared_ptr<RequestQueue> queue, ClientConnections* connections,
                  std::shared_ptr<ReplyDrain> replies) {
    queue_ = std::move(queue);
    connections_ = connections;
    replies_ = std::move(replies);
  }

  // The HTTP server's request handler.
  restinio::request_handling_status_t HandleRequest(const restinio::request_handle_t& request) const;
  // The server calls the router as a function.
  restinio::request_handling_status_t operator()(restinio::request_handle_t request) const {
    return HandleRequest(request);
  }

  // Sends a complete reply with Content-Type "text/json; charset=utf-8",
  // written as ReplyWriter.h tells. A reply to a client that has gone (its
  // connection reset, hung up or closed, a query of it cancelled so) is not
  // written: the request is logged as dropped unanswered at level 2.
  restinio::request_handling_status_t Reply(const restinio::request_handle_t& request,
                                            restinio::http_status_line_t status, std::string body) const;
  restinio::request_handling_status_t Reply(const restinio::request_handle_t& request,
                                            restinio::http_status_line_t status, const std::wstring& body) const;
  restinio::request_handling_status_t Reply(const restinio::request_handle_t& request, uint16_t status,
                                            const std::wstring& body) const;
  // The same, with what `budget` held while the body was built passing to
  // the reply.
  restinio::request_handling_status_t Reply(const restinio::request_handle_t& request,
                                            restinio::http_status_line_t status, std::vector<std::string> body,
                                            ReplyBudget budget) const;
  // A bare reply: the status line and no header field of its own, no body,
  // and no reply line in the log.
  restinio::request_handling_status_t ReplyWithoutBody(const restinio::request_handle_t& request,
                                                       restinio::http_status_line_t status) const;
  // The UTF-8 body in pieces, sent one after the other as they are: a large
  // reply is never joined into one text.
  restinio::request_handling_status_t Reply(const restinio::request_handle_t& request,
                                            restinio::http_status_line_t status, std::vector<std::string> body) const;

 protected:
  // The budget's share of a reply that a handler is about to build; it
  // holds nothing yet.
  ReplyBudget BeginReply() const;
  // What is known of the request's connection (for a handler to hook what
  // it waits on to its end: ConnectionWork::AddClosingHook); empty when it
  // is not known. Ask before the request's reply is sent.
  std::shared_ptr<ConnectionWork> ConnectionOf(const restinio::request_handle_t& request) const;

 private:
  restinio::request_handling_status_t ReplyError(const restinio::request_handle_t& request,
                                                 const ServiceException& error, bool closeConnection = false) const;
  restinio::request_handling_status_t Send(const restinio::request_handle_t& request, restinio::http_status_line_t status,
                                           std::vector<std::string> body, bool closeConnection, bool logReply = true,
                                           ReplyBudget* budget = nullptr) const;
  // Calls `handler`; an exception it lets out becomes the error reply.
  restinio::request_handling_status_t CallHandler(const RouteHandler& handler, const restinio::request_handle_t& request,
                                                  restinio::router::route_params_t& params) const;

  bool logSwitch_;
  std::shared_ptr<RequestQueue> queue_;
  ClientConnections* connections_ = nullptr;
  std::shared_ptr<ReplyDrain> replies_;
  bool hasNonMatchedHandler_ = false;
  restinio::router::express_router_t<> routes_;
};

}  // namespace Web::Restinio
