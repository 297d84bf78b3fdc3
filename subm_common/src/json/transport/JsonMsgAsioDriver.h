#pragma once
// The control protocol of the Ambrelink networked audio units: one JSON
// message per UDP datagram over the reliable JSON-over-UDP connection
// (JsonUdpConnect.h), whose envelope, acknowledgements and resends it uses.
// Here are the 21 message types with their body keys, the defaults of a
// new message, the factory that makes a message for a received type name,
// and the connection settings every Ambrelink connection uses.
//
// The host asks ("get_...", "set_...") and the unit answers with a message
// of its own type ("dev_info", "state", "inputs", "fm_freq", "fm_quality",
// "rds_data", "bypass"); the unit asks "get_time" and the host answers
// "cur_time". Every class writes and reads its whole body, whichever side
// sends it.
//
// Failures: writers fail only when the envelope does. Readers are
// forgiving except where a wrong value would mislead the host: a "dev_info"
// needs all ten keys with their kinds and 32-bit unsigned numbers, a
// "state" or "set_state" fails on a frequency above 32 bits, and a
// "cur_time" needs both times as 23-character texts ("Both time string
// parameters are mandatory for 'cur_time' message"). A message that fails
// to read is dropped by the connection.
//
// Thread affinity: as every JsonMsg, filled by one thread and only read
// once handed to a transport. The factory has no state and serves any
// thread.

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "json/transport/JsonMsg.h"
#include "json/transport/JsonUdpConnect.h"
#include "sockets/SockAddr.h"

namespace Network {

// Host to unit, to a broadcast address: who is there? Units answer
// "dev_info".
class JsonMsgDevFind : public JsonMsg {
 public:
  JsonMsgDevFind() : JsonMsg(L"dev_find") {}
};

class JsonMsgGetDevInfo : public JsonMsg {
 public:
  JsonMsgGetDevInfo() : JsonMsg(L"get_dev_info") {}
};

// What a unit is.
class JsonMsgDevInfo : public JsonMsg {
 public:
  JsonMsgDevInfo() : JsonMsg(L"dev_info") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring unitId;    // "unit_id": the unit's unique name
  std::wstring unitType;  // "unit_type": the model name
  uint32_t hardware = 1;
  uint32_t firmware = 1;
  uint32_t software = 1;
  uint32_t audioProtocol = 1;    // "audio_protocol": selects the RTP payload types
  uint32_t controlProtocol = 1;  // "control_protocol"
  uint32_t rtpPort = 0;          // "rtp_port": the unit's first RTP port
  uint32_t inputs = 0;           // streams from the unit
  uint32_t outputs = 0;          // streams to the unit
};

// One input of a unit: the source selected, the analog level and the
// sampling frequency (0: not given).
struct DeviceInputState {
  static constexpr uint32_t kSelectNone = 0;
  static constexpr uint32_t kSelectDigital = 1;  // "aes"
  static constexpr uint32_t kSelectAnalog = 2;   // "analog"
  static constexpr uint32_t kGainNone = 0;
  static constexpr uint32_t kGainMinus10dBu = 1;  // "-10dBu"
  static constexpr uint32_t kGainPlus4dBu = 2;    // "+4dBu"

  uint32_t select = kSelectNone;
  uint32_t gain = kGainNone;
  uint32_t freq = 0;

  bool operator==(const DeviceInputState&) const = default;
};

// The body of "state" and "set_state".
class JsonMsgStateBase : public JsonMsg {
 public:
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  uint32_t deviceFreq = 0;  // "device_freq", Hz; 0: not given
  std::vector<DeviceInputState> inputs;

 protected:
  explicit JsonMsgStateBase(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgGetState : public JsonMsg {
 public:
  JsonMsgGetState() : JsonMsg(L"get_state") {}
};

class JsonMsgSetState : public JsonMsgStateBase {
 public:
  JsonMsgSetState() : JsonMsgStateBase(L"set_state") {}
};

class JsonMsgState : public JsonMsgStateBase {
 public:
  JsonMsgState() : JsonMsgStateBase(L"state") {}
};

class JsonMsgGetInputs : public JsonMsg {
 public:
  JsonMsgGetInputs() : JsonMsg(L"get_inputs") {}
};

// Where one input's RTP stream is to go: not set (""), switched off ("off")
// or to an address and port.
struct DeviceInputDestination {
  bool isSet = false;
  SockAddr address;

  bool operator==(const DeviceInputDestination& other) const {
    return isSet == other.isSet && address.IsValid() == other.address.IsValid() &&
           (!address.IsValid() || address == other.address);
  }
};

class JsonMsgSetInputs : public JsonMsg {
 public:
  JsonMsgSetInputs() : JsonMsg(L"set_inputs") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<DeviceInputDestination> inputs;
};

// Where the unit sends each input's RTP stream (an address that is not set
// for none).
class JsonMsgInputs : public JsonMsg {
 public:
  JsonMsgInputs() : JsonMsg(L"inputs") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<SockAddr> inputs;
};

class JsonMsgGetFmFreq : public JsonMsg {
 public:
  JsonMsgGetFmFreq() : JsonMsg(L"get_fm_freq") {}
};

// The body of "fm_freq" and "set_fm_freq": one frequency per tuner, in the
// unit's own unit.
class JsonMsgFmFreqBase : public JsonMsg {
 public:
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<int32_t> freq;

 protected:
  explicit JsonMsgFmFreqBase(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgSetFmFreq : public JsonMsgFmFreqBase {
 public:
  JsonMsgSetFmFreq() : JsonMsgFmFreqBase(L"set_fm_freq") {}
};

class JsonMsgFmFreq : public JsonMsgFmFreqBase {
 public:
  JsonMsgFmFreq() : JsonMsgFmFreqBase(L"fm_freq") {}
};

class JsonMsgGetFmQuality : public JsonMsg {
 public:
  JsonMsgGetFmQuality() : JsonMsg(L"get_fm_quality") {}
};

// The reception figures of each tuner, passed through as the unit gives them.
class JsonMsgFmQuality : public JsonMsg {
 public:
  JsonMsgFmQuality() : JsonMsg(L"fm_quality") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<int32_t> rssi;
  std::vector<int32_t> snr;
  std::vector<int32_t> multipath;
  std::vector<int32_t> pilot;
  std::vector<int32_t> valid;
};

class JsonMsgGetRdsData : public JsonMsg {
 public:
  JsonMsgGetRdsData() : JsonMsg(L"get_rds_data") {}
};

// The RDS texts of each tuner.
class JsonMsgRdsData : public JsonMsg {
 public:
  JsonMsgRdsData() : JsonMsg(L"rds_data") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<std::wstring> psrv;  // programme service names
  std::vector<std::wstring> text;  // radio texts
  std::vector<std::wstring> time;  // RDS time texts
};

// Unit to host: what time is it? The host answers "cur_time".
class JsonMsgGetTime : public JsonMsg {
 public:
  JsonMsgGetTime() : JsonMsg(L"get_time") {}
};

// The host's local and UTC time, taken when the message is made.
class JsonMsgCurTime : public JsonMsg {
 public:
  // "YYYY/MM/DD hh:mm:ss.mmm"
  static constexpr size_t kTimeTextLength = 23;

  JsonMsgCurTime();
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  UnpackedValue localTime;  // "td"
  UnpackedValue utcTime;    // "utc"
};

// The body of "bypass" and "set_bypass": "on" or "off".
class JsonMsgBypassBase : public JsonMsg {
 public:
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  bool bypass = false;

 protected:
  explicit JsonMsgBypassBase(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgBypass : public JsonMsgBypassBase {
 public:
  JsonMsgBypass() : JsonMsgBypassBase(L"bypass") {}
};

class JsonMsgGetBypass : public JsonMsg {
 public:
  JsonMsgGetBypass() : JsonMsg(L"get_bypass") {}
};

class JsonMsgSetBypass : public JsonMsgBypassBase {
 public:
  JsonMsgSetBypass() : JsonMsgBypassBase(L"set_bypass") {}
};

// Makes the messages of the protocol by exact (case-sensitive) type name.
class AsioDriverJsonMsgFactory : public IJsonMsgFactory {
 public:
  // A new message with its defaults, or null for any other name.
  JsonMsg* Create(const std::wstring& type) override;

  // The one instance every Ambrelink connection uses.
  static AsioDriverJsonMsgFactory& GetInstance();
  // The 21 type names, in the protocol's order.
  static const std::vector<std::wstring>& GetTypeNames();
};

// The settings of every Ambrelink connection: 1472-byte datagrams, 300 ms
// acknowledgement time-out, 3 sends, 1300-byte attachment segments, no
// pings, the protocol's factory; `broadcast` for the discovery's socket.
JsonUdpConnectInfo MakeAsioDriverConnectInfo(bool broadcast);

}  // namespace Network
