/*
 * Converts the panel's shared running state to and from JSON and builds the state for a fresh
 * start. There are three sets of defaults that differ on purpose of use: the member initialisers,
 * the fallbacks in FromJson for missing keys, and the values of MakeDefaultEmuWorkState. A change
 * to one does not reach the others.
 */
#include "kv5xx/emu/core/EmuWorkState.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/Redundancy.h"
#include "vastrel_core/json/CoreEnums.h"
#include "vastrel_core/json/RtpQueueParams.h"

namespace Kv5xx {

void EmuWorkState::ToJson(JSON::Value& json) const {
  json.Item(L"Started").SetBool(Started);
  json.Item(L"ConnectedToServer").SetBool(ConnectedToServer);
  json.Item(L"AbonentId").SetString(AbonentId);
  json.Item(L"OutputGain").SetDouble(OutputGain);
  json.Item(L"InputGain").SetDouble(InputGain);
  json.Item(L"DeviceMode").SetInt32(DeviceMode);
  json.Item(L"InputSelect").SetInt32(InputSelect);
  json.Item(L"NominalLevel").SetDouble(NominalLevel);
  json.Item(L"OverflowLevel").SetDouble(OverflowLevel);
  json.Item(L"SilenceAudioThreshold").SetDouble(SilenceAudioThreshold);
  json.Item(L"SilenceCountThreshold").SetUInt32(SilenceCountThreshold);
  // The slot is written as a letter, so 1 gives "B". FromJson leaves the member as it was, so a
  // round trip into a new record ends with slot 0.
  json.Item(L"RedundancyRole").SetString(Redundancy::ServerIdToStr(static_cast<uint32_t>(RedundancyRole)));
  json.Item(L"ActiveServerIpAddr1").SetString(ActiveServerIpAddr1);
  json.Item(L"ActiveServerIpAddr2").SetString(ActiveServerIpAddr2);
  json.Item(L"ActiveServerRtpPort").SetUInt32(ActiveServerRtpPort);
  json.Item(L"ClientIpAddr1").SetString(ClientIpAddr1);
  json.Item(L"ClientIpAddr2").SetString(ClientIpAddr2);
  json.Item(L"ClientRtpPort").SetUInt32(ClientRtpPort);
  json.Item(L"SamplingRate").SetUInt32(SamplingRate);
  json.Item(L"ControlPort").SetUInt32(ControlPort);
  JSON::Value& lamps = json.Item(L"led");
  // Made an array before the loop, so that a state without lamps is still written as an empty
  // array.
  lamps.MakeArray();
  // A lamp is known only by its position in the array; three dark lamps become three objects with
  // colour 0.
  for (uint32_t color : led) lamps.Append(JSON::Object()).Item(L"color").SetUInt32(color);
  // The outputs are written as one number: with outputs 0 and 2 active the value is 1 + 4 = 5.
  json.Item(L"GPO").SetUInt64(GPO);
  json.Item(L"TappedChannel").SetUInt64(TappedChannel);
  json.Item(L"RtpAudioDataLengthMs").SetUInt32(RtpAudioDataLengthMs);
  Vastrel::Core::SerializeRtpIoSyncParams(RtpIoSyncParams, json.Item(L"RtpIoSyncParams"));
  json.Item(L"RtpSyncProtocolVer").SetInt32(RtpSyncProtocolVer);
  json.Item(L"RtpStreamState").SetBool(RtpStreamState);
  JSON::Value& format = json.Item(L"RtpAudioFormat");
  format.MakeObject();
  RtpAudioFormat.ToJson(format);
  json.Item(L"Enabled").SetBool(Enabled);
  json.Item(L"AbonentEnabled").SetBool(AbonentEnabled);
}

// Two kinds of fallback are mixed here. Fields with a constant fallback are reset when their key
// is missing, while those that pass their own member keep what the object held, so the result can
// depend on its earlier content.
bool EmuWorkState::FromJson(const JSON::Value& json) {
  Started = json.Get<bool>(L"Started", false);
  ConnectedToServer = json.Get<bool>(L"ConnectedToServer", false);
  Enabled = json.Get<bool>(L"Enabled", false);
  AbonentEnabled = json.Get<bool>(L"AbonentEnabled", false);
  AbonentId = json.Get<std::wstring>(L"AbonentId", L"");
  OutputGain = json.Get<float>(L"OutputGain", 0);
  InputGain = json.Get<float>(L"InputGain", 0);
  DeviceMode = json.Get<int32_t>(L"DeviceMode", 0);
  InputSelect = json.Get<int32_t>(L"InputSelect", 0);
  // A missing level reads as 12, but the 0 of a fresh start is written out and reads back as 0.
  NominalLevel = json.Get<float>(L"NominalLevel", kDefaultNominalLevel);
  OverflowLevel = json.Get<float>(L"OverflowLevel", OverflowLevel);
  SilenceAudioThreshold = json.Get<float>(L"SilenceAudioThreshold", SilenceAudioThreshold);
  SilenceCountThreshold = json.Get<uint32_t>(L"SilenceCountThreshold", SilenceCountThreshold);
  ActiveServerIpAddr1 = json.Get<std::wstring>(L"ActiveServerIpAddr1", ActiveServerIpAddr1);
  ActiveServerIpAddr2 = json.Get<std::wstring>(L"ActiveServerIpAddr2", ActiveServerIpAddr2);
  ActiveServerRtpPort = json.Get<uint32_t>(L"ActiveServerRtpPort", ActiveServerRtpPort);
  ClientIpAddr1 = json.Get<std::wstring>(L"ClientIpAddr1", ClientIpAddr1);
  ClientIpAddr2 = json.Get<std::wstring>(L"ClientIpAddr2", ClientIpAddr2);
  ClientRtpPort = json.Get<uint32_t>(L"ClientRtpPort", ClientRtpPort);
  SamplingRate = json.Get<uint32_t>(L"SamplingRate", SamplingRate);
  ControlPort = json.Get<uint32_t>(L"ControlPort", 0);
  json.GetArray<uint32_t>(L"led", led, [](const JSON::Value& lamp) { return lamp.At(L"color").AsUInt32(); });
  GPO = json.Get<uint64_t>(L"GPO", 0);
  TappedChannel = json.Get<uint64_t>(L"TappedChannel", 0);
  RtpAudioDataLengthMs = json.Get<uint32_t>(L"RtpAudioDataLengthMs", 2);

  const JSON::Value* sync = json.FindItem(L"RtpIoSyncParams");
  // Anything but an object, such as null or a number, is treated like a missing key and takes the
  // device defaults, which replace the parameters held so far.
  if (sync && sync->IsObject()) {
    Vastrel::Core::DeserializeRtpIoSyncParams(RtpIoSyncParams, *sync);
  } else {
    RtpIoSyncParams = Vastrel::Core::GetDefaultRtpIoSyncParams(Vastrel::Core::DeviceType::KV522);
  }
  RtpSyncProtocolVer = static_cast<int32_t>(json.Get<uint32_t>(L"RtpSyncProtocolVer", 0));

  const JSON::Value* format = json.FindItem(L"RtpAudioFormat");
  if (format && format->IsObject()) {
    RtpAudioFormat.FromJson(*format);
  } else {
    // Only without a format object does the top-level "Channels" count: a value of 2 then gives
    // PCM16Fixed at 16000 Hz with two channels. ToJson does not write this key.
    const int32_t channels = json.Get<int32_t>(L"Channels", 1);
    RtpAudioFormat = media::AudioFormat(media::AudioCodecType::PCM16Fixed, 16000, static_cast<uint32_t>(channels));
  }
  // Unlike the other flags read here, a missing stream state means true.
  RtpStreamState = json.Get<bool>(L"RtpStreamState", true);
  return true;
}

// Fields not named here keep their member initialisers, among them SamplingRate at 16000,
// RedundancyRole at 0 and the overflow and silence thresholds at 0.
EmuWorkState MakeDefaultEmuWorkState() {
  EmuWorkState state;
  state.Started = false;
  state.ConnectedToServer = false;
  state.Enabled = false;
  state.AbonentEnabled = false;
  state.AbonentId.clear();
  state.ActiveServerIpAddr2.clear();
  state.ClientIpAddr1.clear();
  state.ClientIpAddr2.clear();
  state.OutputGain = 0;
  state.InputGain = 0;
  state.DeviceMode = 0;
  state.InputSelect = 0;
  // Replaces the initialiser of 12, so the level is 0 until something sets it.
  state.NominalLevel = 0;
  // The list of a new state is empty, so this gives exactly three lamps, all with colour 0.
  state.led.resize(3, 0);
  state.ActiveServerIpAddr1 = L"127.0.0.1";
  state.ActiveServerRtpPort = 15351;
  state.ClientRtpPort = 13699;
  state.ControlPort = 0;
  state.GPO = 0;
  state.TappedChannel = 0;
  // Sets the resampler to None, where the member initialiser has Bez6.
  state.RtpIoSyncParams = Network::RtpIoSyncParams{Network::SyncScheme::NoSync, Network::ResamplerType::None};
  state.RtpAudioFormat = media::AudioFormat(media::AudioCodecType::PCM16Fixed, 16000, 1);
  state.RtpStreamState = true;
  state.RtpSyncProtocolVer = 1;
  // At 16000 Hz, 10 ms of mono audio is 160 samples, or 320 bytes at 16 bits each. A record read
  // without this key gets 2 ms instead, which is 32 samples.
  state.RtpAudioDataLengthMs = 10;
  return state;
}

STORAGE_REGISTER_VALUE_TYPE(EmuWorkState);

}  // namespace Kv5xx
