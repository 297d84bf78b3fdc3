/*
 * Both functions work through the process environment alone: OffscreenChosen decides whether the
 * named platform may be replaced, then QT_QPA_PLATFORM gets a configfile option.
 */
#include "OffscreenScreen.h"

#include <stdlib.h>

#include <cstdio>
#include <string>

namespace EmuGuiTest {

namespace {

// No platform named, or the offscreen platform (`withOptions`: also one
// with options, such as a configuration file of its own).
bool OffscreenChosen(bool withOptions) {
  const char* platform = ::getenv("QT_QPA_PLATFORM");
  if (!platform) return true;
  const std::string named(platform);
  // "offscreen:configfile=a.json" passes only with options allowed, so UseOffscreenScreen can
  // replace a screen chosen by UseWideOffscreenScreen, but not the reverse.
  return withOptions ? named.rfind("offscreen", 0) == 0 : named == "offscreen";
}

}  // namespace

void UseWideOffscreenScreen() {
  if (OffscreenChosen(false)) ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" WINDOW_RUN_OFFSCREEN_SCREENS, 1);
}

bool UseOffscreenScreen(int width, int height, const std::string& configFile) {
  if (!OffscreenChosen(true)) return true;
  std::FILE* json = std::fopen(configFile.c_str(), "w");
  if (!json) return false;
  std::fprintf(json,
               "{ \"windowFrameMargins\": false, \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, "
               "\"width\": %d, \"height\": %d, \"logicalDpi\": 96, \"dpr\": 1 } ] }\n",
               width, height);
  // Closing writes out the buffered text, so a failed write can show only here; the variable
  // changes after that.
  const bool written = std::fclose(json) == 0;
  if (written) ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configFile).c_str(), 1);
  return written;
}

}  // namespace EmuGuiTest
