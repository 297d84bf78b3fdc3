/*
 * Maps the receive-queue and synchronisation records to JSON objects and back, with enum values
 * travelling as names. The queue functions handle the two delays themselves and pass the nested
 * object to the stretch-buffer pair, which also works alone. As the results are constant, a caller
 * cannot learn from them that a key was missing.
 */
#include "vastrel_core/json/RtpQueueParams.h"

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

namespace Vastrel::Core {

bool SerializeStretchBufferParams(const Network::StretchBufferParams& params, JSON::Value& target) {
  WriteName(target, L"Type", params.type);
  target.Item(L"Args").SetString(params.args);
  return true;
}

bool DeserializeStretchBufferParams(Network::StretchBufferParams& params, const JSON::Value& source) {
  // The type and the arguments are replaced even when their keys are missing, unlike the delays of
  // the queue record.
  params.type = ReadName<Network::StretchBufferType>(source, L"Type", L"Default");
  params.args = source.Get<std::wstring>(L"Args", std::wstring());
  return true;
}

bool SerializeRtpQueueParams(const Network::RtpQueueParams& params, JSON::Value& target) {
  target.Item(L"RecvDelayMax").SetUInt32(params.recvDelayMax);
  target.Item(L"RecvDelay").SetUInt32(params.recvDelay);
  return SerializeStretchBufferParams(params.stretchBufferParams, target.Item(L"StretchBufferParams"));
}

bool DeserializeRtpQueueParams(Network::RtpQueueParams& params, const JSON::Value& source) {
  // The present value serves as the default, so an empty object read into a fresh record leaves 30
  // and 15.
  params.recvDelayMax = source.Get<uint32_t>(L"RecvDelayMax", params.recvDelayMax);
  params.recvDelay = source.Get<uint32_t>(L"RecvDelay", params.recvDelay);
  // A missing inner object is read as an empty one, which resets the stretch buffer to "Default"
  // without arguments.
  return DeserializeStretchBufferParams(params.stretchBufferParams,
                                        source.Get<JSON::Value>(L"StretchBufferParams", JSON::Object()));
}

bool SerializeRtpIoSyncParams(const Network::RtpIoSyncParams& params, JSON::Value& target) {
  WriteName(target, L"Scheme", params.scheme);
  WriteName(target, L"ResamplerType", params.resamplerType);
  return true;
}

bool DeserializeRtpIoSyncParams(Network::RtpIoSyncParams& params, const JSON::Value& source) {
  params.scheme = ReadName<Network::SyncScheme>(source, L"Scheme", L"NoSync");
  params.resamplerType = ReadName<Network::ResamplerType>(source, L"ResamplerType", L"None");
  return true;
}

}  // namespace Vastrel::Core
