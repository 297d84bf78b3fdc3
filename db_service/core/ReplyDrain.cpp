/*
 * Counts the bytes held by replies being built and replies in flight against one budget, and cuts
 * replies whose clients take too little when the budget is exceeded. A Build reserves bytes
 * through Hold, Started turns them into an in-flight entry, Written and Progress reports shrink
 * what that entry holds, and Done removes it. One mutex guards the counts and entries. Victims are
 * chosen under it but cut after it is released, since a reply may call back into Done.
 */
#include "db_service/core/ReplyDrain.h"

#include <algorithm>

#include "core/FormatW.h"

namespace Web::Restinio {

// Gives back what the build still holds, for instance when it is abandoned; after Started that is
// 0.
ReplyDrain::Build::~Build() {
  std::lock_guard<std::mutex> lock(drain_.mutex_);
  drain_.EndBuild(*this);
}

// Takes the build's new total, not an increment: after Hold(10), Hold(14) asks for 4 more and
// Hold(6) returns 4. On false the earlier reservation stands unchanged.
bool ReplyDrain::Build::Hold(uint64_t bytes) {
  // Declared outside the locked block so that these references are dropped after the unlock. If
  // the last one went under the lock, the reply's Done would wait for the same mutex. They also
  // keep the raw pointers in cuts valid.
  std::vector<std::shared_ptr<Reply>> held;
  std::vector<Reply*> cuts;
  bool fits = true;
  {
    std::lock_guard<std::mutex> lock(drain_.mutex_);
    if (bytes <= held_) {
      drain_.building_ -= held_ - bytes;
    } else {
      const uint64_t extra = bytes - held_;
      if (drain_.OverBudget(extra)) cuts = drain_.ChooseCuts(nullptr, extra, held);
      fits = !drain_.OverBudget(extra);
      if (fits) drain_.building_ += extra;
    }
    if (fits) held_ = bytes;
  }
  drain_.CutOutside(cuts);
  return fits;
}

// The caller must hold mutex_. Zeroing held_ makes a second call harmless.
void ReplyDrain::EndBuild(Build& build) {
  building_ -= build.held_;
  build.held_ = 0;
}

void ReplyDrain::Started(const std::shared_ptr<Reply>& reply, uint64_t bytes, Build* build) {
  std::vector<std::shared_ptr<Reply>> held;
  std::vector<Reply*> cuts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Under the same lock as the new entry, so the bytes pass from build to reply without being
    // counted twice.
    if (build != nullptr) EndBuild(*build);
    const Clock::time_point now = now_();
    Entry& entry = inFlight_[reply.get()];
    entry = Entry{};
    entry.reply = reply;
    entry.total = bytes;
    entry.moved = now;
    entry.started = now;
    entry.samples.push_back(Sample{now, 0});
    unsent_ += bytes;
    // The new reply itself is exempt from the cut.
    if (OverBudget(0)) cuts = ChooseCuts(reply.get(), 0, held);
  }
  CutOutside(cuts);
}

// Here bytes is an increment, while taken is a running total. A cut entry is passed over because
// its bytes have already left unsent_.
void ReplyDrain::Written(const Reply* reply, uint64_t bytes, std::optional<uint64_t> taken) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = inFlight_.find(reply);
  if (found == inFlight_.end() || found->second.cut) return;
  Entry& entry = found->second;
  const uint64_t before = entry.Held();
  entry.written = std::min(entry.total, entry.written + bytes);
  unsent_ -= before - entry.Held();
  if (taken) Observe(entry, now_(), *taken);
}

// The pointer serves as a key and is not dereferenced, so a reply may call this while it is being
// destroyed.
void ReplyDrain::Done(const Reply* reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = inFlight_.find(reply);
  if (found != inFlight_.end()) {
    if (!found->second.cut) unsent_ -= found->second.Held();
    inFlight_.erase(found);
  }
  if (inFlight_.empty()) done_.notify_all();
}

void ReplyDrain::Enforce() {
  std::vector<std::shared_ptr<Reply>> held;
  std::vector<Reply*> cuts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (OverBudget(0)) {
      cuts = ChooseCuts(nullptr, 0, held);
    } else {
      // Within the budget, samples are still taken, so that a later ChooseCuts has a recent rate
      // to judge by.
      const Clock::time_point now = now_();
      for (auto& [key, entry] : inFlight_) {
        if (entry.cut || now - entry.samples.back().at < kSampleSpacing) continue;
        std::shared_ptr<Reply> reply = entry.reply.lock();
        if (!reply) continue;
        held.push_back(reply);
        if (const std::optional<uint64_t> taken = reply->Progress()) Observe(entry, now, *taken);
      }
    }
  }
  CutOutside(cuts);
}

uint64_t ReplyDrain::Unsent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unsent_;
}

uint64_t ReplyDrain::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unsent_ + building_;
}

// Needs mutex_ held. A report that is no higher than the last leaves moved alone, so the idle time
// keeps running.
void ReplyDrain::Observe(Entry& entry, Clock::time_point now, uint64_t taken) {
  if (taken > entry.taken) {
    const uint64_t before = entry.Held();
    entry.taken = taken;
    entry.moved = now;
    unsent_ -= before - entry.Held();
  }
  // The front serves as the base for TakenLately, so it is dropped only when the next sample is
  // old enough too. With a span of 10 s and ages 14, 11 and 6, the 14 goes and the 11 stays.
  std::deque<Sample>& samples = entry.samples;
  while (samples.size() >= 2 && now - samples[1].at >= kRateSpan) samples.pop_front();
  if (now - samples.back().at >= kSampleSpacing) samples.push_back(Sample{now, entry.taken});
}

// Average since the oldest kept sample: 3000 bytes more over 12 s gives 250.
double ReplyDrain::TakenLately(const Entry& entry, Clock::time_point now) {
  const Sample& base = entry.samples.front();
  const double seconds = std::chrono::duration<double>(now - base.at).count();
  if (seconds <= 0 || entry.taken <= base.taken) return 0;
  return static_cast<double>(entry.taken - base.taken) / seconds;
}

// Needs mutex_ held. It marks and deducts the victims; the caller must pass them to CutOutside
// after unlocking.
std::vector<ReplyDrain::Reply*> ReplyDrain::ChooseCuts(const Reply* keep, uint64_t extra,
                                                      std::vector<std::shared_ptr<Reply>>& held) {
  struct Candidate {
    Entry* entry;
    Reply* reply;
    // Idle ones: how long their clients have taken nothing; the others:
    // what they take now, in bytes a second.
    double key;
  };
  std::vector<Candidate> idle;
  std::vector<Candidate> slow;
  uint64_t cuttable = 0;
  const Clock::time_point now = now_();
  for (auto& [key, entry] : inFlight_) {
    if (key == keep || entry.cut || entry.Held() == 0) continue;
    std::shared_ptr<Reply> reply = entry.reply.lock();
    if (!reply) continue;
    held.push_back(reply);
    const std::optional<uint64_t> taken = reply->Progress();
    if (!taken) continue;
    Observe(entry, now, *taken);
    const Clock::duration still = now - entry.moved;
    if (still >= kIdleAfter) {
      // A younger reply has no meaningful rate yet and is spared.
      idle.push_back({&entry, reply.get(), std::chrono::duration<double>(still).count()});
    } else if (now - entry.started >= kRateSpan) {
      const double lately = TakenLately(entry, now);
      if (lately >= static_cast<double>(kReaderRate)) continue;
      slow.push_back({&entry, reply.get(), lately});
    } else {
      continue;
    }
    cuttable += entry.Held();
  }
  // Nothing is cut for a room that cutting cannot make.
  const uint64_t need = unsent_ + building_ + extra - limits_.BudgetBytes;
  if (cuttable < need) return {};
  // Longest idle first, and among equals the one holding most, so that fewer replies are cut.
  std::sort(idle.begin(), idle.end(), [](const Candidate& a, const Candidate& b) {
    return a.key != b.key ? a.key > b.key : a.entry->Held() > b.entry->Held();
  });
  std::sort(slow.begin(), slow.end(), [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
  std::vector<Reply*> cuts;
  // Idle replies go before slow ones, and the loop stops as soon as the budget is met.
  for (const std::vector<Candidate>* group : {&idle, &slow}) {
    for (const Candidate& candidate : *group) {
      if (!OverBudget(extra)) return cuts;
      // The entry stays in inFlight_ until Done, so Wait still waits for a cut reply.
      candidate.entry->cut = true;
      unsent_ -= candidate.entry->Held();
      cuts.push_back(candidate.reply);
    }
  }
  return cuts;
}

void ReplyDrain::CutOutside(const std::vector<Reply*>& replies) const {
  if (replies.empty()) return;
  const std::wstring reason =
      cmn::FormatW(L"the replies in flight hold more than their budget of %llu bytes",
                   static_cast<unsigned long long>(limits_.BudgetBytes));
  for (Reply* reply : replies) reply->Cut(reason);
}

// Returns true at once if nothing is in flight, and false if replies remain when the limit runs
// out.
bool ReplyDrain::Wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_.wait_for(lock, limit, [this] { return inFlight_.empty(); });
}

size_t ReplyDrain::InFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_.size();
}

void ReplyDrain::SetStopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
}

bool ReplyDrain::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

// Entries are not erased here; each goes when its reply reports Done.
void ReplyDrain::ReleaseAll() {
  std::vector<std::weak_ptr<Reply>> replies;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : inFlight_) replies.push_back(entry.second.reply);
  }
  // Outside the mutex: a reply that goes with its connection reports Done.
  for (const std::weak_ptr<Reply>& weak : replies) {
    if (const std::shared_ptr<Reply> reply = weak.lock()) reply->Release();
  }
}

}  // namespace Web::Restinio
