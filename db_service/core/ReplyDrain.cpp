#include "db_service/core/ReplyDrain.h"

#include <atomic>

namespace Web::Restinio {

restinio::write_status_cb_t ReplyDrain::Started() {
  {
    std::lock_guard<std::mutex> lock(count_->mutex);
    ++count_->inFlight;
  }
  auto counted = std::make_shared<std::atomic<bool>>(false);
  return [count = count_, counted](const restinio::asio_ns::error_code&) {
    if (counted->exchange(true)) return;
    std::lock_guard<std::mutex> lock(count->mutex);
    if (count->inFlight > 0) --count->inFlight;
    if (count->inFlight == 0) count->done.notify_all();
  };
}

bool ReplyDrain::Wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(count_->mutex);
  return count_->done.wait_for(lock, limit, [this] { return count_->inFlight == 0; });
}

size_t ReplyDrain::InFlight() const {
  std::lock_guard<std::mutex> lock(count_->mutex);
  return count_->inFlight;
}

}  // namespace Web::Restinio
