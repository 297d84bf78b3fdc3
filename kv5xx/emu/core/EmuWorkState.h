#pragma once
// Kv5xx::EmuWorkState: the running state of the emulated panel that the
// brain, its controllers and the window share: whether the panel is
// switched on and connected, what the server set up (abonent, gains, mode,
// levels, RTP addresses, ports, format and synchronisation), the lamps and
// the general-purpose outputs. Stored under "EmuWorkState0"
// (Kv5xx::EmuWorkStateKey) and kept in memory only: the brain excludes the
// type from the storage files and creates it anew at every start.
//
// JSON: one member per field; "RedundancyRole" is written ("A" or "B") and
// never read; "led" is an array of {"color"}; "RtpIoSyncParams" and
// "RtpAudioFormat" in the forms of their own types. Reading never fails: a
// missing or mistyped key reads as its default (see the field comments); a
// lamp that cannot be read ends the lamp list there.
//
// Thread affinity: none; a plain value. A stored value is never changed.

#include <cstdint>
#include <string>
#include <vector>

#include "media/AudioFormat.h"
#include "storage/TypedValue.h"
#include "vastrel_core/json/RtpSync.h"

namespace JSON {
class Value;
}

namespace Kv5xx {

inline constexpr wchar_t EmuWorkStateTypeId[] = L"EmuWorkState";

struct EmuWorkState {
  static constexpr float kDefaultNominalLevel = 12.0f;

  bool Started = false;  // the panel is switched on
  bool ConnectedToServer = false;
  bool Enabled = false;
  bool AbonentEnabled = false;
  std::wstring AbonentId;
  float OutputGain = 0;  // dB
  float InputGain = 0;   // dB
  int32_t DeviceMode = 0;
  int32_t InputSelect = 0;
  float NominalLevel = kDefaultNominalLevel;  // set by the server; missing: 12
  float OverflowLevel = 0;                    // missing: kept
  float SilenceAudioThreshold = 0;            // missing: kept
  uint32_t SilenceCountThreshold = 0;         // missing: kept
  int32_t RedundancyRole = 0;                 // server slot, 1 = B; never read
  std::wstring ActiveServerIpAddr1;           // missing: kept (also the next five)
  std::wstring ActiveServerIpAddr2;
  uint32_t ActiveServerRtpPort = 0;
  std::wstring ClientIpAddr1;
  std::wstring ClientIpAddr2;
  uint32_t ClientRtpPort = 0;
  uint32_t SamplingRate = 16000;  // Hz; missing: kept
  uint32_t ControlPort = 0;
  std::vector<uint32_t> led;  // one colour code per lamp
  uint64_t GPO = 0;           // bit n: general-purpose output n is active
  uint64_t TappedChannel = 0;
  uint32_t RtpAudioDataLengthMs = 2;  // missing: 2
  // Missing: the defaults of a KV522.
  Network::RtpIoSyncParams RtpIoSyncParams{Network::SyncScheme::NoSync, Network::ResamplerType::Bez6};
  int32_t RtpSyncProtocolVer = 0;
  // Missing: PCM16Fixed, 16000 Hz, the channel count of the top-level
  // "Channels" (default 1).
  media::AudioFormat RtpAudioFormat{media::AudioCodecType::PCM16Fixed, 16000, 1};
  bool RtpStreamState = true;

  // Every field, RedundancyRole included; floats by value (NaN is unequal).
  bool operator==(const EmuWorkState&) const = default;

  void ToJson(JSON::Value& json) const;
  bool FromJson(const JSON::Value& json);
};

// The state the brain stores at every start: switched off, no abonent,
// gains and levels 0, three dark lamps, the active server at
// 127.0.0.1:15351, the client RTP port 13699, no synchronisation, 10 ms of
// mono 16-bit 16 kHz audio per packet, synchronisation protocol 1.
EmuWorkState MakeDefaultEmuWorkState();

STORAGE_VALUE_TYPE(EmuWorkState, &EmuWorkStateTypeId);
using EmuWorkStateValue = Storage::TypedValue<EmuWorkState>;

}  // namespace Kv5xx
