#pragma once
// The screen a window test's offscreen platform offers. Qt's offscreen
// platform has one 800 x 600 screen unless a configuration file names
// others, and devemu's window keeps inside its screen's available area, so a
// test that looks at a front at its model's size gives the platform a wider
// screen before the application is made. A platform the environment names
// other than offscreen (xcb on an X server) is kept as it is.
//
// Thread affinity: the main thread, before the Qt application is made (the
// platform reads QT_QPA_PLATFORM once, when the application starts).

#include <string>

namespace EmuGuiTest {

// The offscreen platform (also when none is named) gets the 2560 x 1440
// screen of offscreen_2560x1440.json, wide enough for every front; an
// offscreen platform named with options of its own keeps them.
void UseWideOffscreenScreen();

// The offscreen platform gets one screen of `width` x `height` pixels,
// without window frames, described in `configFile` (written here), in
// place of any screens chosen before. False when the file could not be
// written; true (and nothing written) when another platform is named.
bool UseOffscreenScreen(int width, int height, const std::string& configFile);

}  // namespace EmuGuiTest
