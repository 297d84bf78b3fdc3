#pragma once
// Kv5xx::EmuConfig: the emulated device. Which panel model the emulator
// plays (DeviceType), the identity it logs in with for each model
// (DeviceInfo, one entry per model so that switching models keeps every
// model's identity), the boards of the board-based KV514, the state of the
// general-purpose inputs, and the test distortion of the RTP send path.
// Stored under "EmuConfig0" (Kv5xx::EmuConfigKey).
//
// JSON: {"DeviceInfo": {"<device type>": {"DeviceId", "DeviceName",
// "AbonentName"}, ...}, "DeviceType", "Kv514Boards": [{"BoardType",
// "DectCtrlType", "DectCtrlId", "DectCtrlState"}], "GPI", "DeviceClass"}.
// "DistortRtpCfg" {"On", "Period", "Drop", "Delay"} is read and never
// written (a test setting put into the file by hand); "DeviceClass" is
// written and never read.
//
// Reading never rejects a file, with one exception: a "DeviceInfo" that is
// present but no object raises the JSON error "enumerate object{} items for
// non-object object", and the storage treats the file as unreadable. A
// missing or mistyped key reads as its default; a DeviceInfo left empty is
// filled with a fresh identity for each of the 17 models.
//
// Thread affinity: none; a plain value. A stored value is never changed.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtp/send/RtpDistort.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_core/json/CoreEnums.h"

namespace JSON {
class Value;
}

namespace Kv5xx {

inline constexpr wchar_t EmuConfigTypeId[] = L"EmuConfig";

// The identity the emulator uses when it plays one model.
struct EmuDeviceInfo {
  std::wstring DeviceId;
  std::wstring DeviceName;
  std::wstring AbonentName;

  bool operator==(const EmuDeviceInfo&) const = default;

  void ToJson(JSON::Value& json) const;
  // Each missing or mistyped key reads as the empty text.
  void FromJson(const JSON::Value& json);
};

// One board of the board-based KV514.
struct Kv514Board {
  VastrelCommon::Kv514BoardType BoardType = VastrelCommon::Kv514BoardType::None;
  std::vector<VastrelCommon::DectCtrlType> DectCtrlType = std::vector<VastrelCommon::DectCtrlType>(4);
  std::vector<std::wstring> DectCtrlId = std::vector<std::wstring>(4);
  std::vector<bool> DectCtrlState = std::vector<bool>(4, false);

  bool operator==(const Kv514Board&) const = default;

  void ToJson(JSON::Value& json) const;
  // Throws JSON::Exception when `json` is no object, which ends the reading
  // of the board list at this element. A missing list reads as empty.
  void FromJson(const JSON::Value& json);
};

struct EmuConfig {
  using DeviceInfoMap = std::unordered_map<Vastrel::Core::DeviceType, EmuDeviceInfo>;

  DeviceInfoMap DeviceInfo;
  Vastrel::Core::DeviceType DeviceType = Vastrel::Core::DeviceType::None;
  std::vector<Kv514Board> Kv514Boards = std::vector<Kv514Board>(4);
  uint64_t GPI = 0;  // bit n: general-purpose input n is active
  Network::DistortRtpCfg DistortRtpCfg;
  VastrelCommon::Ui::Kv5xxDeviceClass DeviceClass = VastrelCommon::Ui::Kv5xxDeviceClass::Emulator;

  // Every field, DistortRtpCfg and DeviceClass included.
  bool operator==(const EmuConfig&) const = default;

  void ToJson(JSON::Value& json) const;
  // True, or JSON::Exception for a "DeviceInfo" that is no object.
  bool FromJson(const JSON::Value& json);
};

// The models that get an identity of their own, in the order the entries are
// made: the 15 panels and the two KV514-based models; not the DECT
// controllers.
const std::vector<Vastrel::Core::DeviceType>& EmuDeviceInfoTypes();
// Adds to `map` one entry per type of EmuDeviceInfoTypes with a new DeviceId
// ("#" and 8 upper-case hexadecimal digits) and empty names.
void AddDefaultDeviceInfo(EmuConfig::DeviceInfoMap& map);

// The record the brain stores when none is stored: KV522, GPI 0, no
// distortion, class Emulator, fresh identities, the four constructor boards.
EmuConfig MakeDefaultEmuConfig();

STORAGE_VALUE_TYPE(EmuConfig, &EmuConfigTypeId);
using EmuConfigValue = Storage::TypedValue<EmuConfig>;

}  // namespace Kv5xx
