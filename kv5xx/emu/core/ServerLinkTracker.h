#pragma once
// Kv5xx::ServerLinkTracker: which of the server client's connections the
// panel's server link stands on, and how long it waits for the answer to
// its "login". The link keeps one server connection at a time and leaves
// it on a move to the next candidate or a stop; the client reports from its
// own thread, so a message or an end of a connection already left can
// arrive after the move. Those are stale: the link ignores them, or one
// failure would move it twice.
//
// The tracker keeps, with the connection, the panel's address on its path
// (decided once when the connection comes up: what the login over it
// announces and the audio uses) and whether it goes to a main or a reserve
// server address.
//
// Once a connection is up, the tracker arms a one-shot timer for the
// login's answer; when it fires, the owner's callback gets the number of
// the link state it was armed for, and IsCurrent tells whether the link is
// still there (no move, no stop in between).
//
// Life cycle: made with the controller, destroyed with it (the timer is
// stopped and waited for first).
//
// Thread affinity: Connected, Leave, IsLeft and IsCurrent on the brain
// thread (or on the thread that stops the brain while the brain thread no
// longer runs); the timeout callback on the process timer thread, which
// must not touch the link itself: it posts to the brain thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SimpleTimer.h"

namespace Network {
class IJsonTcpConnect;
}

namespace Kv5xx {

class ServerLinkTracker {
 public:
  using TimeoutCallback = std::function<void(uint64_t linkState)>;

  explicit ServerLinkTracker(TimeoutCallback onLoginTimeout);
  ~ServerLinkTracker();
  ServerLinkTracker(const ServerLinkTracker&) = delete;
  ServerLinkTracker& operator=(const ServerLinkTracker&) = delete;

  // The current candidate's connection is up, over a main server address or
  // a reserve one (`reservePath`), and `ownAddress` is the panel's address
  // on that path (what its login announces and its audio uses); the
  // "login" goes out now and the answer is awaited for `loginTimeoutMs`
  // (0: without limit).
  void Connected(const std::shared_ptr<Network::IJsonTcpConnect>& connection, const std::wstring& ownAddress,
                 bool reservePath, uint32_t loginTimeoutMs);
  // The link moves on or stops: its connection, if any, is left behind and
  // a login time-out armed for it no longer counts.
  void Leave();
  // A connection the link has left (an empty one never is).
  bool IsLeft(const std::shared_ptr<Network::IJsonTcpConnect>& connection) const;
  // Whether the link is still in the state `linkState` of a time-out.
  bool IsCurrent(uint64_t linkState) const { return linkState == linkState_; }
  // The connection the link stands on; empty before it is up.
  std::shared_ptr<Network::IJsonTcpConnect> Current() const { return current_.lock(); }
  // Whether the link stands on a connection, the panel's address on its
  // path and whether it goes to a reserve server address (all cleared by
  // Leave).
  bool IsUp() const { return up_; }
  const std::wstring& OwnAddress() const { return ownAddress_; }
  bool OnReservePath() const { return reservePath_; }

 private:
  // Left connections are kept (weakly) until they are gone, and a few only.
  static constexpr size_t kLeftKept = 8;

  std::weak_ptr<Network::IJsonTcpConnect> current_;
  bool up_ = false;
  std::wstring ownAddress_;
  bool reservePath_ = false;
  std::vector<std::weak_ptr<Network::IJsonTcpConnect>> left_;
  uint64_t linkState_ = 1;
  // The state the armed timer belongs to, read by the timer thread.
  std::atomic<uint64_t> armedFor_{0};
  TimeoutCallback onLoginTimeout_;
  cmn::SimpleTimerCb loginTimer_;  // last: stopped before the rest goes
};

}  // namespace Kv5xx
