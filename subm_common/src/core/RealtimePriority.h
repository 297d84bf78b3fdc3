#pragma once
// Raising a service thread (worker pool, sync thread) to the priority its
// owner asked for, with the failure reported the way these threads report
// it: an unchecked ErrInfo "Can not set realtime priority" that reaches the
// debug log. A process that may not use SCHED_FIFO gets that line once per
// process, and the thread runs on at normal priority.
//
// Thread affinity: called by the thread being raised.

namespace os {

// `priority` is an os::ThreadPriority code, `reserved` is handed on
// unchanged. `method`, `file` and `line` locate the failure record.
// Returns true when the thread got the asked-for priority.
bool RaiseCurrentThreadPriority(int priority, int reserved, const char* method, const char* file, int line);

}  // namespace os
