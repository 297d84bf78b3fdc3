#pragma once
// Where the environment publishes the main debug log for the lowest layers
// (unchecked ErrInfo, the crash handler), which must reach it without ever
// creating the environment. The registry lives until the process ends, so it
// is safe to use from static destructors.

#include <functional>
#include <memory>

class IDebugLog;

namespace cmn::detail {

// Publishes `log` (empty withdraws it). Once withdrawn, no caller of
// WithPublishedProcessLog is still using the old log.
void PublishProcessLog(const std::shared_ptr<IDebugLog>& log);

// Runs `fn` with the published log, holding the registry lock so the log
// cannot be withdrawn meanwhile. Returns false when none is published.
bool WithPublishedProcessLog(const std::function<void(IDebugLog&)>& fn);

// A new reference to the published log, or empty.
std::shared_ptr<IDebugLog> GetPublishedProcessLog();

// The published log without locking, for a fatal-signal handler, which may
// not take locks; valid while the environment lives.
IDebugLog* PeekPublishedProcessLog();

}  // namespace cmn::detail
