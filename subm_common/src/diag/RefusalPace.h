#pragma once
// The one pace of the lines that a repeated failure writes: a server name
// that does not resolve, an address the program cannot use, a certificate
// refused, a server that never answers or closes after every login. A
// client retries such a server every few seconds; each attempt fails the
// same way, and a line per attempt would bury the log. A line is named by a
// key that says what failed where and why (the server and the reason): it is
// written the first time and then at most once per period (a minute),
// however many objects report it (a client that rebuilds its connection
// records on every move to the next server still writes once). An
// ErrorState given a pace key paces its lines through the same rule.
//
// The steady clock is the statistics clock (diag::SetStatisticsClock), so a
// test moves time without waiting; a test may also shorten the period.
//
// Thread affinity: any thread; one process-wide mutex guards the keys.

#include <cstdint>
#include <string>

namespace diag {

constexpr int64_t kRefusalPacePeriodMs = 60000;

// Whether the line named by `key` is written now: true for the first report
// of the key and then once the period has passed since its last line.
bool LogRefusalNow(const std::wstring& key);
// The key's line is written now whatever its pace (a new failure after a
// recovery): the period starts again from here.
void NoteRefusalLogged(const std::wstring& key);
// LogRefusalNow, unless `news` (the first failure after a recovery, or the
// first of a run): then the line is written whatever its pace, and the
// period starts again from here (NoteRefusalLogged).
bool LogRefusalNow(const std::wstring& key, bool news);

// The period now (a minute unless a test shortened it): also the pace of
// a line that repeats while a wait goes on.
int64_t RefusalPacePeriodMs();

// For tests: the period (0 or less restores the minute) and forgetting
// every key.
void SetRefusalPacePeriodMs(int64_t periodMs);
void ResetRefusalPace();

}  // namespace diag
