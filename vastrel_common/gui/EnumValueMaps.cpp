#include "vastrel_common/gui/EnumValueMaps.h"

namespace VastrelCommon {
namespace Ui {

const EnumValueMap<uint32_t, DeviceType> DeviceTypeMap({
    {0, DeviceType::None},     {1, DeviceType::KV514},    {3, DeviceType::Desktop},  {4, DeviceType::KV511},
    {5, DeviceType::KV512},    {6, DeviceType::KV513},    {7, DeviceType::KV513QR},  {8, DeviceType::KV515},
    {12, DeviceType::KV518},   {13, DeviceType::KV520},   {14, DeviceType::KV522},   {15, DeviceType::KV526},
    {16, DeviceType::KV526Z},  {17, DeviceType::KV530},   {18, DeviceType::KV534},   {21, DeviceType::KV542},
    {19, DeviceType::KV550},   {20, DeviceType::KV550W},  {22, DeviceType::SipProxy}, {23, DeviceType::Trunk},
    {24, DeviceType::Ingest},  {25, DeviceType::Virtual}, {26, DeviceType::DECT},    {2, DeviceType::KV517},
    {27, DeviceType::Zontra},
});

const EnumValueMap<uint32_t, DectCtrlType> DectCtrlTypeMap({
    {0, DectCtrlType::DECT_516},
    {1, DectCtrlType::DECT_516N},
    {2, DectCtrlType::DECT_516N2},
});

const EnumValueMap<uint32_t, Kv514BoardType> Kv514BoardTypeMap({
    {0, Kv514BoardType::None},
    {1, Kv514BoardType::AES},
    {2, Kv514BoardType::Analog},
    {3, Kv514BoardType::Dante},
    {4, Kv514BoardType::Dante_Ex},
    {5, Kv514BoardType::DECT},
    {6, Kv514BoardType::MIC},
});

const EnumValueMap<int32_t, NoiseReductionLevel> NoiseReductionLevelMap({
    {0, NoiseReductionLevel::Low},
    {1, NoiseReductionLevel::Moderate},
    {2, NoiseReductionLevel::High},
    {3, NoiseReductionLevel::VeryHigh},
});

const EnumValueMap<int32_t, StreamingProtocol> StreamingProtocolMap({
    {1, StreamingProtocol::RtpOverTcp},
    {0, StreamingProtocol::RtpOverUdp},
});

const EnumValueMap<uint32_t, UiLanguage> UiLanguageMap({
    {0, UiLanguage::en_US},
    {1, UiLanguage::ru_RU},
});

DeviceType ToUiDeviceType(uint32_t coreType) { return DeviceTypeMap.ToUi(coreType); }
uint32_t ToCoreDeviceType(DeviceType uiType) { return DeviceTypeMap.ToCore(uiType); }

DectCtrlType ToUiDectCtrlType(uint32_t coreType) { return DectCtrlTypeMap.ToUi(coreType); }
uint32_t ToCoreDectCtrlType(DectCtrlType uiType) { return DectCtrlTypeMap.ToCore(uiType); }

Kv514BoardType ToUiKv514BoardType(uint32_t coreType) { return Kv514BoardTypeMap.ToUi(coreType); }
uint32_t ToCoreKv514BoardType(Kv514BoardType uiType) { return Kv514BoardTypeMap.ToCore(uiType); }

NoiseReductionLevel ToUiNoiseReductionLevel(int32_t coreLevel) { return NoiseReductionLevelMap.ToUi(coreLevel); }
int32_t ToCoreNoiseReductionLevel(NoiseReductionLevel uiLevel) { return NoiseReductionLevelMap.ToCore(uiLevel); }

StreamingProtocol ToUiStreamingProtocol(int32_t coreProtocol) { return StreamingProtocolMap.ToUi(coreProtocol); }
int32_t ToCoreStreamingProtocol(StreamingProtocol uiProtocol) { return StreamingProtocolMap.ToCore(uiProtocol); }

UiLanguage ToUiLanguage(uint32_t coreLanguage) { return UiLanguageMap.ToUi(coreLanguage); }
uint32_t ToCoreLanguage(UiLanguage uiLanguage) { return UiLanguageMap.ToCore(uiLanguage); }

}  // namespace Ui
}  // namespace VastrelCommon
