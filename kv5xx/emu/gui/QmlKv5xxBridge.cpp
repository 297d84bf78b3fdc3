/*
 * Keeps one panel's state and turns each real change of it into a change signal. Control enters
 * through the setters, which hand the member and the new value to StoreIfDiffers and emit only
 * when it reports a change. The DECT operations that alter several entries edit copies of the
 * nested lists and pass them through the same setters, so one call gives at most one change signal
 * per property. Screen bytes and key lamp colours take another path: they are converted and
 * emitted without being stored, so a view that connects later does not get them.
 */
#include "kv5xx/emu/gui/QmlKv5xxBridge.h"

#include "kv5xx/emu/gui/StoreIfDiffers.h"
#include "vastrel_common/gui/EnumValueMaps.h"
#include "vastrel_common/json/DeviceTypeRules.h"

namespace Kv5xx {

namespace {

namespace ui = VastrelCommon::Ui;

// The rows are equal copies, so Matrix(false) gives 4 rows of 4 false values. QList shares data
// until a write, so changing one row later leaves the others as they were.
template <class T>
QList<QList<T>> Matrix(T value) {
  return QList<QList<T>>(QmlKv5xxBridge::kBoardCount,
                         QList<T>(QmlKv5xxBridge::kDectControllersPerBoard, value));
}

// The round brackets pick the constructor taking a size and a fill value; braces would build a
// list holding the two arguments. A count of 0 gives an empty list.
QVariantList FalseLines(uint32_t count) { return QVariantList(static_cast<qsizetype>(count), QVariant(false)); }

// The lamps of one controller in `leds`, or null when the lists do not
// reach that far.
QList<QString>* ControllerLamps(QList<QList<QList<QString>>>& leds, int board, int controller) {
  if (board < 0 || board >= leds.size()) return nullptr;
  // The non-const index detaches `leds` from any list it shares data with, so writes through the
  // returned pointer stay in the caller's copy. The pointer holds only while that copy lives and
  // is not resized.
  QList<QList<QString>>& controllers = leds[board];
  if (controller < 0 || controller >= controllers.size()) return nullptr;
  return &controllers[controller];
}

}  // namespace

// The DECT lists get their full size here, 4 x 4 x 4 = 64 dark lamps for instance, so views can
// index them before any setter has run.
QmlKv5xxBridge::QmlKv5xxBridge(QObject* parent)
    : QObject(parent),
      deviceId_(QStringLiteral("Test ID")),
      deviceType_(ui::DeviceType::None),
      kv514Boards_(kBoardCount, ui::Kv514BoardType::None),
      dectCtrlState_(Matrix(false)),
      dectCtrlId_(Matrix(QString())),
      dectCtrlType_(Matrix(ui::DectCtrlType::DECT_516)),
      dectButtonLeds_(kBoardCount, QList<QList<QString>>(kDectControllersPerBoard,
                                                         QList<QString>(kDectButtonsPerController, kLampDark))),
      led_{0, 0, 0},
      deviceFPIP_(QStringLiteral("127.0.0.1")) {
  // The line counts follow the initial device type. A later setDeviceType leaves both lists alone;
  // their lengths then change only through setGpi and setGpo.
  const uint32_t coreType = ui::ToCoreDeviceType(deviceType_);
  gpi_ = FalseLines(VastrelCommon::GetGpiCount(coreType));
  gpo_ = FalseLines(VastrelCommon::GetGpoCount(coreType));
}

QmlKv5xxBridge::~QmlKv5xxBridge() = default;

void QmlKv5xxBridge::setDeviceId(QString id) {
  if (id.isEmpty()) return;
  // The value is stored before the signal goes out, so a directly connected slot that reads the
  // property back sees the new id.
  if (StoreIfDiffers(deviceId_, id)) emit deviceIdChanged();
}

void QmlKv5xxBridge::setDeviceType(ui::DeviceType type) {
  if (StoreIfDiffers(deviceType_, type)) emit deviceTypeChanged();
}

void QmlKv5xxBridge::setKv514Boards(QList<ui::Kv514BoardType> boardType) {
  if (StoreIfDiffers(kv514Boards_, boardType)) emit kv514BoardsChanged();
}

// Lists of any shape are accepted, which is why the methods below check sizes before they index.
void QmlKv5xxBridge::setDectCtrlState(QList<QList<bool>> dectCtrlState) {
  if (StoreIfDiffers(dectCtrlState_, dectCtrlState)) emit dectCtrlStateChanged();
}

void QmlKv5xxBridge::setDectCtrlId(QList<QList<QString>> dectCtrlId) {
  if (StoreIfDiffers(dectCtrlId_, dectCtrlId)) emit dectCtrlIdChanged();
}

void QmlKv5xxBridge::setDectCtrlType(QList<QList<ui::DectCtrlType>> dectCtrlType) {
  if (StoreIfDiffers(dectCtrlType_, dectCtrlType)) emit dectCtrlTypeChanged();
}

void QmlKv5xxBridge::setDectButtonLeds(QList<QList<QList<QString>>> dectButtonLeds) {
  if (StoreIfDiffers(dectButtonLeds_, dectButtonLeds)) emit dectButtonLedsChanged();
}

void QmlKv5xxBridge::setDeviceStarted(bool enabled) {
  if (StoreIfDiffers(deviceStarted_, enabled)) emit deviceStartedChanged();
}

void QmlKv5xxBridge::setConnected(bool connected) {
  if (StoreIfDiffers(connected_, connected)) emit connectedChanged();
}

void QmlKv5xxBridge::setGpi(QVariantList gpi) {
  if (StoreIfDiffers(gpi_, gpi)) emit gpiChanged();
}

void QmlKv5xxBridge::setGpo(QVariantList gpo) {
  if (StoreIfDiffers(gpo_, gpo)) emit gpoChanged();
}

void QmlKv5xxBridge::setInputSelect(int input) {
  if (StoreIfDiffers(inputSelect_, input)) emit inputSelectChanged();
}

void QmlKv5xxBridge::setDeviceMode(int mode) {
  if (StoreIfDiffers(deviceMode_, mode)) emit deviceModeChanged();
}

void QmlKv5xxBridge::setNomLevel(int level) {
  if (StoreIfDiffers(nomLevel_, level)) emit nomLevelChanged();
}

void QmlKv5xxBridge::setLed(QVariantList led) {
  if (StoreIfDiffers(led_, led)) emit ledChanged();
}

void QmlKv5xxBridge::setDeviceFPIP(QString ip) {
  if (StoreIfDiffers(deviceFPIP_, ip)) emit deviceFPIPChanged();
}

void QmlKv5xxBridge::setDeviceFPPort(int port) {
  if (StoreIfDiffers(deviceFPPort_, port)) emit deviceFPPortChanged();
}

void QmlKv5xxBridge::setDeviceTappedChannel(int channel) {
  if (StoreIfDiffers(deviceTappedChannel_, channel)) emit deviceTappedChannelChanged();
}

void QmlKv5xxBridge::setLeds513qr(QVariantList leds) {
  if (StoreIfDiffers(leds513qr_, leds)) emit leds513qrChanged();
}

void QmlKv5xxBridge::setRtpStreamState(bool state) {
  if (StoreIfDiffers(rtpStreamState_, state)) emit rtpStreamStateChanged();
}

void QmlKv5xxBridge::screenDect516NSetLed(int numOfBoard, int dectContrNum, int buttonNumber) {
  if (dectContrNum == 0) return;
  // The edit must be made on a copy: written straight into dectButtonLeds_, it would leave the
  // setter no difference to find and no signal would follow.
  QList<QList<QList<QString>>> leds = dectButtonLeds_;
  QList<QString>* lamps = ControllerLamps(leds, numOfBoard, dectContrNum - 1);
  if (!lamps) return;
  // With `buttonNumber` 5 (binary 0101), lamps 0 and 2 turn lit and lamps 1 and 3 dark. Bits above
  // the lowest four have no effect.
  for (int i = 0; i < kDectButtonsPerController && i < lamps->size(); ++i) {
    (*lamps)[i] = (buttonNumber & (1 << i)) ? kLampLit : kLampDark;
  }
  setDectButtonLeds(leds);
}

void QmlKv5xxBridge::turnOffAllDect() {
  // Both copies are taken before the first signal and stored after the last one, so a directly
  // connected slot still reads the old states during the loop, and anything it writes to these two
  // properties is replaced at the end.
  QList<QList<bool>> states = dectCtrlState_;
  QList<QList<QList<QString>>> leds = dectButtonLeds_;
  const int disappear = static_cast<int>(ui::DectClientStateParamId::DectUnitDisappear);
  for (int board = 0; board < kBoardCount && board < states.size(); ++board) {
    QList<bool>& boardStates = states[board];
    for (int controller = 0; controller < kDectControllersPerBoard && controller < boardStates.size();
         ++controller) {
      if (!boardStates[controller]) continue;
      // Stays empty when the id lists are shorter than the state lists; the action still goes out.
      QString dectId;
      if (board < dectCtrlId_.size() && controller < dectCtrlId_[board].size()) {
        dectId = dectCtrlId_[board][controller];
      }
      // Board and controller are counted from 0 here, while screenDect516NSetLed takes its
      // controller counted from 1.
      emit screenDect516NCtrlAction(disappear, board, controller, 0, dectId);
      if (QList<QString>* lamps = ControllerLamps(leds, board, controller)) {
        for (int i = 0; i < kDectButtonsPerController && i < lamps->size(); ++i) (*lamps)[i] = kLampDark;
      }
      boardStates[controller] = false;
    }
  }
  setDectCtrlState(states);
  setDectButtonLeds(leds);
}

void QmlKv5xxBridge::resetDectCtrId() {
  // The next setDectCtrlId compares against these emptied ids, so it signals even when it brings
  // back the same non-empty ids as before.
  for (QList<QString>& ids : dectCtrlId_) ids = QList<QString>(kDectControllersPerBoard, QString());
}

int QmlKv5xxBridge::startMonitorDevice(QString) { return 0; }

bool QmlKv5xxBridge::isProductEmulator() const { return false; }

void QmlKv5xxBridge::clearScreen(QString deviceId, int screenId) { emit screenCleared(deviceId, screenId); }

void QmlKv5xxBridge::updateScreenRegion(QString deviceId, int screenId, int x, int y, int w, int h,
                                        const uint8_t* bytes, size_t count) {
  QVariantList data;
  data.reserve(static_cast<qsizetype>(count));
  // Byte 0x7F becomes 127, 0x80 becomes -128 and 0xFF becomes -1. The outer cast stores a plain
  // int in the variant. The bytes are copied, so the caller's buffer is needed only for the
  // duration of this call.
  for (size_t i = 0; i < count; ++i) data.append(static_cast<int>(static_cast<int8_t>(bytes[i])));
  emit screenRegionUpdated(deviceId, screenId, x, y, w, h, data);
}

void QmlKv5xxBridge::updateButtonLed(int buttonIndex, int red, int green, int blue) {
  if (buttonIndex < 0) return;
  // The mapping uses the type held at the time of the call, so a KV520 must have its type set
  // before its lamp updates arrive.
  if (deviceType_ == ui::DeviceType::KV520) {
    // The KV520's two lamps.
    if (buttonIndex == 4) {
      buttonIndex = 0;
    } else if (buttonIndex == 3) {
      buttonIndex = 1;
    } else {
      return;
    }
  }
  emit buttonLedUpdated(buttonIndex, QColor(red, green, blue, 255));
}

}  // namespace Kv5xx
