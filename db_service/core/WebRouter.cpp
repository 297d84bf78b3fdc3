/*
 * Takes each request through the size check, the matching route and the reply, and turns
 * exceptions from route handlers into JSON error replies. HandleRequest counts the request on its
 * connection, answers an oversized one itself and passes the rest to the routes. A worker route
 * puts a job on the queue and reports the request as accepted before its reply exists. The Reply
 * overloads, ReplyWithoutBody and ReplyError end in Send, which drops the reply if the client has
 * gone and otherwise hands it to WriteReply. SetWorkers must have run before requests arrive for
 * the queue, connections and reply budget to take part.
 */
#include "db_service/core/WebRouter.h"

#include <chrono>
#include <map>

#include "core/TextConv.h"
#include "db_service/core/ClientConnections.h"
#include "db_service/core/ReplyWriter.h"
#include "db_service/core/RequestLog.h"
#include "db_service/core/RequestQueue.h"
#include "json/JsonValue.h"

namespace Web::Restinio {
namespace {

constexpr char kContentType[] = "text/json; charset=utf-8";
// Used both when the queue is already closed and when a queued job is refused later, so a client
// sees the same 503 text either way.
constexpr char kStopping[] = "Service is stopping";
constexpr char kQueueFull[] = "Too many requests waiting";
constexpr char kRepliesOverBudget[] = "Too many replies being sent";

// Folds only A to Z, without the locale, so "Content-Type" equals "content-type" while bytes
// outside that range must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Writes "ELAPSED <id>: <ms> ms" when the request leaves the router: when
// HandleRequest returns, or, for a route that runs on a worker, when the
// worker is done with it, whichever is later.
class ElapsedGuard {
 public:
  ElapsedGuard(bool on, uint64_t id) : on_(on), id_(id), start_(std::chrono::steady_clock::now()) {}
  ~ElapsedGuard() {
    if (!on_) return;
    // The division truncates: 1,999,999 ns is written as 1 ms, and anything under a millisecond as
    // 0.
    const auto ms = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
                        .count() / 1000000;
    RequestLog::WriteElapsed(id_, ms);
  }
  // A copy would write a second ELAPSED line for the same request, so the guard is shared through
  // a shared_ptr instead.
  ElapsedGuard(const ElapsedGuard&) = delete;
  ElapsedGuard& operator=(const ElapsedGuard&) = delete;

 private:
  bool on_;
  uint64_t id_;
  std::chrono::steady_clock::time_point start_;
};

// The elapsed-time guard of the request that HandleRequest is routing on
// this thread, for a worker route to keep until its reply is out.
thread_local const std::shared_ptr<ElapsedGuard>* tRoutedElapsed = nullptr;

// Publishes the guard for the length of one HandleRequest call. It stores the address of the
// caller's shared_ptr, not a copy, so that shared_ptr must outlive the scope. The earlier value is
// put back on exit, which keeps nested calls on one thread correct.
class RoutedElapsedScope {
 public:
  explicit RoutedElapsedScope(const std::shared_ptr<ElapsedGuard>& elapsed) : previous_(tRoutedElapsed) {
    tRoutedElapsed = &elapsed;
  }
  ~RoutedElapsedScope() { tRoutedElapsed = previous_; }
  RoutedElapsedScope(const RoutedElapsedScope&) = delete;
  RoutedElapsedScope& operator=(const RoutedElapsedScope&) = delete;

 private:
  const std::shared_ptr<ElapsedGuard>* previous_;
};

// An empty body still becomes one (empty) piece, so Send sees a non-empty vector and sets the
// Content-Type; a reply without a body passes an empty vector instead.
std::vector<std::string> OnePiece(std::string body) {
  std::vector<std::string> pieces;
  pieces.push_back(std::move(body));
  return pieces;
}

// A request whose client has gone gets no reply: the line that says so,
// and the request counted as answered. (A connection that RESTinio no
// longer reads, at its pipelining limit, goes with its last request.)
void DropUnanswered(const restinio::request_handle_t& request, const std::shared_ptr<ConnectionWork>& work) {
  RequestLog::WriteDropped(request);
  work->RequestAnswered();
}

// 414 or 431 for a request over the router's size bounds, else 0.
uint16_t OversizeStatus(const restinio::http_request_header_t& header) {
  // The bounds are inclusive: a target of 8192 bytes passes, one of 8193 gets 414. The target is
  // tested first, so a request that breaks several bounds gets 414 rather than 431.
  if (header.request_target().size() > kMaxUrlSize) return 414;
  if (header.fields_count() > kMaxFieldCount) return 431;
  bool longValue = false;
  size_t total = 0;
  header.for_each_field([&](const restinio::http_header_field_t& field) {
    if (field.value().size() > kMaxFieldValueSize) longValue = true;
    total += field.name().size() + field.value().size();
  });
  // The total can fail where each value passes: five values of 16 KiB are exactly 80 KiB, so their
  // names alone push the sum over and give 431.
  return longValue || total > kMaxHeaderFieldsSize ? 431 : 0;
}

}  // namespace

void SetParserHeaderLimit() {
  // Works out as 2 * (8192 + 81920) = 180224 bytes, which fits the parser's 32-bit limit.
  http_parser_set_max_header_size(static_cast<uint32_t>(2 * (kMaxUrlSize + kMaxHeaderFieldsSize)));
}

restinio::http_status_line_t MakeStatusLine(uint16_t code) {
  // Built once, on the first call; C++ makes that initialization thread-safe, and afterwards the
  // map is only read, so concurrent requests need no lock.
  static const std::map<uint16_t, const char*> kReasons = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {440, "Login Time-Out"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version not supported"},
      {507, "Insufficient Storage"},
      {511, "Network Authentication Required"},
  };
  const auto found = kReasons.find(code);
  // The code is replaced along with the phrase: 418 goes out as 500. 500 itself has no entry in
  // the table and gets its phrase here.
  if (found == kReasons.end()) {
    return restinio::http_status_line_t(restinio::http_status_code_t(500), "Internal Server Error");
  }
  return restinio::http_status_line_t(restinio::http_status_code_t(code), found->second);
}

std::optional<std::string_view> FindHeaderField(const restinio::request_handle_t& request, const std::string& name) {
  std::optional<std::string_view> value;
  request->header().for_each_field([&](const restinio::http_header_field_t& field) {
    // The test of `value` keeps the first match, since for_each_field goes on to the remaining
    // fields. A field with an empty value counts as found. The view points into the request's
    // header, so nothing is copied.
    if (!value && EqualsIgnoringAsciiCase(field.name(), name)) value = std::string_view(field.value());
  });
  return value;
}

std::optional<std::wstring> GetHeaderValue(const restinio::request_handle_t& request, const std::string& name) {
  const std::optional<std::string_view> value = FindHeaderField(request, name);
  if (!value) return std::nullopt;
  return cmn::Utf8ToWide(*value);
}

std::string JoinHeaderFields(const restinio::http_request_header_t& header) {
  std::string joined;
  header.for_each_field([&](const restinio::http_header_field_t& field) {
    if (!joined.empty()) joined += "; ";
    joined.append(field.name()).append(": ").append(field.value());
  });
  return joined;
}

// Runs a handler on either kind of thread. The catch clauses are tried in order, so a
// ServiceException keeps its own status and anything else becomes 500. An exception thrown by
// ReplyError itself is not caught here and reaches the caller; the worker job in AddRoute has its
// own catch for that.
restinio::request_handling_status_t Router::CallHandler(const RouteHandler& handler,
                                                       const restinio::request_handle_t& request,
                                                       restinio::router::route_params_t& params) const {
  try {
    return handler(request, params);
  } catch (const ServiceException& e) {
    return ReplyError(request, e);
  } catch (const std::exception& e) {
    return ReplyError(request,
                      ServiceException("Unexpected exception during request processing", 500, std::string(e.what())));
  } catch (...) {
    return ReplyError(request, ServiceException("Unexpected exception during request processing", 500, std::string()));
  }
}

void Router::AddRoute(restinio::http_method_id_t method, const std::string& path, RouteHandler handler,
                      RouteThread thread) {
  if (thread == RouteThread::kIoThread) {
    // The parameters are taken by value because the handler wants a modifiable reference to them.
    // The lambda keeps `this`, so the router must outlive its use of the route.
    routes_.add_handler(method, path,
                        [this, handler = std::move(handler)](const restinio::request_handle_t& request,
                                                             restinio::router::route_params_t params) {
                          return CallHandler(handler, request, params);
                        });
    return;
  }
  routes_.add_handler(
      method, path,
      [this, handler = std::make_shared<const RouteHandler>(std::move(handler))](
          const restinio::request_handle_t& request, restinio::router::route_params_t params) {
        // Tested for each request rather than when the route is added, because routes are added in
        // the constructor, before SetWorkers provides the queue.
        if (!queue_) return CallHandler(*handler, request, params);
        // Copying the shared_ptr keeps the guard alive in the job after HandleRequest returns; the
        // ELAPSED line is written when the last copy goes. It is empty when the log switch is off.
        std::shared_ptr<ElapsedGuard> elapsed = tRoutedElapsed != nullptr ? *tRoutedElapsed : nullptr;
        // The job outlives this call, so the parameters move to the heap. Reaching them through a
        // pointer also keeps them modifiable for the handler, although the job's own captures are
        // const.
        auto sharedParams = std::make_shared<restinio::router::route_params_t>(std::move(params));
        const RequestQueue::Added added =
            queue_->Add([this, handler, request, sharedParams, elapsed](RequestQueue::Turn turn) {
              try {
                // The results of the replies are discarded below because RESTinio was already told
                // that the request is accepted. The check for a gone client comes before the
                // handler so that a worker does not wait on a database for nobody.
                if (turn == RequestQueue::Turn::kRefuse) {
                  (void)ReplyError(request, ServiceException(kStopping, 503, std::string()));
                } else if (const std::shared_ptr<ConnectionWork> work = ConnectionOf(request);
                           work && work->ClientGone()) {
                  DropUnanswered(request, work);
                } else {
                  (void)CallHandler(*handler, request, *sharedParams);
                }
              } catch (...) {
                // The error reply itself failed (the connection is gone); a
                // job must not throw.
              }
            });
        // With any result but kQueued the 503 is sent from here, on the thread that routed the
        // request.
        switch (added) {
          case RequestQueue::Added::kQueued:
            return restinio::request_accepted();
          case RequestQueue::Added::kFull:
            return ReplyError(request, ServiceException(kQueueFull, 503, std::string()));
          case RequestQueue::Added::kClosed:
            break;
        }
        return ReplyError(request, ServiceException(kStopping, 503, std::string()));
      });
}

void Router::SetNonMatchedHandler(NonMatchedHandler handler) {
  // Must be read before the handler is moved into the lambda below, which leaves it in an
  // unspecified state. HandleRequest uses the flag to decide whether an unhandled request gets its
  // own log line.
  hasNonMatchedHandler_ = static_cast<bool>(handler);
  routes_.non_matched_request_handler(
      [handler = std::move(handler)](restinio::request_handle_t request) { return handler(request); });
}

restinio::request_handling_status_t Router::HandleRequest(const restinio::request_handle_t& request) const {
  if (!request) return restinio::request_not_handled();
  const uint64_t id = request->request_id();
  // Declared before the scope object that holds its address: locals are destroyed in reverse
  // order, so the thread's pointer is reset before this shared_ptr goes.
  const std::shared_ptr<ElapsedGuard> elapsed = logSwitch_ ? std::make_shared<ElapsedGuard>(true, id) : nullptr;
  const RoutedElapsedScope routedElapsed(elapsed);
  if (logSwitch_) RequestLog::WriteRequest(request);
  // Counted before any reply can be made, since a worker may answer the request before the routes_
  // call below returns.
  if (const std::shared_ptr<ConnectionWork> work = ConnectionOf(request)) work->RequestArrived();
  // Checked before routing, so no route handler sees an oversized request. A target of 9000 bytes
  // is answered 414 with the reason phrase as the error's message, and the connection closes after
  // it.
  if (const uint16_t oversize = OversizeStatus(request->header())) {
    const restinio::http_status_line_t line = MakeStatusLine(oversize);
    return ReplyError(request, ServiceException(std::string(line.reason_phrase()), oversize, std::string()), true);
  }
  // For a queued worker route this status means only that the request was taken; its handler may
  // not have started yet.
  const restinio::request_handling_status_t status = routes_(request);
  if (status == restinio::request_not_handled() && !hasNonMatchedHandler_ && logSwitch_) {
    RequestLog::WriteNotHandled(id);
  }
  return status;
}

restinio::request_handling_status_t Router::Reply(const restinio::request_handle_t& request,
                                                  restinio::http_status_line_t status, std::string body) const {
  return Send(request, std::move(status), OnePiece(std::move(body)), false);
}

restinio::request_handling_status_t Router::Reply(const restinio::request_handle_t& request,
                                                  restinio::http_status_line_t status,
                                                  std::vector<std::string> body) const {
  return Send(request, std::move(status), std::move(body), false);
}

// The common end of every reply. `logReply` is false for bare replies, and `budget` is null unless
// the handler counted the body while building it.
restinio::request_handling_status_t Router::Send(const restinio::request_handle_t& request,
                                                 restinio::http_status_line_t status, std::vector<std::string> body,
                                                 bool closeConnection, bool logReply, ReplyBudget* budget) const {
  // Before the response takes the request's connection over.
  std::shared_ptr<ConnectionWork> work = ConnectionOf(request);
  if (work && work->ClientGone()) {
    // Nobody reads it.
    DropUnanswered(request, work);
    // Accepted although nothing is written: DropUnanswered has already logged the request and
    // counted it as answered.
    return restinio::request_accepted();
  }
  // Logged first, because the status line and the body are moved away in the steps below.
  if (logSwitch_ && logReply) RequestLog::WriteReply(request->request_id(), status.status_code().raw_code(), body);
  auto response = request->create_response<restinio::user_controlled_output_t>(std::move(status));
  if (!body.empty()) response.append_header(restinio::http_field::content_type, kContentType);
  if (closeConnection) response.connection_close();
  // The build is only lent by raw pointer: the ReplyBudget is a parameter of the calling Reply and
  // lives until this function has returned.
  WriteReply(request, std::move(response), std::move(body), std::move(work), replies_,
             budget != nullptr ? budget->build_.get() : nullptr);
  return restinio::request_accepted();
}

// Without a ReplyDrain the result is an empty budget whose Hold does nothing, so handlers can use
// it the same way in both cases.
ReplyBudget Router::BeginReply() const {
  return replies_ ? ReplyBudget(std::make_unique<ReplyDrain::Build>(*replies_)) : ReplyBudget();
}

std::shared_ptr<ConnectionWork> Router::ConnectionOf(const restinio::request_handle_t& request) const {
  return connections_ != nullptr ? connections_->WorkOf(request) : nullptr;
}

// `bytes` is the running total, not an increment: Hold(4096) followed by Hold(10000) leaves 10000
// held, and a later Hold(8000) changes nothing. held_ moves only after the build accepts the
// total. In a route handler, the exception ends up in CallHandler as a 503 reply.
void ReplyBudget::Hold(uint64_t bytes) {
  if (!build_ || bytes <= held_) return;
  if (!build_->Hold(bytes)) throw ServiceException(kRepliesOverBudget, 503, std::string());
  held_ = bytes;
}

restinio::request_handling_status_t Router::Reply(const restinio::request_handle_t& request,
                                                  restinio::http_status_line_t status, std::vector<std::string> body,
                                                  ReplyBudget budget) const {
  return Send(request, std::move(status), std::move(body), false, true, &budget);
}

restinio::request_handling_status_t Router::ReplyWithoutBody(const restinio::request_handle_t& request,
                                                             restinio::http_status_line_t status) const {
  // The empty vector makes Send leave out the Content-Type, and the last argument turns off the
  // reply's log line.
  return Send(request, std::move(status), std::vector<std::string>(), false, false);
}

restinio::request_handling_status_t Router::Reply(const restinio::request_handle_t& request,
                                                  restinio::http_status_line_t status, const std::wstring& body) const {
  return Reply(request, std::move(status), cmn::WideToUtf8(body));
}

restinio::request_handling_status_t Router::Reply(const restinio::request_handle_t& request, uint16_t status,
                                                  const std::wstring& body) const {
  return Reply(request, MakeStatusLine(status), body);
}

restinio::request_handling_status_t Router::ReplyError(const restinio::request_handle_t& request,
                                                       const ServiceException& error, bool closeConnection) const {
  JSON::Value body;
  error.ToJson(body);
  // A status of 0, meaning none was given, becomes 400. The cast alone would turn 70000 into 4464,
  // so `fits` tests the original number and sends 500 for values outside 0 to 65535. A value in
  // range but missing from MakeStatusLine's table also goes out as 500.
  const uint16_t code = error.Status == 0 ? 400 : static_cast<uint16_t>(error.Status);
  const bool fits = error.Status >= 0 && error.Status <= 0xFFFF;
  return Send(request, MakeStatusLine(fits ? code : 500), OnePiece(cmn::WideToUtf8(body.ToText())), closeConnection);
}

}  // namespace Web::Restinio
