#pragma once
// Kv5xx::QmlBridge: the one object the emulator's QML views talk to, the
// context object "QmlKv5xxBridge". It extends the panel-front model with
// what belongs to the emulator as a program: the settings view model and
// its transfer to and from the stored records, the switching on and off of
// the emulated panel, the storage of what the user changes on the panel
// front (model, KV514 boards, DECT controllers, GPI, RTP stream switch,
// tapped channel), the panel actions that go to the controllers as brain
// events, and the members of the window's footer and state page: audio
// device lists, gains, mutes, level meters, status texts, build and licence
// texts and the login and password exchange with the server.
//
// Storage is touched only on the brain thread: every read and every change
// of a record is a function posted with DoInBrainThread, and each change is
// a read-modify-write of one record stored with an operation description.
// Values a write needs are taken from the view model and the panel-front
// model on the GUI thread at the call and travel with the function; values
// read go back to the view model through DoInGuiThread, in the order the
// reads name them. The bridge neither waits for a write nor learns its
// result: the GUI controller turns the storage's change notifications into
// property updates. getUserLogin is the one call that waits for the brain,
// at most kLoginWait.
//
// Failures: a missing record (or a value of another type under its key)
// makes its step do nothing; board or controller numbers outside 0-3 change
// nothing; an empty device list leaves the stored device and the view
// model's device name as they are; a DECT id that is not a hexadecimal
// number goes out as 0 (logged); nothing is reported to the caller.
//
// Life cycle: made by the GUI controller with the brain (on the main
// thread, before the brain starts), destroyed when the brain is
// de-initialised, after its event queue has stopped, so that no posted
// function outlives it. Destruction cancels the level meters' timer and
// drops queued GUI-thread calls.
//
// Thread affinity: GUI thread, like its properties, signals and the view
// model; QML calls arrive there. The functions it posts run on the brain
// thread one at a time in posting order and use only the storage, the
// brain and the values they carry (never the view model). The level meters
// read the brain's atomic levels.

#include <QList>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

#include "audiodevs/AudioDeviceTypes.h"
#include "kv5xx/emu/gui/QmlKv5xxBridge.h"
#include "kv5xx/emu/gui/Settings.h"
#include "vastrel_common/gui/Enums.h"

class IDebugLog;
namespace Storage {
class IKeyStorage;
}

namespace Kv5xx {

class Brain;
class UserAuthorizationDesktopRequestEvent;

// Runs `f` on the thread of `target`: at once when called there, otherwise
// queued to that thread's event loop (dropped when `target` dies first).
void DoInGuiThread(QObject* target, std::function<void()> f);

class QmlBridge : public QmlKv5xxBridge {
  Q_OBJECT
  Q_PROPERTY(Kv5xx::Ui::Settings* settings READ settings NOTIFY settingsChanged)
  Q_PROPERTY(QString buildRelease READ buildRelease NOTIFY buildReleaseChanged)
  Q_PROPERTY(QString buildDate READ buildDate NOTIFY buildDateChanged)
  Q_PROPERTY(QString buildFullInfo READ buildFullInfo NOTIFY buildFullInfoChanged)
  Q_PROPERTY(bool inputMuted READ inputMuted WRITE setInputMuted NOTIFY inputMutedChanged)
  Q_PROPERTY(bool outputMuted READ outputMuted WRITE setOutputMuted NOTIFY outputMutedChanged)
  Q_PROPERTY(float outputGain READ outputGain WRITE setOutputGain NOTIFY outputGainChanged)
  Q_PROPERTY(float inputGain READ inputGain WRITE setInputGain NOTIFY inputGainChanged)
  Q_PROPERTY(VastrelCommon::Ui::UiLanguage uiLanguage READ uiLanguage WRITE setUiLanguage NOTIFY uiLanguageChanged)
  Q_PROPERTY(QString captureAudioDeviceState READ captureAudioDeviceState NOTIFY captureAudioDeviceStateChanged)
  Q_PROPERTY(QString playbackAudioDeviceState READ playbackAudioDeviceState NOTIFY playbackAudioDeviceStateChanged)
  Q_PROPERTY(QString rtpInputStreamActive READ rtpInputStreamActive NOTIFY rtpInputStreamActiveChanged FINAL)
  Q_PROPERTY(QString inputRtpState READ inputRtpState NOTIFY inputRtpStateChanged FINAL)
  Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionStateChanged FINAL)
  Q_PROPERTY(bool rtpStreamState READ rtpStreamState WRITE setRtpStreamState NOTIFY rtpStreamStateChanged)
  Q_PROPERTY(float playbackLevel READ playbackLevel NOTIFY playbackLevelChanged)
  Q_PROPERTY(float captureLevel READ captureLevel NOTIFY captureLevelChanged)
  Q_PROPERTY(bool showGpio READ showGpio WRITE setShowGpio NOTIFY showGpioChanged FINAL)
  Q_PROPERTY(bool enableShowGpio READ enableShowGpio NOTIFY enableShowGpioChanged FINAL)
  Q_PROPERTY(QVariantMap passwordPolicyConfig READ passwordPolicyConfig WRITE setPasswordPolicyConfig NOTIFY
                 passwordPolicyConfigChanged)
  Q_PROPERTY(bool deviceEnabled READ deviceEnabled WRITE setDeviceEnabled NOTIFY deviceEnabledChanged)
  Q_PROPERTY(bool abonentEnabled READ abonentEnabled WRITE setAbonentEnabled NOTIFY abonentEnabledChanged)

 public:
  // How long getUserLogin waits for the brain thread before it gives up
  // (the window must not freeze while the brain is busy).
  static constexpr std::chrono::milliseconds kLoginWait{2000};
  // Level meters: dB per second a meter may fall, ms between two updates.
  static constexpr unsigned kLevelFallRate = 12;
  static constexpr unsigned kIndicatorPeriodMs = 100;
  static constexpr float kLevelFloor = -100.0f;
  // The resource the licence text is read from.
  static constexpr const char* kLicenceResource =
      ":/qt/qml/qt_common_gui/qml/resources/third-party-licenses/LGPL-3.0.txt";

  explicit QmlBridge(Brain& brain);
  ~QmlBridge() override;

  Q_INVOKABLE bool isProductEmulator() const override;
  Q_INVOKABLE QVariantList getInputAudioDevices() const;
  Q_INVOKABLE QVariantList getOutputAudioDevices() const;
  Q_INVOKABLE void writeNetworkSettings();
  Q_INVOKABLE void readNetworkSettings();
  Q_INVOKABLE void writeStateSettings();
  Q_INVOKABLE void readStateSettings();
  Q_INVOKABLE void writeAudioSettings();
  Q_INVOKABLE void readAudioSettings();
  Q_INVOKABLE QString thirdPartyLicenseLgplV3() const;
  Q_INVOKABLE QString qtVersionDetails() const;
  // Post a gain change {input, output} for the server link unless `gain`
  // equals the current gain; the bridge's own gain changes only when the
  // brain reports it back.
  Q_INVOKABLE void sendOutputGain(float gain);
  Q_INVOKABLE void sendInputGain(float gain);
  // The stored login, or the empty text when there is none or the brain did
  // not answer within kLoginWait.
  Q_INVOKABLE QString getUserLogin();
  Q_INVOKABLE void sendLoginAndPassToServer(QString login, QString password);
  Q_INVOKABLE void sendPasswordToServer(QString login, QString new_pass, QString old_pass);

  Ui::Settings* settings() { return &settings_; }
  QString buildRelease() const { return buildRelease_; }
  QString buildDate() const { return buildDate_; }
  QString buildFullInfo() const { return buildFullInfo_; }
  bool inputMuted() const { return settings_.inputMuted(); }
  bool outputMuted() const { return settings_.outputMuted(); }
  float outputGain() const { return outputGain_; }
  float inputGain() const { return inputGain_; }
  VastrelCommon::Ui::UiLanguage uiLanguage() const { return settings_.uiLanguage(); }
  QString captureAudioDeviceState() const { return capture_.text; }
  QString playbackAudioDeviceState() const { return playback_.text; }
  // "OK" or "Inactive" from the input stream flag; a changed text is
  // announced during the read.
  QString rtpInputStreamActive();
  QString inputRtpState() const { return inputRtpState_; }
  // "Connected" or "Disconnected" from the panel's `connected`; a changed
  // text is announced during the read.
  QString connectionState();
  bool rtpStreamState() const { return rtpStreamState_; }
  float playbackLevel() const { return playbackLevel_; }
  float captureLevel() const { return captureLevel_; }
  bool showGpio() const { return showGpio_; }
  // The panel model has a GPI/GPO block.
  bool enableShowGpio() const;
  QVariantMap passwordPolicyConfig() const { return passwordPolicyConfig_; }
  bool deviceEnabled() const { return deviceEnabled_; }
  bool abonentEnabled() const { return abonentEnabled_; }

  // Storage transfers (GUI thread; each posts one brain-thread function).
  // Switches the panel on or off: on writes the device, network, audio and
  // work-state records, off only the audio record and the work state.
  void writeSettingsToStorage(bool started, QVariantMap settings);
  void writeNetworkSettingsToStorage(bool started);
  void readNetworkSettingsFromStorage();
  void writeAudioSettingsToStorage(bool started);
  void readAudioSettingsFromStorage();
  void writeUserSettingsToStorage(bool started);
  void readUserSettingsFromStorage();
  // GPI bit i = element i; elements beyond the 64th are ignored.
  void writeGpiToStorage(QList<QVariant> gpi);
  void writeDeviceTypeToStorage(VastrelCommon::Ui::DeviceType type);
  void writeKv514BoardTypeToStorage(int board, VastrelCommon::Ui::Kv514BoardType type);
  // A new id is stored and announced to the front panel (DECT unit
  // registered); an id already stored does neither.
  void writeDectIdToStorage(int board, int ctrl, const QString& id);
  void eraseDectIdInStorage(int board);
  void writeDectCtrlStateToStorage(int board, int ctrl, bool state);
  void writeDectTypeToStorage(int board, int ctrl, VastrelCommon::Ui::DectCtrlType type);
  void writeRtpStreamStateToStorage(bool state);
  void doTappedChannelChanged(int index);

  // Panel actions, posted to the brain's queue (any thread).
  void postScreenJoystickAction(QString device_id, int screen_id, int joystick_id, int btn_direction,
                                int btn_action);
  void postMenuJoystickAction(QString device_id, int joystick_id, int btn_direction, int btn_action);
  void postGainJoystickAction(QString device_id, int joystick_id, int btn_direction, int btn_action);
  void postDialerButtonAction(QString device_id, int button_id, int btn_direction, int btn_action);
  void postDectClientData(int dectClientStateParamId, int numOfBoard, int dectContrNum, int user_val,
                          QString dectCtrlId);

  // Status texts, translated when computed.
  void updateCaptureAudioDeviceState();
  void updatePlaybackAudioDeviceState();
  void updateInputRtpState();
  // All three again, after a language change.
  void updateStateTexts();

  // Runs `f` on the brain thread, after the functions posted before it.
  void DoInBrainThread(std::function<void()> f);

 signals:
  void buildReleaseChanged();
  void buildDateChanged();
  void buildFullInfoChanged();
  void inputMutedChanged();
  void outputMutedChanged();
  void outputGainChanged();
  void inputGainChanged();
  void settingsChanged();
  void captureAudioDeviceStateChanged();
  void playbackAudioDeviceStateChanged();
  void inputRtpStateChanged();
  // The start/stop button: the panel's new run state and the settings it
  // starts with.
  void settingsModify(bool started, QVariantMap settings);
  void uiLanguageChanged();
  void connectionStateChanged();
  void rtpInputStreamActiveChanged();
  void rtpStreamStateChanged();
  void passwordPolicyConfigChanged();
  void needUserAuthorization(QString usr_login);
  void userAuthorizationResult(bool result, QString error_msg);
  void changePassword(QString usr_login);
  void captureLevelChanged();
  void playbackLevelChanged();
  void showGpioChanged();
  void enableShowGpioChanged();
  void deviceEnabledChanged();
  void abonentEnabledChanged();

 public slots:
  // Device reports: a success clears the error text; a change of the OK
  // flag recomputes the status text, a failure while already failing is not
  // taken.
  void setCaptureDeviceErrState(bool is_ok, QString err);
  void setPlaybackDeviceErrState(bool is_ok, QString err);
  // A changed mute is stored with the whole audio page.
  void setInputMuted(bool muted);
  void setOutputMuted(bool muted);
  // A mute as the stored audio record holds it: shown, not stored again
  // (storing would also write the audio page's unapplied edits).
  void showInputMuted(bool muted);
  void showOutputMuted(bool muted);
  void setOutputGain(float gain);
  void setInputGain(float gain);
  // Announces the language also when it did not change.
  void setUiLanguage(VastrelCommon::Ui::UiLanguage lang);
  void setRtpInputStreamActive(bool active);
  void setPasswordPolicyConfig(QVariantMap password_policy);
  void setRtpStreamState(bool active);
  // One step of both level meters (they rise at once and fall by at most
  // kLevelFallRate dB per second), then the next step is armed.
  void updateVolumeIndicators();
  void setShowGpio(bool show);
  void setDeviceEnabled(bool enabled);
  void setAbonentEnabled(bool enabled);

 private:
  // One device's status: OK flag, error text, status text.
  struct DeviceStatus {
    bool ok = false;
    QString error;
    QString text;
  };
  void setDeviceErrState(DeviceStatus& status, bool is_ok, const QString& err, void (QmlBridge::*update)());
  void updateDeviceState(DeviceStatus& status, void (QmlBridge::*changed)());
  // The new value of a level meter for a reading.
  float nextLevel(float level, float reading) const;
  void makeConnections();
  // The view model's device name for a stored one: kept when they are equal
  // (and not empty), else the name of the device selectAudioDevice chooses
  // from the devices there are now (none: kept).
  void updateAudioInputName(const QString& name);
  void updateAudioOutputName(const QString& name);
  void updateAudioDeviceName(const QString& name, media::AudioDeviceType direction);
  // Clears a group's change flag on the GUI thread after the values of the
  // reads posted before have been set.
  void clearFlagAfterReads(void (Ui::Settings::*clear)(bool));
  // Posts event 40 with the fields `fill` sets, from the brain thread.
  void postUserAuthorization(std::function<void(UserAuthorizationDesktopRequestEvent&)> fill);

  std::shared_ptr<IDebugLog> debugLog_;
  Brain& brain_;
  std::shared_ptr<Storage::IKeyStorage> storage_;
  Ui::Settings settings_;
  float outputGain_ = 0.0f;
  float inputGain_ = 0.0f;
  QString buildRelease_;
  QString buildDate_;
  QString buildFullInfo_;
  QString licenceText_;
  QString connectionState_;
  QString inputRtpState_;
  bool inputStreamActive_ = false;
  DeviceStatus capture_;
  DeviceStatus playback_;
  QString rtpInputStreamActive_;
  bool rtpStreamState_ = true;
  unsigned levelFallRate_ = kLevelFallRate;
  unsigned indicatorPeriodMs_ = kIndicatorPeriodMs;
  float captureLevel_ = kLevelFloor;
  float playbackLevel_ = kLevelFloor;
  QVariantMap passwordPolicyConfig_;
  bool showGpio_ = false;
  bool deviceEnabled_ = true;
  bool abonentEnabled_ = true;
  QTimer indicatorTimer_;
};

}  // namespace Kv5xx
