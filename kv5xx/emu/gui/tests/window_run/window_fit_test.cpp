// devemu's window on screens of several sizes, started in the program's own
// order (WindowRun.h) on an offscreen screen of the case's size: the window
// stays inside the screen's available area, the front keeps its model's
// size and scrolls sideways when the screen is narrower, the footer's
// controls and the settings button stay inside the footer, and the
// settings button opens the drawer on a real press (Escape closes it).
// Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QSettings>
#include <QtCore/QVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <string>

#include "AlsaTestConfig.h"
#include "WindowRun.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuEntry.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/gui/QmlBridge.h"

// The audio devices of the test's own ALSA configuration.
TestSupport::AlsaTestConfig g_alsa;

namespace {

using EmuGuiTest::RunWindowInChild;
using EmuGuiTest::WindowRun;
using Vastrel::Core::DeviceType;
using namespace std::chrono_literals;

void StoreModel(WindowRun& run, DeviceType model, bool showGpio) {
  Kv5xx::EmuConfig device = Kv5xx::MakeDefaultEmuConfig();
  device.DeviceType = model;
  run.Store(Kv5xx::EmuConfigKey(), device);
  Kv5xx::EmuUserConfig user;
  user.ShowGpio = showGpio;
  run.Store(Kv5xx::EmuUserConfigKey(), user);
}

// The window's INI settings of "Application_Window", as the window left them.
void StoreWindowGeometry(WindowRun& run, const QVariantMap& values) {
  Kv5xx::SetApplicationIdentity();
  Kv5xx::UseSettingsFolder(run.Folder());
  QSettings settings;
  settings.beginGroup(QStringLiteral("Application_Window"));
  for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
  settings.endGroup();
  settings.sync();
}

QRectF SceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

bool Inside(const QRectF& inner, const QRectF& outer) {
  return inner.adjusted(0.5, 0.5, -0.5, -0.5).intersected(outer) == inner.adjusted(0.5, 0.5, -0.5, -0.5);
}

std::string Text(const QRectF& r) {
  return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Waits until the window has the stored model's size (as far as the screen
// allows) and has settled inside the screen.
bool Settled(WindowRun& run) {
  QQuickWindow* window = run.Window();
  return run.Poll([&] {
    const int needed = window->property("contentWidth").toInt();
    const QRect available = window->screen()->availableGeometry();
    return needed != 720 && window->width() == std::min(needed, available.width()) &&
           available.contains(window->geometry());
  });
}

// Every check of the fit on the window as it stands.
void ChecksTheFit(WindowRun& run) {
  QQuickWindow* window = run.Window();
  run.Check(Settled(run), "the window has its model's size inside the screen");
  const QRect available = window->screen()->availableGeometry();
  const QRect geometry = window->geometry();
  run.Check(available.contains(geometry), "window " + Text(geometry) + " inside the screen " + Text(available));
  run.Spin(300ms);

  // The front keeps its model's width and scrolls when the window is narrower.
  const int needed = window->property("contentWidth").toInt();
  QQuickItem* loader = run.FindItem(QStringLiteral("panelLoader"));
  QQuickItem* bar = run.FindItem(QStringLiteral("frontScrollBar"));
  QQuickItem* front = loader ? qvariant_cast<QQuickItem*>(loader->property("item")) : nullptr;
  if (run.Check(front && bar, "the front and its scroll bar")) {
    run.Check(front->width() >= needed - 12, "the front keeps its width: " + std::to_string(front->width()));
    const bool scrolls = needed > window->width();
    run.Check(bar->isVisible() == scrolls, std::string("the front's scroll bar ") + (scrolls ? "shown" : "hidden") +
                                               " (window " + std::to_string(window->width()) + ", front needs " +
                                               std::to_string(needed) + ")");
    if (scrolls) {
      run.Check(Inside(SceneRect(bar), QRectF(0, 0, window->width(), window->height())), "the scroll bar is inside");
      // A notch of a plain mouse wheel over the front (its top left corner,
      // where no knob is) turns it sideways, and the other way back.
      QQuickItem* area = run.FindItem(QStringLiteral("mainArea"));
      QObject* view = area ? qvariant_cast<QObject*>(area->property("contentItem")) : nullptr;
      if (run.Check(view != nullptr, "the front's view")) {
        const QPointF at = front->mapToScene(QPointF(3, 3));
        auto notch = [&](int delta) {
          QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
          QGuiApplication::sendEvent(window, &wheel);
          run.Spin(50ms);
          return view->property("contentX").toDouble();
        };
        const double start = view->property("contentX").toDouble();
        const double turned = notch(-120);
        run.Check(turned > start, "the wheel turns the front sideways (" + std::to_string(start) + " -> " +
                                      std::to_string(turned) + ")");
        run.Check(notch(120) == start, "and back");
      }
    }
  }

  // The footer and everything in it inside the window, the gear too.
  QQuickItem* footer = run.FindItem(QStringLiteral("footer"));
  QQuickItem* row = run.FindItem(QStringLiteral("footerRow"));
  QQuickItem* gear = run.FindItem(QStringLiteral("settingsButton"));
  if (!run.Check(footer && row && gear, "the footer, its row and the gear")) return;
  const QRectF frame = SceneRect(footer);
  run.Check(Inside(frame, QRectF(0, 0, window->width(), window->height())), "the footer " + Text(frame) + " is inside");
  for (QQuickItem* control : row->childItems()) {
    if (!control->isVisible() || control->width() <= 0 || control->height() <= 0) continue;
    const QRectF rect = SceneRect(control);
    run.Check(Inside(rect, frame), "footer control " + control->objectName().toStdString() + " " +
                                       control->metaObject()->className() + " " + Text(rect) + " inside " +
                                       Text(frame));
  }
  for (const char* name : {"gpiController", "gpoController"}) {
    QQuickItem* gpio = run.FindItem(QString::fromLatin1(name));
    if (gpio && gpio->isVisible())
      run.Check(Inside(SceneRect(gpio), frame), std::string(name) + " " + Text(SceneRect(gpio)) + " inside");
  }

  // The gear takes a real press and opens the drawer; Escape closes it.
  QObject* drawer = run.Find(QStringLiteral("settingsDrawer"));
  const QPointF centre = gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
  run.Check(drawer && run.Poll([&] { return drawer->property("opened").toBool(); }, 5s), "the gear opens the drawer");
  window->requestActivate();
  run.Poll([&] { return window->isActive(); }, 5s);
  QTest::keyClick(window, Qt::Key_Escape);
  run.Check(drawer && run.Poll([&] { return !drawer->property("visible").toBool(); }, 5s), "Escape closes it");
}

struct FitCase {
  const char* name;
  DeviceType model;
  int screenWidth;
  int screenHeight;
  bool showGpio;
};

class WindowFitTest : public ::testing::TestWithParam<FitCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(WindowFitTest, FrontFooterAndGearFitTheScreen) {
  const FitCase fit = GetParam();
  EXPECT_EXIT(RunWindowInChild(
                  [&](WindowRun& run) {
                    run.UseScreen(fit.screenWidth, fit.screenHeight);
                    StoreModel(run, fit.model, fit.showGpio);
                  },
                  &ChecksTheFit),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

INSTANTIATE_TEST_SUITE_P(
    Models, WindowFitTest,
    ::testing::Values(FitCase{"KV550_1366", DeviceType::KV550, 1366, 768, true},
                      FitCase{"KV550W_1366", DeviceType::KV550W, 1366, 768, true},
                      FitCase{"KV530_1366", DeviceType::KV530, 1366, 768, true},
                      FitCase{"KV534_1366", DeviceType::KV534, 1366, 768, false},
                      FitCase{"KV514_1366", DeviceType::KV514, 1366, 768, true},
                      FitCase{"KV530_wide", DeviceType::KV530, 2560, 1440, true},
                      FitCase{"KV512", DeviceType::KV512, 1366, 768, false},
                      FitCase{"KV518", DeviceType::KV518, 1366, 768, false},
                      FitCase{"KV520_gpio", DeviceType::KV520, 1366, 768, true},
                      FitCase{"KV513_gpio", DeviceType::KV513, 1366, 768, true}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

class WindowPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The first start places the window at the first-start size; the stored
// wide model then grows it, and it must still end inside the screen.
TEST_F(WindowPlaceTest, FirstStartOfAWideModelStaysOnTheScreen) {
  EXPECT_EXIT(RunWindowInChild(
                  [](WindowRun& run) {
                    run.UseScreen(1920, 1080);
                    StoreModel(run, DeviceType::KV522, false);
                  },
                  [](WindowRun& run) {
                    run.Check(Settled(run), "the KV522 window is inside the 1920 x 1080 screen: " +
                                                Text(run.Window()->geometry()));
                  }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// The open list of the Device type box in a window of the models' least
// height (226) takes the mouse wheel: the models above the current one
// (the KV530, low in the list) come into view, and the wheel takes the list
// back down.
void DeviceTypeListTakesTheWheel(WindowRun& run) {
  QQuickWindow* window = run.Window();
  run.Check(Settled(run), "the window has its model's size");
  run.Check(window->height() == 226, "the window is 226 high (" + std::to_string(window->height()) + ")");
  QObject* drawer = run.Find(QStringLiteral("settingsDrawer"));
  if (!run.Check(drawer != nullptr, "the drawer")) return;
  QMetaObject::invokeMethod(drawer, "open");
  run.Check(run.Poll([&] { return drawer->property("opened").toBool(); }, 5s), "the drawer opens");
  QQuickItem* box = run.FindItem(QStringLiteral("deviceTypeBox"));
  QObject* popup = box ? qvariant_cast<QObject*>(box->property("popup")) : nullptr;
  if (!run.Check(popup != nullptr, "the Device type box and its list")) return;
  QMetaObject::invokeMethod(popup, "open");
  run.Check(run.Poll([&] { return popup->property("opened").toBool(); }, 5s), "the list opens");
  QQuickItem* list = qvariant_cast<QQuickItem*>(popup->property("contentItem"));
  if (!run.Check(list != nullptr, "the list view")) return;
  run.Spin(200ms);
  const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
  // Each notch with the time it comes at, as a mouse gives it (the view
  // measures the wheel's speed between notches).
  QElapsedTimer clock;
  clock.start();
  auto notch = [&](int delta) {
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.setTimestamp(static_cast<ulong>(1000 + clock.elapsed()));
    QGuiApplication::sendEvent(window, &wheel);
    run.Spin(100ms);
    return list->property("contentY").toDouble();
  };
  const double start = list->property("contentY").toDouble();
  run.Check(start > 0, "the list opens scrolled to the KV530 (" + std::to_string(start) + ")");
  double up = start;
  for (int i = 0; i < 10; ++i) up = notch(120);
  run.Check(up < start, "the wheel brings the models above into view (" + std::to_string(start) + " -> " +
                            std::to_string(up) + ")");
  double down = up;
  for (int i = 0; i < 10; ++i) down = notch(-120);
  run.Check(down > up, "and takes the list back down (" + std::to_string(down) + ")");
}

TEST_F(WindowPlaceTest, DeviceTypeListTakesTheWheel) {
  EXPECT_EXIT(RunWindowInChild(
                  [](WindowRun& run) {
                    run.UseScreen(1920, 1080);
                    StoreModel(run, DeviceType::KV530, false);
                  },
                  &DeviceTypeListTakesTheWheel),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// The settings pages of a window narrower than they are (a KV520's, 792
// px) scroll sideways, and the mouse wheel turns them as it turns the
// front: plain or with Shift, a notch at a time, to the page's last column
// and back.
void SettingsPagesTakeTheWheel(WindowRun& run) {
  QQuickWindow* window = run.Window();
  run.Check(Settled(run), "the window has its model's size");
  run.Check(window->width() == 792, "the KV520 window is 792 wide (" + std::to_string(window->width()) + ")");
  QObject* drawer = run.Find(QStringLiteral("settingsDrawer"));
  QObject* tabArea = run.Find(QStringLiteral("settingsTabArea"));
  if (!run.Check(drawer && tabArea, "the drawer and its tab area")) return;
  QMetaObject::invokeMethod(drawer, "open");
  run.Check(run.Poll([&] { return drawer->property("opened").toBool(); }, 5s), "the drawer opens");
  const char* pageNames[] = {"stateSettingsArea", "networkSettingsArea"};
  for (int index = 0; index < 2; ++index) {
    const std::string name = pageNames[index];
    QMetaObject::invokeMethod(tabArea, "choosePage", Q_ARG(QVariant, index));
    run.Spin(300ms);
    QQuickItem* page = run.FindItem(QString::fromLatin1(pageNames[index]));
    QQuickItem* view = nullptr;
    if (page) {
      for (QQuickItem* child : page->childItems())
        if (child->inherits("QQuickFlickable")) view = child;
    }
    if (!run.Check(page && page->isVisible() && view, "page " + name + " and its view")) continue;
    const double room = view->property("contentWidth").toDouble() - view->width();
    run.Check(room > 100, name + " is wider than the window: " + std::to_string(room) + " px to scroll");
    // Over the page's lower left corner, where no control stands.
    const QPointF at = view->mapToScene(QPointF(4, view->height() - 20));
    auto notch = [&](int delta, Qt::KeyboardModifiers modifiers) {
      QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                        Qt::NoScrollPhase, false);
      QGuiApplication::sendEvent(window, &wheel);
      run.Spin(50ms);
      return view->property("contentX").toDouble();
    };
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                            Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
      const std::string how = modifiers == Qt::NoModifier ? "plain" : "with Shift";
      const double start = view->property("contentX").toDouble();
      run.Check(start == 0, name + " starts at its first column");
      double turned = start;
      for (int i = 0; i < 5; ++i) turned = notch(-120, modifiers);
      run.Check(turned > start, name + ": five notches " + how + " turn it (" + std::to_string(start) + " -> " +
                                    std::to_string(turned) + ")");
      for (int i = 0; i < 50 && turned < room; ++i) turned = notch(-120, modifiers);
      run.Check(turned == room, name + ": the wheel " + how + " reaches its last column (" +
                                    std::to_string(turned) + " of " + std::to_string(room) + ")");
      for (int i = 0; i < 50 && turned > 0; ++i) turned = notch(120, modifiers);
      run.Check(turned == 0, name + ": and back to its first (" + std::to_string(turned) + ")");
    }
  }
}

TEST_F(WindowPlaceTest, SettingsPagesTakeTheWheel) {
  EXPECT_EXIT(RunWindowInChild(
                  [](WindowRun& run) {
                    run.UseScreen(1366, 768);
                    StoreModel(run, DeviceType::KV520, true);
                  },
                  &SettingsPagesTakeTheWheel),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// The first item under `root` (itself included) with the object name.
QQuickItem* FindUnder(QQuickItem* root, const QString& objectName) {
  if (!root || root->objectName() == objectName) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = FindUnder(child, objectName)) return found;
  return nullptr;
}

// The third-party licence text, in its popup above the modal settings
// drawer, turns with the mouse wheel, and a drag over it turns it too
// instead of selecting text.
void LicenceTextTakesTheWheel(WindowRun& run) {
  QQuickWindow* window = run.Window();
  run.Check(Settled(run), "the window has its model's size");
  QObject* drawer = run.Find(QStringLiteral("settingsDrawer"));
  QObject* popup = run.Find(QStringLiteral("licencesPopup"));
  if (!run.Check(drawer && popup, "the drawer and the licence popup")) return;
  QMetaObject::invokeMethod(drawer, "open");
  run.Check(run.Poll([&] { return drawer->property("opened").toBool(); }, 5s), "the drawer opens");
  QMetaObject::invokeMethod(popup, "open");
  run.Check(run.Poll([&] { return popup->property("opened").toBool(); }, 5s), "the licence popup opens");
  QQuickItem* content = qvariant_cast<QQuickItem*>(popup->property("contentItem"));
  QQuickItem* toggle = FindUnder(content, QStringLiteral("licenceToggle"));
  QQuickItem* text = FindUnder(content, QStringLiteral("licenceText"));
  // The list the text stands in.
  QQuickItem* list = text;
  while (list && !list->inherits("QQuickListView")) list = list->parentItem();
  if (!run.Check(list && toggle && text, "the licence list, its toggle and its text")) return;
  QTest::mouseClick(window, Qt::LeftButton, {}, toggle->mapToScene(toggle->boundingRect().center()).toPoint());
  run.Check(run.Poll([&] { return text->isVisible(); }, 5s), "the toggle shows the text");
  run.Spin(300ms);
  const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() * 3 / 4));
  QElapsedTimer clock;
  clock.start();
  const double start = list->property("contentY").toDouble();
  for (int i = 0; i < 10; ++i) {
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.setTimestamp(static_cast<ulong>(1000 + clock.elapsed()));
    QGuiApplication::sendEvent(window, &wheel);
    run.Spin(100ms);
  }
  const double wheeled = list->property("contentY").toDouble();
  run.Check(wheeled > start + 100, "ten notches turn the text (" + std::to_string(start) + " -> " +
                                       std::to_string(wheeled) + ")");
  // Dragged upwards, the text comes along, unselected.
  const QPoint from = at.toPoint();
  QTest::mousePress(window, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 10; ++step) {
    QTest::mouseMove(window, from - QPoint(0, 10 * step));
    run.Spin(20ms);
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(0, 100));
  run.Spin(300ms);
  const double dragged = list->property("contentY").toDouble();
  run.Check(dragged > wheeled + 50, "a drag turns the text (" + std::to_string(wheeled) + " -> " +
                                        std::to_string(dragged) + ")");
  run.Check(text->property("selectedText").toString().isEmpty(),
            "the drag selects nothing: \"" + text->property("selectedText").toString().left(40).toStdString() + "\"");
}

TEST_F(WindowPlaceTest, LicenceTextTakesTheWheel) {
  EXPECT_EXIT(RunWindowInChild(
                  [](WindowRun& run) {
                    run.UseScreen(1920, 1080);
                    StoreModel(run, DeviceType::KV514, false);
                  },
                  &LicenceTextTakesTheWheel),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// A window that an earlier start left running off the screen's right edge
// comes back inside it, at its stored size.
TEST_F(WindowPlaceTest, StoredGeometryOffTheRightEdgeComesBackInside) {
  EXPECT_EXIT(RunWindowInChild(
                  [](WindowRun& run) {
                    run.UseScreen(1920, 1080);
                    StoreModel(run, DeviceType::KV522, false);
                    StoreWindowGeometry(run, {{"x", 1100}, {"y", 400}, {"width", 1408}, {"height", 226},
                                              {"windowedX", 1100}, {"windowedY", 400}, {"windowedWidth", 1408},
                                              {"windowedHeight", 226}, {"isMaximized", false}});
                  },
                  [](WindowRun& run) {
                    run.Check(Settled(run), "the window is inside the screen: " + Text(run.Window()->geometry()));
                    run.Check(run.Window()->geometry() == QRect(1920 - 1408, 400, 1408, 226),
                              "moved left to the edge at its size: " + Text(run.Window()->geometry()));
                  }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// The controls a user reads or works on a settings page: labels, fields,
// boxes, buttons and sliders (a control's own parts are not looked into).
void CollectControls(QQuickItem* item, QList<QQuickItem*>& controls) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible() || child->opacity() <= 0) continue;
    const bool control = child->inherits("QQuickControl") || child->inherits("QQuickText") ||
                         child->inherits("QQuickTextInput");
    if (control && child->width() > 0 && child->height() > 0) {
      controls.append(child);
      continue;
    }
    CollectControls(child, controls);
  }
}

std::string Describe(QQuickItem* item) {
  const QVariant text = item->property("text");
  return std::string(item->metaObject()->className()) + " \"" +
         (text.isValid() ? text.toString().toStdString() : item->objectName().toStdString()) + "\" " +
         Text(SceneRect(item));
}

// Each settings page at the smallest window height (a one-row model's):
// no two controls overlap, and none is cut at the page's upper or lower
// edge (sideways the page scrolls).
void ChecksThePages(WindowRun& run) {
  QQuickWindow* window = run.Window();
  run.Check(Settled(run), "the window has its model's size");
  run.Check(window->height() == 226, "the window is at its smallest height: " + std::to_string(window->height()));
  QObject* drawer = run.Find(QStringLiteral("settingsDrawer"));
  QMetaObject::invokeMethod(drawer, "open");
  run.Check(run.Poll([&] { return drawer->property("opened").toBool(); }, 5s), "the drawer is open");
  QObject* tabArea = run.Find(QStringLiteral("settingsTabArea"));
  const char* pageNames[] = {"stateSettingsArea", "networkSettingsArea", "audioSettingsArea"};
  for (int index = 0; index < 3; ++index) {
    QMetaObject::invokeMethod(tabArea, "choosePage", Q_ARG(QVariant, index));
    run.Spin(300ms);
    QQuickItem* page = run.FindItem(QString::fromLatin1(pageNames[index]));
    if (!run.Check(page && page->isVisible(), std::string("page shown: ") + pageNames[index])) continue;
    const QRectF area = SceneRect(page);
    QList<QQuickItem*> controls;
    CollectControls(page, controls);
    run.Check(controls.size() > 5, std::string(pageNames[index]) + " has its controls: " +
                                       std::to_string(controls.size()));
    int faults = 0;
    for (int i = 0; i < controls.size(); ++i) {
      const QRectF a = SceneRect(controls[i]);
      if (a.top() < area.top() - 0.5 || a.bottom() > area.bottom() + 0.5) {
        run.Check(false, std::string(pageNames[index]) + ": cut at the page's edge " + Text(area) + ": " +
                             Describe(controls[i]));
        ++faults;
      }
      for (int j = i + 1; j < controls.size(); ++j) {
        const QRectF overlap = a.intersected(SceneRect(controls[j]));
        if (overlap.width() > 1 && overlap.height() > 1) {
          run.Check(false, std::string(pageNames[index]) + ": " + Describe(controls[i]) + " overlaps " +
                               Describe(controls[j]));
          ++faults;
        }
      }
    }
    run.Check(faults == 0, std::string(pageNames[index]) + ": no control overlaps another or is cut");
    if (const char* folder = ::getenv("EMU_WINDOW_GRABS"))
      run.Grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/%1.png").arg(QString::fromLatin1(pageNames[index])));
  }
}

class SettingsPagesTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(SettingsPagesTest, NothingOverlapsOrIsCutAtTheSmallestHeight) {
  const int language = GetParam();
  EXPECT_EXIT(RunWindowInChild(
                  [language](WindowRun& run) {
                    run.UseScreen(2560, 1440);
                    StoreModel(run, DeviceType::KV522, false);
                    Kv5xx::EmuUserConfig user;
                    user.Language = language;
                    run.Store(Kv5xx::EmuUserConfigKey(), user);
                  },
                  &ChecksThePages),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsPagesTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "English" : "Russian");
                         });

}  // namespace
