#pragma once
// What the window takes from the stored records when the brain has started:
// for now the panel's identity (model and device id) from the device
// record, which names the panel view, the window's title and its size.
//
// Thread affinity: GUI thread (the bridge's); the record is a stored copy
// that nobody changes.

namespace Kv5xx {

class QmlBridge;
struct EmuConfig;

void ApplyDeviceRecord(QmlBridge& bridge, const EmuConfig& config);

}  // namespace Kv5xx
