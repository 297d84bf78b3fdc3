#include "db_service/core/ReplyDrain.h"

#include <algorithm>

#include "core/FormatW.h"

namespace Web::Restinio {

void ReplyDrain::Started(const std::shared_ptr<Reply>& reply, uint64_t bytes) {
  std::vector<std::shared_ptr<Reply>> held;
  std::vector<Reply*> cuts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = now_();
    Entry& entry = inFlight_[reply.get()];
    entry = Entry{reply, bytes, now, false, {}};
    entry.samples.push_back(Sample{now, 0});
    unsent_ += bytes;
    if (unsent_ > limits_.BudgetBytes) cuts = ChooseCuts(reply.get(), held);
  }
  CutOutside(cuts);
}

void ReplyDrain::Written(const Reply* reply, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = inFlight_.find(reply);
  if (found == inFlight_.end() || found->second.cut) return;
  const uint64_t taken = std::min(bytes, found->second.unsent);
  found->second.unsent -= taken;
  unsent_ -= taken;
}

void ReplyDrain::Done(const Reply* reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = inFlight_.find(reply);
  if (found != inFlight_.end()) {
    if (!found->second.cut) unsent_ -= found->second.unsent;
    inFlight_.erase(found);
  }
  if (inFlight_.empty()) done_.notify_all();
}

bool ReplyDrain::Admit() {
  std::vector<std::shared_ptr<Reply>> held;
  std::vector<Reply*> cuts;
  bool within = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unsent_ > limits_.BudgetBytes) cuts = ChooseCuts(nullptr, held);
    within = unsent_ <= limits_.BudgetBytes;
  }
  CutOutside(cuts);
  return within;
}

uint64_t ReplyDrain::Unsent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unsent_;
}

double ReplyDrain::TakenLately(Entry& entry, Clock::time_point now, uint64_t taken) {
  std::deque<Sample>& samples = entry.samples;
  if (samples.empty()) samples.push_back(Sample{entry.started, 0});
  while (samples.size() >= 2 && now - samples[1].at >= kJudgedOver) samples.pop_front();
  const Sample base = samples.front();
  if (now - samples.back().at >= kSampleSpacing) samples.push_back(Sample{now, taken});
  const double seconds = std::chrono::duration<double>(now - base.at).count();
  if (seconds <= 0 || taken <= base.taken) return 0;
  return static_cast<double>(taken - base.taken) / seconds;
}

std::vector<ReplyDrain::Reply*> ReplyDrain::ChooseCuts(const Reply* keep, std::vector<std::shared_ptr<Reply>>& held) {
  struct Candidate {
    Entry* entry;
    Reply* reply;
    double lately;   // bytes a second its client took lately
    double average;  // and since its reply started
  };
  std::vector<Candidate> candidates;
  const Clock::time_point now = now_();
  for (auto& [key, entry] : inFlight_) {
    if (key == keep || entry.cut || entry.unsent == 0) continue;
    std::shared_ptr<Reply> reply = entry.reply.lock();
    if (!reply) continue;
    held.push_back(reply);
    const std::optional<uint64_t> taken = reply->Progress();
    if (!taken) continue;
    // Sampled while young too, so that what the client's socket buffers
    // took at once is behind the sample its pace is later taken from.
    const double lately = TakenLately(entry, now, *taken);
    const Clock::duration age = now - entry.started;
    if (age < kJudgedOver) continue;
    const double average = static_cast<double>(*taken) / std::chrono::duration<double>(age).count();
    const auto reader = static_cast<double>(kReaderRate);
    if (lately >= reader || average >= reader) continue;
    candidates.push_back({&entry, reply.get(), lately, average});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.lately != b.lately ? a.lately < b.lately : a.average < b.average;
  });
  std::vector<Reply*> cuts;
  for (const Candidate& candidate : candidates) {
    if (unsent_ <= limits_.BudgetBytes) break;
    candidate.entry->cut = true;
    unsent_ -= candidate.entry->unsent;
    cuts.push_back(candidate.reply);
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
