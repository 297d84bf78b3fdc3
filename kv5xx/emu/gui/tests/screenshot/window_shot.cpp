// window_shot <png file> <model> <seconds>
// Takes screenshots of the X display's screen (an Xvfb with a black root,
// no window manager) until devemu's window shows the model's front as the
// checks of FrontChecks.h want it, or the seconds have passed. Saves the
// window of the last screenshot (the whole screen when the window was not
// found) to the file and prints what each check found; exit code 0 when
// every check passed, 1 when one failed, 2 for bad arguments.
// PANEL_STYLE_QML and WINDOW_AREA_QML name the QML files the window's size
// is read from.
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <cstdio>
#include <cstdlib>

#include "FrontChecks.h"
#include "ImageRegions.h"
#include "PanelFronts.h"

namespace {

using namespace WindowShot;

constexpr unsigned long kSettleMs = 1500;

// Every check of the model's front on one screenshot, in order; the parts
// are counted in the front only, above the window's footer.
QList<CheckResult> CheckShot(const QImage& image, const PanelFront& front, const WindowLayout& layout) {
  const QRect window = ContentBox(image);
  QList<CheckResult> results{CheckWindowSize(window, layout.window, image.size())};
  if (!results.first().ok) return results;
  const QRect panel = layout.FrontOf(window);
  const bool partial = ShowsPartOfTheFront(layout.window, image.size());
  results << CheckNotAllBackground(image, window) << CheckScreens(image, panel, front.screens, partial)
          << CheckKeypadKeys(image, panel, front.keypadKeys, partial)
          << CheckBoardSlots(image, panel, front.boardSlots, partial)
          << CheckDectControllers(image, panel, front.dectControllers, partial);
  return results;
}

bool AllPassed(const QList<CheckResult>& results) {
  for (const CheckResult& result : results)
    if (!result.ok) return false;
  return !results.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_shot <png file> <model> <seconds>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString file = QString::fromLocal8Bit(argv[1]);
  const QString model = QString::fromLocal8Bit(argv[2]);
  const qint64 deadline = std::atoll(argv[3]) * 1000;
  const PanelFront* front = FindPanelFront(model);
  QString why;
  const std::optional<WindowLayout> layout = WindowLayoutOf(model, PANEL_STYLE_QML, WINDOW_AREA_QML, why);
  if (!front || !layout) {
    std::fprintf(stderr, "window_shot: no front known for %s %s\n", argv[2], qPrintable(why));
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "window_shot: no screen\n");
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  QImage image;
  QList<CheckResult> results;
  // A front that has just passed gets a moment to settle (the window may
  // still be growing into its size, a scroll bar fading) and must pass again
  // on the picture that is kept.
  bool passedBefore = false;
  while (true) {
    image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    results = CheckShot(image, *front, *layout);
    const bool passed = AllPassed(results);
    if ((passed && passedBefore) || clock.elapsed() > deadline) break;
    QThread::msleep(passed ? kSettleMs : 250);
    passedBefore = passed;
  }
  // The window alone once it is there; the whole screen shows best what
  // went wrong when it is not.
  const QRect window = ContentBox(image);
  (results.first().ok ? image.copy(window) : image).save(file);
  std::printf("window_shot: %s, screen %dx%d, saved %s\n", argv[2], image.width(), image.height(), argv[1]);
  for (const CheckResult& result : results)
    std::printf("  %s %s\n", result.ok ? "ok  " : "FAIL", qPrintable(result.text));
  return AllPassed(results) ? 0 : 1;
}
