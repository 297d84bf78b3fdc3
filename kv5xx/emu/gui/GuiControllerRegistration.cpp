// Part of the program devemu (not of a library): registers the window's
// controller factory before main, so that the runner installs it in the
// brain.
#include "kv5xx/emu/core/EmuRunner.h"
#include "kv5xx/emu/gui/GuiController.h"

namespace {
const bool g_factoryRegistered = (Kv5xx::RegisterGuiControllerFactory(&Kv5xx::CreateGuiController), true);
}  // namespace
