/*
 * Translates between unit-type codes and model names through one shared table, and turns a
 * received "dev_info" message into a plain DeviceInfo.
 */
#include "audiodevs/AmbrelinkDeviceInfo.h"

#include "core/EnumNameTable.h"
#include "json/transport/JsonMsgAsioDriver.h"

namespace Ambrelink {

namespace {

const cmn::EnumNameTable<int32_t>& UnitTypeNames() {
  static const cmn::EnumNameTable<int32_t> names({
      {int32_t(UnitType::Kv140), L"KV140"},
      {int32_t(UnitType::Kv260), L"KV260"},
      {int32_t(UnitType::Kv2), L"KV2"},
  });
  return names;
}

}  // namespace

std::wstring UnitTypeToText(int32_t code) { return UnitTypeNames().GetName(code); }

int32_t UnitTypeFromText(std::wstring_view text) { return UnitTypeNames().GetValue(text, 0); }

void MakeDeviceInfo(DeviceInfo& info, const Network::JsonMsgDevInfo& message) {
  info.unitType = UnitTypeFromText(message.unitType);
  info.unitId = message.unitId;
  info.hardware = int32_t(message.hardware);
  info.firmware = int32_t(message.firmware);
  info.software = int32_t(message.software);
  info.audioProtocol = int32_t(message.audioProtocol);
  info.controlProtocol = int32_t(message.controlProtocol);
  // Masked before narrowing: an announced 70000 is stored as 4464.
  info.rtpPort = uint16_t(message.rtpPort & 0xFFFF);
  info.inputs = int32_t(message.inputs);
  info.outputs = int32_t(message.outputs);
  // Must follow the unitType assignment above. An unknown name has become code 0, which is the
  // KV140 code, so it too gets 0 here, meaning no fixed rate.
  info.sampleRate = info.unitType != int32_t(UnitType::Kv140) ? 48000 : 0;
}

}  // namespace Ambrelink
