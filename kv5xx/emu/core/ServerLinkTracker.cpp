/*
 * Holds the link's present connection weakly, with a short list of those it gave up, and times the
 * wait for a login's answer. Each Leave raises a counter, and the timer reports the number it was
 * armed under.
 */
#include "kv5xx/emu/core/ServerLinkTracker.h"

#include <algorithm>

namespace Kv5xx {

ServerLinkTracker::ServerLinkTracker(TimeoutCallback onLoginTimeout) : onLoginTimeout_(std::move(onLoginTimeout)) {
  loginTimer_.SetCallback([this] {
    if (onLoginTimeout_) onLoginTimeout_(armedFor_.load());
  });
}

ServerLinkTracker::~ServerLinkTracker() { loginTimer_.StopAndWait(); }

void ServerLinkTracker::Connected(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                                  const std::wstring& ownAddress, bool reservePath, uint32_t loginTimeoutMs) {
  current_ = connection;
  up_ = true;
  ownAddress_ = ownAddress;
  reservePath_ = reservePath;
  if (loginTimeoutMs == 0) return;
  // Set before Start, because the timer thread reads it when it fires.
  armedFor_ = linkState_;
  loginTimer_.Start(loginTimeoutMs);
}

void ServerLinkTracker::Leave() {
  ++linkState_;
  loginTimer_.Stop();
  std::weak_ptr<Network::IJsonTcpConnect> leaving = std::move(current_);
  current_.reset();
  up_ = false;
  ownAddress_.clear();
  reservePath_ = false;
  left_.erase(std::remove_if(left_.begin(), left_.end(), [](const auto& w) { return w.expired(); }), left_.end());
  if (leaving.expired()) return;
  // Once eight live entries are held, the oldest makes room for the new one.
  if (left_.size() >= kLeftKept) left_.erase(left_.begin());
  left_.push_back(std::move(leaving));
}

bool ServerLinkTracker::IsLeft(const std::shared_ptr<Network::IJsonTcpConnect>& connection) const {
  if (!connection) return false;
  return std::any_of(left_.begin(), left_.end(), [&](const auto& w) { return w.lock() == connection; });
}

}  // namespace Kv5xx
