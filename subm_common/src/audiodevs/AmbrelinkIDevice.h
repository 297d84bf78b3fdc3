#pragma once
// Ambrelink::IDevice: one connected Ambrelink unit as the audio devices see
// it. Init connects to the unit's control port and reads what the unit is;
// Start opens its RTP audio and from then on calls the exchange function once
// per block of GetFrameSize frames on the device's own audio thread, with one
// pointer to a block of 32-bit floats per unit channel (two channels per
// input and per output stream; channel c of stream k is entry 2k + c). Stop
// ends the audio and joins that thread; Deinit stops when running and
// disconnects. The model classes implement it and are made by unit type.
//
// Failure promises: Init and Start return the reason of a failure as an
// ErrInfo and leave the device as before (not connected, not started).
//
// Thread affinity: Init, Deinit, Start and Stop come from one controlling
// thread at a time; the getters may be called from any thread. Stop and
// Deinit wait for the audio thread, so they must not be called while holding
// a lock that the exchange function takes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "core/ErrInfo.h"

namespace Network {
class JsonMsg;
}

namespace Ambrelink {

class IDeviceKv140;
class IDeviceKv260;
class IDeviceKv2;

// One exchange: the unit's captured channels, the channels to play, and the
// frames per channel. The consumer fills the playback blocks, or, when the
// unit was started without playback blocks of its own, points the entries
// at blocks it keeps until the next exchange (a null entry plays silence).
using ExchangeFunction =
    std::function<void(const std::vector<float*>& capture, std::vector<float*>& playback, uint32_t frames)>;
using CaptureProviderFunction = std::function<void(const std::vector<float*>& capture, uint32_t frames)>;

struct DeviceConnectParams {
  std::wstring deviceHost;  // the unit's IPv4 address as dotted text
  uint16_t devicePort = 15001;
  std::wstring localHost;  // the host address to bind
  uint16_t localPort = 0;
  std::function<void(const std::shared_ptr<Network::JsonMsg>& message)> messageObserver;
};

struct DeviceStartParams {
  uint16_t rtpBasePort = 0;
  uint32_t recvQueueFrames = 20;
  uint32_t recvDelayFrames = 10;
  ExchangeFunction exchange;
  CaptureProviderFunction captureProvider;
  bool ownPlaybackBuffers = true;
};

class IDevice {
 public:
  virtual ~IDevice() = default;
  virtual ErrInfo Init(const DeviceConnectParams& params) = 0;
  virtual void Deinit() = 0;
  virtual ErrInfo Start(const DeviceStartParams& params) = 0;
  virtual void Stop() = 0;
  virtual int GetUnitType() = 0;
  // 0 not connected, 1 connected, 2 started.
  virtual int GetState() = 0;
  virtual const std::wstring& GetUnitId() = 0;
  virtual const DeviceInfo& GetDeviceInfo() = 0;
  virtual int GetInputCount() = 0;
  virtual int GetOutputCount() = 0;
  // Frames per channel and block.
  virtual int GetFrameSize() = 0;
  virtual int GetSampleRate() = 0;
  virtual IDeviceKv140* AsKv140() = 0;
  virtual IDeviceKv260* AsKv260() = 0;
  virtual IDeviceKv2* AsKv2() = 0;
};

}  // namespace Ambrelink
