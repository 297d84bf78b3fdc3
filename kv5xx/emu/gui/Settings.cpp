/*
 * Setters here compare, store and emit, and much of the further work hangs on the emitted signals.
 * The constructor connects the object's own change signals to reactions: connectGroup's slots
 * raise a group flag, and the slots made in setupValuesValidations recheck the receive-queue
 * values. A setter must therefore store first and emit afterwards, or the flags and checks miss
 * the change or see the old value. A stored server address also leads to runAutoSelfIp, which
 * writes the panel's own addresses back through their ordinary setters.
 */
#include "kv5xx/emu/gui/Settings.h"

#include <QRegularExpression>
#include <algorithm>

#include "kv5xx/emu/gui/StoreIfDiffers.h"
#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/json/DeviceTypeRules.h"
#include "vastrel_core/json/CoreEnums.h"

namespace Kv5xx::Ui {

namespace {

namespace ui = VastrelCommon::Ui;

// Four dot-separated decimal numbers 0-255 of one to three digits (leading
// zeros allowed); a beginning of such a text is intermediate.
const QString kIpv4Pattern = QStringLiteral(
    "^(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)){3}$");

// The receive queue is checked by the rules of a desktop client.
constexpr uint32_t kRulesDeviceType = static_cast<uint32_t>(Vastrel::Core::DeviceType::Desktop);

}  // namespace

Settings::Settings(QObject* parent)
    : QObject(parent),
      serverIpAddrA1_(QStringLiteral("127.0.0.1")),
      serverIpAddrB1_(QStringLiteral("127.0.0.2")),
      ipAddr1_(QStringLiteral("127.0.0.1")),
      noiseReductionLevel_(ui::NoiseReductionLevel::Low),
      streamingProtocol_(ui::StreamingProtocol::RtpOverTcp),
      uiLanguage_(ui::UiLanguage::en_US),
      ipv4Validator_(QRegularExpression(kIpv4Pattern)),
      adapterSource_([] { return Network::LocalIpv4Addresses(); }) {
  // The initial values above are written straight into the fields and emit nothing, so a new
  // object starts unmodified. A signal left out of the three lists, such as ipMask1Changed or
  // inputMutedChanged, raises no group flag; a new setting that should count as an edit has to be
  // added to one of them.
  connectGroup(Group::Connection,
               {&Settings::serverIpAddrA1Changed, &Settings::serverIpAddrA2Changed, &Settings::serverPortAChanged,
                &Settings::serverIpAddrB1Changed, &Settings::serverIpAddrB2Changed, &Settings::serverPortBChanged,
                &Settings::autoSelfIpEnabledChanged, &Settings::ipAddr1Changed, &Settings::ipAddr2Changed,
                &Settings::rtpPortChanged, &Settings::udpPortChanged, &Settings::streamingProtocolChanged,
                &Settings::noiseReductionLevelChanged});
  connectGroup(Group::Audio,
               {&Settings::recordQueueSizeMsChanged, &Settings::playbackQueueSizeMsChanged,
                &Settings::audioInputNameChanged, &Settings::audioOutputNameChanged, &Settings::filePathsChanged,
                &Settings::echoCancellerEnabledChanged, &Settings::noiseSuppressionEnabledChanged,
                &Settings::gainControllerEnabledChanged, &Settings::transientSuppressionEnabledChanged});
  // scaleChanged has no stored value behind it in this class; the signal alone is enough to mark
  // the group.
  connectGroup(Group::User, {&Settings::uiLanguageChanged, &Settings::scaleChanged, &Settings::uiColorThemeChanged,
                             &Settings::deviceNameChanged, &Settings::abonentNameChanged});
  // This writes the mark directly, so a new id leaves modified() and the three group flags as they
  // were.
  connect(this, &Settings::abonentUniqChanged, this, [this] { configModified_ = true; });
  setupValuesValidations();
}

Settings::~Settings() = default;

QString Settings::streamingProtocolStr() const { return ui::StreamingProtocolToStr(streamingProtocol_); }

// --- plain setters ---------------------------------------------------------

void Settings::setDeviceName(QString client_name) {
  if (StoreIfDiffers(deviceName_, client_name)) emit deviceNameChanged();
}

void Settings::setAbonentName(QString abonent_name) {
  if (StoreIfDiffers(abonentName_, abonent_name)) emit abonentNameChanged();
}

void Settings::setAbonentUniq(QString abonent_id) {
  if (StoreIfDiffers(abonentUniq_, abonent_id)) emit abonentUniqChanged();
}

void Settings::setUseOwnRtpQueueParams(bool use_own_rtp_queue_params) {
  if (StoreIfDiffers(useOwnRtpQueueParams_, use_own_rtp_queue_params)) emit useOwnRtpQueueParamsChanged();
}

void Settings::setEchoCancellerEnabled(bool echo_canceller_enabled) {
  if (StoreIfDiffers(echoCancellerEnabled_, echo_canceller_enabled)) emit echoCancellerEnabledChanged();
}

void Settings::setNoiseSuppressionEnabled(bool noise_suppression_enabled) {
  if (StoreIfDiffers(noiseSuppressionEnabled_, noise_suppression_enabled)) emit noiseSuppressionEnabledChanged();
}

void Settings::setNoiseReductionLevel(ui::NoiseReductionLevel level) {
  if (StoreIfDiffers(noiseReductionLevel_, level)) emit noiseReductionLevelChanged();
}

void Settings::setDisableAutoGainControl(bool disabled) {
  if (StoreIfDiffers(disableAutoGainControl_, disabled)) emit disableAutoGainControlChanged();
}

void Settings::setGainControllerEnabled(bool gain_controller_enabled) {
  if (StoreIfDiffers(gainControllerEnabled_, gain_controller_enabled)) emit gainControllerEnabledChanged();
}

void Settings::setTransientSuppressionEnabled(bool transient_suppression_enabled) {
  if (StoreIfDiffers(transientSuppressionEnabled_, transient_suppression_enabled)) {
    emit transientSuppressionEnabledChanged();
  }
}

void Settings::setStreamingProtocol(ui::StreamingProtocol proto) {
  if (StoreIfDiffers(streamingProtocol_, proto)) emit streamingProtocolChanged();
}

void Settings::setInputMuted(bool muted) {
  if (StoreIfDiffers(inputMuted_, muted)) emit inputMutedChanged();
}

void Settings::setOutputMuted(bool muted) {
  if (StoreIfDiffers(outputMuted_, muted)) emit outputMutedChanged();
}

void Settings::setAudioInputName(QString id) {
  if (StoreIfDiffers(audioInputName_, id)) emit audioInputNameChanged();
}

void Settings::setAudioOutputName(QString id) {
  if (StoreIfDiffers(audioOutputName_, id)) emit audioOutputNameChanged();
}

void Settings::setUiLanguage(ui::UiLanguage lang) {
  if (StoreIfDiffers(uiLanguage_, lang)) emit uiLanguageChanged();
}

// Any int is stored; no range is checked here.
void Settings::setUiColorTheme(int color_theme) {
  if (StoreIfDiffers(uiColorTheme_, color_theme)) emit uiColorThemeChanged();
}

void Settings::setEnabled(bool enabled) {
  if (StoreIfDiffers(enabled_, enabled)) emit enabledChanged();
}

void Settings::setAudioLogSharePath(QString path) {
  if (StoreIfDiffers(audioLogSharePath_, path)) emit audioLogSharePathChanged();
}

void Settings::setFilePaths(QList<QVariant> file_paths) {
  if (StoreIfDiffers(filePaths_, file_paths)) emit filePathsChanged();
}

// The group flags keep their state. While one of them is up, a further group change does not set
// the mark again, because setGroupFlag touches it only when modified() flips.
void Settings::setConfigModified(bool cfg_modified) { configModified_ = cfg_modified; }

// --- ports and queue sizes ---------------------------------------------------

void Settings::setBounded(int& member, int value, int max, void (Settings::*changed)()) {
  // An equal value ends here without a signal. Otherwise the signal goes out whether or not the
  // value was stored: with a maximum of 65535, 65535 is stored, while 70000 or -1 leaves the
  // member alone and only emits.
  if (member == value) return;
  if (value >= 0 && value <= max) member = value;
  emit(this->*changed)();
}

void Settings::setServerPortA(int server_json_port_a) {
  setBounded(serverPortA_, server_json_port_a, kMaxPort, &Settings::serverPortAChanged);
}

void Settings::setServerPortB(int server_json_port_b) {
  setBounded(serverPortB_, server_json_port_b, kMaxPort, &Settings::serverPortBChanged);
}

void Settings::setRtpPort(int rtp_port) { setBounded(rtpPort_, rtp_port, kMaxPort, &Settings::rtpPortChanged); }

void Settings::setUdpPort(int port) { setBounded(udpPort_, port, kMaxPort, &Settings::udpPortChanged); }

void Settings::setRecordQueueSizeMs(int record_queue_size_ms) {
  setBounded(recordQueueSizeMs_, record_queue_size_ms, kMaxQueueSizeMs, &Settings::recordQueueSizeMsChanged);
}

void Settings::setPlaybackQueueSizeMs(int playback_queue_size_ms) {
  setBounded(playbackQueueSizeMs_, playback_queue_size_ms, kMaxQueueSizeMs, &Settings::playbackQueueSizeMsChanged);
}

// --- addresses -------------------------------------------------------------

bool Settings::setIpv4Text(QString& member, const QString& text, void (Settings::*changed)()) {
  if (text == member) return false;
  QString trimmed = text.trimmed();
  int position = 0;
  // Only Invalid is refused. "10.0." can still grow into an address and is kept, whereas "256.1"
  // cannot match any longer and is dropped. The validator needs a position argument by reference;
  // its value is not used afterwards.
  if (ipv4Validator_.validate(trimmed, position) == QValidator::Invalid) {
    emit(this->*changed)();
    return false;
  }
  member = trimmed;
  emit(this->*changed)();
  return true;
}

// A refused or equal text does not start the adapter search. The beginning of an address does, so
// with auto self IP on the panel's own addresses are recomputed while a server address is being
// typed.
void Settings::setServerAddress(QString& member, const QString& text, void (Settings::*changed)()) {
  if (setIpv4Text(member, text, changed)) runAutoSelfIp();
}

void Settings::setServerIpAddrA1(QString server_ip_addr_a1) {
  setServerAddress(serverIpAddrA1_, server_ip_addr_a1, &Settings::serverIpAddrA1Changed);
}

void Settings::setServerIpAddrA2(QString server_ip_addr_a2) {
  setServerAddress(serverIpAddrA2_, server_ip_addr_a2, &Settings::serverIpAddrA2Changed);
}

void Settings::setServerIpAddrB1(QString server_ip_addr_b1) {
  setServerAddress(serverIpAddrB1_, server_ip_addr_b1, &Settings::serverIpAddrB1Changed);
}

void Settings::setServerIpAddrB2(QString server_ip_addr_b2) {
  setServerAddress(serverIpAddrB2_, server_ip_addr_b2, &Settings::serverIpAddrB2Changed);
}

void Settings::setIpAddr1(QString ip_addr_1) { setIpv4Text(ipAddr1_, ip_addr_1, &Settings::ipAddr1Changed); }

void Settings::setIpAddr2(QString ip_addr_2) { setIpv4Text(ipAddr2_, ip_addr_2, &Settings::ipAddr2Changed); }

void Settings::setIpMask1(QString ip_mask_1) { setIpv4Text(ipMask1_, ip_mask_1, &Settings::ipMask1Changed); }

void Settings::setIpMask2(QString ip_mask_2) { setIpv4Text(ipMask2_, ip_mask_2, &Settings::ipMask2Changed); }

// Switching on fills the addresses at once. Switching off only emits, because runAutoSelfIp
// returns early, and the addresses found last stay in place.
void Settings::setAutoSelfIpEnabled(bool auto_self_ip_enabled) {
  if (!StoreIfDiffers(autoSelfIpEnabled_, auto_self_ip_enabled)) return;
  emit autoSelfIpEnabledChanged();
  runAutoSelfIp();
}

// Own address and mask 1 come from the first address of servers A and B, own address and mask 2
// from their second addresses. The setters used here never call back into this method, so it
// cannot recurse.
void Settings::runAutoSelfIp() {
  if (!autoSelfIpEnabled_) return;
  // All four fields are emptied first, so a pair without a matching adapter ends up empty instead
  // of keeping an earlier result. The validator rates an empty text as intermediate, so
  // setIpv4Text accepts it.
  setIpAddr1(QString());
  setIpAddr2(QString());
  setIpMask1(QString());
  setIpMask2(QString());
  // Calling an empty std::function would throw, so a missing source counts as a list without
  // adapters.
  const Network::LocalIpv4Addresses adapters = adapterSource_ ? adapterSource_() : Network::LocalIpv4Addresses();
  // A server text that is no address (empty, or the beginning of one such
  // as "192.168.1.") faces no adapter.
  if (const Network::LocalIpv4Address* main = Network::FindAddressFacing(
          adapters, serverIpAddrA1_.toStdWString(), serverIpAddrB1_.toStdWString())) {
    setIpAddr1(QString::fromStdWString(main->AddressToString()));
    setIpMask1(QString::fromStdWString(main->MaskToString()));
  }
  if (const Network::LocalIpv4Address* reserve = Network::FindAddressFacing(
          adapters, serverIpAddrA2_.toStdWString(), serverIpAddrB2_.toStdWString())) {
    setIpAddr2(QString::fromStdWString(reserve->AddressToString()));
    setIpMask2(QString::fromStdWString(reserve->MaskToString()));
  }
}

// --- group flags -------------------------------------------------------------

bool& Settings::flagOf(Group group) {
  // The User case leaves the switch and shares the final return, which gives every path a
  // reference to return. flagSignalOf has the same shape, and the two must pair each group with
  // its own flag and signal.
  switch (group) {
    case Group::Connection:
      return connectionStateModified_;
    case Group::Audio:
      return audioPreferencesModified_;
    case Group::User:
      break;
  }
  return userPreferencesModified_;
}

void (Settings::*Settings::flagSignalOf(Group group))() {
  switch (group) {
    case Group::Connection:
      return &Settings::connectionStateModifiedChanged;
    case Group::Audio:
      return &Settings::audioPreferencesModifiedChanged;
    case Group::User:
      break;
  }
  return &Settings::userPreferencesModifiedChanged;
}

void Settings::connectGroup(Group group, std::initializer_list<void (Settings::*)()> members) {
  // The lambda copies group because it runs long after this call has returned. The flag is raised
  // on each emission, also when a setter emitted after refusing a value.
  for (auto member : members) connect(this, member, this, [this, group] { setGroupFlag(group, true); });
}

// Raises or clears one flag and reports what changed, with all state written before the first
// signal so that handlers read the new values.
void Settings::setGroupFlag(Group group, bool value) {
  bool& flag = flagOf(group);
  if (flag == value) return;
  // This has to be read before the flag is written, since modified() is computed from the flags.
  const bool wasModified = modified();
  flag = value;
  // True only when the first flag goes up or the last one goes down. With the audio flag already
  // up, raising the connection flag emits connectionStateModifiedChanged alone and leaves
  // configModified_ untouched.
  if (modified() != wasModified) {
    // Clearing the last flag also clears the configuration mark, including one set by a new
    // abonentUniq.
    configModified_ = value;
    emit modifiedChanged();
  }
  emit(this->*flagSignalOf(group))();
}

void Settings::setConnectionStateModified(bool conn_state_modified) {
  setGroupFlag(Group::Connection, conn_state_modified);
}

void Settings::setUserPreferencesModified(bool user_prefs_modified) {
  setGroupFlag(Group::User, user_prefs_modified);
}

void Settings::setAudioPreferencesModified(bool audio_modified) { setGroupFlag(Group::Audio, audio_modified); }

// --- receive-queue checks ----------------------------------------------------

void Settings::setupValuesValidations() {
  const int minLength = static_cast<int>(VastrelCommon::GetMinRtpAudioDataLength(kRulesDeviceType));
  const int maxLength = static_cast<int>(VastrelCommon::GetMaxRtpAudioDataLength(kRulesDeviceType));
  const int maxQueue = static_cast<int>(VastrelCommon::GetMaxRtpQueueLength(kRulesDeviceType));
  // Both delay values share one interval, and its lower end is the shortest audio data length.
  rtpRecvDelaySize_.lowerBound = minLength;
  rtpRecvDelaySize_.upperBound = maxQueue;
  rtpRecvDelayMaxSize_.lowerBound = minLength;
  rtpRecvDelayMaxSize_.upperBound = maxQueue;
  rtpAudioDataLength_.lowerBound = minLength;
  rtpAudioDataLength_.upperBound = maxLength;

  // In each of these reactions the edited value is checked first, so a conflict is reported on it
  // and not on its neighbours. Take length 20, delay 100 and maximum 200, all within their own
  // bounds: setting the maximum to 50 makes it invalid, and checkDelay then skips the comparison
  // and leaves the delay valid.
  connect(this, &Settings::rtpRecvDelaySizeChanged, this, [this] {
    checkDelay();
    checkMaxDelay();
    announceValidity();
  });
  connect(this, &Settings::rtpRecvDelayMaxSizeChanged, this, [this] {
    checkMaxDelay();
    checkDelay();
    announceValidity();
  });
  // checkDelay comes last because it reads the validity of both other values.
  connect(this, &Settings::rtpAudioDataLengthChanged, this, [this] {
    checkDataLength();
    checkMaxDelay();
    checkDelay();
    announceValidity();
  });

  // The receive-queue setters call valueChanged without testing it, so these callbacks must be in
  // place before the first write.
  rtpRecvDelaySize_.valueChanged = [this] { emit rtpRecvDelaySizeChanged(); };
  rtpRecvDelaySize_.noticeChanged = [this] { emit rtpRecvDelaySizeValidationNoticeChanged(); };
  rtpRecvDelayMaxSize_.valueChanged = [this] { emit rtpRecvDelayMaxSizeChanged(); };
  rtpRecvDelayMaxSize_.noticeChanged = [this] { emit rtpRecvDelayMaxSizeValidationNoticeChanged(); };
  rtpAudioDataLength_.valueChanged = [this] { emit rtpAudioDataLengthChanged(); };
  rtpAudioDataLength_.noticeChanged = [this] { emit rtpAudioDataLengthValidationNoticeChanged(); };
}

// The delay must lie between the data length and the maximum. Its own bounds are checked first,
// which gives a value that failed against a neighbour a fresh verdict, and invalid neighbours are
// not used as limits.
void Settings::checkDelay() {
  ValidatedValue& delay = rtpRecvDelaySize_;
  delay.ValidateOwnBounds();
  if (delay.valid && rtpRecvDelayMaxSize_.valid && rtpAudioDataLength_.valid) {
    delay.Validate(rtpAudioDataLength_.value, rtpRecvDelayMaxSize_.value);
  }
}

void Settings::checkMaxDelay() {
  ValidatedValue& maxDelay = rtpRecvDelayMaxSize_;
  maxDelay.ValidateOwnBounds();
  if (maxDelay.valid && rtpRecvDelaySize_.valid) maxDelay.Validate(rtpRecvDelaySize_.value, maxDelay.upperBound);
}

// A packet's length may not exceed the delay. With an upper bound of 60 and a delay of 40, for
// instance, the limit is 40.
void Settings::checkDataLength() {
  ValidatedValue& length = rtpAudioDataLength_;
  length.ValidateOwnBounds();
  if (length.valid && rtpRecvDelaySize_.valid) {
    length.Validate(length.lowerBound, std::min(length.upperBound, rtpRecvDelaySize_.value));
  }
}

// Runs once after a whole round of checks, so a validity that flips and flips back within the
// round emits nothing.
void Settings::announceValidity() {
  if (valid() == lastValid_) return;
  lastValid_ = valid();
  emit validChanged();
}

// Unlike setBounded, this keeps a value outside the bounds; the checks started by the signal then
// mark it invalid.
void Settings::setRtpRecvDelaySize(int rtp_recv_delay_size) {
  if (rtpRecvDelaySize_.value == rtp_recv_delay_size) return;
  rtpRecvDelaySize_.value = rtp_recv_delay_size;
  rtpRecvDelaySize_.valueChanged();
}

void Settings::setRtpRecvDelayMaxSize(int rtp_recv_delay_max_size) {
  if (rtpRecvDelayMaxSize_.value == rtp_recv_delay_max_size) return;
  rtpRecvDelayMaxSize_.value = rtp_recv_delay_max_size;
  rtpRecvDelayMaxSize_.valueChanged();
}

void Settings::setRtpAudioDataLength(int length) {
  if (rtpAudioDataLength_.value == length) return;
  rtpAudioDataLength_.value = length;
  rtpAudioDataLength_.valueChanged();
}

}  // namespace Kv5xx::Ui
