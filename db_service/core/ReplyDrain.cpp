#include "db_service/core/ReplyDrain.h"

#include <vector>

namespace Web::Restinio {

void ReplyDrain::Started(const std::shared_ptr<Reply>& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  inFlight_[reply.get()] = reply;
}

void ReplyDrain::Done(const Reply* reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  inFlight_.erase(reply);
  if (inFlight_.empty()) done_.notify_all();
}

bool ReplyDrain::Wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_.wait_for(lock, limit, [this] { return inFlight_.empty(); });
}

size_t ReplyDrain::InFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_.size();
}

void ReplyDrain::ReleaseAll() {
  std::vector<std::weak_ptr<Reply>> replies;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : inFlight_) replies.push_back(entry.second);
  }
  // Outside the mutex: a reply that goes with its connection reports Done.
  for (const std::weak_ptr<Reply>& weak : replies) {
    if (const std::shared_ptr<Reply> reply = weak.lock()) reply->Release();
  }
}

}  // namespace Web::Restinio
