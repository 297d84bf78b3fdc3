#pragma once
// Ambrelink::DeviceKv2: the KV2 unit, a DeviceBase with nothing of its own.
// It is never asked for its state and runs at 48000 Hz.
//
// Life cycle and thread affinity: those of DeviceBase; the destructor
// deinitialises.

#include "audiodevs/AmbrelinkDeviceBase.h"

namespace Ambrelink {

class IDeviceKv2 {
 public:
  virtual ~IDeviceKv2() = default;
};

class DeviceKv2 : public DeviceBase, public IDeviceKv2 {
 public:
  DeviceKv2(Network::INetManager* jsonNetManager, Network::INetManager* rtpNetManager)
      : DeviceBase(jsonNetManager, rtpNetManager) {}
  ~DeviceKv2() override { Deinit(); }

  int GetUnitType() override { return int(UnitType::Kv2); }
  IDeviceKv2* AsKv2() override { return this; }

 protected:
  void OnConnected() override {}
  void OnDisconnected() override {}
};

}  // namespace Ambrelink
