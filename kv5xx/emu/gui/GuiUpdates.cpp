#include "kv5xx/emu/gui/GuiUpdates.h"

#include <QtCore/QString>

#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "vastrel_common/gui/EnumValueMaps.h"

namespace Kv5xx {

void ApplyDeviceRecord(QmlBridge& bridge, const EmuConfig& config) {
  const auto info = config.DeviceInfo.find(config.DeviceType);
  if (info != config.DeviceInfo.end()) bridge.setDeviceId(QString::fromStdWString(info->second.DeviceId));
  bridge.setDeviceType(VastrelCommon::Ui::ToUiDeviceType(static_cast<uint32_t>(config.DeviceType)));
}

}  // namespace Kv5xx
