/*
 * Starts the emulator's window as the program does and runs a test scenario inside its event loop.
 * Run publishes itself in g_run, because the routine Qt calls from the application's constructor
 * takes no argument; OnApplicationMade finds the run there and queues StartScenario, which waits
 * for the window, calls the scenario and leaves the loop. The accessors go through brain_, which
 * is set only around the runner's Run. Check counts failures from either thread, and
 * RunWindowInChild turns the count into the exit code of the process.
 */
#include "WindowRun.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "OffscreenScreen.h"
#include "brain/StopSignals.h"
#include "diag/Environment.h"
#include "kv5xx/emu/core/EmuEntry.h"
#include "kv5xx/emu/core/EmuRunner.h"
#include "kv5xx/emu/gui/GuiController.h"
#include "kv5xx/emu/gui/QmlBridge.h"

namespace EmuGuiTest {

namespace {

// The run whose scenario the application's start hands on (one a process).
WindowRun* g_run = nullptr;

// Whole process, all threads: 1 s and 500000 us of user time count as 1.5.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

WindowRun::WindowRun() {
  std::error_code ignored;
  std::filesystem::create_directories(folder_.Sub("storage"), ignored);
  std::filesystem::create_directories(folder_.Sub("storage-edit"), ignored);
  // Offscreen also when run by hand, outside the test command.
  UseWideOffscreenScreen();
}

// Has to come before Run: Qt sets up its platform while the application is constructed.
void WindowRun::UseScreen(int width, int height) {
  Check(UseOffscreenScreen(width, height, folder_.Sub("screen.json")), "screen configuration written");
}

WindowRun::~WindowRun() = default;

void WindowRun::Say(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// Returns `ok` so that a caller can stop on a failure. Change calls this on the brain thread while
// the main thread waits in InBrain, so the plain counter needs no lock.
bool WindowRun::Check(bool ok, const std::string& what) {
  Say(std::string(ok ? "CHECK ok: " : "CHECK FAILED: ") + what);
  if (!ok) ++failures_;
  return ok;
}

int WindowRun::Run(const Scenario& scenario) {
  scenario_ = scenario;
  g_run = this;
  // The entry point's order.
  Core::BlockStopSignals(Kv5xx::kConsoleStopSignals);
  Kv5xx::SetApplicationIdentity();
  Kv5xx::UseSettingsFolder(folder_.Path());
  Kv5xx::ApplyStoredInterfaceScale();
  int result = 1;
  {
    // Destroyed in reverse order at the end of this block: the runner first, then the log and the
    // environment it was built on.
    cmn::SharedInstance<EnvironmentCommon> environment;
    const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
    Kv5xx::RegisterGuiControllerFactory(&Kv5xx::CreateGuiController);
    qAddPreRoutine(&WindowRun::OnApplicationMade);
    char name[] = "devemu";
    char* argv[] = {name, nullptr};
    Kv5xx::EmuRunner runner(log, 1, argv, Kv5xx::BrainMode::Gui, folder_.WidePath());
    brain_ = &runner.GetBrain();
    result = runner.Run();
    // Cleared while the runner still exists, so a late InBrain or Read records a failed check
    // instead of using a dead brain.
    brain_ = nullptr;
  }
  g_run = nullptr;
  return result;
}

// Called by the application's constructor, after the brain has started.
void WindowRun::OnApplicationMade() {
  if (!g_run || !g_run->brain_) return;
  // The brain-started handler has run and queued the window's initial load
  // ahead of the scenario.
  g_run->InBrain([] {});
  // The second empty call waits for work that was posted while the first one was under way.
  g_run->InBrain([] {});
  // The application's constructor is still running here, so the scenario is left to the event
  // loop.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { g_run->StartScenario(); });
}

// Without a window the scenario is skipped; a window that is not shown in time counts as a
// failure, but the scenario still runs. The loop is left in each case.
void WindowRun::StartScenario() {
  QQuickWindow* window = Window();
  if (Check(window != nullptr, "the window was made")) {
    Check(Poll([window] { return window->isVisible() && window->isExposed(); }), "the window is shown");
    scenario_(*this);
  }
  QCoreApplication::exit(0);
}

Kv5xx::GuiController& WindowRun::Gui() const {
  return *dynamic_cast<Kv5xx::GuiController*>(brain_->GetGuiController());
}

Kv5xx::QmlBridge& WindowRun::Bridge() const { return Gui().Bridge(); }

QQuickWindow* WindowRun::Window() const {
  QQmlApplicationEngine* engine = Gui().Engine();
  if (!engine || engine->rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(engine->rootObjects().first());
}

QList<QObject*> WindowRun::FindAll(const QString& objectName) const {
  QList<QObject*> found;
  QQmlApplicationEngine* engine = Gui().Engine();
  if (!engine) return found;
  // findChildren leaves out the object it is called on, so the root's own name is compared
  // separately.
  for (QObject* root : engine->rootObjects()) {
    if (root->objectName() == objectName) found.append(root);
    found.append(root->findChildren<QObject*>(objectName));
  }
  return found;
}

QObject* WindowRun::Find(const QString& objectName) const {
  const QList<QObject*> found = FindAll(objectName);
  return found.isEmpty() ? nullptr : found.first();
}

// Null also when the first object of that name is not an item; later ones are not tried.
QQuickItem* WindowRun::FindItem(const QString& objectName) const {
  return qobject_cast<QQuickItem*>(Find(objectName));
}

bool WindowRun::Poll(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    // processEvents returns at once when nothing is queued; the pause keeps
    // the wait a wait of time, not of passes.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Catches a condition that the last pass of events made true; with a zero timeout this is the
  // only look.
  return done();
}

void WindowRun::Spin(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

double WindowRun::CpuShareOver(std::chrono::milliseconds time) {
  const double cpuBefore = CpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  // The window's loop as exec runs it: events are handled as they come,
  // the thread sleeps in between.
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  // 0.1 s of processor time in 0.5 s gives 0.2; several busy threads can exceed 1.
  return wall > 0 ? (CpuSeconds() - cpuBefore) / wall : 0;
}

QImage WindowRun::Grab() {
  QQuickWindow* window = Window();
  return window ? window->grabWindow() : QImage();
}

QColor WindowRun::ColourAt(QQuickItem* item) {
  if (!item) return QColor();
  return ColourAt(item, QPointF(item->width() / 2, item->height() / 2));
}

QColor WindowRun::ColourAt(QQuickItem* item, QPointF at) {
  if (!item) return QColor();
  const QImage image = Grab();
  // The picture is in device pixels: at a ratio of 2, scene point (10, 5) is pixel (20, 10).
  const QPointF scene = item->mapToScene(at) * image.devicePixelRatio();
  const QPoint pixel(int(scene.x()), int(scene.y()));
  if (!image.rect().contains(pixel)) return QColor();
  return image.pixelColor(pixel);
}

void WindowRun::InBrain(const std::function<void()>& f) {
  if (!brain_ || !brain_->DoVoidFuncSync(f)) Check(false, "the brain thread ran a function");
}

void RunWindowInChild(const std::function<void(WindowRun&)>& prepare, const WindowRun::Scenario& scenario) {
  int failures = 0;
  {
    // The inner block destroys the run, and with it the temporary folder, before _Exit, which runs
    // no destructors.
    WindowRun run;
    if (prepare) prepare(run);
    const int result = run.Run(scenario);
    run.Check(result == 0, "the program ended with exit code 0 (it gave " + std::to_string(result) + ")");
    failures = run.Failures();
  }
  if (failures == 0) WindowRun::Say(kWindowChecksPassed);
  std::fflush(stderr);
  // An exit status keeps eight bits, so 256 failures would read as 0; the cap prevents that.
  std::_Exit(std::min(failures, 99));
}

}  // namespace EmuGuiTest
