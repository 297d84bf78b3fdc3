// The panel fronts in devemu's window as a user sees and works them, started
// in the program's own order (WindowRun.h) on the 2560 x 1440 offscreen
// screen, in the light and the dark scheme: every key stands out from its
// panel by its frame and shows its arrow or text readably (the KV513's
// microphone arrow at the key's size); the KV514's board-type and DECT model
// boxes, disabled once the panel runs, still show their text; the DECT
// board's RESET stays inside its slot's frame; a click on a knob gives it
// the keyboard; a stored type without a front of its own sizes the window
// for the fallback front and names the type in the title. Each case runs in
// a child process of its own.
#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AlsaTestConfig.h"
#include "WindowRun.h"
#include "kv5xx/emu/core/EmuConfig.h"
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

constexpr uint32_t kLight = 1;
constexpr uint32_t kDark = 2;

// A frame must stand out from the panel around it, text and arrows from the
// face they are drawn on (WCAG's contrast of relative luminances).
constexpr double kLeastFrameContrast = 2.0;
constexpr double kLeastTextContrast = 3.0;

struct FrontCase {
  const char* name;
  DeviceType model;
  uint32_t scheme;
};

std::string Name(const FrontCase& c) { return std::string(c.name) + (c.scheme == kDark ? "_dark" : "_light"); }

void StoreFront(WindowRun& run, DeviceType model, uint32_t scheme, bool dectBoard = false) {
  Kv5xx::EmuConfig device = Kv5xx::MakeDefaultEmuConfig();
  device.DeviceType = model;
  if (dectBoard) device.Kv514Boards[0].BoardType = VastrelCommon::Kv514BoardType::DECT;
  run.Store(Kv5xx::EmuConfigKey(), device);
  Kv5xx::EmuUserConfig user;
  user.ColorScheme = scheme;
  run.Store(Kv5xx::EmuUserConfigKey(), user);
}

double Luminance(QRgb pixel) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRectF SceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

std::string Text(const QRectF& r) {
  return "(" + std::to_string(int(r.x())) + "," + std::to_string(int(r.y())) + " " + std::to_string(int(r.width())) +
         "x" + std::to_string(int(r.height())) + ")";
}

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

QQuickItem* Front(WindowRun& run) {
  QQuickItem* loader = run.FindItem(QStringLiteral("panelLoader"));
  return loader ? qvariant_cast<QQuickItem*>(loader->property("item")) : nullptr;
}

// A panel key: an icon key (it has a colour for a latched key under the
// pointer) or a text key (it tells a press inside it).
bool IsIconKey(QQuickItem* item) { return item->property("pressColorPressed").isValid(); }
bool IsKey(QQuickItem* item) {
  return item->inherits("QQuickAbstractButton") && (IsIconKey(item) || item->property("pressedInside").isValid());
}

// The visible items of that objectName in the item tree under `item`.
void FindItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (child->objectName() == name) found.append(child);
    FindItems(child, name, found);
  }
}

void CollectKeys(QQuickItem* item, QList<QQuickItem*>& keys) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (IsKey(child))
      keys.append(child);
    else
      CollectKeys(child, keys);
  }
}

// The strongest contrast between a pixel of the column (or row) band
// `edge` and the pixel `outside` of it, along the key's middle.
double EdgeContrast(const QImage& image, const QList<QPoint>& edge, QPoint outside) {
  double best = 0;
  const QRect bounds = image.rect();
  if (!bounds.contains(outside)) return 0;
  for (const QPoint& at : edge)
    if (bounds.contains(at)) best = std::max(best, Contrast(image.pixel(at), image.pixel(outside)));
  return best;
}

// One key on the picture: its left and right edges stand out from the
// panel beside them, and its arrow or text from its face. An icon key's
// arrow spans at least 40% of the room it is given.
void ChecksTheKey(WindowRun& run, const QImage& image, QQuickItem* key, const std::string& what) {
  QQuickItem* face = key->property("background").value<QQuickItem*>();
  if (!run.Check(face != nullptr, what + " has a face")) return;
  const QRectF rect = SceneRect(face);
  const int left = int(std::floor(rect.left())), right = int(std::ceil(rect.right())) - 1;
  const int middle = int(rect.center().y());
  const double leftEdge = EdgeContrast(image, {{left, middle}, {left + 1, middle}}, {left - 2, middle});
  const double rightEdge = EdgeContrast(image, {{right, middle}, {right - 1, middle}}, {right + 2, middle});
  run.Check(leftEdge >= kLeastFrameContrast && rightEdge >= kLeastFrameContrast,
            what + " " + Text(rect) + " stands out from its panel: edge contrast " + Fixed(leftEdge) + " left, " +
                Fixed(rightEdge) + " right");

  // The marks: pixels inside the frame that stand out from the face colour.
  const QRgb faceColour = face->property("color").value<QColor>().rgb();
  const QRect inner = rect.toAlignedRect().adjusted(2, 2, -2, -2).intersected(image.rect());
  QRect marks;
  int count = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x)
      if (Contrast(image.pixel(x, y), faceColour) >= kLeastTextContrast) {
        marks |= QRect(x, y, 1, 1);
        ++count;
      }
  const bool iconKey = IsIconKey(key);
  // A text key may stand blank.
  if (!iconKey && key->property("text").toString().isEmpty()) return;
  run.Check(count >= 5, what + " shows its " + (iconKey ? "arrow" : "text") + " readably: " + std::to_string(count) +
                            " pixels of contrast " + Fixed(kLeastTextContrast) + " on the face");
  if (iconKey) {
    const double iconWidth = QQmlProperty::read(key, QStringLiteral("icon.width")).toDouble();
    const double wanted = 0.4 * std::min(iconWidth, rect.width() - 2.0);
    run.Check(marks.width() >= wanted, what + "'s arrow is " + std::to_string(marks.width()) + " wide, at least " +
                                           Fixed(wanted) + " wanted");
  }
}

void ChecksTheKeys(WindowRun& run) {
  run.Spin(500ms);
  QQuickItem* front = Front(run);
  if (!run.Check(front != nullptr, "the window shows a front")) return;
  QList<QQuickItem*> keys;
  CollectKeys(front, keys);
  run.Check(!keys.isEmpty(), "the front has keys: " + std::to_string(keys.size()));
  const QImage image = run.Grab();
  for (QQuickItem* key : keys) {
    const QVariant text = key->property("text");
    const std::string what = std::string("key \"") +
                             (text.toString().isEmpty() ? key->objectName() : text.toString()).toStdString() + "\"";
    ChecksTheKey(run, image, key, what);
  }
}

class WindowFrontKeysTest : public ::testing::TestWithParam<FrontCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(WindowFrontKeysTest, KeysStandOutAndReadInBothSchemes) {
  const FrontCase front = GetParam();
  EXPECT_EXIT(RunWindowInChild([&](WindowRun& run) { StoreFront(run, front.model, front.scheme); }, &ChecksTheKeys),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

INSTANTIATE_TEST_SUITE_P(
    Fronts, WindowFrontKeysTest,
    ::testing::Values(FrontCase{"KV512", DeviceType::KV512, kLight}, FrontCase{"KV512", DeviceType::KV512, kDark},
                      FrontCase{"KV513", DeviceType::KV513, kLight}, FrontCase{"KV513", DeviceType::KV513, kDark},
                      FrontCase{"KV513QR", DeviceType::KV513QR, kLight},
                      FrontCase{"KV513QR", DeviceType::KV513QR, kDark}, FrontCase{"KV520", DeviceType::KV520, kLight},
                      FrontCase{"KV520", DeviceType::KV520, kDark}, FrontCase{"KV542", DeviceType::KV542, kLight},
                      FrontCase{"KV542", DeviceType::KV542, kDark}, FrontCase{"KV550W", DeviceType::KV550W, kLight},
                      FrontCase{"KV550W", DeviceType::KV550W, kDark}),
    [](const ::testing::TestParamInfo<FrontCase>& info) { return Name(info.param); });

// The fill of a box's text area inside its frame (the area's commonest
// colour) and the strongest contrast of any pixel there against it.
double TextContrast(const QImage& image, QQuickItem* text, QQuickItem* frame) {
  const QRect area = SceneRect(text)
                         .intersected(SceneRect(frame).adjusted(2, 2, -2, -2))
                         .toAlignedRect()
                         .intersected(image.rect());
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb fill = 0;
  int most = -1;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > most) {
      most = it.value();
      fill = it.key();
    }
  double best = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it) best = std::max(best, Contrast(it.key(), fill));
  return best;
}

void PressStart(WindowRun& run) {
  QQuickItem* start = run.FindItem(QStringLiteral("startButton"));
  if (!run.Check(start != nullptr, "the footer has the start switch")) return;
  const QPointF centre = start->mapToScene(QPointF(start->width() / 2, start->height() / 2));
  QTest::mouseClick(run.Window(), Qt::LeftButton, {}, centre.toPoint());
  run.Check(run.Poll([&] { return run.Bridge().deviceStarted(); }, 10s), "a click on the start switch starts it");
}

// Once the panel runs, the board-type boxes and the DECT board's model
// boxes are disabled and still show their text.
void ChecksTheDisabledBoxes(WindowRun& run) {
  run.Spin(300ms);
  QQuickItem* front = Front(run);
  if (!run.Check(front != nullptr, "the window shows a front")) return;
  PressStart(run);
  QList<QQuickItem*> boxes;
  FindItems(front, QStringLiteral("boardType"), boxes);
  FindItems(front, QStringLiteral("modelBox"), boxes);
  run.Check(boxes.size() == 8, "four board-type and four DECT model boxes: " + std::to_string(boxes.size()));
  run.Check(run.Poll([&] { return std::none_of(boxes.begin(), boxes.end(), [](QQuickItem* b) { return b->isEnabled(); }); },
                     5s),
            "the boxes are disabled while the panel runs");
  run.Spin(300ms);
  const QImage image = run.Grab();
  if (const char* folder = ::getenv("EMU_WINDOW_GRABS"))
    image.save(QString::fromLocal8Bit(folder) + QStringLiteral("/kv514_started.png"));
  for (QQuickItem* box : boxes) {
    QQuickItem* text = box->property("contentItem").value<QQuickItem*>();
    QQuickItem* frame = box->property("background").value<QQuickItem*>();
    if (!run.Check(text && frame, "the box has its text and frame")) continue;
    const double contrast = TextContrast(image, text, frame);
    run.Check(contrast >= kLeastTextContrast, box->objectName().toStdString() + " \"" +
                                                   box->property("displayText").toString().toStdString() +
                                                   "\" is readable: contrast " + Fixed(contrast));
  }
}

class WindowFrontBoxesTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(WindowFrontBoxesTest, DisabledBoxesShowTheirText) {
  const uint32_t scheme = GetParam();
  EXPECT_EXIT(RunWindowInChild([&](WindowRun& run) { StoreFront(run, DeviceType::KV514, scheme, true); },
                               &ChecksTheDisabledBoxes),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

INSTANTIATE_TEST_SUITE_P(Schemes, WindowFrontBoxesTest, ::testing::Values(kLight, kDark),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string(info.param == kDark ? "Dark" : "Light");
                         });

class WindowFrontTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The RESET of a DECT board lies inside its slot's frame, not over it.
TEST_F(WindowFrontTest, DectResetStaysInsideItsSlot) {
  EXPECT_EXIT(RunWindowInChild([](WindowRun& run) { StoreFront(run, DeviceType::KV514, kLight, true); },
                               [](WindowRun& run) {
                                 run.Spin(300ms);
                                 QList<QQuickItem*> resets;
                                 if (QQuickItem* front = Front(run)) FindItems(front, QStringLiteral("reset"), resets);
                                 QQuickItem* reset = resets.size() == 1 ? resets.first() : nullptr;
                                 QQuickItem* frame = reset ? reset->parentItem() : nullptr;
                                 // The slot's frame: the first framed rectangle around it.
                                 while (frame && !frame->inherits("QQuickRectangle")) frame = frame->parentItem();
                                 if (!run.Check(reset && frame, "the DECT board's RESET and its slot's frame")) return;
                                 const int border = frame->property("border").value<QObject*>()
                                                        ? frame->property("border").value<QObject*>()->property("width").toInt()
                                                        : 1;
                                 const QRectF inside = SceneRect(frame).adjusted(border, border, -border, -border);
                                 const QRectF button = SceneRect(reset);
                                 run.Check(inside.contains(button), "RESET " + Text(button) +
                                                                        " inside the frame's border " + Text(inside));
                               }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// A click on the KV512's gain knob gives it the keyboard: "+" then turns it.
TEST_F(WindowFrontTest, AClickOnTheKnobGivesItTheKeyboard) {
  EXPECT_EXIT(RunWindowInChild([](WindowRun& run) { StoreFront(run, DeviceType::KV512, kLight); },
                               [](WindowRun& run) {
                                 run.Spin(300ms);
                                 QList<QQuickItem*> knobs;
                                 if (QQuickItem* front = Front(run)) FindItems(front, QStringLiteral("knob"), knobs);
                                 QQuickItem* knob = nullptr;
                                 for (QQuickItem* found : knobs)
                                   if (found->inherits("QQuickDial")) knob = found;
                                 if (!run.Check(knob != nullptr, "the KV512 has a knob")) return;
                                 run.Window()->requestActivate();
                                 run.Poll([&] { return run.Window()->isActive(); }, 5s);
                                 const QPointF centre = knob->mapToScene(QPointF(knob->width() / 2, knob->height() / 2));
                                 QTest::mouseClick(run.Window(), Qt::LeftButton, {}, centre.toPoint());
                                 run.Check(run.Poll([&] { return knob->hasActiveFocus(); }, 5s),
                                           "the clicked knob has the keyboard focus");
                                 QSignalSpy turns(knob, SIGNAL(action(int, int)));
                                 QTest::keyClick(run.Window(), Qt::Key_Plus);
                                 run.Check(run.Poll([&] { return turns.count() == 1; }, 5s),
                                           "\"+\" turns the knob up: " + std::to_string(turns.count()) + " action");
                                 if (!turns.isEmpty())
                                   run.Check(turns.first().at(0).toInt() == 0, "the step is up (direction 0)");
                               }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// A stored KV516 (a DECT controller, no front of its own) shows the KV513
// front in a window of the KV550's width and the KV514's height, and the
// title names the type as the window knows it.
TEST_F(WindowFrontTest, ATypeWithoutAFrontTakesTheFallbackSizeAndName) {
  EXPECT_EXIT(RunWindowInChild([](WindowRun& run) { StoreFront(run, DeviceType::KV516, kLight); },
                               [](WindowRun& run) {
                                 QQuickWindow* window = run.Window();
                                 const QSize wanted(1560, 379 + 47);
                                 run.Check(run.Poll([&] { return window->size() == wanted; }, 10s),
                                           "the window is 1560 x 426: " + std::to_string(window->width()) + " x " +
                                               std::to_string(window->height()));
                                 QQuickItem* front = Front(run);
                                 if (run.Check(front != nullptr, "the window shows a front")) {
                                   const QRectF rect = SceneRect(front);
                                   run.Check(rect.right() <= window->width() && rect.bottom() <= window->height(),
                                             "the front " + Text(rect) + " lies inside the window");
                                 }
                                 const std::string title = window->title().toStdString();
                                 run.Check(title.find(" None  Emulator") != std::string::npos,
                                           "the title names the type: \"" + title + "\"");
                               }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

}  // namespace
