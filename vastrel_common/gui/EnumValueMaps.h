#pragma once
// The value maps between stored core codes and the user-interface
// enumerations that the emulator's bridge objects read, and the lookups over
// them. Each lookup gives the table's value for a code and the table's
// fallback for a code it lacks; none fails.
//
// Core device types 9, 10 and 11 (the DECT controller models) have no UI
// device type and show as None; every UI device type has a core partner.
//
// Thread affinity: none; the tables are built before main and only read.

#include <cstdint>

#include "vastrel_common/gui/EnumValueMap.h"
#include "vastrel_common/gui/Enums.h"

namespace VastrelCommon {
namespace Ui {

extern const EnumValueMap<uint32_t, DeviceType> DeviceTypeMap;
extern const EnumValueMap<uint32_t, DectCtrlType> DectCtrlTypeMap;
extern const EnumValueMap<uint32_t, Kv514BoardType> Kv514BoardTypeMap;
extern const EnumValueMap<int32_t, NoiseReductionLevel> NoiseReductionLevelMap;
extern const EnumValueMap<int32_t, StreamingProtocol> StreamingProtocolMap;
extern const EnumValueMap<uint32_t, UiLanguage> UiLanguageMap;

// Core device type to UI device type (None for a type without a partner) and
// back (0 for a UI value outside the table).
DeviceType ToUiDeviceType(uint32_t coreType);
uint32_t ToCoreDeviceType(DeviceType uiType);

DectCtrlType ToUiDectCtrlType(uint32_t coreType);
uint32_t ToCoreDectCtrlType(DectCtrlType uiType);

Kv514BoardType ToUiKv514BoardType(uint32_t coreType);
uint32_t ToCoreKv514BoardType(Kv514BoardType uiType);

NoiseReductionLevel ToUiNoiseReductionLevel(int32_t coreLevel);
int32_t ToCoreNoiseReductionLevel(NoiseReductionLevel uiLevel);

StreamingProtocol ToUiStreamingProtocol(int32_t coreProtocol);
int32_t ToCoreStreamingProtocol(StreamingProtocol uiProtocol);

// Stored language code: 1 gives ru_RU, any other code en_US.
UiLanguage ToUiLanguage(uint32_t coreLanguage);
uint32_t ToCoreLanguage(UiLanguage uiLanguage);

}  // namespace Ui
}  // namespace VastrelCommon
