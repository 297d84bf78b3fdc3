#pragma once
// The small vocabulary shared by the emulator brain, its controllers and the
// runner: the controller ids (the keys of the brain's controller map), the
// brain's two modes and the interface through which the runner drives the
// GUI controller.
//
// Thread affinity: none.

#include <cstdint>

namespace Kv5xx {

enum class ControllerId : int32_t {
  GuiController = 1,
  ServerMessageController = 2,
  Kv514MessageController = 3,
  AudioController = 4,
  ButtonPressEmulatorController = 5,
};

// Gui: the window runs on the main thread. Console: no window; the
// button-press emulator stands in for the user.
enum class BrainMode : int32_t {
  Gui = 0,
  Console = 1,
};

// What the runner sees of the GUI controller (a Core::BaseController under
// ControllerId::GuiController that also implements this interface).
class IGuiController {
 public:
  virtual ~IGuiController() = default;
  // Runs the window's event loop on the calling (main) thread until the
  // window closes; returns the loop's exit code, -1 when the window could
  // not be loaded.
  virtual int Run(int& argc, char** argv) = 0;
};

}  // namespace Kv5xx
