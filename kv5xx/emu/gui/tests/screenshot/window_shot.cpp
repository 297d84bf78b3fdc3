// window_shot <png file> <width> <height> <seconds>
// Takes screenshots of the X display's screen (an Xvfb with a black root)
// until a window of width x height pixels shows on it (the part of it on
// the screen: a window that reaches past the screen's edge is cut there),
// not in one flat colour, or the seconds have passed. Saves the last screenshot to the
// file and says what it found; exit code 0 when the window was there.
#include <QtCore/QElapsedTimer>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <cstdio>
#include <cstdlib>

namespace {

// The smallest rectangle that holds every pixel unlike the top-left one.
QRect ContentBox(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (line[x] == background) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The box is a window of `wanted` size at the box's place, cut by the screen.
bool WindowSized(const QRect& box, const QSize& wanted, const QSize& screen) {
  if (!box.isValid()) return false;
  const QRect window(box.topLeft(), wanted);
  return box == window.intersected(QRect(QPoint(0, 0), screen));
}

int ColoursIn(const QImage& image, const QRect& box) {
  QSet<QRgb> colours;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) colours.insert(image.pixel(x, y));
  return colours.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: window_shot <png file> <width> <height> <seconds>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString file = QString::fromLocal8Bit(argv[1]);
  const QSize wanted(std::atoi(argv[2]), std::atoi(argv[3]));
  const qint64 deadline = std::atoll(argv[4]) * 1000;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "window_shot: no screen\n");
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  QImage image;
  QRect box;
  int colours = 0;
  while (true) {
    image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    box = image.isNull() ? QRect() : ContentBox(image);
    colours = box.isValid() ? ColoursIn(image, box) : 0;
    if (WindowSized(box, wanted, image.size()) && colours > 1) break;
    if (clock.elapsed() > deadline) break;
    QThread::msleep(250);
  }
  image.save(file);
  std::printf("window_shot: screen %dx%d, window %dx%d at %d,%d, %d colours, saved %s\n", image.width(),
              image.height(), box.width(), box.height(), box.x(), box.y(), colours, argv[1]);
  return WindowSized(box, wanted, image.size()) && colours > 1 ? 0 : 1;
}
