#pragma once
// The console's control events of a program that runs without a window:
// the stop signals (SIGINT, SIGTERM, SIGHUP and whatever else the program
// names) ask it to stop in order. The handler only sets the stop flag,
// which the waiting main thread looks at every second, so the orderly stop
// begins at most about a second after the signal; once the wait returns the
// handlers are removed and a further signal gets the default handling.
//
// The program entry blocks the stop signals (BlockStopSignals) before it
// makes any thread, so every thread inherits the block and a signal that
// arrives while the program starts waits, pending, until WaitForStopSignal
// unblocks it on the main thread: the program then stops in order.
//
// Thread affinity: BlockStopSignals, WaitForStopSignal and the descriptor
// calls run on the main thread; the signal handler only stores to an atomic flag.

#include <span>

namespace Core {

// Blocks the signals on the calling thread (and the threads it makes
// afterwards).
void BlockStopSignals(std::span<const int> stopSignals);

// Returns when one of the signals arrived (also one that arrived, blocked,
// before).
void WaitForStopSignal(std::span<const int> stopSignals);

// The stop flag, as the signal handler sets it.
bool IsStopSignalled();

// For a program whose main thread waits in an event loop: a non-blocking
// descriptor that becomes readable when one of the signals arrives (also one
// that arrived, blocked, before), or -1 when it cannot be made. The signals
// must stay blocked in every thread (BlockStopSignals before any thread
// exists). Close it with close().
int OpenStopSignalDescriptor(std::span<const int> stopSignals);
// Takes the waiting signals from the descriptor; true when there was one.
bool ReadStopSignalDescriptor(int descriptor);

}  // namespace Core
