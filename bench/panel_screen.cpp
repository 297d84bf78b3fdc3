// Panel screens drawn by the QML screen canvas: one full 128 x 64 region
// and a burst of one full region for each of 14 screens, sent through the
// panel bridge to canvases in a real QML engine (offscreen, software
// renderer), unpacked by their native surfaces and, in the frame
// benchmarks, painted and rendered by a grab of the window. The surface
// cases feed the bare native surfaces directly (no bridge signal, no QML
// handler), unpacked, painted and grabbed the same way. Beside them the
// reference: the same bytes unpacked in C++ into a 128 x 64 QImage, one
// screen and 14; and a grab of the unchanged window (the frame's fixed
// cost). A frame lasts 16 ms.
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
#include "vastrel_common/gui/ScreenSurface.h"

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

// The screens of a panel front: 14 screens in two rows on a window of
// their size, either screen canvases fed by one panel bridge or the bare
// native surfaces, fed by direct calls.
class ScreenWall {
 public:
  enum class Kind { Canvas, Surface };

  explicit ScreenWall(Kind kind) : kind_(kind) {
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine_.rootContext()->setContextProperty(QStringLiteral("bridge"), &bridge_);
    QQmlComponent component(&engine_);
    component.setData(kind == Kind::Canvas ? R"(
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
})"
                                             : R"(
import QtQuick
import vastrel_common.gui
Grid {
    columns: 7
    Repeater {
        model: 14
        ScreenSurface {
            required property int index
            drawColor: Style.screenDrawColor
            eraseColor: Style.screenEraseColor
        }
    }
})",
                      QUrl());
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root_) {
      error_ = component.errorString().toStdString();
      return;
    }
    if (kind == Kind::Surface) {
      // The repeater's items are the grid's visual children, in order.
      for (QQuickItem* child : root_->childItems()) {
        if (auto* surface = qobject_cast<VastrelCommon::Ui::ScreenSurface*>(child)) surfaces_.push_back(surface);
      }
      if (surfaces_.size() != kScreens) {
        error_ = "found " + std::to_string(surfaces_.size()) + " surfaces";
        return;
      }
    }
    window_.resize(kWidth * 7, kHeight * 2);
    root_->setParentItem(window_.contentItem());
    window_.show();
    // Until every screen has made its image and painted it.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000) {
      QCoreApplication::processEvents();
      window_.grabWindow();
    }
  }

  const std::string& error() const { return error_; }

  void Send(int screen, const std::vector<uint8_t>& bytes) {
    if (!error_.empty()) return;
    if (kind_ == Kind::Canvas) {
      bridge_.updateScreenRegion(QString(), screen, 0, 0, kWidth, kHeight, bytes.data(), bytes.size());
      return;
    }
    VastrelCommon::Ui::ScreenSurface* surface = surfaces_[screen];
    surface->drawRegion(0, 0, kWidth, kHeight,
                        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<qsizetype>(bytes.size())));
    surface->repaintRegion(0, 0, kWidth, kHeight);
  }

  QImage Frame() { return window_.grabWindow(); }

 private:
  Kind kind_;
  Kv5xx::QmlKv5xxBridge bridge_;
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> root_;
  std::vector<VastrelCommon::Ui::ScreenSurface*> surfaces_;
  std::string error_;
};

ScreenWall* g_wall = nullptr;
ScreenWall* g_surfaces = nullptr;

bool Ready(benchmark::State& state, const ScreenWall* wall) {
  if (!wall->error().empty()) {
    state.SkipWithError(wall->error().c_str());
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

// Into the screens' images; nothing painted.
void Unpacks(benchmark::State& state, ScreenWall* wall) {
  if (!Ready(state, wall)) return;
  const int screens = static_cast<int>(state.range(0));
  const std::vector<uint8_t> patterns[2] = {Pattern(0), Pattern(1)};
  int phase = 0;
  for (auto _ : state) {
    for (int s = 0; s < screens; ++s) wall->Send(s, patterns[phase]);
    phase ^= 1;
  }
  wall->Frame();
  state.SetItemsProcessed(state.iterations() * screens);
}

// Unpacked, painted and rendered: one frame of the window.
void Frames(benchmark::State& state, ScreenWall* wall) {
  if (!Ready(state, wall)) return;
  const int screens = static_cast<int>(state.range(0));
  const std::vector<uint8_t> patterns[2] = {Pattern(0), Pattern(1)};
  int phase = 0;
  for (auto _ : state) {
    for (int s = 0; s < screens; ++s) wall->Send(s, patterns[phase]);
    benchmark::DoNotOptimize(wall->Frame());
    phase ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * screens);
}

// Through the bridge and the canvases.
void BM_CanvasUnpack(benchmark::State& state) { Unpacks(state, g_wall); }
BENCHMARK(BM_CanvasUnpack)->Arg(1)->Arg(kScreens)->Unit(benchmark::kMicrosecond);
void BM_CanvasFrame(benchmark::State& state) { Frames(state, g_wall); }
BENCHMARK(BM_CanvasFrame)->Arg(0)->Arg(1)->Arg(kScreens)->Unit(benchmark::kMicrosecond);

// The native surfaces alone.
void BM_SurfaceUnpack(benchmark::State& state) { Unpacks(state, g_surfaces); }
BENCHMARK(BM_SurfaceUnpack)->Arg(1)->Arg(kScreens)->Unit(benchmark::kMicrosecond);
void BM_SurfaceFrame(benchmark::State& state) { Frames(state, g_surfaces); }
BENCHMARK(BM_SurfaceFrame)->Arg(0)->Arg(1)->Arg(kScreens)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  ScreenWall wall(ScreenWall::Kind::Canvas);
  ScreenWall surfaces(ScreenWall::Kind::Surface);
  g_wall = &wall;
  g_surfaces = &surfaces;
  // A region must reach the screen: a pixel of a lit screen 0.
  for (ScreenWall* each : {&wall, &surfaces}) {
    each->Send(0, std::vector<uint8_t>(kBytes, 0xFF));
    const QImage frame = each->Frame();
    if (each->error().empty() && frame.pixelColor(10, 10) != QColor("lightgray")) {
      fprintf(stderr, "the screen did not draw the region: %s at 10,10\n", qPrintable(frame.pixelColor(10, 10).name()));
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
