#pragma once
// The application's "login", "connect" and "setup": the core messages of
// the same type names with the device-specific part after them, and for
// "login" three keys of its own ("trunk-operation-mode", "trunk-role",
// "device-5xx-class"). Writing and reading run the core part, then the
// device part, then the login's own keys, and stop at the first failure.
//
// Thread affinity: none; one thread uses a message at a time.

#include <optional>

#include "vastrel_common/json/DeviceSpecificSetupData.h"
#include "vastrel_core/json/CoreMessages.h"
#include "vastrel_core/json/JsonMsgBasicSetup.h"

namespace Network::Vastrel {

class JsonMsgLogin : public Core::JsonMsgBasicLogin, public DeviceSpecificSetupData {
 public:
  JsonMsgLogin() = default;
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  // Absent when missing or not a name of its table.
  std::optional<VastrelCommon::TrunkOperationMode> trunkOperationMode;  // "trunk-operation-mode"
  std::optional<VastrelCommon::TrunkRole> trunkRole;                    // "trunk-role"
  // Present after every reading: a missing or unknown name reads as Hardware.
  std::optional<VastrelCommon::Ui::Kv5xxDeviceClass> device5xxClass;    // "device-5xx-class"
};

class JsonMsgConnect : public Core::JsonMsgBasicConnect, public DeviceSpecificSetupData {
 public:
  JsonMsgConnect() = default;
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;
};

class JsonMsgSetup : public Core::JsonMsgBasicSetup, public DeviceSpecificSetupData {
 public:
  JsonMsgSetup() : Core::JsonMsgBasicSetup(L"setup") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;
};

}  // namespace Network::Vastrel
