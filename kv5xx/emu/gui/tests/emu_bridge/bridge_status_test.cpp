// The emulator bridge's footer and state-page members on a running brain:
// gains and their event, mutes, level meters, device, stream and
// connection texts (also in Russian), the GPIO switch, build, Qt and
// licence texts, and the login and password exchange.

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtGlobal>

#include "BridgeFixture.h"
#include "Gate.h"
#include "TranslationCatalogue.h"

namespace BridgeTest {
namespace {

using namespace Kv5xx;
namespace ui = VastrelCommon::Ui;

// Checks what QML reads before any report has come in. SetUp has already started the brain, but no
// GUI events are processed here, so nothing queued to the GUI thread can alter the values.
TEST_F(BridgeTest, NewBridgeHoldsItsInitialState) {
  QmlBridge& b = Bridge();
  EXPECT_TRUE(b.isProductEmulator());
  EXPECT_EQ(QString(b.metaObject()->className()), "Kv5xx::QmlBridge");
  EXPECT_EQ(b.qt_metacast("Kv5xx::QmlBridge"), static_cast<void*>(&b));
  // A metacast also answers to the names of base types, so this holds as long as the bridge still
  // inherits the type that carries this name.
  EXPECT_NE(b.qt_metacast("Kv5xx::QmlKv5xxBridge"), nullptr);
  EXPECT_EQ(b.property("settings").value<Ui::Settings*>(), b.settings());
  EXPECT_EQ(b.captureAudioDeviceState(), "");
  EXPECT_EQ(b.playbackAudioDeviceState(), "");
  EXPECT_EQ(b.inputRtpState(), "");
  // -100 is where the meters start, not their floor: in the level meter test the playback meter
  // steps on down to -101.2.
  EXPECT_FLOAT_EQ(b.captureLevel(), -100.0f);
  EXPECT_FLOAT_EQ(b.playbackLevel(), -100.0f);
  EXPECT_FLOAT_EQ(b.inputGain(), 0.0f);
  EXPECT_FLOAT_EQ(b.outputGain(), 0.0f);
  EXPECT_TRUE(b.rtpStreamState());
  EXPECT_FALSE(b.showGpio());
  EXPECT_TRUE(b.deviceEnabled());
  EXPECT_TRUE(b.abonentEnabled());
  EXPECT_TRUE(b.passwordPolicyConfig().isEmpty());
}

// The send methods post a GainChangeEvent and leave the bridge's own value alone; the set methods
// change that value and announce it. Each event carries both gains, the one not asked for being
// taken from the bridge.
TEST_F(BridgeTest, AGainRequestPostsTheChangeAndLeavesTheSliderUntilTheBrainReportsIt) {
  // A non-zero output gain makes it visible that the input request carries it along. Clear then
  // drops whatever was logged before the requests under test.
  Bridge().setOutputGain(3.0f);
  Clear();
  Bridge().sendInputGain(-6.0f);
  Bridge().sendInputGain(0.0f);  // the current gain: dropped
  // Floats near 3 lie about 2.4e-7 apart, so this sum rounds to 3.0f itself and the request is
  // dropped as the current gain. Two of the four requests remain.
  Bridge().sendOutputGain(3.0f + 1e-8f);
  Bridge().sendOutputGain(-1.5f);
  const auto gains = EventsOf<GainChangeEvent>();
  ASSERT_EQ(gains.size(), 2u);
  EXPECT_EQ(gains[0]->id, 37);
  EXPECT_FLOAT_EQ(gains[0]->inputGain, -6.0f);
  EXPECT_FLOAT_EQ(gains[0]->outputGain, 3.0f);
  // The input gain is 0 here, not the -6 just requested, because the first request did not touch
  // the bridge's value.
  EXPECT_FLOAT_EQ(gains[1]->inputGain, 0.0f);
  EXPECT_FLOAT_EQ(gains[1]->outputGain, -1.5f);
  EXPECT_FLOAT_EQ(Bridge().inputGain(), 0.0f);
  EXPECT_FLOAT_EQ(Bridge().outputGain(), 3.0f);

  QSignalSpy changed(&Bridge(), &QmlBridge::inputGainChanged);
  // Unlike 3.0f + 1e-8f, this value does differ from the current 0, so the setter must compare
  // with a tolerance and not bit for bit.
  Bridge().setInputGain(1e-8f);
  EXPECT_EQ(changed.count(), 0);
  Bridge().setInputGain(-6.0f);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FLOAT_EQ(Bridge().property("inputGain").toFloat(), -6.0f);
}

// What a mute writes depends on whether the device is started. The record queue size serves as the
// probe: it is edited in the view, and the stored record then shows whether the edit went along
// with the mute.
TEST_F(BridgeTest, AMuteIsStoredWithTheAudioPage) {
  QSignalSpy muted(&Bridge(), &QmlBridge::inputMutedChanged);
  View().setRecordQueueSizeMs(321);
  Clear();
  Bridge().setInputMuted(false);  // already so: nothing
  EXPECT_TRUE(BridgeChanges().empty());
  EXPECT_EQ(muted.count(), 0);
  Bridge().setInputMuted(true);
  EXPECT_EQ(muted.count(), 1);
  EXPECT_TRUE(Bridge().inputMuted());
  EXPECT_TRUE(View().inputMuted());
  // Stored reads on the brain thread through a synchronous call, so it runs behind any write the
  // mute has already posted there.
  EmuAudioConfig audio = Stored<EmuAudioConfig>(EmuAudioConfigKey());
  EXPECT_TRUE(audio.InputMuted);
  EXPECT_EQ(audio.RecordQueueSizeMs, 321u) << "stopped: the whole audio page is stored";

  // From here the device counts as started. The edit to 654 stays in the view while the mute is
  // stored, so the record keeps the 321 written earlier.
  Bridge().setDeviceStarted(true);
  View().setRecordQueueSizeMs(654);
  QSignalSpy outMuted(&Bridge(), &QmlBridge::outputMutedChanged);
  Bridge().setOutputMuted(true);
  EXPECT_EQ(outMuted.count(), 1);
  audio = Stored<EmuAudioConfig>(EmuAudioConfigKey());
  EXPECT_TRUE(audio.OutputMuted);
  EXPECT_EQ(audio.RecordQueueSizeMs, 321u) << "running: devices and mutes only";
}

// Steps the meters by hand. No GUI events are processed until the last line, so timed steps cannot
// mix into the counts. A fall of 12 dB per second in steps of 1.2 dB means ten steps a second.
TEST_F(BridgeTest, ALevelMeterRisesAtOnceAndFallsTwelveDbPerSecond) {
  // The brain adds its level offset to the raw levels.
  brain_->SetCaptureLevel(0.0f);
  // With a raw level of 0 the brain returns the bare offset. Subtracting it below makes the
  // reading exactly the wanted level: a raw -10 - offset is read as -10.
  const float offset = brain_->GetCaptureLevel();
  brain_->SetPlaybackLevel(-200.0f);
  QSignalSpy capture(&Bridge(), &QmlBridge::captureLevelChanged);
  QSignalSpy playback(&Bridge(), &QmlBridge::playbackLevelChanged);

  brain_->SetCaptureLevel(-10.0f - offset);
  Bridge().updateVolumeIndicators();
  EXPECT_FLOAT_EQ(Bridge().captureLevel(), -10.0f);
  EXPECT_EQ(capture.count(), 1);
  EXPECT_EQ(playback.count(), 1);
  EXPECT_NEAR(Bridge().playbackLevel(), -101.2f, 1e-4) << "a reading below the meter: one step down";

  brain_->SetCaptureLevel(-60.0f - offset);
  std::vector<float> levels;
  // The way from -10 to -60 is 50 dB. After 41 steps the meter is at -59.2; the 42nd would reach
  // -60.4 but stops at the reading, -60. The limit of 45 calls ends the loop if the meter stalls.
  for (int call = 0; call < 45 && Bridge().captureLevel() > -60.0f; ++call) {
    Bridge().updateVolumeIndicators();
    levels.push_back(Bridge().captureLevel());
  }
  ASSERT_GE(levels.size(), 2u);
  EXPECT_NEAR(levels[0], -11.2f, 1e-4);
  EXPECT_NEAR(levels[1], -12.4f, 1e-4);
  EXPECT_EQ(levels.size(), 42u);
  EXPECT_FLOAT_EQ(levels.back(), -60.0f);
  // One signal for the rise to -10 and 42 for the fall.
  EXPECT_EQ(capture.count(), 43);
  Bridge().updateVolumeIndicators();
  EXPECT_EQ(capture.count(), 43) << "a meter that did not move is not announced";

  // The meters go on by themselves, one step per period.
  brain_->SetCaptureLevel(-5.0f - offset);
  // The first timed step should already jump up to -5, since a rise is not slowed; -6 just leaves
  // room for rounding.
  EXPECT_TRUE(WaitGui([&] { return Bridge().captureLevel() > -6.0f; }));
}

// The setter acts on a change of the flag, not of the error text. A new bridge starts with the
// flag false and an empty text, so a failure reported first is ignored until a success has been
// seen.
TEST_F(BridgeTest, DeviceStatusTextsFollowTheReports) {
  QSignalSpy changed(&Bridge(), &QmlBridge::captureAudioDeviceStateChanged);
  Bridge().setCaptureDeviceErrState(false, "first");  // the flag is already false
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(Bridge().captureAudioDeviceState(), "");

  // The steps build on each other, so their order matters. "other" is dropped because the flag is
  // already false, and the last failure, having no error text, gives an empty string instead of a
  // bare "error: ".
  const struct {
    bool ok;
    const char* error;
    const char* text;
    int emitted;
  } steps[] = {
      {true, "", "OK", 1},
      {false, "E", "error: E", 2},
      {false, "other", "error: E", 2},  // already failing: not taken
      {true, "", "OK", 3},
      {false, "", "", 4},  // the error text was cleared by the success
  };
  for (const auto& step : steps) {
    Bridge().setCaptureDeviceErrState(step.ok, step.error);
    EXPECT_EQ(Bridge().captureAudioDeviceState(), step.text) << step.text;
    EXPECT_EQ(changed.count(), step.emitted) << step.text;
  }
  // Playback has a flag of its own, also false at first, so it needs this success before the
  // failure below is taken. The capture text stays as the table left it.
  Bridge().setPlaybackDeviceErrState(true, "");
  EXPECT_EQ(Bridge().playbackAudioDeviceState(), "OK");
  Bridge().setPlaybackDeviceErrState(false, "no device");
  EXPECT_EQ(Bridge().property("playbackAudioDeviceState").toString(), "error: no device");
  EXPECT_EQ(Bridge().captureAudioDeviceState(), "");
}

// The connection text is worked out when it is read, and the read itself emits the signal if the
// text is new. The input stream text is worked out when the stream state is set, so it lags behind
// a change of the connection.
TEST_F(BridgeTest, InputStreamAndConnectionTexts) {
  QSignalSpy rtp(&Bridge(), &QmlBridge::inputRtpStateChanged);
  QSignalSpy active(&Bridge(), &QmlBridge::rtpInputStreamActiveChanged);
  QSignalSpy connection(&Bridge(), &QmlBridge::connectionStateChanged);
  EXPECT_EQ(Bridge().connectionState(), "Disconnected");
  EXPECT_EQ(connection.count(), 1) << "announced during the read";
  EXPECT_EQ(Bridge().property("connectionState").toString(), "Disconnected");
  EXPECT_EQ(connection.count(), 1);
  EXPECT_EQ(Bridge().rtpInputStreamActive(), "Inactive");

  Bridge().setConnected(true);
  EXPECT_EQ(Bridge().inputRtpState(), "") << "a change of connected alone recomputes nothing";
  Bridge().setRtpInputStreamActive(true);
  EXPECT_EQ(Bridge().inputRtpState(), "Connected, active");
  EXPECT_EQ(Bridge().rtpInputStreamActive(), "OK");
  Bridge().setRtpInputStreamActive(false);
  EXPECT_EQ(Bridge().inputRtpState(), "Connected, inactive");
  EXPECT_EQ(Bridge().connectionState(), "Connected");
  // One more signal since the first reads: the text went from "Disconnected" to "Connected".
  EXPECT_EQ(connection.count(), 2);

  Bridge().setConnected(false);
  Bridge().setRtpInputStreamActive(true);
  EXPECT_EQ(Bridge().inputRtpState(), "Disconnected");
  Bridge().setRtpInputStreamActive(false);
  EXPECT_EQ(Bridge().inputRtpState(), "Disconnected");
  // Three different texts were set: "Connected, active", "Connected, inactive" and "Disconnected".
  // Setting the last one a second time emits nothing.
  EXPECT_EQ(rtp.count(), 3);
  Bridge().setRtpInputStreamActive(false);
  // Four of the five calls change the activity. The fifth repeats false, and the lower bound
  // leaves open whether a repeat is announced.
  EXPECT_GE(active.count(), 4);
}

TEST_F(BridgeTest, StatusTextsInRussianAfterALanguageSwitch) {
  Bridge().setCaptureDeviceErrState(true, "");
  // The success comes first because a failure is ignored while the flag is still false.
  Bridge().setPlaybackDeviceErrState(true, "");
  Bridge().setPlaybackDeviceErrState(false, "нет");
  Bridge().setConnected(true);
  Bridge().setRtpInputStreamActive(true);
  {
    // The catalogue is in force for this block; once it ends, the texts come out in English again.
    const TestSupport::InstalledCatalogue russian(QStringLiteral(":/kv5xx/emu/translations/ru_RU.qm"));
    ASSERT_TRUE(russian.loaded());
    // The device and stream texts are kept as finished strings, so a language switch shows in them
    // after they are rebuilt. The error detail is passed through as reported; just the prefix is
    // translated.
    Bridge().updateStateTexts();
    EXPECT_EQ(Bridge().captureAudioDeviceState(), QString::fromUtf8("ОК"));
    EXPECT_EQ(Bridge().playbackAudioDeviceState(), QString::fromUtf8("ошибка: нет"));
    EXPECT_EQ(Bridge().inputRtpState(), QString::fromUtf8("Подключено, активен"));
    EXPECT_EQ(Bridge().connectionState(), QString::fromUtf8("Подключено"));
    EXPECT_EQ(Bridge().rtpInputStreamActive(), QString::fromUtf8("ОК"));
    EXPECT_TRUE(Bridge().qtVersionDetails().startsWith(QString::fromUtf8("собрано с Qt ")));
    Bridge().setRtpInputStreamActive(false);
    EXPECT_EQ(Bridge().inputRtpState(), QString::fromUtf8("Подключено, неактивен"));
    EXPECT_EQ(Bridge().rtpInputStreamActive(), QString::fromUtf8("Неактивен"));
    Bridge().setConnected(false);
    // Needed for the input stream text, which setConnected alone does not rebuild.
    Bridge().updateStateTexts();
    EXPECT_EQ(Bridge().inputRtpState(), QString::fromUtf8("Отключено"));
    EXPECT_EQ(Bridge().connectionState(), QString::fromUtf8("Отключено"));
  }
  Bridge().updateStateTexts();
  EXPECT_EQ(Bridge().inputRtpState(), "Disconnected");
  EXPECT_EQ(Bridge().captureAudioDeviceState(), "OK");
}

TEST_F(BridgeTest, TheGpioSwitchIsOfferedForModelsWithGpioAndMarksTheStatePage) {
  // The expected set is written out by hand, while the loop below takes its models from the enum.
  // A new model with GPIO therefore has to be added here too, or the loop fails for it.
  const std::set<ui::DeviceType> withGpio = {ui::DeviceType::KV514, ui::DeviceType::KV513, ui::DeviceType::KV520,
                                             ui::DeviceType::KV526, ui::DeviceType::KV530, ui::DeviceType::KV542,
                                             ui::DeviceType::KV550, ui::DeviceType::KV550W};
  QSignalSpy enable(&Bridge(), &QmlBridge::enableShowGpioChanged);
  const QMetaEnum types = QMetaEnum::fromType<ui::DeviceType>();
  int changes = 0;
  for (int i = 0; i < types.keyCount(); ++i) {
    const auto type = static_cast<ui::DeviceType>(types.value(i));
    // Compared before the setter runs, because afterwards the types are equal. The first model may
    // be the current one, and two enum keys may share a value; neither counts as a change.
    if (type != Bridge().deviceType()) ++changes;
    Bridge().setDeviceType(type);
    EXPECT_EQ(Bridge().enableShowGpio(), withGpio.count(type) == 1) << types.key(i);
  }
  EXPECT_EQ(enable.count(), changes) << "follows every change of the model";

  // Cleared so that a mark seen below can come from setShowGpio alone. Setting false again changes
  // nothing and must not mark the page.
  View().setUserPreferencesModified(false);
  QSignalSpy show(&Bridge(), &QmlBridge::showGpioChanged);
  Bridge().setShowGpio(false);
  EXPECT_FALSE(View().userPreferencesModified());
  Bridge().setShowGpio(true);
  EXPECT_EQ(show.count(), 1);
  EXPECT_TRUE(View().userPreferencesModified());
  // The panel's id, given by the GUI controller, marks the page as well.
  View().setUserPreferencesModified(false);
  Bridge().setDeviceId("#0BADF00D");
  EXPECT_TRUE(View().userPreferencesModified());
}

TEST_F(BridgeTest, TheLanguageIsAnnouncedEvenWhenItStays) {
  QSignalSpy language(&Bridge(), &QmlBridge::uiLanguageChanged);
  Bridge().setUiLanguage(View().uiLanguage());
  EXPECT_EQ(language.count(), 1);
  Bridge().setUiLanguage(ui::UiLanguage::ru_RU);
  EXPECT_EQ(View().uiLanguage(), ui::UiLanguage::ru_RU);
  EXPECT_EQ(Bridge().uiLanguage(), ui::UiLanguage::ru_RU);
  EXPECT_EQ(language.count(), 2);
}

TEST_F(BridgeTest, BuildQtAndLicenceTexts) {
  EXPECT_TRUE(QRegularExpression("^v\\d+\\.\\d+\\.\\d+\\.\\d+$").match(Bridge().buildRelease()).hasMatch())
      << Bridge().buildRelease().toStdString();
  // The day is padded with a space, as in "Jan  5". The leading space is part of the text, which
  // lets the full info below join release and date without a separator.
  EXPECT_TRUE(QRegularExpression("^ [A-Z][a-z]{2} [ 1-3]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d$")
                  .match(Bridge().buildDate())
                  .hasMatch())
      << Bridge().buildDate().toStdString();
  EXPECT_TRUE(Bridge().buildFullInfo().startsWith("devemu " + Bridge().buildRelease() + Bridge().buildDate() +
                                                  " Linux-g++ "))
      << Bridge().buildFullInfo().toStdString();
  EXPECT_EQ(Bridge().qtVersionDetails(),
            QString("compiled against: %1, run-time: %2").arg(QT_VERSION_STR, qVersion()));
  EXPECT_TRUE(QString(QT_VERSION_STR).startsWith("6."));

  QFile resource(QmlBridge::kLicenceResource);
  ASSERT_TRUE(resource.open(QIODevice::ReadOnly | QIODevice::Text));
  QString expected = QString::fromUtf8(resource.readAll());
  // The bridge's text ends in a newline even if the resource does not, so the expected text is
  // completed the same way.
  if (!expected.endsWith('\n')) expected += '\n';
  const QString licence = Bridge().thirdPartyLicenseLgplV3();
  EXPECT_EQ(licence, expected);
  EXPECT_TRUE(licence.trimmed().startsWith("GNU LESSER GENERAL PUBLIC LICENSE"));
  EXPECT_GT(licence.count('\n'), 100);
}

TEST_F(BridgeTest, TheStoredLoginAndAnEmptyOneWhenTheBrainIsBusy) {
  EXPECT_EQ(Bridge().getUserLogin(), "") << "no login stored";
  Store<EmuUserConfig>(EmuUserConfigKey(), [](EmuUserConfig& u) { u.AbonentLogin = L"operator7"; });
  EXPECT_EQ(Bridge().getUserLogin(), "operator7");

  // The brain is busy: the call gives up after its short wait, not the
  // brain's reply time-out of 1000 s.
  TestSupport::Gate release;
  // Two gates hold the brain thread: "blocked" tells the test that the thread is inside the
  // function, and "release" lets it go on. The function refers to both by reference, so it must
  // finish before they go out of scope.
  TestSupport::Gate blocked;
  brain_->DoVoidFuncAsync([&] {
    blocked.Open();
    release.Wait();
  });
  // Without this wait the login request could reach the brain ahead of the blocking function and
  // be answered normally.
  ASSERT_TRUE(blocked.Wait());
  const auto start = std::chrono::steady_clock::now();
  const QString login = Bridge().getUserLogin();
  const auto waited = std::chrono::steady_clock::now() - start;
  release.Open();
  EXPECT_EQ(login, "");
  // The lower bound proves that the call did wait for the brain. The upper one is generous for
  // slow machines yet far below the 1000 s time-out.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(60));
  EXPECT_EQ(Bridge().getUserLogin(), "operator7") << "the brain answers again";
}

TEST_F(BridgeTest, TheLoginFlowThroughTheViews) {
  Store<EmuUserConfig>(EmuUserConfigKey(), [](EmuUserConfig& u) { u.AbonentLogin = L"operator7"; });
  QQmlEngine engine;
  // Set before the component is created, because its bindings and the Connections target look the
  // name up at creation.
  engine.rootContext()->setContextProperty(QStringLiteral("QmlKv5xxBridge"), &Bridge());
  QQmlComponent component(&engine);
  // The login and password dialogs as the window wires them.
  component.setData(R"(
import QtQml
QtObject {
    property string result: ""
    property bool hideLiterals: !!QmlKv5xxBridge.passwordPolicyConfig["HideLiterals"]
    property var connections: Connections {
        target: QmlKv5xxBridge
        function onNeedUserAuthorization(usr_login) {
            QmlKv5xxBridge.sendLoginAndPassToServer(usr_login, "secret")
        }
        function onChangePassword(usr_login) {
            QmlKv5xxBridge.sendPasswordToServer(usr_login, "new-secret", "secret")
        }
        function onUserAuthorizationResult(ok, error_msg) {
            result = (ok ? "accepted" : "refused: " + error_msg)
        }
    }
}
)",
                    QUrl(QStringLiteral("qrc:/test/Login.qml")));
  // Declared after the engine and the component, so it is destroyed before them; the bridge
  // belongs to the fixture and outlives all three.
  std::unique_ptr<QObject> dialog(component.create());
  ASSERT_TRUE(dialog) << component.errorString().toStdString();

  Clear();
  // Signal and handler are on the same thread, so the QML handler runs inside the emit and has
  // posted its request when the emit returns. No event loop is needed.
  emit Bridge().needUserAuthorization(Bridge().getUserLogin());
  emit Bridge().changePassword(Bridge().getUserLogin());
  const auto requests = EventsOf<UserAuthorizationDesktopRequestEvent>();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]->id, 40);
  EXPECT_EQ(requests[0]->Login, L"operator7");
  EXPECT_EQ(requests[0]->Password, L"secret");
  EXPECT_EQ(requests[0]->NeedAuthorize, true);
  // The optional fields tell the two requests apart: a login leaves the password change fields
  // unset, and a password change leaves NeedAuthorize unset.
  EXPECT_FALSE(requests[0]->NewPassword.has_value());
  EXPECT_FALSE(requests[0]->NeedChangePassword.has_value());
  EXPECT_FALSE(requests[0]->AuthorizationalResult.has_value());
  EXPECT_FALSE(requests[0]->Error.has_value());
  EXPECT_EQ(requests[1]->Login, L"operator7");
  // The QML call passes the new password before the old one; in the event, Password holds the old
  // one and NewPassword the new.
  EXPECT_EQ(requests[1]->Password, L"secret");
  EXPECT_EQ(requests[1]->NewPassword, L"new-secret");
  EXPECT_EQ(requests[1]->NeedChangePassword, true);
  EXPECT_FALSE(requests[1]->NeedAuthorize.has_value());

  emit Bridge().userAuthorizationResult(false, "wrong password");
  EXPECT_EQ(dialog->property("result").toString(), "refused: wrong password");
  emit Bridge().userAuthorizationResult(true, "");
  EXPECT_EQ(dialog->property("result").toString(), "accepted");

  QSignalSpy policy(&Bridge(), &QmlBridge::passwordPolicyConfigChanged);
  Bridge().setPasswordPolicyConfig({{"HideLiterals", true}});
  EXPECT_EQ(Bridge().passwordPolicyConfig(), (QVariantMap{{"HideLiterals", true}}));
  // The binding follows passwordPolicyConfigChanged. Before that the map is empty, and the double
  // negation in the QML turns the missing entry into false.
  EXPECT_TRUE(dialog->property("hideLiterals").toBool());
  Bridge().setPasswordPolicyConfig({{"HideLiterals", true}});
  EXPECT_EQ(policy.count(), 1);
}

}  // namespace
}  // namespace BridgeTest
