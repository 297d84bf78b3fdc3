#pragma once
// Network::RefusedDatagrams: the datagrams a receiver's sockets refused for
// being longer than the room they read into. A peer that sends one such
// datagram sends them all the time, so each is counted and only the first
// since the receiver's last Init is said.
//
// Usage, from a socket receiver's OnError:
//   if (RefusedDatagrams::IsRefusal(error)) {
//     if (refused_.Take()) log(RefusedDatagrams::Line(name, L"channel", error));
//     return;
//   }
//
// Thread affinity: Take and Count may come from any thread (the network
// thread takes, the statistics read); Rearm comes from the control side.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/ErrInfo.h"

namespace Network {

class RefusedDatagrams {
 public:
  // Whether a socket's receive error is such a refusal.
  static bool IsRefusal(const ErrInfo& error);
  // Counts one refusal; true only for the first since Rearm, the one to be
  // said.
  bool Take();
  // Every refusal counted, over Rearm.
  uint64_t Count() const { return count_.load(); }
  // The next refusal is said again.
  void Rearm() { said_.store(false); }

  // "<who>: RTP packet refused, it is longer than this <taker> takes
  // (<error's text>); later ones are only counted".
  static std::wstring Line(const std::wstring& who, const wchar_t* taker, const ErrInfo& error);

 private:
  std::atomic<uint64_t> count_{0};
  std::atomic<bool> said_{false};
};

}  // namespace Network
