#pragma once
// Kv5xx::EmuRunner: owns the one emulator brain of the process and drives
// it: installs the GUI controller factory, initialises and starts the
// brain, then either runs the window on the calling (main) thread until it
// closes or, in console mode, waits for a stop signal (SIGINT, SIGTERM or
// SIGHUP), and finally stops and de-initialises the brain.
//
// The GUI library registers its controller factory from a static
// initialiser (RegisterGuiControllerFactory); a program built without it
// has none, and its window mode ends with "fatal; GUI controller not found"
// and exit code 1 after an orderly stop.
//
// Life cycle: built by the entry point after the debug log exists; Run
// once; destroyed brain first, then the debug-log reference, then the
// environment reference.
//
// Thread affinity: construction, Run and destruction on the main thread.
// The entry point blocks the stop signals before any thread exists
// (Core::BlockStopSignals with kConsoleStopSignals), so a signal that
// arrives while the brain starts is held until Run waits for it (console
// mode) or the window's event loop watches for it (window mode).

#include <memory>

#include "diag/Environment.h"
#include "kv5xx/emu/core/Brain.h"

class IDebugLog;

namespace Kv5xx {

// The signals that end console mode and close the window.
extern const int kConsoleStopSignals[3];

// The factory the runner installs in the brain; null until the GUI
// library registers one. Static initialisers only.
void RegisterGuiControllerFactory(Brain::GuiControllerFactory factory);
Brain::GuiControllerFactory GetRegisteredGuiControllerFactory();

class EmuRunner {
 public:
  EmuRunner(std::shared_ptr<IDebugLog> debugLog, int argc, char** argv, BrainMode mode,
            const std::wstring& appFolder = std::wstring());
  EmuRunner(const EmuRunner&) = delete;
  EmuRunner& operator=(const EmuRunner&) = delete;
  ~EmuRunner();

  // The exit code: 0 when the window returned 0 or console mode was ended
  // by a stop signal; 1 when Init or Start failed, the window returned
  // non-zero or threw, or no GUI controller exists. A failed Init is also
  // told on standard error, with where the debug log is.
  int Run();

  Brain& GetBrain() { return *brain_; }

 private:
  // Runs the GUI controller; the exit code as Run reports it.
  int RunGui();
  void Write(const std::wstring& text);

  // Released last, after the brain and the debug log.
  cmn::SharedInstance<EnvironmentCommon> environment_;
  std::shared_ptr<IDebugLog> debugLog_;
  int argc_;
  char** argv_;
  std::unique_ptr<Brain> brain_;
};

}  // namespace Kv5xx
