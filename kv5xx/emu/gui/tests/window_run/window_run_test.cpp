// devemu's window as a user meets it: started in the program's own order
// over records stored beforehand (WindowRun.h), looked at and worked while
// its event loop runs. Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <QtCore/QMetaObject>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AlsaTestConfig.h"
#include "EmuTestSupport.h"
#include "FakeAmbrelinkUnit.h"
#include "ServerPeer.h"
#include "WindowRun.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/FrontPanelEvents.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "kv5xx/emu/gui/Settings.h"
#include "vastrel_common/json/SetupMessages.h"
#include "vastrel_common/gui/ScreenSurface.h"

// The audio devices of the test's own ALSA configuration.
TestSupport::AlsaTestConfig g_alsa;

namespace {

using EmuGuiTest::RunWindowInChild;
using EmuGuiTest::WindowRun;
using namespace std::chrono_literals;
namespace ui = VastrelCommon::Ui;

// The stored device record of a first start, with `model` chosen.
Kv5xx::EmuConfig DeviceOf(Vastrel::Core::DeviceType model) {
  Kv5xx::EmuConfig config = Kv5xx::MakeDefaultEmuConfig();
  config.DeviceType = model;
  return config;
}

std::function<void(WindowRun&)> StoreModel(Vastrel::Core::DeviceType model) {
  return [model](WindowRun& run) { run.Store(Kv5xx::EmuConfigKey(), DeviceOf(model)); };
}

// The meters' bottom: what they show for silence.
constexpr float kMeterBottom = -40.0f;

class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void OpensOnTheStoredModel(WindowRun& run) {
  run.Check(run.Bridge().deviceType() == ui::DeviceType::KV530, "the model is KV530");
  run.Check(run.Window()->title().contains(QStringLiteral("KV-530")),
            "the title names the model: " + run.Window()->title().toStdString());
  QObject* loader = run.Find(QStringLiteral("panelLoader"));
  run.Check(loader && loader->property("source").toString().endsWith(QStringLiteral("Kv530Area.qml")),
            "the KV530 front is shown");
}

TEST_F(WindowRunTest, OpensOnTheStoredModel) {
  EXPECT_EXIT(RunWindowInChild(StoreModel(Vastrel::Core::DeviceType::KV530), &OpensOnTheStoredModel),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// At rest, with nothing done by the user, the GUI thread sleeps: no value
// goes round between the window and the brain, and the settings show no
// edit until the user makes one.
void RestsUntilTheUserActs(WindowRun& run) {
  Kv5xx::QmlBridge& bridge = run.Bridge();
  int idChanges = 0;
  QObject::connect(&bridge, &Kv5xx::QmlKv5xxBridge::deviceIdChanged, &bridge, [&] { ++idChanges; });
  run.Spin(2s);
  run.Check(idChanges == 0, "the device id did not change for 2 s (" + std::to_string(idChanges) + " changes)");
  const double cpu = run.CpuShareOver(5s);
  run.Check(cpu < 0.25, "the process used under a quarter of a core over 5 s (" + std::to_string(cpu) + ")");
  // No audio device opens here (the test configuration's default cannot):
  // nothing is measured, so the meters show silence, not full scale.
  const float capture = bridge.captureLevel();
  const float playback = bridge.playbackLevel();
  run.Check(capture <= kMeterBottom && playback <= kMeterBottom,
            "the level meters show silence (" + std::to_string(capture) + " / " + std::to_string(playback) + ")");

  QObject* apply = run.Find(QStringLiteral("applyButton"));
  QObject* reset = run.Find(QStringLiteral("resetButton"));
  if (!run.Check(apply && reset, "Apply and Reset exist")) return;
  auto offered = [&] { return apply->property("enabled").toBool() || reset->property("enabled").toBool(); };
  run.Check(!offered(), "Apply and Reset are disabled at rest");
  // An edit of the device name enables both; Reset disables them again.
  QObject* nameField = run.Find(QStringLiteral("deviceNameField"));
  QObject* text = nameField ? nameField->findChild<QObject*>(QStringLiteral("textField")) : nullptr;
  if (!run.Check(text != nullptr, "the device name field exists")) return;
  text->setProperty("text", QStringLiteral("Edited name"));
  run.Check(run.Poll([&] { return apply->property("enabled").toBool(); }), "an edit enables Apply");
  QMetaObject::invokeMethod(reset, "clicked");
  run.Check(run.Poll([&] { return !offered(); }), "Reset disables Apply and Reset");
  run.Spin(1s);
  run.Check(!offered(), "and they stay disabled");
  run.Check(text->property("text").toString() != QStringLiteral("Edited name"), "the field shows the stored name");
}

TEST_F(WindowRunTest, RestsUntilTheUserActs) {
  EXPECT_EXIT(RunWindowInChild(StoreModel(Vastrel::Core::DeviceType::KV522), &RestsUntilTheUserActs),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

std::string Text(const QColor& colour) { return colour.name().toStdString(); }

// Every control of the window takes its colours from the style's palette:
// in the dark scheme the menu knob is the palette's button colour, and the
// footer's speak and listen buttons and gain slider handles are dark; a
// change of the scheme reaches them at once.
void ControlsFollowTheDarkScheme(WindowRun& run) {
  const QColor button(QStringLiteral("#2D2D2D"));  // the dark palette's button
  QQuickItem* knob = run.FindItem(QStringLiteral("knob"));
  if (!run.Check(knob != nullptr, "the KV550W front has a knob")) return;
  const QColor drawn = run.ColourAt(knob);
  run.Check(drawn == button, "the knob is drawn in the dark button colour (" + Text(drawn) + ")");
  for (const char* name : {"speakButton", "listenButton"}) {
    QQuickItem* item = run.FindItem(QString::fromLatin1(name));
    if (!run.Check(item != nullptr, std::string("the footer has the ") + name)) continue;
    // Beside the icon: the button's own face.
    const QColor face = run.ColourAt(item, QPointF(2, item->height() / 2));
    run.Check(face.lightnessF() < 0.4, std::string("the ") + name + " is dark (" + Text(face) + ")");
  }
  for (const char* name : {"inputGainSlider", "outputGainSlider"}) {
    QQuickItem* slider = run.FindItem(QString::fromLatin1(name));
    QQuickItem* handle = slider ? slider->property("handle").value<QQuickItem*>() : nullptr;
    if (!run.Check(handle != nullptr, std::string("the footer has the ") + name)) continue;
    const QColor colour = run.ColourAt(handle);
    run.Check(colour.lightnessF() < 0.4, std::string("the handle of the ") + name + " is dark (" + Text(colour) + ")");
  }
  // The light scheme chosen on the state page follows at once.
  run.Bridge().settings()->setUiColorTheme(1);
  const QColor light(QStringLiteral("#EEEEEE"));  // the light palette's button
  run.Check(run.Poll([&] { return run.ColourAt(knob) == light; }),
            "the knob turns light with the light scheme (" + Text(run.ColourAt(knob)) + ")");
}

TEST_F(WindowRunTest, ControlsFollowTheDarkScheme) {
  auto prepare = [](WindowRun& run) {
    run.Store(Kv5xx::EmuConfigKey(), DeviceOf(Vastrel::Core::DeviceType::KV550W));
    Kv5xx::EmuUserConfig user;
    user.ColorScheme = 2;  // dark
    run.Store(Kv5xx::EmuUserConfigKey(), user);
  };
  EXPECT_EXIT(RunWindowInChild(prepare, &ControlsFollowTheDarkScheme), ::testing::ExitedWithCode(0),
              EmuGuiTest::kWindowChecksPassed);
}

// The front the window shows now.
QQuickItem* Front(WindowRun& run) {
  QObject* loader = run.Find(QStringLiteral("panelLoader"));
  return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

// The surface of screen 0 of the front shown now.
VastrelCommon::Ui::ScreenSurface* FirstScreen(WindowRun& run) {
  QQuickItem* front = Front(run);
  if (!front) return nullptr;
  for (auto* surface : front->findChildren<VastrelCommon::Ui::ScreenSurface*>()) {
    if (surface->screenId() == 0) return surface;
  }
  return nullptr;
}

// The pixel at (x, 0) of screen 0 shows the draw colour.
bool FirstScreenDrawn(WindowRun& run, int x = 0) {
  VastrelCommon::Ui::ScreenSurface* surface = FirstScreen(run);
  return surface && surface->image().rect().contains(x, 0) && surface->image().pixelColor(x, 0) == surface->drawColor();
}

QString FrontDeviceId(WindowRun& run) {
  QQuickItem* front = Front(run);
  return front ? front->property("deviceId").toString() : QString();
}

// A lit 8 x 8 block at (x, 0) of screen 0, for the device `id`.
void DrawBlock(WindowRun& run, const QString& id, int x = 0) {
  const uint8_t lit[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  run.Bridge().updateScreenRegion(id, 0, x, 0, 8, 8, lit, sizeof lit);
}

// Every front carries the id of the model shown: after a change of the
// model made on the state page (KV511 -> KV515, two models that share a
// front, which is then reset), and after a change to KV514 made the way
// the page makes it, the screen regions naming the new id draw, the
// board's own screen frames draw, and a lost connection clears them.
void FrontsCarryTheCurrentDeviceId(WindowRun& run) {
  using Vastrel::Core::DeviceType;
  const Kv5xx::EmuConfig stored = run.Read<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey());
  auto idOf = [&](DeviceType type) { return QString::fromStdWString(stored.DeviceInfo.at(type).DeviceId); };

  run.Check(FrontDeviceId(run) == idOf(DeviceType::KV511), "the KV511 front carries its id");
  DrawBlock(run, idOf(DeviceType::KV511));
  run.Check(run.Poll([&] { return FirstScreenDrawn(run); }), "a region for the KV511 draws");

  QObject* box = run.Find(QStringLiteral("deviceTypeBox"));
  int index = -1;
  if (box) {
    QMetaObject::invokeMethod(box, "indexOfValue", Q_RETURN_ARG(int, index),
                              Q_ARG(QVariant, QVariant(static_cast<int>(ui::DeviceType::KV515))));
  }
  if (!run.Check(index >= 0, "the state page offers the KV515")) return;
  QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
  run.Check(run.Poll([&] { return FrontDeviceId(run) == idOf(DeviceType::KV515); }),
            "the front carries the KV515's id (" + FrontDeviceId(run).toStdString() + ")");
  run.Check(FirstScreen(run) && !FirstScreenDrawn(run), "the KV511's picture is gone");
  DrawBlock(run, idOf(DeviceType::KV515), 16);
  run.Check(run.Poll([&] { return FirstScreenDrawn(run, 16); }), "a region for the KV515 draws");

  // As the state page changes the model: at once, and stored.
  run.Bridge().setDeviceType(ui::DeviceType::KV514);
  emit run.Bridge().deviceTypeModify(static_cast<int>(ui::DeviceType::KV514));
  run.Check(run.Poll([&] { return FrontDeviceId(run) == idOf(DeviceType::KV514); }),
            "the KV514 front carries the KV514's id (" + FrontDeviceId(run).toStdString() + ")");
  auto frame = std::make_shared<DevAvivov::FrontPanelMsgScreen>();
  frame->width = 8;
  frame->height = 8;
  for (int i = 0; i < 8; ++i) frame->pixels[i] = 0xFF;
  run.Brain().PostEvent(std::make_shared<Kv5xx::FrontPanelScreenEvent>(std::shared_ptr<DevAvivov::FrontPanelMsg>(frame)));
  run.Check(run.Poll([&] { return FirstScreenDrawn(run); }), "the board's screen frame draws on the KV514");

  run.Change<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](Kv5xx::EmuWorkState& s) {
    s.Started = true;
    s.ConnectedToServer = true;
  });
  run.Change<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](Kv5xx::EmuWorkState& s) {
    s.ConnectedToServer = false;
  });
  run.Check(run.Poll([&] { return !FirstScreenDrawn(run); }), "a lost connection clears the KV514's screen");
}

TEST_F(WindowRunTest, FrontsCarryTheCurrentDeviceId) {
  EXPECT_EXIT(RunWindowInChild(StoreModel(Vastrel::Core::DeviceType::KV511), &FrontsCarryTheCurrentDeviceId),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// A second of a half-scale 1 kHz tone, 16-bit, as the "tonein16" device
// reads it (over and over).
void WriteCaptureTone() {
  std::vector<int16_t> samples(48000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(16384 * std::sin(2 * M_PI * 1000 * double(i) / 48000));
  std::ofstream out(g_alsa.Path("tone16.raw"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(int16_t)));
}

// The samples the "recorder16" device has played that are louder than a
// quarter of full scale.
size_t LoudSamplesPlayed() {
  std::ifstream in(g_alsa.Path("played16.raw"), std::ios::binary);
  size_t loud = 0;
  int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
    if (std::abs(int(sample)) > 8192) ++loud;
  }
  return loud;
}

// A panel over our server peer (with its RTP end and a tone after the
// login), capturing a half-scale tone and playing into a file.
struct AudioPanel {
  std::shared_ptr<EmuTest::ServerPeer> server;

  void Prepare(WindowRun& run) {
    EmuTest::ServerPeer::Options options;
    options.rtp = true;
    options.toneHz = 1000;
    server = std::make_shared<EmuTest::ServerPeer>(options);
    run.Check(server->Start().IsOk(), "the server peer listens");
    run.Store(Kv5xx::EmuConfigKey(), DeviceOf(Vastrel::Core::DeviceType::KV522));
    Kv5xx::EmuNetConfig net = Kv5xx::MakeDefaultEmuNetConfig();
    EmuTest::UseLoopbackServers(net, server->Port());
    // Not the default port, which other programs on this machine may hold.
    net.RtpPort = EmuTest::RtpPeer::FreeUdpPort();
    run.Store(Kv5xx::EmuNetConfigKey(), net);
    Kv5xx::EmuAudioConfig audio = Kv5xx::MakeDefaultEmuAudioConfig();
    audio.InputAudioDevice = {L"tonein16", media::AudioDeviceType::Capture, media::AudioDriverType::Platform};
    audio.OutputAudioDevice = {L"recorder16", media::AudioDeviceType::Playback, media::AudioDriverType::Platform};
    run.Store(Kv5xx::EmuAudioConfigKey(), audio);
    WriteCaptureTone();
  }
};

void PressStart(WindowRun& run) {
  QObject* start = run.Find(QStringLiteral("startButton"));
  if (run.Check(start != nullptr, "the footer has the start switch")) QMetaObject::invokeMethod(start, "pressed");
}

// The login's "rtp-port" as the server peer received it; 0 before a login.
uint32_t AnnouncedRtpPort(EmuTest::ServerPeer& server) {
  for (const EmuTest::ServerPeer::Received& message : server.Messages()) {
    if (message.type != L"login") continue;
    const std::wstring key = L"\"rtp-port\":";
    const size_t at = message.text.find(key);
    if (at != std::wstring::npos) return uint32_t(std::wcstoul(message.text.c_str() + at + key.size(), nullptr, 10));
  }
  return 0;
}

// The panel announces the RTP port typed on the network page and listens
// on it: the server's tone, sent there, plays.
void ListensOnTheAnnouncedPort(WindowRun& run, AudioPanel& panel) {
  const uint16_t port = EmuTest::RtpPeer::FreeUdpPort();
  QObject* field = run.Find(QStringLiteral("rtpPortField"));
  QObject* text = field ? field->findChild<QObject*>(QStringLiteral("numberField")) : nullptr;
  if (!run.Check(text != nullptr, "the network page has the RTP port field")) return;
  text->setProperty("text", QString::number(port));
  QMetaObject::invokeMethod(field, "finishEditing");
  run.Check(run.Bridge().settings()->rtpPort() == port, "the typed port is taken");
  PressStart(run);
  run.Check(run.Poll([&] { return AnnouncedRtpPort(*panel.server) != 0; }), "the panel logs in");
  run.Check(AnnouncedRtpPort(*panel.server) == port,
            "the login announces the typed port (" + std::to_string(AnnouncedRtpPort(*panel.server)) + ")");
  const bool played = run.Poll([] { return LoudSamplesPlayed() > 1600; }, 30s);
  run.Check(played, "the server's tone, sent to that port, plays (" + std::to_string(LoudSamplesPlayed()) +
                        " loud samples)");
}

TEST_F(WindowRunTest, ListensOnTheAnnouncedPort) {
  auto panel = std::make_shared<AudioPanel>();
  EXPECT_EXIT(RunWindowInChild([panel](WindowRun& run) { panel->Prepare(run); },
                               [panel](WindowRun& run) { ListensOnTheAnnouncedPort(run, *panel); }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// The Out meter shows silence until the server's audio plays, both meters
// follow the played and the captured tone while the panel runs (the server
// plays a tone; the queue delays of the audio record size the receive
// buffer), and they fall back to silence when it stops.
void MetersFollowTheAudio(WindowRun& run, AudioPanel&) {
  Kv5xx::QmlBridge& bridge = run.Bridge();
  auto levels = [&] { return std::to_string(bridge.captureLevel()) + " / " + std::to_string(bridge.playbackLevel()); };
  run.Spin(1s);
  run.Check(bridge.playbackLevel() <= kMeterBottom, "before the server's audio the Out meter shows silence (" +
                                                        levels() + ")");
  PressStart(run);
  bool ok = run.Poll([&] { return bridge.playbackLevel() > -20; }, 30s);
  run.Check(ok, "the Out meter follows the server's tone (" + levels() + ")");
  ok = run.Poll([&] { return bridge.captureLevel() > -20; }, 30s);
  run.Check(ok, "the In meter follows the captured tone (" + levels() + ")");
  PressStart(run);
  ok = run.Poll([&] { return bridge.captureLevel() <= kMeterBottom && bridge.playbackLevel() <= kMeterBottom; });
  run.Check(ok, "the stopped panel's meters fall back to silence (" + levels() + ")");
}

TEST_F(WindowRunTest, MetersFollowTheAudio) {
  auto panel = std::make_shared<AudioPanel>();
  EXPECT_EXIT(RunWindowInChild([panel](WindowRun& run) { panel->Prepare(run); },
                               [panel](WindowRun& run) { MetersFollowTheAudio(run, *panel); }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// The samples the "recorder16" device has played so far.
std::vector<int16_t> PlayedSamples() {
  std::ifstream in(g_alsa.Path("played16.raw"), std::ios::binary);
  std::vector<int16_t> samples;
  int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  return samples;
}

// The stock server peer's tone plays steady at its own pitch: the panel
// plays at the rate the peer's "connect" announced, so three seconds of
// what it plays, from a quarter of a second after the tone came in, are
// loud in (nearly) every 10 ms and hold the peer's tone at that rate.
void ServersTonePlaysSteadyAtItsPitch(WindowRun& run, AudioPanel& panel) {
  const double toneHz = panel.server->GetOptions().toneHz;
  const uint32_t rate = panel.server->GetOptions().samplingRate;
  const size_t block = rate / 100;
  auto firstLoud = [](const std::vector<int16_t>& samples) {
    return size_t(std::find_if(samples.begin(), samples.end(), [](int16_t s) { return std::abs(int(s)) > 8192; }) -
                  samples.begin());
  };
  constexpr size_t kSeconds = 3;
  PressStart(run);
  std::vector<int16_t> played;
  const bool enough = run.Poll([&] {
    played = PlayedSamples();
    return played.size() >= firstLoud(played) + rate / 4 + kSeconds * rate;
  }, 60s);
  if (!run.Check(enough, "three seconds of the server's tone are played (" + std::to_string(played.size()) +
                             " samples)"))
    return;
  const size_t from = firstLoud(played) + rate / 4;
  std::vector<float> tone;
  size_t blocks = 0;
  size_t quietBlocks = 0;
  for (size_t start = from; start + block <= from + kSeconds * rate; start += block) {
    int peak = 0;
    for (size_t i = start; i < start + block; ++i) {
      peak = std::max(peak, std::abs(int(played[i])));
      tone.push_back(played[i] / 32768.0f);
    }
    ++blocks;
    if (peak < 8192) ++quietBlocks;
  }
  // A steady run leaves none or a few blocks in thousands quiet, and a
  // loaded test machine more to playback underruns: 28 runs of the
  // sanitized build on 8 cores at a load of 12-18 left 0 quiet blocks of
  // 300 in 18 runs, 1-6 in 8, 12 and 15 (5 in 100) in the worst two. The
  // bound is twice that worst figure; a chop a listener hears (one block in
  // seven, 14 in 100) or a rate announced apart from the one sent (78 in
  // 100 with 48 kHz announced and 16 kHz sent) leaves more.
  run.Check(quietBlocks * 100 <= 10 * blocks, "the 10 ms blocks are loud (" + std::to_string(quietBlocks) + " of " +
                                                  std::to_string(blocks) + " quiet, at most 10 in 100)");
  const double measured = TestSupport::FakeAmbrelinkUnit::ToneFrequency(tone, rate, block);
  run.Check(std::abs(measured - toneHz) < toneHz / 50, "the tone keeps its pitch at " + std::to_string(rate) +
                                                          " Hz (" + std::to_string(measured) + " Hz)");
}

TEST_F(WindowRunTest, ServersTonePlaysSteadyAtItsPitch) {
  auto panel = std::make_shared<AudioPanel>();
  EXPECT_EXIT(RunWindowInChild([panel](WindowRun& run) { panel->Prepare(run); },
                               [panel](WindowRun& run) { ServersTonePlaysSteadyAtItsPitch(run, *panel); }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// The server switches the stream to Opus at 44.1 kHz, a rate libopus does
// not run at, on the running connection: the devices run on (the In meter
// follows the captured tone), but the window shows the input stream
// inactive, and the debug log says why once. Switched back to the stand-in's
// own 16 kHz PCM on the same connection, the stream is active and plays.
void AStreamThatCannotRunShowsInactive(WindowRun& run, AudioPanel& panel) {
  Kv5xx::QmlBridge& bridge = run.Bridge();
  auto state = [&] { return bridge.inputRtpState().toStdString(); };
  PressStart(run);
  bool ok = run.Poll([&] { return bridge.inputRtpState() == QStringLiteral("Connected, active"); }, 30s);
  if (!run.Check(ok, "the server's tone makes the input stream active (" + state() + ")")) return;

  Network::Vastrel::JsonMsgSetup opus;
  opus.samplingRate = 44100;
  opus.rtpAudioCodecType = media::AudioCodecType::OPUS;
  run.Check(panel.server->Send(opus), "the server sets up Opus at 44.1 kHz");
  ok = run.Poll([&] { return bridge.inputRtpState() == QStringLiteral("Connected, inactive"); }, 30s);
  run.Check(ok, "Opus at 44.1 kHz shows the input stream inactive (" + state() + ")");
  run.Check(bridge.rtpInputStreamActive() == QStringLiteral("Inactive"),
            "the input stream is not OK (" + bridge.rtpInputStreamActive().toStdString() + ")");
  ok = run.Poll([&] { return bridge.captureLevel() > -20; }, 30s);
  run.Check(ok, "the devices run on: the In meter follows the captured tone");
  run.Check(run.Log().Flush(L"the 44.1 kHz stream is set up"), "the log is written");
  const size_t lines = run.Log().Count(L" does not run at 44100 Hz");
  run.Check(lines == 1, "the log says once why the stream does not run (" + std::to_string(lines) + " lines)");

  const size_t loud = LoudSamplesPlayed();
  Network::Vastrel::JsonMsgSetup pcm;
  pcm.samplingRate = EmuTest::RtpPeer::kRate;
  pcm.rtpAudioCodecType = media::AudioCodecType::PCM16Fixed;
  run.Check(panel.server->Send(pcm), "the server sets up 16 kHz PCM again");
  ok = run.Poll([&] { return bridge.inputRtpState() == QStringLiteral("Connected, active"); }, 30s);
  run.Check(ok, "back at a rate the codec runs at, the input stream is active (" + state() + ")");
  ok = run.Poll([&] { return LoudSamplesPlayed() > loud + 1600; }, 30s);
  run.Check(ok, "and the server's tone plays again");
}

TEST_F(WindowRunTest, AStreamThatCannotRunShowsInactive) {
  auto panel = std::make_shared<AudioPanel>();
  EXPECT_EXIT(RunWindowInChild([panel](WindowRun& run) { panel->Prepare(run); },
                               [panel](WindowRun& run) { AStreamThatCannotRunShowsInactive(run, *panel); }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// A network record imported through the storage's edit folder while the
// window runs shows on the network page, and the start switch, which writes
// what the page shows, keeps it: the panel logs in to the imported server.
void StartKeepsAnImportedNetworkRecord(WindowRun& run, EmuTest::ServerPeer& server) {
  Kv5xx::EmuNetConfig net = run.Read<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey());
  const uint32_t stalePort = net.ServerAPort;
  run.Check(run.Bridge().settings()->serverPortA() == int(stalePort), "the page shows the stored server port");
  net.ServerAPort = server.Port();
  run.DropForImport(Kv5xx::EmuNetConfigKey(), net);
  const bool shown = run.Poll([&] { return run.Bridge().settings()->serverPortA() == int(server.Port()); }, 30s);
  run.Check(shown, "the page shows the imported server port (" +
                       std::to_string(run.Bridge().settings()->serverPortA()) + ")");
  PressStart(run);
  run.Check(run.Poll([&] { return server.Count(L"login") > 0; }), "the panel logs in to the imported server");
  const uint32_t stored = run.Read<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey()).ServerAPort;
  run.Check(stored == server.Port(), "the stored record keeps the imported port (" + std::to_string(stored) + ")");
}

TEST_F(WindowRunTest, StartKeepsAnImportedNetworkRecord) {
  auto server = std::make_shared<EmuTest::ServerPeer>(EmuTest::ServerPeer::Options{});
  auto prepare = [server](WindowRun& run) {
    run.Check(server->Start().IsOk(), "the server peer listens");
    run.Store(Kv5xx::EmuConfigKey(), DeviceOf(Vastrel::Core::DeviceType::KV522));
    // Server A at first on a port where nobody listens.
    Kv5xx::EmuNetConfig net = Kv5xx::MakeDefaultEmuNetConfig();
    EmuTest::UseLoopbackServers(net, EmuTest::RtpPeer::FreeUdpPort());
    net.RtpPort = EmuTest::RtpPeer::FreeUdpPort();
    run.Store(Kv5xx::EmuNetConfigKey(), net);
  };
  EXPECT_EXIT(RunWindowInChild(prepare, [server](WindowRun& run) { StartKeepsAnImportedNetworkRecord(run, *server); }),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

// The start switch of a stopped panel shows a play arrow in the error
// colour: a shape whose left edge is as tall as most of the shape and
// which narrows to a point on the right (not a diamond, which reads as a
// dot).
void StartSwitchShowsAPlayArrow(WindowRun& run) {
  QQuickItem* start = run.FindItem(QStringLiteral("startButton"));
  if (!run.Check(start != nullptr, "the footer has the start switch")) return;
  const QImage image = run.Grab();
  const QRectF area = start->mapRectToScene(QRectF(0, 0, start->width(), start->height()));
  auto isRed = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
  };
  int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
  for (int y = int(area.top()); y < int(area.bottom()); ++y) {
    for (int x = int(area.left()); x < int(area.right()); ++x) {
      if (!isRed(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (!run.Check(right >= 0, "the stopped panel's switch is drawn in red")) return;
  auto column = [&](int x) {
    int count = 0;
    for (int y = top; y <= bottom; ++y) count += isRed(x, y) ? 1 : 0;
    return count;
  };
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  run.Check(height >= 9 && width >= 6, "the icon is as large as an arrow (" + std::to_string(width) + " x " +
                                            std::to_string(height) + ")");
  run.Check(column(left) * 10 >= height * 7, "its left edge is tall (" + std::to_string(column(left)) + " of " +
                                                 std::to_string(height) + ")");
  run.Check(column(right) * 3 <= height, "it narrows to a point on the right (" + std::to_string(column(right)) +
                                             " of " + std::to_string(height) + ")");
}

TEST_F(WindowRunTest, StartSwitchShowsAPlayArrow) {
  EXPECT_EXIT(RunWindowInChild(StoreModel(Vastrel::Core::DeviceType::KV522), &StartSwitchShowsAPlayArrow),
              ::testing::ExitedWithCode(0), EmuGuiTest::kWindowChecksPassed);
}

}  // namespace
