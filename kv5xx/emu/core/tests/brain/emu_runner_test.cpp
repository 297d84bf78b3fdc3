// The runner's exit codes and its orderly stop whatever the window does.

#include <gtest/gtest.h>

#include <stdexcept>

#include "EmuTestSupport.h"
#include "brain/BaseController.h"
#include "kv5xx/emu/core/EmuRunner.h"

namespace {

using namespace Kv5xx;

// Runs EmuRunner in GUI mode with a scripted window and compares the exit code for each way the
// window can end. The runner gets its controller from the registered factory, so the test steers
// it through globals: g_end picks what ScriptedGui::Run does and g_runs counts its calls.
enum class GuiEnd { Zero, MinusOne, Throws, ThrowsOther };
GuiEnd g_end = GuiEnd::Zero;
int g_runs = 0;

class ScriptedGui : public Core::BaseController, public IGuiController {
 public:
  explicit ScriptedGui(ControllerId id) : Core::BaseController(static_cast<int32_t>(id)) {}
  int Run(int&, char**) override {
    ++g_runs;
    switch (g_end) {
      case GuiEnd::Zero:
        return 0;
      case GuiEnd::MinusOne:
        return -1;
      case GuiEnd::Throws:
        throw std::runtime_error("engine gone");
      case GuiEnd::ThrowsOther:
        // An int is not a std::exception, so only a handler that catches everything stops it.
        throw 7;
    }
    return 0;
  }
};

std::unique_ptr<Core::BaseController> MakeScriptedGui(Brain&, ControllerId id) {
  return std::make_unique<ScriptedGui>(id);
}

TEST(EmuRunner, ExitCodeFollowsTheWindow) {
  struct Row {
    const char* name;
    bool factory;
    GuiEnd end;
    int exitCode;
  };
  const Row rows[] = {
      {"window returns 0", true, GuiEnd::Zero, 0},
      {"window fails to load", true, GuiEnd::MinusOne, 1},
      {"window throws", true, GuiEnd::Throws, 1},
      {"window throws something else", true, GuiEnd::ThrowsOther, 1},
      {"no GUI controller", false, GuiEnd::Zero, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EmuTest::TempFolder app;
    // The registration outlives a row, so each row sets it again, with null for the row without a
    // window.
    RegisterGuiControllerFactory(row.factory ? MakeScriptedGui : nullptr);
    g_end = row.end;
    g_runs = 0;
    // A writable array, since argv holds non-const pointers; the list ends with null as in main.
    char arg0[] = "devemu";
    char* argv[] = {arg0, nullptr};
    EmuRunner runner(nullptr, 1, argv, BrainMode::Gui, app.WidePath());
    EXPECT_EQ(runner.Run(), row.exitCode);
    EXPECT_EQ(g_runs, row.factory ? 1 : 0);
    // Stopped and de-initialised: the controllers are gone and the storage
    // takes calls from this thread again.
    EXPECT_EQ(runner.GetBrain().GetGuiController(), nullptr);
  }
  // Leaves no factory behind for later tests in the same process.
  RegisterGuiControllerFactory(nullptr);
}

}  // namespace
