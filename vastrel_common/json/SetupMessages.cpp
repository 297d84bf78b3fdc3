/*
 * Writes and reads the login, connect and setup messages, each of which joins a core message with
 * a device-specific part in the same JSON object. BothParts runs the core part first and the
 * device part only if that succeeded. Login then handles three named keys of its own.
 */
#include "vastrel_common/json/SetupMessages.h"

#include <functional>

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

namespace Network::Vastrel {
namespace {

namespace vc = ::Vastrel::Core;
namespace vcm = ::VastrelCommon;

// The first failure of the two parts, else `ei`.
ErrInfo BothParts(ErrInfo&& core, const std::function<ErrInfo()>& device, ErrInfo& ei) {
  // The device part comes in as a callable so that it has not run yet when the core result is
  // checked; passing its result would run it even after a core failure.
  if (!core.IsOk()) return std::move(core);
  ErrInfo part = device();
  if (!part.IsOk()) return part;
  // This returns a copy, so the login methods can still pass their own ei on to GuardJsonAccess.
  return ei;
}

}  // namespace

ErrInfo JsonMsgLogin::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  ErrInfo parts = BothParts(Core::JsonMsgBasicLogin::Serialize(target), [&] { return SerializeDevicePart(target); }, ei);
  // The login's own keys are touched only after both parts succeeded.
  if (!parts.IsOk()) return parts;
  return GuardJsonAccess(ei, [&] {
    if (trunkOperationMode) vc::WriteName(target, L"trunk-operation-mode", *trunkOperationMode);
    if (trunkRole) vc::WriteName(target, L"trunk-role", *trunkRole);
    if (device5xxClass) vc::WriteName(target, L"device-5xx-class", *device5xxClass);
  });
}

ErrInfo JsonMsgLogin::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  ErrInfo parts =
      BothParts(Core::JsonMsgBasicLogin::Deserialize(source), [&] { return DeserializeDevicePart(source); }, ei);
  if (!parts.IsOk()) return parts;
  return GuardJsonAccess(ei, [&] {
    trunkOperationMode = vc::ReadOptionalName<vcm::TrunkOperationMode>(source, L"trunk-operation-mode");
    trunkRole = vc::ReadOptionalName<vcm::TrunkRole>(source, L"trunk-role");
    // The fallback name gives this member a value on every reading, while the two above can end up
    // empty. A login read without "device-5xx-class" and written again therefore carries the key,
    // as Hardware.
    device5xxClass = vc::ReadName<vcm::Ui::Kv5xxDeviceClass>(source, L"device-5xx-class", L"Hardware");
  });
}

ErrInfo JsonMsgConnect::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // There are no keys beyond the two parts, so the result of BothParts is the final one.
  return BothParts(Core::JsonMsgBasicConnect::Serialize(target), [&] { return SerializeDevicePart(target); }, ei);
}

ErrInfo JsonMsgConnect::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return BothParts(Core::JsonMsgBasicConnect::Deserialize(source), [&] { return DeserializeDevicePart(source); }, ei);
}

ErrInfo JsonMsgSetup::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return BothParts(Core::JsonMsgBasicSetup::Serialize(target), [&] { return SerializeDevicePart(target); }, ei);
}

ErrInfo JsonMsgSetup::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return BothParts(Core::JsonMsgBasicSetup::Deserialize(source), [&] { return DeserializeDevicePart(source); }, ei);
}

}  // namespace Network::Vastrel
