#pragma once
// Ambrelink::DeviceKv260: the KV260 unit, a DeviceBase whose inputs are FM
// tuners. It follows each tuner's frequency, reception quality and RDS
// texts; its face Ambrelink::IDeviceKv260 reads them (asking the unit first
// when told) and sets the frequencies. A new tuner starts at 100500, in the
// unit's own unit, until the unit reports. Answers whose lists do not have
// one entry per tuner are logged and ignored.
//
// Life cycle: that of DeviceBase; at connection the lists are sized to the
// tuners and asked for, at Deinit they are emptied. The destructor
// deinitialises.
//
// Failures: the face operations answer false for any failure and leave the
// model state as it was; the SendMsg... operations return the reason
// ("Device response timeout expired for expected \"fm_freq\"", ...).
//
// Thread affinity: that of DeviceBase; the tuner lists are guarded by
// infoMutex.

#include <cstdint>
#include <string>
#include <vector>

#include "audiodevs/AmbrelinkDeviceBase.h"

namespace Ambrelink {

struct FmQuality {
  int32_t rssi = 0;
  int32_t snr = 0;
  int32_t multipath = 0;
  int32_t pilot = 0;
  int32_t valid = 0;
};

struct RdsData {
  std::wstring psrv;
  std::wstring text;
  std::wstring time;
};

class IDeviceKv260 {
 public:
  virtual ~IDeviceKv260() = default;
  // One entry per tuner; with `query`, asked from the unit first.
  virtual bool GetFmFreq(std::vector<int32_t>& frequencies, bool query) = 0;
  // Sets the first GetInputCount frequencies and reads them back.
  virtual bool SetFmFreq(const std::vector<int32_t>& frequencies) = 0;
  virtual bool GetFmQuality(std::vector<FmQuality>& quality, bool query) = 0;
  virtual bool GetRdsData(std::vector<RdsData>& rds, bool query) = 0;
};

class DeviceKv260 : public DeviceBase, public IDeviceKv260 {
 public:
  // The frequency a tuner has until the unit reports one.
  static constexpr int32_t kInitialFrequency = 100500;

  DeviceKv260(Network::INetManager* jsonNetManager, Network::INetManager* rtpNetManager);
  ~DeviceKv260() override;

  int GetUnitType() override { return int(UnitType::Kv260); }
  IDeviceKv260* AsKv260() override { return this; }

  bool GetFmFreq(std::vector<int32_t>& frequencies, bool query) override;
  bool SetFmFreq(const std::vector<int32_t>& frequencies) override;
  bool GetFmQuality(std::vector<FmQuality>& quality, bool query) override;
  bool GetRdsData(std::vector<RdsData>& rds, bool query) override;

  ErrInfo SendMsgGetFmFreq(bool wait);
  ErrInfo SendMsgGetFmQuality(bool wait);
  ErrInfo SendMsgGetRdsData(bool wait);

  void OnMsgReceived(Network::IJsonUdpManager* source, const std::shared_ptr<Network::JsonMsg>& message,
                     const Network::SockAddr& from) override;

 protected:
  void OnConnected() override;
  void OnDisconnected() override;

 private:
  // Sends `request` with the acknowledgement wait and, with `wait`, waits
  // for `answerId` to change; `expected` names the answer in the time-out.
  ErrInfo Request(const std::shared_ptr<Network::JsonMsg>& request, const uint32_t& answerId, bool wait,
                  const wchar_t* expected);
  void OnFmFreq(const Network::JsonMsgFmFreq& message);
  void OnFmQuality(const Network::JsonMsgFmQuality& message);
  void OnRdsData(const Network::JsonMsgRdsData& message);

  std::vector<int32_t> tunerFreqs;
  std::vector<FmQuality> tunerQuality;
  std::vector<RdsData> rdsData;
  uint32_t lastFmFreqId = 0;
  uint32_t lastFmQualityId = 0;
  uint32_t lastRdsDataId = 0;
};

}  // namespace Ambrelink
