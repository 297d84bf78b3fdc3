// The caller's cost of writing to the debug log: one accepted entry (stamp,
// one lock, queue, signal) and one entry filtered out by its level.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "diag/DebugLog.h"

namespace {

const std::wstring kText = L"RTP session 12: received 1024 packets, lost 0, jitter 3 ms, state Running";

struct BenchLog {
  explicit BenchLog(bool toDisk) {
    char pattern[] = "/tmp/bench-debuglog-XXXXXX";
    folder = mkdtemp(pattern);
    DebugLogSettings s;
    s.LogFolderPath = std::wstring(folder.begin(), folder.end());
    s.DebugLogName = L"bench";
    s.EntriesPerMinute = 0;  // no cut: every entry is accepted
    s.TotalBytesLimit = 0;
    s.MaxDaysKeepAlive = 0;
    s.LogSegmentSize = 64ull << 20;
    s.WriteToDisk = toDisk;
    log = CDebugLog::CreateWithSettings(s, nullptr);
  }
  ~BenchLog() {
    log.reset();  // drains the queue
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
  std::shared_ptr<IDebugLog> log;
};

// Entry text copied from a view (WriteLevel slot 13, as WriteLog does).
void BM_AcceptedEntryView(benchmark::State& state) {
  BenchLog bench(state.range(0) != 0);
  for (auto _ : state) bench.log->WriteLevel(std::wstring_view(kText), 1);
  state.SetItemsProcessed(state.iterations());
}

// Entry text built by the caller and moved in (slot 12); the build is part
// of the cost, as it is for a caller.
void BM_AcceptedEntryMoved(benchmark::State& state) {
  BenchLog bench(state.range(0) != 0);
  for (auto _ : state) {
    std::wstring text = kText;
    bench.log->WriteLevel(std::move(text), 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// Level 4 against the default level 2: dropped before any copy.
void BM_FilteredEntry(benchmark::State& state) {
  BenchLog bench(false);
  for (auto _ : state) bench.log->WriteLevel(std::wstring_view(kText), 4);
  state.SetItemsProcessed(state.iterations());
}

// The same through the helper most components use.
void BM_FilteredEntryWriteLogHelper(benchmark::State& state) {
  BenchLog bench(false);
  for (auto _ : state) WriteLogText(bench.log, 4, kText.c_str());
  state.SetItemsProcessed(state.iterations());
}

// Fixed iteration counts: accepted entries pile up in the queue while the
// writer thread catches up, so the count bounds the memory they take.
BENCHMARK(BM_AcceptedEntryView)->Arg(0)->Arg(1)->Iterations(50000)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_AcceptedEntryMoved)->Arg(0)->Arg(1)->Iterations(50000)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_FilteredEntry)->Iterations(20000000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FilteredEntryWriteLogHelper)->Iterations(20000000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
