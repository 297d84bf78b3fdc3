#pragma once
// Ambrelink::DeviceKv140: the KV140 unit, a DeviceBase that follows the
// unit's input selection (analog or AES), the input's sampling frequency,
// the analog level and, from control protocol 2 on, the bypass relay. Its
// face Ambrelink::IDeviceKv140 reads and sets them: every setting is sent,
// acknowledged, and read back from the unit's answer.
//
// Life cycle: that of DeviceBase; the model state returns to its defaults
// at Deinit. The destructor deinitialises.
//
// Failures: the face operations answer false for any failure (no
// acknowledgement, no answer within 2 s) and leave the model state as it
// was; SendMsgGetBypass and SendMsgGetState return the reason ("Device
// response timeout expired for expected \"bypass\"" or "...\"state\"").
//
// Thread affinity: that of DeviceBase. The model state is guarded by
// infoMutex; answers are applied on the connection's worker, the face
// operations run on the caller's thread and wait there.

#include <cstdint>

#include "audiodevs/AmbrelinkDeviceBase.h"

namespace Ambrelink {

class IDeviceKv140 {
 public:
  virtual ~IDeviceKv140() = default;
  // Sets the unit's sampling frequency (Hz) and reads its state back.
  virtual bool SetDeviceFreq(uint32_t frequency) = 0;
  // The input selection (0 analog, 1 AES), the analog level (0 +4 dBu, 1
  // -10 dBu) and the input's rate; with `query`, asked from the unit first.
  virtual bool GetInputState(int& select, int& gain, int& inputRate, bool query) = 0;
  // Selects the input (0 analog, 1 AES, else unchanged) and the level (0
  // +4 dBu, 1 -10 dBu, else unchanged) and reads the state back.
  virtual bool SetInput(int select, int gain) = 0;
  // 0 not known, 1 asked, 2 off, 3 on; with `query`, asked first.
  virtual bool GetBypass(int& bypass, bool query) = 0;
  // Switches the bypass and reads it back; units below control protocol 2
  // have no bypass and answer false.
  virtual bool SetBypass(bool on) = 0;
};

class DeviceKv140 : public DeviceBase, public IDeviceKv140 {
 public:
  static constexpr int kBypassUnknown = 0;
  static constexpr int kBypassAsked = 1;
  static constexpr int kBypassOff = 2;
  static constexpr int kBypassOn = 3;

  DeviceKv140(Network::INetManager* jsonNetManager, Network::INetManager* rtpNetManager);
  ~DeviceKv140() override;

  int GetUnitType() override { return int(UnitType::Kv140); }
  IDeviceKv140* AsKv140() override { return this; }

  bool SetDeviceFreq(uint32_t frequency) override;
  bool GetInputState(int& select, int& gain, int& inputRate, bool query) override;
  bool SetInput(int select, int gain) override;
  bool GetBypass(int& bypass, bool query) override;
  bool SetBypass(bool on) override;

  ErrInfo SendMsgGetBypass(bool wait);
  ErrInfo SendMsgGetState(bool wait);

  void OnMsgReceived(Network::IJsonUdpManager* source, const std::shared_ptr<Network::JsonMsg>& message,
                     const Network::SockAddr& from) override;

 protected:
  void OnConnected() override;
  void OnDisconnected() override;
  void OnState(const Network::JsonMsgState& message, const Network::SockAddr& from) override;

 private:
  // Sends `message` with the acknowledgement wait, then reads the state.
  bool SetAndReadState(const std::shared_ptr<Network::JsonMsg>& message);

  int inputSelect = 0;  // 0 analog, 1 AES
  int inputRate = 48000;
  int analogGain = 0;  // 0 +4 dBu, 1 -10 dBu
  int bypassState = kBypassUnknown;
  uint32_t lastBypassId = 0;
  uint32_t lastStateId = 0;
};

}  // namespace Ambrelink
