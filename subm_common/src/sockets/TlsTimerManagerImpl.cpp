/*
 * Arms, disarms and runs time-outs held in one table. Entries that leave the table are moved out
 * under the lock and are run or released after it, because both steps can enter socket code. An
 * entry disarmed by Clear stays in the table until RunDue or ClearAll takes it out or Set arms it
 * again.
 */
#include "sockets/TlsTimerManagerImpl.h"

#include <vector>

#include "core/HighResClock.h"
#include "sockets/BaseSock.h"

namespace Network {

bool TlsTimerManagerImpl::Set(BaseSock& sock, uint32_t timeoutMs) {
  const int64_t handle = sock.GetHandle();
  if (handle == -1) return false;
  std::shared_ptr<BaseSock> self = sock.GetSharedSelf();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Entry& entry = entries_[handle];
    entry.active = true;
    entry.armedMs = os::GetTimeMs();
    entry.timeoutMs = timeoutMs;
    entry.sock.swap(self);  // a stale socket of the same handle leaves below
    entry.action = [](BaseSock& s) { s.OnTlsTimeout(); };
  }
  // Released outside the table's lock: the last reference runs the
  // socket's destructor, which takes the socket's lock.
  self.reset();
  return true;
}

bool TlsTimerManagerImpl::Clear(BaseSock& sock) {
  const int64_t handle = sock.GetHandle();
  if (handle == -1) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = entries_.find(handle);
  if (it == entries_.end()) return false;
  // The entry is not erased here: it may hold the last reference to the socket, whose destructor
  // must not run under this lock.
  it->second.active = false;
  it->second.action = nullptr;
  return true;
}

int64_t TlsTimerManagerImpl::RunDue() {
  std::vector<Entry> due;
  int64_t smallest = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const int64_t now = os::GetTimeMs();
    for (auto it = entries_.begin(); it != entries_.end();) {
      Entry& entry = it->second;
      if (!entry.active) {
        due.push_back(std::move(entry));  // released after the lock, not run
        due.back().action = nullptr;
        it = entries_.erase(it);
        continue;
      }
      const int64_t elapsed = now - entry.armedMs;
      // Armed at 1000 with a time-out of 500, an entry has 100 ms remaining at 1400 and is due at
      // 1500.
      if (elapsed >= static_cast<int64_t>(entry.timeoutMs)) {
        due.push_back(std::move(entry));
        it = entries_.erase(it);
        continue;
      }
      const int64_t remaining = static_cast<int64_t>(entry.timeoutMs) - elapsed;
      if (smallest < 0 || remaining < smallest) smallest = remaining;
      ++it;
    }
  }
  for (Entry& entry : due) {
    if (entry.action && entry.sock && entry.sock->IsOpen()) entry.action(*entry.sock);
  }
  return smallest;
}

void TlsTimerManagerImpl::ClearAll() {
  // Declared outside the locked block, so the swapped-out sockets are released after the mutex.
  std::map<int64_t, Entry> released;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    released.swap(entries_);
  }
}

size_t TlsTimerManagerImpl::Size() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace Network
