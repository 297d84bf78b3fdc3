#pragma once
// Kv5xx::QmlKv5xxBridge: the model of one panel front for the QML panel
// views. It holds what the views draw besides the screens (the panel's id
// and model, the KV514 boards, the DECT controllers with their ids, types,
// on states and button lamps, the GPI and GPO lines, the lamp list, the
// front-panel peer's address, the tapped channel and the run state), hands
// screen drawing and key lamps to the views as signals, and carries the
// user's actions on the panel front out as signals. It decides nothing: the
// GUI controller writes its properties, and the emulator bridge that
// derives from it turns its action signals into brain events and storage
// writes.
//
// Every setter stores and signals only a value that differs from the
// stored one (lists compared element by element, nested lists in depth).
// The DECT matrices are 4 boards of 4 controllers (of 4 lamps); positions
// outside the lists that are held are ignored. Nothing here fails.
//
// Life cycle: constructed with its defaults as the base of the emulator
// bridge, lives as long as the QML engine that shows it.
//
// Thread affinity: GUI thread only (no locks).

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <cstddef>
#include <cstdint>

#include "vastrel_common/gui/Enums.h"

namespace Kv5xx {

class QmlKv5xxBridge : public QObject {
  Q_OBJECT
  // The fronts read the panel's id here; it follows deviceId, so a front
  // made before its model's id arrived takes the id when it comes.
  Q_PROPERTY(QString id READ id NOTIFY deviceIdChanged)
  Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
  Q_PROPERTY(VastrelCommon::Ui::DeviceType deviceType READ deviceType WRITE setDeviceType NOTIFY deviceTypeChanged)
  Q_PROPERTY(QList<VastrelCommon::Ui::Kv514BoardType> kv514Boards READ kv514Boards WRITE setKv514Boards NOTIFY
                 kv514BoardsChanged)
  Q_PROPERTY(QList<QList<bool>> dectCtrlState READ dectCtrlState WRITE setDectCtrlState NOTIFY dectCtrlStateChanged)
  Q_PROPERTY(QList<QList<QString>> dectCtrlId READ dectCtrlId WRITE setDectCtrlId NOTIFY dectCtrlIdChanged)
  Q_PROPERTY(QList<QList<VastrelCommon::Ui::DectCtrlType>> dectCtrlType READ dectCtrlType WRITE setDectCtrlType NOTIFY
                 dectCtrlTypeChanged)
  Q_PROPERTY(QList<QList<QList<QString>>> dectButtonLeds READ dectButtonLeds WRITE setDectButtonLeds NOTIFY
                 dectButtonLedsChanged)
  Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
  Q_PROPERTY(bool deviceStarted READ deviceStarted WRITE setDeviceStarted NOTIFY deviceStartedChanged)
  Q_PROPERTY(QVariantList gpi READ gpi WRITE setGpi NOTIFY gpiChanged)
  Q_PROPERTY(QVariantList gpo READ gpo WRITE setGpo NOTIFY gpoChanged)
  Q_PROPERTY(int inputSelect READ inputSelect WRITE setInputSelect NOTIFY inputSelectChanged)
  Q_PROPERTY(int deviceMode READ deviceMode WRITE setDeviceMode NOTIFY deviceModeChanged)
  Q_PROPERTY(int nomLevel READ nomLevel WRITE setNomLevel NOTIFY nomLevelChanged)
  Q_PROPERTY(QVariantList led READ led WRITE setLed NOTIFY ledChanged)
  Q_PROPERTY(QString deviceFPIP READ deviceFPIP WRITE setDeviceFPIP NOTIFY deviceFPIPChanged)
  Q_PROPERTY(int deviceFPPort READ deviceFPPort WRITE setDeviceFPPort NOTIFY deviceFPPortChanged)
  Q_PROPERTY(int deviceTappedChannel READ deviceTappedChannel WRITE setDeviceTappedChannel NOTIFY
                 deviceTappedChannelChanged)
  Q_PROPERTY(QVariantList leds513qr READ leds513qr WRITE setLeds513qr NOTIFY leds513qrChanged)
  Q_PROPERTY(bool rtpStreamState READ rtpStreamState WRITE setRtpStreamState NOTIFY rtpStreamStateChanged)

 public:
  // The lamp colour names of the DECT buttons.
  static constexpr const char* kLampLit = "white";
  static constexpr const char* kLampDark = "grey";
  static constexpr int kBoardCount = 4;
  static constexpr int kDectControllersPerBoard = 4;
  static constexpr int kDectButtonsPerController = 4;

  explicit QmlKv5xxBridge(QObject* parent = nullptr);
  ~QmlKv5xxBridge() override;

  QString id() const { return deviceId_; }
  QString deviceId() const { return deviceId_; }
  VastrelCommon::Ui::DeviceType deviceType() const { return deviceType_; }
  QList<VastrelCommon::Ui::Kv514BoardType> kv514Boards() const { return kv514Boards_; }
  QList<QList<bool>> dectCtrlState() const { return dectCtrlState_; }
  QList<QList<QString>> dectCtrlId() const { return dectCtrlId_; }
  QList<QList<VastrelCommon::Ui::DectCtrlType>> dectCtrlType() const { return dectCtrlType_; }
  QList<QList<QList<QString>>> dectButtonLeds() const { return dectButtonLeds_; }
  bool connected() const { return connected_; }
  bool deviceStarted() const { return deviceStarted_; }
  QVariantList gpi() const { return gpi_; }
  QVariantList gpo() const { return gpo_; }
  int inputSelect() const { return inputSelect_; }
  int deviceMode() const { return deviceMode_; }
  int nomLevel() const { return nomLevel_; }
  QVariantList led() const { return led_; }
  QString deviceFPIP() const { return deviceFPIP_; }
  int deviceFPPort() const { return deviceFPPort_; }
  int deviceTappedChannel() const { return deviceTappedChannel_; }
  QVariantList leds513qr() const { return leds513qr_; }
  bool rtpStreamState() const { return rtpStreamState_; }

  // Lamp i (0-3) of controller `dectContrNum` (counted from 1; 0 does
  // nothing) of board `numOfBoard` lights when bit i of `buttonNumber` is set.
  Q_INVOKABLE void screenDect516NSetLed(int numOfBoard, int dectContrNum, int buttonNumber);
  // Switches every controller that is on off: one DectUnitDisappear action
  // per controller (boards, then controllers, in order), then the new states,
  // then the darkened lamps.
  Q_INVOKABLE void turnOffAllDect();
  // Empties every DECT id (4 per board) without a signal: the views learn of
  // it when the stored configuration comes back through setDectCtrlId.
  Q_INVOKABLE void resetDectCtrId();
  // The views call it when a panel view's screens are ready; nothing to do.
  Q_INVOKABLE int startMonitorDevice(QString dev_id);
  Q_INVOKABLE virtual bool isProductEmulator() const;

  // For the GUI controller.
  void clearScreen(QString deviceId, int screenId);
  // `count` bytes of a page-ordered bitmap (bit r mod 8 of byte
  // (r div 8) * w + c is the pixel at column c, row r), each handed on as a
  // signed 8-bit number.
  void updateScreenRegion(QString deviceId, int screenId, int x, int y, int w, int h, const uint8_t* bytes,
                          size_t count);
  // A negative index is dropped; a KV520 has two key lamps, numbered 4 and 3
  // by the server, shown as 0 and 1 (any other index is dropped).
  void updateButtonLed(int buttonIndex, int red, int green, int blue);

 signals:
  void deviceIdChanged();
  void deviceTypeChanged();
  void kv514BoardsChanged();
  void dectCtrlStateChanged();
  void dectCtrlIdChanged();
  void dectCtrlTypeChanged();
  void dectButtonLedsChanged();
  void deviceStartedChanged();
  void connectedChanged();
  void gpiChanged();
  void gpoChanged();
  void inputSelectChanged();
  void deviceModeChanged();
  void nomLevelChanged();
  void ledChanged();
  void deviceFPIPChanged();
  void deviceFPPortChanged();
  void deviceTappedChannelChanged();
  void leds513qrChanged();
  void rtpStreamStateChanged();

  void screenRegionUpdated(QString device_id, int screen_id, int x, int y, int w, int h, QVariantList data);
  void screenCleared(QString device_id, int screen_id);
  void managementEnabled(QString device_id, bool enabled);
  void buttonLedUpdated(int button_idx, QColor color);
  void kv514BoardModify(int board_num, int board_type);
  void eraseDectId(int board_num);
  void rtpStreamStateModify(bool);
  void dectTypeModify(int board_num, int dect_contr_num, int type);
  void dectCtrlStateModify(int board_num, int dect_contr_num, bool state);
  void dectIdModify(int board_num, int dect_contr_num, QString dect_id);
  void deviceTypeModify(int device_type);
  void gpiModify(QVariantList gpi);
  void screenDect516NCtrlAction(int dectClientStateParamId, int numOfBoard, int dectContrNum, int user_val,
                                QString dectCtrlId);
  void screenJoystickAction(QString device_id, int screen_id, int joystick_id, int btn_direction, int btn_action);
  void menuJoystickAction(QString device_id, int joystick_id, int btn_direction, int btn_action);
  void gainJoystickAction(QString device_id, int joystick_id, int btn_direction, int btn_action);
  void dialerButtonAction(QString device_id, int button_id, int btn_direction, int btn_action);
  void tappedChannelChanged(int index);
  void abonentObjectsAssign(QString device_id, int screen_id, int joystick_id, QVariantList draggedObjects);
  void contextMenuCall(QString device_id, int screen_id, int joystick_id, QPointF event);
  void kv5xxRemoteWindowPos(QString device_id, float x, float y);

 public slots:
  // An empty id is refused.
  void setDeviceId(QString id);
  void setDeviceType(VastrelCommon::Ui::DeviceType type);
  void setKv514Boards(QList<VastrelCommon::Ui::Kv514BoardType> boardType);
  void setDectCtrlState(QList<QList<bool>> dectCtrlState);
  void setDectCtrlId(QList<QList<QString>> dectCtrlId);
  void setDectCtrlType(QList<QList<VastrelCommon::Ui::DectCtrlType>> dectCtrlType);
  void setDectButtonLeds(QList<QList<QList<QString>>> dectButtonLeds);
  void setDeviceStarted(bool enabled);
  void setConnected(bool connected);
  void setGpi(QVariantList gpi);
  void setGpo(QVariantList gpo);
  void setInputSelect(int input);
  void setDeviceMode(int mode);
  void setNomLevel(int level);
  void setLed(QVariantList led);
  void setDeviceFPIP(QString ip);
  void setDeviceFPPort(int port);
  void setDeviceTappedChannel(int channel);
  void setLeds513qr(QVariantList leds);
  void setRtpStreamState(bool state);

 private:
  QString deviceId_;
  VastrelCommon::Ui::DeviceType deviceType_;
  QList<VastrelCommon::Ui::Kv514BoardType> kv514Boards_;
  QList<QList<bool>> dectCtrlState_;
  QList<QList<QString>> dectCtrlId_;
  QList<QList<VastrelCommon::Ui::DectCtrlType>> dectCtrlType_;
  QList<QList<QList<QString>>> dectButtonLeds_;
  bool deviceStarted_ = false;
  bool connected_ = false;
  QVariantList gpi_;
  QVariantList gpo_;
  int inputSelect_ = 0;
  int deviceMode_ = 0;
  int nomLevel_ = 0;
  QVariantList led_;
  QString deviceFPIP_;
  int deviceFPPort_ = 9070;
  int deviceTappedChannel_ = 0;
  QVariantList leds513qr_;
  bool rtpStreamState_ = true;
};

}  // namespace Kv5xx
