#include "db_service/core/ReplyWriter.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "db_service/core/RequestLog.h"

namespace Web::Restinio {
namespace {

// One reply on its way: the response builder, the body and how far it has
// been written. Each write's callback holds it; the last one lets it go.
class PiecewiseReply : public ReplyDrain::Reply, public std::enable_shared_from_this<PiecewiseReply> {
 public:
  PiecewiseReply(const restinio::request_handle_t& request, UserControlledResponse response,
                 std::vector<std::string> body, std::shared_ptr<ReplyDrain> drain)
      : requestId_(request->request_id()),
        connectionId_(request->connection_id()),
        client_(RequestLog::ClientText(request)),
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
    if (!over_) {
      Finish(restinio::asio_ns::error::operation_aborted, L"the connection ended before it was written whole");
    }
  }

  // The I/O threads have ended with a write of this reply outstanding.
  void Release() override { response_.reset(); }

  PiecewiseReply(const PiecewiseReply&) = delete;
  PiecewiseReply& operator=(const PiecewiseReply&) = delete;

  // Hands the next unit to RESTinio; the last one completes the response.
  // Nothing of this object is touched after the hand-over: its callback
  // may already run on an I/O thread.
  void WriteNext() {
    if (!response_) return;
    while (piece_ < body_.size() && offset_ == body_[piece_].size()) NextPiece();
    size_t size = 0;
    if (piece_ < body_.size()) {
      const std::string& piece = body_[piece_];
      size = std::min(kReplyWriteUnit, piece.size() - offset_);
      response_->append_body(restinio::const_buffer(piece.data() + offset_, size));
    }
    const bool last = written_ + size == total_;
    auto written = [self = shared_from_this(), size](const restinio::asio_ns::error_code& error) {
      self->OnWritten(error, size);
    };
    if (last) {
      // The builder forgets its connection here; this object is done with
      // it.
      (void)response_->done(std::move(written));
    } else {
      response_->flush(std::move(written));
    }
  }

 private:
  void NextPiece() {
    // Written: its memory goes now, not with the whole reply.
    std::string().swap(body_[piece_]);
    ++piece_;
    offset_ = 0;
  }

  void OnWritten(const restinio::asio_ns::error_code& error, size_t size) {
    if (over_) return;
    if (error) {
      // RESTinio's write limit closes the connection; the write then ends
      // with whatever the socket says (aborted, or a broken pipe when the
      // close overtook it).
      const bool stalled = std::chrono::steady_clock::now() - lastProgress_ >= kReplyStallLimit;
      Finish(error, stalled ? cmn::FormatW(L"the client took nothing for %d s",
                                           static_cast<int>(kReplyStallLimit.count()))
                            : cmn::Utf8ToWide(error.message()));
      return;
    }
    written_ += size;
    offset_ += size;
    lastProgress_ = std::chrono::steady_clock::now();
    if (written_ == total_) {
      Finish(error, std::wstring());
      return;
    }
    WriteNext();
  }

  // Once: logs a cut reply, frees what is left and reports the end.
  void Finish(const restinio::asio_ns::error_code& error, const std::wstring& reason) {
    over_ = true;
    if (error) RequestLog::WriteReplyCut(requestId_, connectionId_, client_, written_, total_, reason);
    body_.clear();
    if (drain_) drain_->Done(this);
  }

  const uint64_t requestId_;
  const uint64_t connectionId_;
  const std::string client_;
  std::optional<UserControlledResponse> response_;
  std::vector<std::string> body_;
  const std::shared_ptr<ReplyDrain> drain_;
  uint64_t total_ = 0;
  uint64_t written_ = 0;
  size_t piece_ = 0;
  size_t offset_ = 0;
  std::chrono::steady_clock::time_point lastProgress_;
  bool over_ = false;
};

}  // namespace

void WriteReply(const restinio::request_handle_t& request, UserControlledResponse response,
                std::vector<std::string> body, const std::shared_ptr<ReplyDrain>& drain) {
  auto reply = std::make_shared<PiecewiseReply>(request, std::move(response), std::move(body), drain);
  if (drain) drain->Started(reply);
  reply->WriteNext();
}

}  // namespace Web::Restinio
