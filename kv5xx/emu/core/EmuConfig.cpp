/*
 * Reads and writes the emulated device's record as JSON and makes the default record with a new
 * identity for each supported model. Model names serve as the keys of the identity map, so reading
 * depends on StrToDeviceType undoing DeviceTypeToStr. AddDefaultDeviceInfo serves both a file
 * without identities and the default record, which keeps the two alike.
 */
#include "kv5xx/emu/core/EmuConfig.h"

#include "core/Identifiers.h"
#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

namespace Kv5xx {

using Vastrel::Core::DeviceType;

void EmuDeviceInfo::ToJson(JSON::Value& json) const {
  json.Item(L"DeviceId").SetString(DeviceId);
  json.Item(L"DeviceName").SetString(DeviceName);
  json.Item(L"AbonentName").SetString(AbonentName);
}

void EmuDeviceInfo::FromJson(const JSON::Value& json) {
  DeviceId = Vastrel::Core::ReadText(json, L"DeviceId");
  DeviceName = Vastrel::Core::ReadText(json, L"DeviceName");
  AbonentName = Vastrel::Core::ReadText(json, L"AbonentName");
}

void Kv514Board::ToJson(JSON::Value& json) const {
  json.Item(L"BoardType").SetString(VastrelCommon::Kv514BoardTypeToStr(BoardType));
  JSON::Value& types = json.Item(L"DectCtrlType");
  types.MakeArray();
  // The three lists are written side by side with no link between them but position, and nothing
  // here makes their lengths equal.
  for (VastrelCommon::DectCtrlType type : DectCtrlType)
    types.Append(JSON::Value()).SetString(VastrelCommon::DectCtrlTypeToStr(type));
  Vastrel::Core::SetJson(json.Item(L"DectCtrlId"), DectCtrlId);
  JSON::Value& states = json.Item(L"DectCtrlState");
  states.MakeArray();
  for (bool state : DectCtrlState) states.Append(JSON::Value()).SetBool(state);
}

void Kv514Board::FromJson(const JSON::Value& json) {
  // Thrown out of the element reader in EmuConfig::FromJson, this ends the board list while the
  // rest of the record is still read.
  if (!json.IsObject()) throw JSON::Exception("KV514 board is not an object");
  BoardType = VastrelCommon::StrToKv514BoardType(Vastrel::Core::ReadText(json, L"BoardType"));
  json.GetArray<VastrelCommon::DectCtrlType>(L"DectCtrlType", DectCtrlType, [](const JSON::Value& element) {
    return VastrelCommon::StrToDectCtrlType(element.AsWStringView());
  });
  json.GetWStringArray(L"DectCtrlId", DectCtrlId);
  json.GetBoolArray(L"DectCtrlState", DectCtrlState);
}

// The RTP distortion is left out, so a record with distortion switched on does not compare equal
// to itself after being written and read back.
void EmuConfig::ToJson(JSON::Value& json) const {
  JSON::Value& infos = json.Item(L"DeviceInfo");
  infos.MakeObject();
  // The map is unordered, so the order of the models in the output is not fixed and must not be
  // relied on.
  for (const auto& [type, info] : DeviceInfo) info.ToJson(infos.Item(Vastrel::Core::DeviceTypeToStr(type)));
  json.Item(L"DeviceType").SetString(Vastrel::Core::DeviceTypeToStr(DeviceType));
  JSON::Value& boards = json.Item(L"Kv514Boards");
  boards.MakeArray();
  for (const Kv514Board& board : Kv514Boards) board.ToJson(boards.Append(JSON::Object()));
  json.Item(L"GPI").SetUInt64(GPI);
  json.Item(L"DeviceClass").SetString(Vastrel::Core::ToName(DeviceClass));
}

bool EmuConfig::FromJson(const JSON::Value& json) {
  const JSON::Value* infos = json.FindItem(L"DeviceInfo");
  // A named constant, so that the choice below yields a reference either way and no copy of the
  // DeviceInfo object is made.
  const JSON::Value empty = JSON::Object();
  // Raises "enumerate object{} items for non-object object" for a
  // DeviceInfo that is no object: such a file is not the emulator's.
  (infos ? *infos : empty).ForEachItem([this](const std::wstring& name, const JSON::Value& member) {
    EmuDeviceInfo info;
    info.FromJson(member);
    // Assignment replaces an entry the record already has for this model, and of two names that
    // map to the same type the one visited last wins.
    DeviceInfo[Vastrel::Core::StrToDeviceType(name)] = std::move(info);
  });
  // Only a wholly empty map is filled. A file that lists just KV511 keeps that single entry, and
  // the other 16 models get none.
  if (DeviceInfo.empty()) AddDefaultDeviceInfo(DeviceInfo);

  DeviceType = Vastrel::Core::StrToDeviceType(Vastrel::Core::ReadText(json, L"DeviceType"));
  json.GetArray<Kv514Board>(L"Kv514Boards", Kv514Boards, [](const JSON::Value& element) {
    Kv514Board board;
    board.FromJson(element);
    return board;
  });
  GPI = json.Get<uint64_t>(L"GPI", 0);

  const JSON::Value distort = json.Get<JSON::Value>(L"DistortRtpCfg", JSON::Object());
  DistortRtpCfg.On = distort.Get<bool>(L"On", false);
  DistortRtpCfg.Period = distort.Get<uint32_t>(L"Period", 0);
  DistortRtpCfg.Drop = distort.Get<uint32_t>(L"Drop", 0);
  DistortRtpCfg.Delay = distort.Get<uint32_t>(L"Delay", 0);
  return true;
}

const std::vector<DeviceType>& EmuDeviceInfoTypes() {
  // Built at the first call and kept until the program ends, so callers may hold on to the
  // reference; C++ makes this first initialisation thread-safe.
  static const std::vector<DeviceType> types = {
      DeviceType::KV511, DeviceType::KV512,  DeviceType::KV513, DeviceType::KV513QR, DeviceType::KV514,
      DeviceType::KV515, DeviceType::KV517,  DeviceType::KV518, DeviceType::KV520,   DeviceType::KV522,
      DeviceType::KV526, DeviceType::KV526Z, DeviceType::KV530, DeviceType::KV534,   DeviceType::KV542,
      DeviceType::KV550, DeviceType::KV550W};
  return types;
}

void AddDefaultDeviceInfo(EmuConfig::DeviceInfoMap& map) {
  for (DeviceType type : EmuDeviceInfoTypes()) {
    EmuDeviceInfo info;
    cmn::MakeUniqueTag(info.DeviceId);
    // A model already in the map is overwritten and so gets a new DeviceId. Call this only where
    // no identity has to be kept.
    map[type] = std::move(info);
  }
}

EmuConfig MakeDefaultEmuConfig() {
  // Kv514Boards is not set below, so it keeps the four empty boards of the constructor.
  EmuConfig config;
  config.DeviceInfo.clear();
  config.DeviceType = DeviceType::KV522;
  config.GPI = 0;
  config.DistortRtpCfg = Network::DistortRtpCfg();
  config.DeviceClass = VastrelCommon::Ui::Kv5xxDeviceClass::Emulator;
  AddDefaultDeviceInfo(config.DeviceInfo);
  return config;
}

STORAGE_REGISTER_VALUE_TYPE(EmuConfig);

}  // namespace Kv5xx
