// The emulator bridge's frame: construction and its connections, the
// hand-over between the GUI and brain threads, and the members of the
// window's footer and state page (devices, gains, mutes, meters, status,
// build and licence texts, login). The storage transfers and panel actions
// are in QmlBridgeStorage.cpp.

#include "kv5xx/emu/gui/QmlBridge.h"

#include <QFile>
#include <QMetaObject>
#include <QTextStream>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/IDebugLog.h"
#include "diag/BuildInfo.h"
#include "diag/Environment.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "kv5xx/emu/gui/AudioDeviceChoice.h"
#include "kv5xx/emu/gui/StoreIfDiffers.h"
#include "storage/TypedValue.h"

namespace Kv5xx {

namespace {

namespace ui = VastrelCommon::Ui;

// Gains closer than this are the same gain.
constexpr float kGainTolerance = 1e-7f;

// A resource that can't be opened gives an empty text, not an error. Every line gets a newline,
// including the last, so a file holding "a" and "b" without a final line break comes back as
// "a\nb\n".
QString ReadLicence(const char* resource) {
  QString text;
  QFile file(QString::fromLatin1(resource));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return text;
  QTextStream in(&file);
  QString line;
  while (in.readLineInto(&line)) {
    text += line;
    text += QLatin1Char('\n');
  }
  return text;
}

}  // namespace

void DoInGuiThread(QObject* target, std::function<void()> f) {
  // A null target or an empty function is dropped silently, so a caller gets no sign that nothing
  // will run.
  if (!target || !f) return;
  // With an automatic connection the function runs at once if the caller is already on the
  // target's thread and is queued otherwise. Callers must not count on either. Since the target is
  // the context object, Qt discards a queued call if the target is destroyed first.
  QMetaObject::invokeMethod(target, std::move(f), Qt::AutoConnection);
}

// The bridge keeps using the brain it is given, from its timer and from posted functions, so the
// brain must outlive it. buildFullInfo_ is put together from buildRelease_ and buildDate_, so both
// have to be declared before it in the class: members are initialised in declaration order.
QmlBridge::QmlBridge(Brain& brain)
    : QmlKv5xxBridge(nullptr),
      debugLog_(cmn::SharedInstance<EnvironmentCommon>().Get()->GetDebugLog()),
      brain_(brain),
      storage_(brain.GetStorage()),
      settings_(this),
      buildRelease_(QString::fromStdWString(diag::VersionText())),
      buildDate_(QString::fromStdWString(diag::BuildDateText())),
      buildFullInfo_(QStringLiteral("devemu ") + buildRelease_ + buildDate_ + QLatin1Char(' ') +
                     QString::fromStdWString(diag::ToolchainTag())),
      indicatorTimer_(this) {
  // One pending step at a time, however often the meters are started.
  indicatorTimer_.setSingleShot(true);
  // Qt's default coarse timer may deviate by about 5 percent of the interval. The fall step in
  // nextLevel assumes that the period is kept.
  indicatorTimer_.setTimerType(Qt::PreciseTimer);
  connect(&indicatorTimer_, &QTimer::timeout, this, &QmlBridge::updateVolumeIndicators);
  makeConnections();
  licenceText_ = ReadLicence(kLicenceResource);
  updateCaptureAudioDeviceState();
  updatePlaybackAudioDeviceState();
}

QmlBridge::~QmlBridge() = default;

void QmlBridge::makeConnections() {
  // Direct connections run the handler inside the emit, on the emitting thread. The storage and
  // post functions below have therefore been called, and have returned, before the code after the
  // emit goes on.
  const auto direct = Qt::DirectConnection;
  // The panel base sends its enum values as plain int, so this lambda and the similar ones below
  // cast them back before calling the typed storage functions.
  connect(
      this, &QmlKv5xxBridge::kv514BoardModify, this,
      [this](int board, int type) { writeKv514BoardTypeToStorage(board, static_cast<ui::Kv514BoardType>(type)); },
      direct);
  connect(this, &QmlKv5xxBridge::eraseDectId, this, &QmlBridge::eraseDectIdInStorage, direct);
  connect(this, &QmlKv5xxBridge::rtpStreamStateModify, this, &QmlBridge::writeRtpStreamStateToStorage, direct);
  connect(
      this, &QmlKv5xxBridge::dectTypeModify, this,
      [this](int board, int ctrl, int type) { writeDectTypeToStorage(board, ctrl, static_cast<ui::DectCtrlType>(type)); },
      direct);
  connect(this, &QmlKv5xxBridge::dectCtrlStateModify, this, &QmlBridge::writeDectCtrlStateToStorage, direct);
  connect(
      this, &QmlKv5xxBridge::dectIdModify, this,
      [this](int board, int ctrl, QString id) { writeDectIdToStorage(board, ctrl, id); }, direct);
  connect(
      this, &QmlKv5xxBridge::deviceTypeModify, this,
      [this](int type) { writeDeviceTypeToStorage(static_cast<ui::DeviceType>(type)); }, direct);
  // This fires for an id loaded from a record as well as for one the user typed. Code that shows
  // stored values has to clear the flag afterwards, as ApplyAllRecords does at its end.
  connect(
      this, &QmlKv5xxBridge::deviceIdChanged, this, [this] { settings_.setUserPreferencesModified(true); }, direct);
  connect(this, &QmlKv5xxBridge::gpiModify, this, &QmlBridge::writeGpiToStorage, direct);
  connect(this, &QmlBridge::settingsModify, this, &QmlBridge::writeSettingsToStorage, direct);
  connect(this, &QmlKv5xxBridge::screenDect516NCtrlAction, this, &QmlBridge::postDectClientData, direct);
  connect(this, &QmlKv5xxBridge::screenJoystickAction, this, &QmlBridge::postScreenJoystickAction, direct);
  connect(this, &QmlKv5xxBridge::menuJoystickAction, this, &QmlBridge::postMenuJoystickAction, direct);
  connect(this, &QmlKv5xxBridge::gainJoystickAction, this, &QmlBridge::postGainJoystickAction, direct);
  connect(this, &QmlKv5xxBridge::dialerButtonAction, this, &QmlBridge::postDialerButtonAction, direct);
  connect(
      this, &QmlKv5xxBridge::tappedChannelChanged, this,
      [this](int index) {
        qDebug() << "tappedChannelChanged received index " << index;
        doTappedChannelChanged(index);
      },
      direct);
  // enableShowGpio() is computed from the device type alone, so a change of type is also the
  // moment to announce it.
  connect(this, &QmlKv5xxBridge::deviceTypeChanged, this, &QmlBridge::enableShowGpioChanged, direct);
  connect(
      this, &QmlBridge::showGpioChanged, this, [this] { settings_.setUserPreferencesModified(true); }, direct);
}

// Returns before `f` has run. Whatever `f` captures must still be valid later, so locals of the
// caller have to be captured by value.
void QmlBridge::DoInBrainThread(std::function<void()> f) { brain_.DoVoidFuncAsync(std::move(f)); }

bool QmlBridge::isProductEmulator() const { return true; }

// ---- audio devices ----

QVariantList QmlBridge::getInputAudioDevices() const {
  return AudioDeviceNames(ListPlatformAudioDevices(media::AudioDeviceType::Capture));
}

QVariantList QmlBridge::getOutputAudioDevices() const {
  return AudioDeviceNames(ListPlatformAudioDevices(media::AudioDeviceType::Playback));
}

// ---- the settings pages' buttons ----

void QmlBridge::writeNetworkSettings() {
  writeNetworkSettingsToStorage(deviceStarted());
  settings_.setConnectionStateModified(false);
}

void QmlBridge::readNetworkSettings() {
  readNetworkSettingsFromStorage();
  settings_.setConnectionStateModified(false);
  // Must come after the read call. It queues behind the functions which that call posted; placed
  // before it, the last clearing would run ahead of the values and the page would look edited.
  clearFlagAfterReads(&Ui::Settings::setConnectionStateModified);
}

void QmlBridge::writeStateSettings() {
  writeUserSettingsToStorage(deviceStarted());
  settings_.setUserPreferencesModified(false);
}

void QmlBridge::readStateSettings() {
  readUserSettingsFromStorage();
  settings_.setUserPreferencesModified(false);
  clearFlagAfterReads(&Ui::Settings::setUserPreferencesModified);
}

void QmlBridge::writeAudioSettings() {
  writeAudioSettingsToStorage(deviceStarted());
  settings_.setAudioPreferencesModified(false);
}

void QmlBridge::readAudioSettings() {
  readAudioSettingsFromStorage();
  settings_.setAudioPreferencesModified(false);
  clearFlagAfterReads(&Ui::Settings::setAudioPreferencesModified);
}

void QmlBridge::clearFlagAfterReads(void (Ui::Settings::*clear)(bool)) {
  // The values read come back after the flag was cleared and mark their
  // group modified again; the flag is cleared once more behind them (the
  // brain thread runs the posted functions in order, and so does the GUI
  // thread the calls they queue).
  DoInBrainThread([this, clear] { DoInGuiThread(this, [this, clear] { (settings_.*clear)(false); }); });
}

// ---- build, Qt and licence texts ----

QString QmlBridge::thirdPartyLicenseLgplV3() const { return licenceText_; }

QString QmlBridge::qtVersionDetails() const {
  return tr("compiled against: %1, run-time: %2").arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

// ---- mutes and gains ----

void QmlBridge::setInputMuted(bool muted) {
  // An unchanged value ends here, without a storage write or a signal. That also stops a loop when
  // a control bound to the property sets it again in answer to the signal.
  if (muted == settings_.inputMuted()) return;
  settings_.setInputMuted(muted);
  // The settings object already holds the new value when the write is called, and the signal goes
  // out only after that.
  writeAudioSettingsToStorage(deviceStarted());
  emit inputMutedChanged();
}

void QmlBridge::setOutputMuted(bool muted) {
  if (muted == settings_.outputMuted()) return;
  settings_.setOutputMuted(muted);
  writeAudioSettingsToStorage(deviceStarted());
  emit outputMutedChanged();
}

// Used for mutes that come from a stored record. It skips the storage write of setInputMuted, so
// showing a record does not write it straight back.
void QmlBridge::showInputMuted(bool muted) {
  if (muted == settings_.inputMuted()) return;
  settings_.setInputMuted(muted);
  emit inputMutedChanged();
}

void QmlBridge::showOutputMuted(bool muted) {
  if (muted == settings_.outputMuted()) return;
  settings_.setOutputMuted(muted);
  emit outputMutedChanged();
}

// Only changes the shown gain. It is called with the values of a work state, while a gain the user
// picks goes through sendOutputGain.
void QmlBridge::setOutputGain(float gain) {
  if (std::fabs(gain - outputGain_) < kGainTolerance) return;
  outputGain_ = gain;
  emit outputGainChanged();
}

void QmlBridge::setInputGain(float gain) {
  if (std::fabs(gain - inputGain_) < kGainTolerance) return;
  inputGain_ = gain;
  emit inputGainChanged();
}

// Asks the brain for a new gain and leaves outputGain_ as it is; the shown value changes when
// setOutputGain is called. The event carries both gains, input first, so the one that is not being
// changed is filled in from the shown value.
void QmlBridge::sendOutputGain(float gain) {
  if (std::fabs(gain - outputGain_) < kGainTolerance) return;
  brain_.PostEvent(std::make_shared<GainChangeEvent>(inputGain_, gain));
}

void QmlBridge::sendInputGain(float gain) {
  if (std::fabs(gain - inputGain_) < kGainTolerance) return;
  brain_.PostEvent(std::make_shared<GainChangeEvent>(gain, outputGain_));
}

// ---- level meters ----

float QmlBridge::nextLevel(float level, float reading) const {
  // A rise is shown at once, while a fall is spread over several steps and never goes below the
  // reading. With a fall rate of 20 per second and a period of 50 ms there are 20 steps per second
  // of 1 each: from level -10, a reading of -30 gives -11 and a reading of -10.5 gives -10.5.
  if (reading > level) return reading;
  // The fall rate is per second and is divided by the number of timer steps in a second. The
  // period must not be zero.
  const float step = static_cast<float>(levelFallRate_) / static_cast<float>(1000 / indicatorPeriodMs_);
  return std::max(level - step, reading);
}

void QmlBridge::updateVolumeIndicators() {
  const float capture = nextLevel(captureLevel_, brain_.GetCaptureLevel());
  const float playback = nextLevel(playbackLevel_, brain_.GetPlaybackLevel());
  // The level is stored and announced only on a real change, so a meter at rest causes no signals
  // although the timer keeps running.
  if (std::fabs(capture - captureLevel_) > std::numeric_limits<float>::epsilon()) {
    captureLevel_ = capture;
    emit captureLevelChanged();
  }
  if (std::fabs(playback - playbackLevel_) > std::numeric_limits<float>::epsilon()) {
    playbackLevel_ = playback;
    emit playbackLevelChanged();
  }
  // The single-shot timer is armed again by each step, which keeps the meters going. Starting a
  // timer that is already running restarts it, so an extra call of this function does not create a
  // second series of steps.
  indicatorTimer_.start(static_cast<int>(indicatorPeriodMs_));
}

// ---- device, stream and connection status ----

void QmlBridge::setDeviceErrState(DeviceStatus& status, bool is_ok, const QString& err,
                                  void (QmlBridge::*update)()) {
  // The old error text is dropped on every success report, even if the state was already good, so
  // it can't reappear with a later failure that brings no text.
  if (is_ok) status.error.clear();
  // Only a change of state gets past this line. After a failure with "busy", a second failure with
  // "gone" changes nothing and the text stays "error: busy" until a success has been reported in
  // between.
  if (is_ok == status.ok) return;
  status.ok = is_ok;
  if (!is_ok && !err.isEmpty() && err != status.error) status.error = err;
  (this->*update)();
}

void QmlBridge::setCaptureDeviceErrState(bool is_ok, QString err) {
  setDeviceErrState(capture_, is_ok, err, &QmlBridge::updateCaptureAudioDeviceState);
}

void QmlBridge::setPlaybackDeviceErrState(bool is_ok, QString err) {
  setDeviceErrState(playback_, is_ok, err, &QmlBridge::updatePlaybackAudioDeviceState);
}

void QmlBridge::updateDeviceState(DeviceStatus& status, void (QmlBridge::*changed)()) {
  // A failed device without an error text gets an empty status, neither "OK" nor "error: ". The
  // text is translated at the time of the call, so this has to run again after a change of
  // language.
  if (status.ok) {
    status.text = tr("OK");
  } else if (!status.error.isEmpty()) {
    status.text = tr("error: ") + status.error;
  } else {
    status.text.clear();
  }
  emit(this->*changed)();
}

void QmlBridge::updateCaptureAudioDeviceState() {
  updateDeviceState(capture_, &QmlBridge::captureAudioDeviceStateChanged);
}

void QmlBridge::updatePlaybackAudioDeviceState() {
  updateDeviceState(playback_, &QmlBridge::playbackAudioDeviceStateChanged);
}

void QmlBridge::setRtpInputStreamActive(bool active) {
  if (!StoreIfDiffers(inputStreamActive_, active)) return;
  emit rtpInputStreamActiveChanged();
  updateInputRtpState();
}

void QmlBridge::updateInputRtpState() {
  QString text;
  // A missing server connection takes precedence over the stream flag: a stream still marked
  // active is shown as "Disconnected".
  if (!connected()) {
    text = tr("Disconnected");
  } else if (inputStreamActive_) {
    text = tr("Connected, active");
  } else {
    text = tr("Connected, inactive");
  }
  if (StoreIfDiffers(inputRtpState_, text)) emit inputRtpStateChanged();
}

// This getter builds its text on reading and may emit its own change signal. A reader that answers
// the signal by reading again finds the same text stored, so nothing more is emitted and the
// exchange ends.
QString QmlBridge::rtpInputStreamActive() {
  if (StoreIfDiffers(rtpInputStreamActive_, inputStreamActive_ ? tr("OK") : tr("Inactive"))) {
    emit rtpInputStreamActiveChanged();
  }
  return rtpInputStreamActive_;
}

// Works like rtpInputStreamActive: the text is rebuilt from connected() and the current language
// on each read, and the signal is emitted only if it came out different.
QString QmlBridge::connectionState() {
  if (StoreIfDiffers(connectionState_, connected() ? tr("Connected") : tr("Disconnected"))) {
    emit connectionStateChanged();
  }
  return connectionState_;
}

// Rebuilds the translated texts that are kept between reads. connectionState and
// rtpInputStreamActive need no call here because they build theirs when read.
void QmlBridge::updateStateTexts() {
  updateCaptureAudioDeviceState();
  updatePlaybackAudioDeviceState();
  updateInputRtpState();
}

// ---- flags, GPIO switch, language ----

void QmlBridge::setDeviceEnabled(bool enabled) {
  if (StoreIfDiffers(deviceEnabled_, enabled)) emit deviceEnabledChanged();
}

void QmlBridge::setAbonentEnabled(bool enabled) {
  if (StoreIfDiffers(abonentEnabled_, enabled)) emit abonentEnabledChanged();
}

void QmlBridge::setShowGpio(bool show) {
  if (StoreIfDiffers(showGpio_, show)) emit showGpioChanged();
}

bool QmlBridge::enableShowGpio() const {
  // A type not listed here makes the function return false; a new model with a GPIO view has to be
  // added.
  switch (deviceType()) {
    case ui::DeviceType::KV514:
    case ui::DeviceType::KV513:
    case ui::DeviceType::KV520:
    case ui::DeviceType::KV526:
    case ui::DeviceType::KV530:
    case ui::DeviceType::KV542:
    case ui::DeviceType::KV550:
    case ui::DeviceType::KV550W:
      return true;
    default:
      return false;
  }
}

void QmlBridge::setRtpStreamState(bool active) {
  // The same value again neither announces nor writes to the storage; a real change does both, the
  // signal first.
  if (!StoreIfDiffers(rtpStreamState_, active)) return;
  emit rtpStreamStateChanged();
  writeRtpStreamStateToStorage(active);
}

void QmlBridge::setUiLanguage(ui::UiLanguage lang) {
  settings_.setUiLanguage(lang);
  // Announced without a comparison, so setting the language already in use still notifies the
  // listeners.
  emit uiLanguageChanged();
}

// ---- login and password ----

QString QmlBridge::getUserLogin() {
  std::wstring login;
  // A call that has not started by the deadline never runs, and one that
  // started is waited for: `login` may live on this stack.
  brain_.DoVoidFuncSync(
      [&] {
        const auto user = Storage::GetValue<EmuUserConfig>(storage_, EmuUserConfigKey());
        if (user) login = user->AbonentLogin;
      },
      kLoginWait);
  // The result is empty both when no user record is stored and when the read did not start within
  // kLoginWait; the caller can't tell these apart.
  return QString::fromStdWString(login);
}

// `fill` runs later on the brain thread, after the caller has returned, so it must own what it
// captures. Both callers convert their strings first and move them into the lambda.
void QmlBridge::postUserAuthorization(std::function<void(UserAuthorizationDesktopRequestEvent&)> fill) {
  DoInBrainThread([this, fill = std::move(fill)] {
    auto request = std::make_shared<UserAuthorizationDesktopRequestEvent>();
    fill(*request);
    brain_.PostEvent(request);
  });
}

void QmlBridge::sendLoginAndPassToServer(QString login, QString password) {
  postUserAuthorization([login = login.toStdWString(), password = password.toStdWString()](
                            UserAuthorizationDesktopRequestEvent& request) {
    request.Login = login;
    request.Password = password;
    request.NeedAuthorize = true;
  });
}

void QmlBridge::sendPasswordToServer(QString login, QString new_pass, QString old_pass) {
  // The parameters arrive with the new password before the old one, while the request takes the
  // old one as Password and the new one as NewPassword. Swapping them would still compile, as all
  // are strings.
  postUserAuthorization([login = login.toStdWString(), newPass = new_pass.toStdWString(),
                         oldPass = old_pass.toStdWString()](UserAuthorizationDesktopRequestEvent& request) {
    request.Login = login;
    request.Password = oldPass;
    request.NewPassword = newPass;
    request.NeedChangePassword = true;
  });
}

void QmlBridge::setPasswordPolicyConfig(QVariantMap password_policy) {
  // The new map replaces the old one completely; options missing from it are not kept from before.
  // An equal map is not announced.
  if (StoreIfDiffers(passwordPolicyConfig_, password_policy)) emit passwordPolicyConfigChanged();
}

}  // namespace Kv5xx
