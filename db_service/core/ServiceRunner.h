#pragma once
// The runner of the event log service: creates the brain, initialises and
// starts it, waits for the operator's stop and stops and de-initialises it;
// and the wait itself. SIGINT, SIGTERM, SIGHUP and SIGQUIT stand for the
// console's control events: the handler only sets the stop flag, which the
// main thread looks at every second, so the orderly stop begins at most
// about a second after the signal; once the stop has begun the handlers are
// removed and a further signal gets the default handling. The runner
// ignores SIGPIPE, so a client that goes away never ends the process.
//
// The program entry blocks the stop signals (BlockStopSignals) before it
// makes any thread, so every thread inherits the block and a signal that
// arrives while the service starts waits, pending, until the wait unblocks
// it on the main thread: it then stops the service in order.
//
// Thread affinity: RunService and WaitForConsoleStop run on the main thread;
// the signal handler only stores to an atomic flag.

namespace DbService {

// False when the service ran and stopped in order; true when initialising or
// starting the brain failed (its error is in the debug log; that of Init
// also on standard error, with where the debug log is).
bool RunService();

// Blocks the stop signals on the calling thread (and the threads it makes
// afterwards).
void BlockStopSignals();

// Returns when a stop signal arrived (also one that arrived, blocked, before).
void WaitForConsoleStop();

// For tests and the wait: the stop flag, as the signal handler sets it.
bool IsConsoleStopRequested();

}  // namespace DbService
