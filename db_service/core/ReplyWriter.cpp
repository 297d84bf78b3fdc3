#include "db_service/core/ReplyWriter.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "db_service/core/RequestLog.h"
#include "db_service/core/SocketProgress.h"

namespace Web::Restinio {
namespace {

constexpr wchar_t kEndedUnwritten[] = L"the connection ended before it was written whole";

// What the client of the connection has taken on its socket so far; absent
// without a connection, once its socket is closed, or when the kernel does
// not say.
std::optional<uint64_t> AcknowledgedOn(const ConnectionWork* work) {
  std::optional<uint64_t> acknowledged;
  if (work) work->WithSocket([&acknowledged](int fd) { acknowledged = BytesAcknowledged(fd); });
  return acknowledged;
}

// One reply on its way: the response builder, the body and how far it has
// been written. Each write's callback holds it; the last one lets it go.
class PiecewiseReply : public ReplyDrain::Reply, public std::enable_shared_from_this<PiecewiseReply> {
 public:
  PiecewiseReply(const restinio::request_handle_t& request, UserControlledResponse response,
                 std::vector<std::string> body, std::shared_ptr<ConnectionWork> work, std::shared_ptr<ReplyDrain> drain)
      : requestId_(request->request_id()),
        connectionId_(request->connection_id()),
        client_(RequestLog::ClientText(request)),
        work_(std::move(work)),
        // What the client had taken of earlier replies on this connection.
        acknowledgedBefore_(AcknowledgedOn(work_.get())),
        response_(std::move(response)),
        body_(std::move(body)),
        drain_(std::move(drain)),
        lastProgress_(std::chrono::steady_clock::now()) {
    for (const std::string& piece : body_) total_ += piece.size();
    response_->set_content_length(total_);
  }

  // RESTinio dropped the reply without calling back (its connection closed
  // while the write waited its turn, or the service stopped).
  ~PiecewiseReply() override {
    if (!Over()) Finish(restinio::asio_ns::error::operation_aborted, kEndedUnwritten);
  }

  PiecewiseReply(const PiecewiseReply&) = delete;
  PiecewiseReply& operator=(const PiecewiseReply&) = delete;

  uint64_t Total() const { return total_; }

  // The I/O threads have ended with a write of this reply outstanding.
  void Release() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    response_.reset();
  }

  std::optional<uint64_t> Progress() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Until its last write is handed over the reply holds its connection;
    // RESTinio may have closed its socket all the same.
    if (over_ || released_ || lastHandedOver_ || !acknowledgedBefore_) return std::nullopt;
    const std::optional<uint64_t> acknowledged = AcknowledgedOn(work_.get());
    if (!acknowledged) return std::nullopt;
    return *acknowledged > *acknowledgedBefore_ ? *acknowledged - *acknowledgedBefore_ : 0;
  }

  void Cut(const std::wstring& reason) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (over_ || released_ || lastHandedOver_ || cutReason_ || !work_) return;
    // The write under way fails, and the reply ends in its callback.
    if (work_->WithSocket([](int fd) { AbortConnection(fd); })) cutReason_ = reason;
  }

  // Hands the next piece to RESTinio; the last one completes the response.
  // Nothing of this object is touched after the hand-over: its callback
  // may already run on an I/O thread.
  void WriteNext() {
    if (!response_) return;
    while (piece_ < body_.size() && body_[piece_].empty()) ++piece_;
    size_t size = 0;
    if (piece_ < body_.size()) {
      const std::string& piece = body_[piece_];
      size = piece.size();
      response_->append_body(restinio::const_buffer(piece.data(), size));
    }
    const bool last = written_ + size == total_;
    auto written = [self = shared_from_this(), size](const restinio::asio_ns::error_code& error) {
      self->OnWritten(error, size);
    };
    if (last) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lastHandedOver_ = true;
      }
      // The builder forgets its connection here; this object is done with
      // it.
      (void)response_->done(std::move(written));
    } else {
      response_->flush(std::move(written));
    }
  }

 private:
  bool Over() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return over_;
  }

  void OnWritten(const restinio::asio_ns::error_code& error, size_t size) {
    if (Over()) return;
    if (error) {
      Finish(error, FailureReason(error));
      return;
    }
    written_ += size;
    lastProgress_ = std::chrono::steady_clock::now();
    if (piece_ < body_.size()) {
      // Written: its memory goes now, not with the whole reply.
      std::string().swap(body_[piece_]);
      ++piece_;
    }
    if (drain_) drain_->Written(this, size, Progress());
    if (written_ == total_) {
      Finish(error, std::wstring());
      return;
    }
    WriteNext();
  }

  // Why a write failed, in the words of the cut line.
  std::wstring FailureReason(const restinio::asio_ns::error_code& error) const {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (cutReason_) return *cutReason_;
    }
    // The stop's time for replies in flight ran out, or the connection
    // closed before the write was made (the client had reset it, another
    // reply of it was cut): RESTinio ends the write with a text of its own
    // then.
    if (drain_ && drain_->Stopping()) return kEndedUnwritten;
    if (error.category() == restinio::restinio_err_category()) return kEndedUnwritten;
    // RESTinio's write limit closes the connection; the write then ends
    // with whatever the socket says (aborted, or a broken pipe when the
    // close overtook it).
    const std::chrono::seconds limit = drain_ ? drain_->Limits().StallLimit : ReplyLimits{}.StallLimit;
    if (std::chrono::steady_clock::now() - lastProgress_ >= limit) {
      return cmn::FormatW(L"no write completed for %d s", static_cast<int>(limit.count()));
    }
    return cmn::Utf8ToWide(error.message());
  }

  // Once: logs a cut reply, frees what is left and reports the end.
  void Finish(const restinio::asio_ns::error_code& error, const std::wstring& reason) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      over_ = true;
    }
    if (error) RequestLog::WriteReplyCut(requestId_, connectionId_, client_, written_, total_, reason);
    body_.clear();
    if (drain_) drain_->Done(this);
    if (work_) work_->RequestAnswered();
  }

  const uint64_t requestId_;
  const uint64_t connectionId_;
  const std::string client_;
  const std::shared_ptr<ConnectionWork> work_;
  const std::optional<uint64_t> acknowledgedBefore_;
  std::optional<UserControlledResponse> response_;
  std::vector<std::string> body_;
  const std::shared_ptr<ReplyDrain> drain_;
  uint64_t total_ = 0;
  uint64_t written_ = 0;
  size_t piece_ = 0;
  std::chrono::steady_clock::time_point lastProgress_;
  // Guards what the budget's cut and look at the reply's progress read
  // from other threads than the connection's strand.
  mutable std::mutex mutex_;
  bool over_ = false;
  bool released_ = false;
  bool lastHandedOver_ = false;
  std::optional<std::wstring> cutReason_;
};

}  // namespace

void WriteReply(const restinio::request_handle_t& request, UserControlledResponse response,
                std::vector<std::string> body, std::shared_ptr<ConnectionWork> work,
                const std::shared_ptr<ReplyDrain>& drain, ReplyDrain::Build* build) {
  auto reply =
      std::make_shared<PiecewiseReply>(request, std::move(response), std::move(body), std::move(work), drain);
  if (drain) drain->Started(reply, reply->Total(), build);
  reply->WriteNext();
}

}  // namespace Web::Restinio
