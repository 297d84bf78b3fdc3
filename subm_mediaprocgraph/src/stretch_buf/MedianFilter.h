#pragma once
// The running median of the last W values, W fixed per filter.
//
// The window's values live in two ordered multisets, "low" and "high"
// (every value in low <= every value in high, count(low) == count(high) or
// count(high) + 1), so the median is the largest of low, or the mean of the
// largest of low and the smallest of high. Each slot of the window ring owns
// one tree node for its life: a push moves the leaving slot's node to the
// new value and rebalancing moves nodes between the sets, so Push and Median
// allocate nothing; only Resize does.
//
// Thread affinity: no lock; the owner guards it.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

namespace dsp {

template <typename T>
class MedianFilter {
 public:
  MedianFilter() = default;
  virtual ~MedianFilter() = default;
  MedianFilter(const MedianFilter&) = delete;
  MedianFilter& operator=(const MedianFilter&) = delete;

  // A window of `window` slots, all holding `value`; the window is full.
  void Resize(size_t window, T value) {
    low_.clear();
    high_.clear();
    slots_.clear();
    slots_.resize(window);
    oldest_ = 0;
    count_ = 0;
    for (size_t i = 0; i < window; ++i) Place(i, value, (i % 2) == 0 ? low_ : high_);
    count_ = window;
  }

  // The same for the current window length, without allocating.
  void Fill(T value) {
    const size_t window = slots_.size();
    for (size_t i = 0; i < window; ++i) {
      if (slots_[i].placed) Unplace(i);
    }
    oldest_ = 0;
    count_ = 0;
    for (size_t i = 0; i < window; ++i) Place(i, value, (i % 2) == 0 ? low_ : high_);
    count_ = window;
  }

  void Push(T x) {
    const size_t window = slots_.size();
    if (window == 0) return;
    if (count_ == window) {
      Unplace(oldest_);
      oldest_ = (oldest_ + 1) % window;
      --count_;
    }
    const size_t slot = (oldest_ + count_) % window;
    Tree* target;
    if (low_.empty() || x < Largest(low_)) {
      target = &low_;
    } else if (high_.empty() || x > Smallest(high_) || low_.size() > high_.size()) {
      target = &high_;
    } else {
      target = &low_;
    }
    Place(slot, x, *target);
    ++count_;
    if (low_.size() < high_.size()) {
      MoveNode(high_, high_.begin(), low_);
    } else if (low_.size() > high_.size() + 1) {
      MoveNode(low_, std::prev(low_.end()), high_);
    }
  }

  T Median() const {
    if (low_.empty()) return T(0);
    if (high_.size() < low_.size()) return Largest(low_);
    return (Largest(low_) + Smallest(high_)) / T(2);
  }

  size_t Window() const { return slots_.size(); }
  size_t Count() const { return count_; }
  size_t LowCount() const { return low_.size(); }
  size_t HighCount() const { return high_.size(); }

 private:
  struct Entry {
    T value;
    uint32_t slot;
  };
  struct ByValue {
    bool operator()(const Entry& a, const Entry& b) const { return a.value < b.value; }
  };
  using Tree = std::multiset<Entry, ByValue>;
  using Node = typename Tree::node_type;

  struct Slot {
    typename Tree::iterator where{};
    Tree* tree = nullptr;
    Node spare;  // the slot's node while it is in neither set
    bool placed = false;
  };

  static T Largest(const Tree& tree) { return std::prev(tree.end())->value; }
  static T Smallest(const Tree& tree) { return tree.begin()->value; }

  // Puts `slot` into `tree` with `value`, reusing its node when it has one.
  // Equal values go after the ones already there.
  void Place(size_t slot, T value, Tree& tree) {
    Slot& s = slots_[slot];
    if (s.spare.empty()) {
      s.where = tree.insert(Entry{value, uint32_t(slot)});
    } else {
      s.spare.value().value = value;
      s.where = tree.insert(std::move(s.spare));
    }
    s.tree = &tree;
    s.placed = true;
  }

  // Takes `slot` out of its set, keeping its node.
  void Unplace(size_t slot) {
    Slot& s = slots_[slot];
    s.spare = s.tree->extract(s.where);
    s.tree = nullptr;
    s.placed = false;
  }

  // Moves the node at `it` from one set to the other.
  void MoveNode(Tree& from, typename Tree::iterator it, Tree& to) {
    Node node = from.extract(it);
    const uint32_t slot = node.value().slot;
    slots_[slot].where = to.insert(std::move(node));
    slots_[slot].tree = &to;
  }

  std::vector<Slot> slots_;
  Tree low_;
  Tree high_;
  size_t oldest_ = 0;
  size_t count_ = 0;
};

}  // namespace dsp
