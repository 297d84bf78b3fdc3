/*
 * Takes one brain through Init, Start, a blocking wait and the shutdown, and turns the outcome
 * into the exit code. Each exit undoes only what succeeded: a failed Init returns at once, a
 * failed Start is followed by Deinit alone, and after a good Start both modes pass through Stop
 * and then Deinit.
 */
#include "kv5xx/emu/core/EmuRunner.h"

#include <signal.h>

#include <exception>
#include <string>

#include "brain/StartFailureReport.h"
#include "brain/StopSignals.h"
#include "core/IDebugLog.h"

namespace Kv5xx {

const int kConsoleStopSignals[3] = {SIGINT, SIGTERM, SIGHUP};

namespace {
Brain::GuiControllerFactory g_guiFactory = nullptr;
}  // namespace

// A later registration replaces an earlier one. Run reads the factory once, before Init, so one
// registered after that has no effect on the running brain.
void RegisterGuiControllerFactory(Brain::GuiControllerFactory factory) { g_guiFactory = factory; }
Brain::GuiControllerFactory GetRegisteredGuiControllerFactory() { return g_guiFactory; }

// Keeps the argv pointer itself, not a copy, so the array must outlive the runner.
EmuRunner::EmuRunner(std::shared_ptr<IDebugLog> debugLog, int argc, char** argv, BrainMode mode,
                     const std::wstring& appFolder)
    : debugLog_(std::move(debugLog)), argc_(argc), argv_(argv), brain_(std::make_unique<Brain>(mode, appFolder)) {}

EmuRunner::~EmuRunner() {
  brain_.reset();
  debugLog_.reset();
}

void EmuRunner::Write(const std::wstring& text) {
  if (debugLog_) debugLog_->Write(std::wstring_view(text));
}

int EmuRunner::Run() {
  brain_->SetGuiControllerFactory(GetRegisteredGuiControllerFactory());

  Write(L"Init Device 5XX emulator");
  ErrInfo init = brain_->Init();
  if (!init.IsOk()) {
    Write(L"Brain init error");
    Core::ReportStartFailure(L"Brain init error", init, debugLog_.get());
    return 1;
  }
  Write(L"Starting Device 5XX emulator");
  ErrInfo start = brain_->Start();
  if (!start.IsOk()) {
    Write(L"Brain start error");
    brain_->Deinit();
    return 1;
  }

  int result = 1;
  if (brain_->GetMode() == BrainMode::Console) {
    Core::WaitForStopSignal(kConsoleStopSignals);
    result = 0;
  } else {
    result = RunGui();
  }

  Write(L"Stopping Device 5XX emulator");
  brain_->Stop();
  Write(L"Deinit Device 5XX emulator");
  brain_->Deinit();
  return result;
}

int EmuRunner::RunGui() {
  IGuiController* gui = brain_->GetGuiController();
  if (!gui) {
    Write(L"fatal; GUI controller not found");
    return 1;
  }
  // Exceptions end here so that Run still reaches Stop and Deinit; both handlers fall through to
  // the return of 1.
  try {
    if (gui->Run(argc_, argv_) != 0) {
      Write(L"GUI finished with error");
      return 1;
    }
    Write(L"GUI returned  OK");
    return 0;
  } catch (const std::exception& e) {
    // The text of what() is narrow and Write takes wide text, so this line calls the log directly
    // and needs its own null check.
    if (debugLog_) debugLog_->Write(std::string_view(std::string("GUI aborted with exception: ") + e.what()));
  } catch (...) {
    Write(L"GUI aborted with unrecognized exception");
  }
  return 1;
}

}  // namespace Kv5xx
