#pragma once
// Web::Restinio::HttpServer<Router>: the event log service's wrapper around
// RESTinio's HTTP server. It runs one HTTP or HTTPS listener per configured
// address on one I/O context served by a pool of threads, builds the TLS
// context of each secure listener from its certificate files (TLS 1.3
// only), reports each listener that opened or failed through two
// callbacks, tries failed listeners again every 30 s, and closes all of
// them in an orderly stop. Each listener has its own router.
//
// Incoming requests are bounded (URL, header fields and body sizes, see
// RequestLimits, and the parser's bound that SetParserHeaderLimit sets once
// at start); a request over a bound ends its connection, the service goes
// on. An HTTPS client has kTlsHandshakeLimit to finish its handshake
// (ConnectionStart.h). Replies go out a piece at a time, and one is cut
// when none of its writes completes for the stall limit (ReplyWriter.h);
// the replies in flight together are held to a budget (ReplyDrain.h). A
// client may send up to kMaxPipelinedRequests requests in one go (HTTP/1.1
// pipelining); they are answered in order.
//
// Handlers of the routers' worker routes (Router::RouteThread::kWorker) run
// on request workers of the server's own ("RestRequests"), so that a
// request that waits on its database never holds an I/O thread; at most
// kMaxWaitingRequests wait for a worker (RequestQueue.h).
//
// Each listener holds at most a number of connections that keeps the open
// descriptors below the process's open files limit; an accept that fails
// all the same (the descriptor table full) is started again once a
// descriptor is free (AcceptGuard.h).
//
// Life cycle: construct (nothing listens) -> Start once -> Stop (returns
// when every listener is closed, the queued requests are answered 503, the
// running requests of the workers finished, their replies written (at most
// kReplyDrainLimit; a reply still unwritten then is cut, and logged), the
// I/O context stopped and the retry thread joined)
// -> destroy (joins the pool, then drops the connections that clients still
// hold, before the listeners go). Destroying a started server stops it
// first. A missing or unloadable TLS file fails the construction with an
// exception naming the step ("use_certificate_chain_file",
// "use_private_key_file", "use_tmp_dh_file"), the file and OpenSSL's
// reason.
//
// Thread affinity: construct, Start and Stop on one owner thread at a time;
// the pool's threads run the listeners, the routers and the callbacks; the
// retry thread only waits and reopens. A mutex guards the stop flag and the
// failed set; the callbacks are called outside it and must be safe on any
// I/O thread.

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/MyThread.h"
#include "core/TextConv.h"
#include "db_service/core/AcceptGuard.h"
#include "db_service/core/ClientConnections.h"
#include "db_service/core/DescriptorLimit.h"
#include "db_service/core/ReplyDrain.h"
#include "db_service/core/ReplyWriter.h"
#include "db_service/core/RequestQueue.h"
#include "db_service/core/RestinioInclude.h"
#include "db_service/core/TlsContext.h"
#include "db_service/core/ConnectionStart.h"
#include "db_service/core/WebRouter.h"

namespace Web::Restinio {

template <class RouterType>
struct ListenerConfig {
  std::string Address;
  uint16_t Port = 0;
  std::unique_ptr<RouterType> RequestHandler;
  std::shared_ptr<IDebugLog> Log;
  std::optional<TlsConfig> Tls;
};

struct ListenerInfo {
  std::wstring Address;
  uint16_t Port = 0;
  bool Secure = false;
};

// RESTinio's logger: its messages go to the listener's debug log, errors at
// level 0, information at 4, traces at 5; warnings count as errors.
class Logger {
 public:
  explicit Logger(std::shared_ptr<IDebugLog> log) : log_(std::move(log)) {}

  template <class Builder>
  void trace(Builder&& builder) const { Write(builder(), 5); }
  template <class Builder>
  void info(Builder&& builder) const { Write(builder(), 4); }
  template <class Builder>
  void warn(Builder&& builder) const { Write(builder(), 0); }
  template <class Builder>
  void error(Builder&& builder) const { Write(builder(), 0); }

 private:
  void Write(const std::string& message, int level) const {
    if (log_) log_->WriteLevel(std::wstring_view(cmn::Utf8ToWide(message)), level);
  }
  std::shared_ptr<IDebugLog> log_;
};

// The bounds of one incoming request: twice the router's own (WebRouter.h),
// so that a request somewhat over those is read whole and answered 414 or
// 431; one over these ends its connection.
inline restinio::incoming_http_msg_limits_t RequestLimits() {
  return restinio::incoming_http_msg_limits_t{}
      .max_url_size(2 * kMaxUrlSize)
      .max_field_name_size(1024)
      .max_field_value_size(2 * kMaxFieldValueSize)
      .max_field_count(2 * kMaxFieldCount)
      .max_body_size(64 * 1024);
}

template <class RouterType>
class HttpServer {
 public:
  using OpenedCallback = std::function<void(const std::wstring& address, uint16_t port, bool secure)>;
  using FailedCallback =
      std::function<void(const std::wstring& address, uint16_t port, bool secure, std::exception_ptr error)>;

  static constexpr std::chrono::seconds kRetryInterval{30};
  static constexpr std::chrono::milliseconds kAcceptCheckInterval{200};
  // Descriptors kept free beyond the connections and the request workers'
  // database connections.
  static constexpr size_t kSpareDescriptors = 64;
  // How long a request may take from its arrival to its reply. A request on
  // a worker route replies from the worker, and RESTinio would close its
  // connection after its default 10 s. The worker's own bounds end it well
  // before this one: its wait for a database connection (N, the
  // configuration's ConnectTimeoutSec) and its query (at most 13 N,
  // Config.h); this is only the backstop behind them.
  static constexpr std::chrono::minutes kHandleRequestTimeout{10};
  // Requests of the worker routes that wait for a worker at most; one more
  // is answered 503.
  static constexpr size_t kMaxWaitingRequests = 100;
  // How long an orderly stop lets the replies already handed over be
  // written before the I/O threads end.
  static constexpr std::chrono::seconds kReplyDrainLimit{10};
  // Requests of one connection that RESTinio reads ahead of the one being
  // answered; a client that sends more in one go has its connection closed.
  static constexpr size_t kMaxPipelinedRequests = 16;

  // `poolSize` I/O threads; `workerCount` request workers for the routers'
  // worker routes (none: those routes run on the I/O threads); the bounds of
  // the replies in flight.
  HttpServer(size_t poolSize, std::vector<ListenerConfig<RouterType>> listeners, size_t workerCount = 0,
             ReplyLimits replyLimits = {})
      : workerCount_(workerCount), replies_(std::make_shared<ReplyDrain>(replyLimits)) {
    if (poolSize == 0) throw std::invalid_argument("pool_size can't be 0");
    pool_ = std::make_unique<Pool>(poolSize, ioContext_);
    if (workerCount_ > 0) queue_ = std::make_shared<RequestQueue>(L"RestRequests", workerCount_, kMaxWaitingRequests);
    // Each request worker may hold a database connection; the rest of the
    // spare descriptors are for log files, the event loop and the like.
    const size_t cap = ConnectionCapPerListener(listeners.size(), workerCount_ + kSpareDescriptors);
    for (ListenerConfig<RouterType>& listener : listeners) AddListener(listener, cap);
  }

  ~HttpServer() {
    if (pool_ && pool_->started() && !stopped_) Stop();
    pool_.reset();
    // Connections that clients still hold live in the context's pending
    // operations, and each one tells its listener's connection limiter when
    // it goes; the limiters live in the listeners. So the operations go now,
    // while the listeners are still there, and not with the context after
    // them.
    ioContext_.Shutdown();
  }

  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void SetOpenedCallback(OpenedCallback callback) { opened_ = std::move(callback); }
  void SetFailedCallback(FailedCallback callback) { failed_ = std::move(callback); }
  // Called by Stop before it waits for the request workers: ends what they
  // wait on (their database queries), so that the wait is short whatever
  // the database does.
  void SetCancelRunningCallback(std::function<void()> callback) { cancelRunning_ = std::move(callback); }

  const std::vector<ListenerInfo>& Listeners() const { return infos_; }

  void Start() {
    if (queue_) queue_->Start();
    for (size_t i = 0; i < servers_.size(); ++i) servers_[i]->OpenAsync(OpenedFunction(i), FailedFunction(i));
    ArmAcceptCheck();
    pool_->start();
    retryThread_ = std::thread([this] { RetryLoop(); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopFlag_ = true;
    }
    wake_.notify_all();
    {
      // No accept is started again while the listeners close.
      std::lock_guard<std::mutex> lock(checkMutex_);
      checksStopped_ = true;
    }
    if (pool_->started()) {
      // 1. Stop accepting: every listener closes.
      std::vector<std::future<void>> closed;
      for (auto& server : servers_) {
        auto promise = std::make_shared<std::promise<void>>();
        closed.push_back(promise->get_future());
        server->CloseAsync([promise] { promise->set_value(); },
                           [promise](std::exception_ptr error) { promise->set_exception(error); });
      }
      for (auto& future : closed) {
        try {
          future.get();
        } catch (...) {
          // A listener that fails to close is left; the stop goes on.
        }
      }
      // 2. The requests still queued are answered 503, and so is every
      // request that arrives from now on; nothing queued keeps its
      // connection (and through it this server) alive any more.
      if (queue_) queue_->Close();
      // 3. The queries still running are cancelled, so that step 4 does not
      // wait on a database that hangs.
      if (cancelRunning_) cancelRunning_();
      // 4. The running requests finish and hand their replies over, and the
      // replies in flight are written while the I/O threads still run, for
      // a bounded time.
      if (queue_) queue_->Join();
      replies_->Wait(kReplyDrainLimit);
      replies_->SetStopping();
      // 5. The I/O threads stop. A reply still being written lets go of
      // its connection, which goes with the context's pending operations.
      pool_->stop();
      pool_->wait();
      replies_->ReleaseAll();
    }
    if (retryThread_.joinable()) retryThread_.join();
    stopped_ = true;
  }

 private:
  class IHttpServerInternal {
   public:
    virtual ~IHttpServerInternal() = default;
    virtual void OpenAsync(std::function<void()> onOk, std::function<void(std::exception_ptr)> onError) = 0;
    virtual void CloseAsync(std::function<void()> onOk, std::function<void(std::exception_ptr)> onError) = 0;
    virtual void OpenSync() = 0;
    virtual void CloseSync() = 0;
  };

  template <class Traits>
  class HttpServerInternal : public restinio::http_server_t<Traits>, public IHttpServerInternal {
   public:
    template <class Settings>
    HttpServerInternal(restinio::asio_ns::io_context& context, Settings&& settings)
        : restinio::http_server_t<Traits>(restinio::external_io_context(context), std::forward<Settings>(settings)) {}
    void OpenAsync(std::function<void()> onOk, std::function<void(std::exception_ptr)> onError) override {
      this->open_async(std::move(onOk), std::move(onError));
    }
    void CloseAsync(std::function<void()> onOk, std::function<void(std::exception_ptr)> onError) override {
      this->close_async(std::move(onOk), std::move(onError));
    }
    void OpenSync() override { this->open_sync(); }
    void CloseSync() override { this->close_sync(); }
  };

  using PlainTraits = MonitoredTraits<Logger, RouterType, ServicePlainSocket>;
  using TlsTraits = MonitoredTraits<Logger, RouterType, ServiceTlsSocket>;
  using Pool = restinio::impl::ioctx_on_thread_pool_t<restinio::impl::external_io_context_for_thread_pool_t>;

  static void WarnIfMissing(const std::shared_ptr<IDebugLog>& log, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && log) {
      log->WriteLevel(std::wstring_view(cmn::FormatW(L"SSL cert file does not exist: %ls", cmn::Utf8ToWide(path))), 0);
    }
  }

  void AddListener(ListenerConfig<RouterType>& listener, size_t maxConnections) {
    if (listener.RequestHandler) listener.RequestHandler->SetWorkers(queue_, connections_, replies_);
    const std::wstring name = cmn::FormatW(L"%ls://%ls:%d", listener.Tls ? L"https" : L"http",
                                           cmn::Utf8ToWide(listener.Address), static_cast<int>(listener.Port));
    auto& monitor = *monitors_.emplace_back(std::make_unique<AcceptMonitor>(listener.Log, name, maxConnections));
    connections_->AddListener(&monitor);
    if (listener.Log) {
      listener.Log->Write(cmn::FormatW(L"RestListener %ls: at most %llu connections at once (open files limit %llu)",
                                       name, static_cast<unsigned long long>(maxConnections),
                                       static_cast<unsigned long long>(OpenFilesLimit())));
    }
    const auto onBound = [&monitor](restinio::asio_ns::ip::tcp::acceptor& acceptor) {
      monitor.OnBound(acceptor.native_handle());
    };
    const AcceptMonitor::ConstructionScope constructing(&monitor);
    if (listener.Tls) {
      WarnIfMissing(listener.Log, listener.Tls->CertificateChainFile);
      WarnIfMissing(listener.Log, listener.Tls->PrivateKeyFile);
      WarnIfMissing(listener.Log, listener.Tls->DhParamsFile);
      auto settings = restinio::server_settings_t<TlsTraits>{}
                          .logger(listener.Log)
                          .port(listener.Port)
                          .address(listener.Address)
                          .request_handler(std::move(listener.RequestHandler))
                          .incoming_http_msg_limits(RequestLimits())
                          .handle_request_timeout(kHandleRequestTimeout)
                          .write_http_response_timelimit(replies_->Limits().StallLimit)
                          .max_pipelined_requests(kMaxPipelinedRequests)
                          .max_parallel_connections(maxConnections)
                          .acceptor_post_bind_hook(onBound)
                          .tls_context(MakeTlsContext(*listener.Tls));
      servers_.push_back(std::make_unique<HttpServerInternal<TlsTraits>>(ioContext_, std::move(settings)));
    } else {
      auto settings = restinio::server_settings_t<PlainTraits>{}
                          .logger(listener.Log)
                          .port(listener.Port)
                          .address(listener.Address)
                          .request_handler(std::move(listener.RequestHandler))
                          .incoming_http_msg_limits(RequestLimits())
                          .handle_request_timeout(kHandleRequestTimeout)
                          .write_http_response_timelimit(replies_->Limits().StallLimit)
                          .max_pipelined_requests(kMaxPipelinedRequests)
                          .max_parallel_connections(maxConnections)
                          .acceptor_post_bind_hook(onBound);
      servers_.push_back(std::make_unique<HttpServerInternal<PlainTraits>>(ioContext_, std::move(settings)));
    }
    infos_.push_back({cmn::Utf8ToWide(listener.Address), listener.Port, listener.Tls.has_value()});
    log_ = listener.Log;
  }

  std::function<void()> OpenedFunction(size_t index) {
    return [this, index] { OnOpened(index); };
  }
  std::function<void(std::exception_ptr)> FailedFunction(size_t index) {
    return [this, index](std::exception_ptr error) { OnOpenFailed(index, error); };
  }

  void OnOpened(size_t index) {
    const ListenerInfo& info = infos_[index];
    if (opened_) opened_(info.Address, info.Port, info.Secure);
    if (log_) {
      log_->Write(cmn::FormatW(L"RestListener opened at %ls://%ls:%d", info.Secure ? L"https" : L"http", info.Address,
                               static_cast<int>(info.Port)));
    }
  }

  void OnOpenFailed(size_t index, std::exception_ptr error) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_set_.insert(index);
    }
    wake_.notify_all();
    const ListenerInfo& info = infos_[index];
    if (failed_) failed_(info.Address, info.Port, info.Secure, error);
  }

  // Every kAcceptCheckInterval on an I/O thread: the monitors start again
  // an accept that failed (AcceptGuard.h), the replies in flight are held
  // to their budget (ReplyDrain::Enforce), and the queries of clients that
  // have gone are cancelled (ClientConnections::CheckGoneClients).
  void ArmAcceptCheck() {
    acceptCheck_.expires_after(kAcceptCheckInterval);
    acceptCheck_.async_wait([this](const boost::system::error_code& error) {
      if (error) return;
      std::lock_guard<std::mutex> lock(checkMutex_);
      if (checksStopped_) return;
      for (const auto& monitor : monitors_) monitor->Check();
      replies_->Enforce();
      connections_->CheckGoneClients();
      ArmAcceptCheck();
    });
  }

  void RetryLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      const auto deadline = std::chrono::steady_clock::now() + kRetryInterval;
      if (stopFlag_) return;
      wake_.wait_until(lock, deadline, [this] { return stopFlag_; });
      if (stopFlag_) return;
      const std::set<size_t> retry = std::move(failed_set_);
      failed_set_.clear();
      lock.unlock();
      for (size_t index : retry) servers_[index]->OpenAsync(OpenedFunction(index), FailedFunction(index));
      lock.lock();
    }
  }

  // An I/O context whose pending operations can be destroyed before the
  // objects they refer to (the context's own destructor does it last).
  class IoContext : public restinio::asio_ns::io_context {
   public:
    void Shutdown() { shutdown(); }
  };

  IoContext ioContext_;
  // One per listener, in listener order. Before the servers, so that they go
  // after them: the servers' connection limiters point at them.
  std::vector<std::unique_ptr<AcceptMonitor>> monitors_;
  std::vector<std::unique_ptr<IHttpServerInternal>> servers_;
  // A service of the I/O context, which owns it and outlives the routers
  // that point at it.
  ClientConnections* const connections_ = &restinio::asio_ns::use_service<ClientConnections>(ioContext_);
  // Shared with the servers' routers, so it goes with the last of them,
  // still before the I/O context. Its queued jobs hold their requests, and
  // so connections of that context, until Stop answers them.
  const size_t workerCount_;
  std::shared_ptr<RequestQueue> queue_;
  // The replies being written, shared with the routers.
  const std::shared_ptr<ReplyDrain> replies_;
  restinio::asio_ns::steady_timer acceptCheck_{ioContext_};
  // Held while the monitors check, so that Stop knows none does any more.
  std::mutex checkMutex_;
  bool checksStopped_ = false;
  std::vector<ListenerInfo> infos_;
  std::unique_ptr<Pool> pool_;
  OpenedCallback opened_;
  FailedCallback failed_;
  std::function<void()> cancelRunning_;
  std::thread retryThread_;
  bool stopFlag_ = false;
  bool stopped_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<size_t> failed_set_;
  std::shared_ptr<IDebugLog> log_;
};

}  // namespace Web::Restinio
