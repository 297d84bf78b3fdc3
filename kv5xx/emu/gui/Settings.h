#pragma once
// Kv5xx::Ui::Settings: the edit buffer between the settings pages and the
// emulator's stored configuration. It holds the network, audio and user
// settings as QML properties; refuses ill-formed IPv4 texts, ports outside
// 0-65535 and queue sizes outside 0-9999 (the old value stays and its change
// signal is still emitted, so that the views read it back); checks the
// three RTP receive-queue values against their intervals and each other and
// reports a failure as a translated notice; keeps one "modified" flag per
// settings group (connection, audio, user), which the pages use to enable
// Apply and Reset; and, with auto self IP on, fills the panel's own
// addresses and masks from the local adapter whose subnet holds a server.
//
// Every setter does nothing when the value equals the stored one. No
// operation reports an error. The group reactions and the validations are
// direct connections of the object to itself: they have run when a setter
// returns, in the order in which they were connected.
//
// Life cycle: constructed with the emulator bridge (defaults, group
// reactions, then the validations), filled by the GUI controller from the
// stored records, destroyed with the bridge. `valid` reads false until all
// three checked values have been written.
//
// Thread affinity: GUI thread only (no locks).

#include <QList>
#include <QObject>
#include <QRegularExpressionValidator>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

#include "kv5xx/emu/gui/ValidatedValue.h"
#include "sockets/LocalIpv4Addresses.h"
#include "vastrel_common/gui/Enums.h"

namespace Kv5xx::Ui {

class Settings : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)
  Q_PROPERTY(QString abonentUniq READ abonentUniq WRITE setAbonentUniq NOTIFY abonentUniqChanged)
  Q_PROPERTY(QString abonentName READ abonentName WRITE setAbonentName NOTIFY abonentNameChanged)
  Q_PROPERTY(QString serverIpAddrA1 READ serverIpAddrA1 WRITE setServerIpAddrA1 NOTIFY serverIpAddrA1Changed)
  Q_PROPERTY(QString serverIpAddrA2 READ serverIpAddrA2 WRITE setServerIpAddrA2 NOTIFY serverIpAddrA2Changed)
  Q_PROPERTY(int serverPortA READ serverPortA WRITE setServerPortA NOTIFY serverPortAChanged)
  Q_PROPERTY(QString serverIpAddrB1 READ serverIpAddrB1 WRITE setServerIpAddrB1 NOTIFY serverIpAddrB1Changed)
  Q_PROPERTY(QString serverIpAddrB2 READ serverIpAddrB2 WRITE setServerIpAddrB2 NOTIFY serverIpAddrB2Changed)
  Q_PROPERTY(int serverPortB READ serverPortB WRITE setServerPortB NOTIFY serverPortBChanged)
  Q_PROPERTY(bool autoSelfIpEnabled READ autoSelfIpEnabled WRITE setAutoSelfIpEnabled NOTIFY autoSelfIpEnabledChanged)
  Q_PROPERTY(QString ipAddr1 READ ipAddr1 WRITE setIpAddr1 NOTIFY ipAddr1Changed)
  Q_PROPERTY(QString ipAddr2 READ ipAddr2 WRITE setIpAddr2 NOTIFY ipAddr2Changed)
  Q_PROPERTY(QString ipMask1 READ ipMask1 WRITE setIpMask1 NOTIFY ipMask1Changed)
  Q_PROPERTY(QString ipMask2 READ ipMask2 WRITE setIpMask2 NOTIFY ipMask2Changed)
  Q_PROPERTY(int rtpPort READ rtpPort WRITE setRtpPort NOTIFY rtpPortChanged)
  Q_PROPERTY(int udpPort READ udpPort WRITE setUdpPort NOTIFY udpPortChanged)
  Q_PROPERTY(bool useOwnRtpQueueParams READ useOwnRtpQueueParams WRITE setUseOwnRtpQueueParams NOTIFY
                 useOwnRtpQueueParamsChanged)
  Q_PROPERTY(int rtpRecvDelaySize READ rtpRecvDelaySize WRITE setRtpRecvDelaySize NOTIFY rtpRecvDelaySizeChanged)
  Q_PROPERTY(int rtpRecvDelayMaxSize READ rtpRecvDelayMaxSize WRITE setRtpRecvDelayMaxSize NOTIFY
                 rtpRecvDelayMaxSizeChanged)
  Q_PROPERTY(int rtpAudioDataLength READ rtpAudioDataLength WRITE setRtpAudioDataLength NOTIFY
                 rtpAudioDataLengthChanged)
  Q_PROPERTY(int recordQueueSizeMs READ recordQueueSizeMs WRITE setRecordQueueSizeMs NOTIFY recordQueueSizeMsChanged)
  Q_PROPERTY(int playbackQueueSizeMs READ playbackQueueSizeMs WRITE setPlaybackQueueSizeMs NOTIFY
                 playbackQueueSizeMsChanged)
  Q_PROPERTY(bool echoCancellerEnabled READ echoCancellerEnabled WRITE setEchoCancellerEnabled NOTIFY
                 echoCancellerEnabledChanged)
  Q_PROPERTY(bool noiseSuppressionEnabled READ noiseSuppressionEnabled WRITE setNoiseSuppressionEnabled NOTIFY
                 noiseSuppressionEnabledChanged)
  Q_PROPERTY(VastrelCommon::Ui::NoiseReductionLevel noiseReductionLevel READ noiseReductionLevel WRITE
                 setNoiseReductionLevel NOTIFY noiseReductionLevelChanged)
  Q_PROPERTY(bool disableAutoGainControl READ disableAutoGainControl WRITE setDisableAutoGainControl NOTIFY
                 disableAutoGainControlChanged)
  Q_PROPERTY(bool gainControllerEnabled READ gainControllerEnabled WRITE setGainControllerEnabled NOTIFY
                 gainControllerEnabledChanged)
  Q_PROPERTY(bool transientSuppressionEnabled READ transientSuppressionEnabled WRITE setTransientSuppressionEnabled
                 NOTIFY transientSuppressionEnabledChanged)
  Q_PROPERTY(VastrelCommon::Ui::StreamingProtocol streamingProtocol READ streamingProtocol WRITE
                 setStreamingProtocol NOTIFY streamingProtocolChanged)
  Q_PROPERTY(QString streamingProtocolStr READ streamingProtocolStr CONSTANT)
  Q_PROPERTY(bool inputMuted READ inputMuted WRITE setInputMuted NOTIFY inputMutedChanged)
  Q_PROPERTY(bool outputMuted READ outputMuted WRITE setOutputMuted NOTIFY outputMutedChanged)
  Q_PROPERTY(QString audioInputName READ audioInputName WRITE setAudioInputName NOTIFY audioInputNameChanged)
  Q_PROPERTY(QString audioOutputName READ audioOutputName WRITE setAudioOutputName NOTIFY audioOutputNameChanged)
  Q_PROPERTY(VastrelCommon::Ui::UiLanguage uiLanguage READ uiLanguage WRITE setUiLanguage NOTIFY uiLanguageChanged)
  Q_PROPERTY(int uiColorTheme READ uiColorTheme WRITE setUiColorTheme NOTIFY uiColorThemeChanged)
  Q_PROPERTY(bool audioPreferencesModified READ audioPreferencesModified WRITE setAudioPreferencesModified NOTIFY
                 audioPreferencesModifiedChanged)
  Q_PROPERTY(bool connectionStateModified READ connectionStateModified WRITE setConnectionStateModified NOTIFY
                 connectionStateModifiedChanged)
  Q_PROPERTY(bool userPreferencesModified READ userPreferencesModified WRITE setUserPreferencesModified NOTIFY
                 userPreferencesModifiedChanged)
  Q_PROPERTY(bool modified READ modified NOTIFY modifiedChanged)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
  Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
  Q_PROPERTY(QString rtpRecvDelaySizeValidationNotice READ rtpRecvDelaySizeValidationNotice NOTIFY
                 rtpRecvDelaySizeValidationNoticeChanged)
  Q_PROPERTY(QString rtpRecvDelayMaxSizeValidationNotice READ rtpRecvDelayMaxSizeValidationNotice NOTIFY
                 rtpRecvDelayMaxSizeValidationNoticeChanged)
  Q_PROPERTY(QString rtpAudioDataLengthValidationNotice READ rtpAudioDataLengthValidationNotice NOTIFY
                 rtpAudioDataLengthValidationNoticeChanged)
  Q_PROPERTY(QString audioLogSharePath READ audioLogSharePath WRITE setAudioLogSharePath NOTIFY
                 audioLogSharePathChanged)
  Q_PROPERTY(QVariantList filePaths READ filePaths WRITE setFilePaths NOTIFY filePathsChanged)

 public:
  // The local adapters that auto self IP looks at; tests give their own.
  using AdapterSource = std::function<Network::LocalIpv4Addresses()>;

  static constexpr int kMaxPort = 65535;
  static constexpr int kMaxQueueSizeMs = 9999;

  explicit Settings(QObject* parent = nullptr);
  ~Settings() override;

  void setAdapterSource(AdapterSource source) { adapterSource_ = std::move(source); }

  QString deviceName() const { return deviceName_; }
  QString abonentUniq() const { return abonentUniq_; }
  QString abonentName() const { return abonentName_; }
  QString serverIpAddrA1() const { return serverIpAddrA1_; }
  QString serverIpAddrA2() const { return serverIpAddrA2_; }
  int serverPortA() const { return serverPortA_; }
  QString serverIpAddrB1() const { return serverIpAddrB1_; }
  QString serverIpAddrB2() const { return serverIpAddrB2_; }
  int serverPortB() const { return serverPortB_; }
  bool autoSelfIpEnabled() const { return autoSelfIpEnabled_; }
  QString ipAddr1() const { return ipAddr1_; }
  QString ipAddr2() const { return ipAddr2_; }
  QString ipMask1() const { return ipMask1_; }
  QString ipMask2() const { return ipMask2_; }
  int rtpPort() const { return rtpPort_; }
  int udpPort() const { return udpPort_; }
  bool useOwnRtpQueueParams() const { return useOwnRtpQueueParams_; }
  int rtpRecvDelaySize() const { return rtpRecvDelaySize_.value; }
  int rtpRecvDelayMaxSize() const { return rtpRecvDelayMaxSize_.value; }
  int rtpAudioDataLength() const { return rtpAudioDataLength_.value; }
  int recordQueueSizeMs() const { return recordQueueSizeMs_; }
  int playbackQueueSizeMs() const { return playbackQueueSizeMs_; }
  bool echoCancellerEnabled() const { return echoCancellerEnabled_; }
  bool noiseSuppressionEnabled() const { return noiseSuppressionEnabled_; }
  VastrelCommon::Ui::NoiseReductionLevel noiseReductionLevel() const { return noiseReductionLevel_; }
  bool disableAutoGainControl() const { return disableAutoGainControl_; }
  bool gainControllerEnabled() const { return gainControllerEnabled_; }
  bool transientSuppressionEnabled() const { return transientSuppressionEnabled_; }
  VastrelCommon::Ui::StreamingProtocol streamingProtocol() const { return streamingProtocol_; }
  // The display text of streamingProtocol when read.
  QString streamingProtocolStr() const;
  bool inputMuted() const { return inputMuted_; }
  bool outputMuted() const { return outputMuted_; }
  QString audioInputName() const { return audioInputName_; }
  QString audioOutputName() const { return audioOutputName_; }
  VastrelCommon::Ui::UiLanguage uiLanguage() const { return uiLanguage_; }
  int uiColorTheme() const { return uiColorTheme_; }
  bool audioPreferencesModified() const { return audioPreferencesModified_; }
  bool connectionStateModified() const { return connectionStateModified_; }
  bool userPreferencesModified() const { return userPreferencesModified_; }
  // Any of the three group flags.
  bool modified() const { return connectionStateModified_ || userPreferencesModified_ || audioPreferencesModified_; }
  bool enabled() const { return enabled_; }
  // All three checked values passed their last check.
  bool valid() const { return rtpRecvDelaySize_.valid && rtpRecvDelayMaxSize_.valid && rtpAudioDataLength_.valid; }
  QString rtpRecvDelaySizeValidationNotice() const { return rtpRecvDelaySize_.notice; }
  QString rtpRecvDelayMaxSizeValidationNotice() const { return rtpRecvDelayMaxSize_.notice; }
  QString rtpAudioDataLengthValidationNotice() const { return rtpAudioDataLength_.notice; }
  QString audioLogSharePath() const { return audioLogSharePath_; }
  QVariantList filePaths() const { return filePaths_; }
  // The configuration-modified mark: set by the first change of any group
  // and by a new abonent id, written by setConfigModified.
  bool configModified() const { return configModified_; }

 signals:
  void deviceNameChanged();
  void abonentUniqChanged();
  void abonentNameChanged();
  void serverIpAddrA1Changed();
  void serverIpAddrA2Changed();
  void serverPortAChanged();
  void serverIpAddrB1Changed();
  void serverIpAddrB2Changed();
  void serverPortBChanged();
  void autoSelfIpEnabledChanged();
  void ipAddr1Changed();
  void ipAddr2Changed();
  void ipMask1Changed();
  void ipMask2Changed();
  void rtpPortChanged();
  void udpPortChanged();
  void useOwnRtpQueueParamsChanged();
  void rtpRecvDelaySizeChanged();
  void rtpRecvDelayMaxSizeChanged();
  void recordQueueSizeMsChanged();
  void playbackQueueSizeMsChanged();
  void echoCancellerEnabledChanged();
  void noiseSuppressionEnabledChanged();
  void noiseReductionLevelChanged();
  void disableAutoGainControlChanged();
  void gainControllerEnabledChanged();
  void transientSuppressionEnabledChanged();
  void streamingProtocolChanged();
  void rtpAudioDataLengthChanged();
  void audioInputNameChanged();
  void audioOutputNameChanged();
  void uiLanguageChanged();
  void uiColorThemeChanged();
  void modifiedChanged();
  void enabledChanged();
  void validChanged();
  void rtpRecvDelaySizeValidationNoticeChanged();
  void rtpRecvDelayMaxSizeValidationNoticeChanged();
  void rtpAudioDataLengthValidationNoticeChanged();
  void audioLogSharePathChanged();
  void filePathsChanged();
  void connectionStateModifiedChanged();
  void audioPreferencesModifiedChanged();
  void userPreferencesModifiedChanged();
  void inputMutedChanged();
  void outputMutedChanged();
  // The state page moved the window-scale slider (the scale is the
  // window's); it marks the user group modified.
  void scaleChanged();

 public slots:
  void setDeviceName(QString client_name);
  void setAbonentName(QString abonent_name);
  void setAbonentUniq(QString abonent_id);
  void setServerIpAddrA1(QString server_ip_addr_a1);
  void setServerIpAddrA2(QString server_ip_addr_a2);
  void setServerPortA(int server_json_port_a);
  void setServerIpAddrB1(QString server_ip_addr_b1);
  void setServerIpAddrB2(QString server_ip_addr_b2);
  void setServerPortB(int server_json_port_b);
  void setAutoSelfIpEnabled(bool auto_self_ip_enabled);
  void setIpAddr1(QString ip_addr_1);
  void setIpAddr2(QString ip_addr_2);
  void setIpMask1(QString ip_mask_1);
  void setIpMask2(QString ip_mask_2);
  void setRtpPort(int rtp_port);
  void setUdpPort(int port);
  void setUseOwnRtpQueueParams(bool use_own_rtp_queue_params);
  void setRtpRecvDelaySize(int rtp_recv_delay_size);
  void setRtpRecvDelayMaxSize(int rtp_recv_delay_max_size);
  void setRecordQueueSizeMs(int record_queue_size_ms);
  void setPlaybackQueueSizeMs(int playback_queue_size_ms);
  void setEchoCancellerEnabled(bool echo_canceller_enabled);
  void setNoiseSuppressionEnabled(bool noise_suppression_enabled);
  void setNoiseReductionLevel(VastrelCommon::Ui::NoiseReductionLevel level);
  void setDisableAutoGainControl(bool disabled);
  void setGainControllerEnabled(bool gain_controller_enabled);
  void setTransientSuppressionEnabled(bool transient_suppression_enabled);
  void setRtpAudioDataLength(int length);
  void setStreamingProtocol(VastrelCommon::Ui::StreamingProtocol proto);
  void setInputMuted(bool muted);
  void setOutputMuted(bool muted);
  void setAudioInputName(QString id);
  void setAudioOutputName(QString id);
  void setUiLanguage(VastrelCommon::Ui::UiLanguage lang);
  void setUiColorTheme(int color_theme);
  // Writes the configuration-modified mark; no signal.
  void setConfigModified(bool cfg_modified);
  void setConnectionStateModified(bool conn_state_modified);
  void setUserPreferencesModified(bool user_prefs_modified);
  void setAudioPreferencesModified(bool audio_modified);
  void setEnabled(bool enabled);
  void setAudioLogSharePath(QString path);
  void setFilePaths(QList<QVariant> file_paths);

 private:
  enum class Group { Connection, Audio, User };

  // Stores a trimmed IPv4 text or the beginning of one (the empty text
  // included) and emits `changed` unless the text equals the stored one; a
  // text the validator refuses keeps the stored one and still emits. True
  // when it stored.
  bool setIpv4Text(QString& member, const QString& text, void (Settings::*changed)());
  // The server-address setters: auto self IP follows a stored address.
  void setServerAddress(QString& member, const QString& text, void (Settings::*changed)());
  // Ports and queue sizes: stored when inside [0, max], signalled either way.
  void setBounded(int& member, int value, int max, void (Settings::*changed)());
  void runAutoSelfIp();

  void connectGroup(Group group, std::initializer_list<void (Settings::*)()> members);
  bool& flagOf(Group group);
  void (Settings::*flagSignalOf(Group group))();
  // A member of `group` changed: the group's flag turns on.
  void markGroupModified(Group group);
  // The flag setters' shared step.
  void setGroupFlag(Group group, bool value);

  void setupValuesValidations();
  void checkDelay();
  void checkMaxDelay();
  void checkDataLength();
  // Emits validChanged when the conjunction of the three checks changed.
  void announceValidity();

  QString deviceName_;
  QString abonentUniq_;
  QString abonentName_;
  QString serverIpAddrA1_;
  QString serverIpAddrA2_;
  int serverPortA_ = 15351;
  QString serverIpAddrB1_;
  QString serverIpAddrB2_;
  int serverPortB_ = 15351;
  bool autoSelfIpEnabled_ = false;
  QString ipAddr1_;
  QString ipAddr2_;
  QString ipMask1_;
  QString ipMask2_;
  int rtpPort_ = 13699;
  int udpPort_ = 15356;
  bool useOwnRtpQueueParams_ = false;
  ValidatedValue rtpRecvDelaySize_;
  ValidatedValue rtpRecvDelayMaxSize_;
  ValidatedValue rtpAudioDataLength_;
  int recordQueueSizeMs_ = 0;
  int playbackQueueSizeMs_ = 0;
  bool echoCancellerEnabled_ = false;
  bool noiseSuppressionEnabled_ = false;
  VastrelCommon::Ui::NoiseReductionLevel noiseReductionLevel_;
  bool disableAutoGainControl_ = false;
  bool gainControllerEnabled_ = false;
  bool transientSuppressionEnabled_ = false;
  VastrelCommon::Ui::StreamingProtocol streamingProtocol_;
  bool inputMuted_ = false;
  bool outputMuted_ = false;
  QString audioInputName_;
  QString audioOutputName_;
  VastrelCommon::Ui::UiLanguage uiLanguage_;
  int uiColorTheme_ = 0;
  bool audioPreferencesModified_ = false;
  bool connectionStateModified_ = false;
  bool userPreferencesModified_ = false;
  bool configModified_ = false;
  bool enabled_ = true;
  bool lastValid_ = false;
  QString audioLogSharePath_;
  QVariantList filePaths_;

  QRegularExpressionValidator ipv4Validator_;
  AdapterSource adapterSource_;
};

}  // namespace Kv5xx::Ui
