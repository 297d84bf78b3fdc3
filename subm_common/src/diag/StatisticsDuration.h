#pragma once
// DurationStatistics and ValueStatistics: count, minimum, maximum (with the
// time it was reached), average and totals of durations or values, printed
// as one "STATISTICS: " line, usually once a minute.
//
// Threading: none; the owner calls a record from one thread or under its
// own lock. The metrics library has locked twins for exported metrics.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

class DurationStatistics {
 public:
  struct Snapshot {
    std::shared_ptr<const std::wstring> name;
    uint64_t steps = 0;
    int64_t min = -1;
    int64_t max = 0;
    int64_t avg = 0;
    int64_t total = 0;
    int64_t span = 0;
    double ratio = 0.0;
    uint64_t maxTime = 0;  // 100-ns units since 1970

    // "<name>: steps=3 max=50 at 14:03:07 avg=20 min=5 ratio=0.250000", or
    // "<name>: steps=0"; nothing without a name.
    void WriteTo(std::wostream& os) const;
    std::wstring ToString() const;
    // Writes the text to the process debug log (without level).
    void Log() const;
  };

  explicit DurationStatistics(const std::wstring& name);

  // Like Reset, also forgets the previous point; values in snapshots are
  // multiplied by `scale` (when not 1) and then divided by `divisor` (when
  // above 1).
  void Init(int divisor, double scale);
  // Counting starts afresh; the previous point stays.
  void Reset();

  // Time points are in the owner's unit; 0 means "no point".
  void SetTimePoint(int64_t t);
  void AddTimePoint(int64_t t);
  void AddInterval(int64_t start, int64_t end);

  Snapshot TakeSnapshot(bool reset);
  void LogAndReset();
  void PrintAndReset(std::wostream& os);

  uint64_t GetSteps() const { return steps_; }

 private:
  void Count(int64_t d);

  std::shared_ptr<const std::wstring> name_;
  uint64_t steps_ = 0;
  int64_t min_ = -1;
  int64_t max_ = 0;
  int64_t total_ = 0;
  uint64_t maxTime_ = 0;
  int32_t divisor_ = 1;
  double scale_ = 1.0;
  int64_t lastPoint_ = 0;
  int64_t firstPoint_ = 0;
  int64_t endPoint_ = 0;
};

std::wostream& operator<<(std::wostream& os, const DurationStatistics::Snapshot& snapshot);

class ValueStatistics {
 public:
  struct Snapshot {
    std::shared_ptr<const std::wstring> name;
    uint64_t steps = 0;
    double avg = 0.0;
    uint64_t min = 0;
    uint64_t max = 0;
    uint64_t maxTime = 0;  // 100-ns units since 1970
    int32_t precision = 0;

    // "<name>: steps=3 max=9 at 14:03:07 avg=4.5 min=1", or "<name>: steps=0".
    void WriteTo(std::wostream& os) const;
    std::wstring ToString() const;
  };

  // `scale` multiplies the snapshot values when not 1; `precision` is the
  // number of decimals of the printed average.
  ValueStatistics(std::wstring_view name, double scale, int precision);

  void AddValue(uint64_t v);
  void Reset() { steps_ = 0; }
  Snapshot TakeSnapshot(bool reset);

  uint64_t GetSteps() const { return steps_; }

 private:
  double scale_;
  uint64_t sum_ = 0;
  std::shared_ptr<const std::wstring> name_;
  uint64_t steps_ = 0;
  uint64_t min_ = 0;
  uint64_t max_ = 0;
  uint64_t maxTime_ = 0;
  int32_t precision_;
};

std::wostream& operator<<(std::wostream& os, const ValueStatistics::Snapshot& snapshot);
