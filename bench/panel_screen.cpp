// Panel screens drawn by the QML screen canvas: one full 128 x 64 region
// and a burst of one full region for each of 14 screens, sent through the
// panel bridge to canvases in a real QML engine (offscreen, software
// renderer), unpacked and, in the frame benchmarks, painted and rendered
// by a grab of the window. Beside them the reference: the same bytes
// unpacked in C++ into a 128 x 64 QImage, one screen and 14; and a grab
// of the unchanged window (the frame's fixed cost). A frame lasts 16 ms.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "kv5xx/emu/gui/QmlKv5xxBridge.h"

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 64;
constexpr int kScreens = 14;
constexpr int kBytes = kWidth * kHeight / 8;

// Two screen images that differ in every byte, so each update changes
// every pixel.
std::vector<uint8_t> Pattern(int phase) {
  std::vector<uint8_t> bytes(kBytes);
  for (int i = 0; i < kBytes; ++i) bytes[i] = static_cast<uint8_t>((i * 37 + 11) ^ (phase ? 0xFF : 0x00));
  return bytes;
}

// The screens of a panel front: 14 canvases in two rows on a window of
// their size, fed by one panel bridge.
class ScreenWall {
 public:
  ScreenWall() {
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine_.rootContext()->setContextProperty(QStringLiteral("bridge"), &bridge_);
    QQmlComponent component(&engine_);
    component.setData(R"(
import QtQuick
import vastrel_common.gui
Grid {
    columns: 7
    // As in the emulator's window: no slots over the screens.
    Component.onCompleted: Style.showSlotBorder = false
    Repeater {
        model: 14
        ScreenCanvas {
            required property int index
            screenId: index
            bridgeObj: bridge
            deviceObj: bridge
        }
    }
})",
                      QUrl());
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root_) {
      error_ = component.errorString().toStdString();
      return;
    }
    window_.resize(kWidth * 7, kHeight * 2);
    root_->setParentItem(window_.contentItem());
    window_.show();
    // Until every canvas has made its image and painted it.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000) {
      QCoreApplication::processEvents();
      window_.grabWindow();
    }
  }

  const std::string& error() const { return error_; }

  void Send(int screen, const std::vector<uint8_t>& bytes) {
    bridge_.updateScreenRegion(QString(), screen, 0, 0, kWidth, kHeight, bytes.data(), bytes.size());
  }

  QImage Frame() { return window_.grabWindow(); }

 private:
  Kv5xx::QmlKv5xxBridge bridge_;
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> root_;
  std::string error_;
};

ScreenWall* g_wall = nullptr;

bool Ready(benchmark::State& state) {
  if (!g_wall->error().empty()) {
    state.SkipWithError(g_wall->error().c_str());
    return false;
  }
  return true;
}

// The reference unpack: every pixel of the region written into a QImage.
void Unpack(const std::vector<uint8_t>& bytes, QImage& image) {
  const QRgb lit = QColor("lightgray").rgb();
  const QRgb dark = QColor("black").rgb();
  for (int y = 0; y < kHeight; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const uint8_t* band = bytes.data() + (y / 8) * kWidth;
    const int bit = y % 8;
    for (int x = 0; x < kWidth; ++x) line[x] = ((band[x] >> bit) & 1) ? lit : dark;
  }
}

void BM_QImageUnpack(benchmark::State& state) {
  const int screens = static_cast<int>(state.range(0));
  const std::vector<uint8_t> patterns[2] = {Pattern(0), Pattern(1)};
  std::vector<QImage> images(screens, QImage(kWidth, kHeight, QImage::Format_ARGB32));
  int phase = 0;
  for (auto _ : state) {
    for (int s = 0; s < screens; ++s) Unpack(patterns[phase], images[s]);
    benchmark::ClobberMemory();
    phase ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * screens);
}
BENCHMARK(BM_QImageUnpack)->Arg(1)->Arg(kScreens);

// Through the bridge into the canvases' images; nothing painted.
void BM_CanvasUnpack(benchmark::State& state) {
  if (!Ready(state)) return;
  const int screens = static_cast<int>(state.range(0));
  const std::vector<uint8_t> patterns[2] = {Pattern(0), Pattern(1)};
  int phase = 0;
  for (auto _ : state) {
    for (int s = 0; s < screens; ++s) g_wall->Send(s, patterns[phase]);
    phase ^= 1;
  }
  g_wall->Frame();
  state.SetItemsProcessed(state.iterations() * screens);
}
BENCHMARK(BM_CanvasUnpack)->Arg(1)->Arg(kScreens)->Unit(benchmark::kMicrosecond);

// Unpacked, painted and rendered: one frame of the window.
void BM_CanvasFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  const int screens = static_cast<int>(state.range(0));
  const std::vector<uint8_t> patterns[2] = {Pattern(0), Pattern(1)};
  int phase = 0;
  for (auto _ : state) {
    for (int s = 0; s < screens; ++s) g_wall->Send(s, patterns[phase]);
    benchmark::DoNotOptimize(g_wall->Frame());
    phase ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * screens);
}
BENCHMARK(BM_CanvasFrame)->Arg(0)->Arg(1)->Arg(kScreens)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  ScreenWall wall;
  g_wall = &wall;
  // A region must reach the screen: a pixel of a lit screen 0.
  wall.Send(0, std::vector<uint8_t>(kBytes, 0xFF));
  const QImage frame = wall.Frame();
  if (wall.error().empty() && frame.pixelColor(10, 10) != QColor("lightgray")) {
    fprintf(stderr, "the canvas did not draw the region: %s at 10,10\n", qPrintable(frame.pixelColor(10, 10).name()));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
