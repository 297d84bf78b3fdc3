// The window frame's rounding between the window's logical pixels and the
// screen's native ones, at the interface scales users choose: Qt rounds
// each length to the nearest pixel both ways, so the screen's room is
// rounded inwards (a window that fills it stays on the screen) and the
// frame's margins outwards (a window placed that far from the screen's
// edge keeps its whole frame on the screen).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kv5xx/emu/gui/WindowFrame.h"

namespace {

using Kv5xx::Ui::WindowFrame;

constexpr double kScales[] = {1.0, 1.25, 1.5, 1.75, 2.0};

// Qt's rounding of a length from one kind of pixels to the other.
int Rounded(double length) { return static_cast<int>(std::floor(length + 0.5)); }

TEST(WindowFrameRounding, RoomInwardsStaysWithinTheScreensPixels) {
  for (double scale : kScales) {
    for (int native = 600; native <= 2200; ++native) {
      const int logical = Rounded(native / scale);
      const int inward = WindowFrame::InwardLength(logical, scale);
      const std::string where = "scale " + std::to_string(scale) + ", " + std::to_string(native) + " px";
      EXPECT_LE(Rounded(inward * scale), native) << where;
      // And no more than a pixel of room is given away.
      EXPECT_GE(inward, logical - 1) << where;
    }
  }
}

TEST(WindowFrameRounding, MarginsOutwardsCoverTheFramesPixels) {
  for (double scale : kScales) {
    for (int native = 0; native <= 40; ++native) {
      const int logical = Rounded(native / scale);
      const int outward = WindowFrame::OutwardLength(logical, scale);
      const std::string where = "scale " + std::to_string(scale) + ", " + std::to_string(native) + " px";
      EXPECT_GE(Rounded(outward * scale), native) << where;
      EXPECT_LE(outward, logical + 1) << where;
    }
  }
  // The title bar that put a window a pixel above the screen at 1.75:
  // 20 pixels read as 11 (19.25 pixels); 12 clear them.
  EXPECT_EQ(WindowFrame::OutwardLength(11, 1.75), 12);
  // At whole scales the margins are exact.
  EXPECT_EQ(WindowFrame::OutwardLength(10, 2.0), 10);
  EXPECT_EQ(WindowFrame::OutwardLength(20, 1.0), 20);
}

}  // namespace
