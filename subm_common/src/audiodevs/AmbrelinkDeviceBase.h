#pragma once
// Ambrelink::DeviceBase: one connected Ambrelink unit as the host sees it,
// the common part of the model classes (AmbrelinkDeviceKv140.h,
// AmbrelinkDeviceKv260.h, AmbrelinkDeviceKv2.h). Init opens the JSON-over-UDP
// control connection to the unit, asks what it is ("get_dev_info") and at
// which rate it runs ("get_state"); Start tells the unit where to send its
// input streams ("set_inputs") and moves the audio both ways as RTP through
// an RTP audio manager, whose receive clock ticks the device once per block
// of 192 frames (OnSync): the received channels are read, handed with the
// playback channels to the exchange function, and the playback channels
// are sent. Each stream carries two channels; channel c of stream k is
// entry 2k + c of the buffer lists.
//
// Requests wait for their acknowledgement and for their answer at most
// 2000 ms each. An acknowledgement wait looks for its message id among the
// ids acknowledged lately, so an acknowledgement of another message that
// arrives in between cannot hide it. Only the unit's own address is heard
// (the connection drops messages from anyone else), and a "dev_info" that
// announces more than 32 inputs or outputs is refused and logged: those
// counts size the buffers and the RTP channels.
//
// Life cycle: state 0 (not connected) -> Init -> 1 (connected) -> Start ->
// 2 (started) -> Stop -> 1 -> Deinit -> 0. The control connection lives from
// Init to Deinit (or a failed Init), the RTP audio manager from Start to Stop
// (or a failed Start). A model's destructor deinitialises while its own
// part still exists.
//
// Failures are ErrInfo values: "Can not init object, device already
// connected", "Can not create objects", "Ambrelink device Init() : Timeout
// on response to 'get_dev_info'" (or 'get_state'), "Cannot start: device not
// connected", "Cannot start: invalid sample frequency", and "Ambrelink device
// : send '<type>' : Timeout on 'ack' response". A failed Init leaves the
// device not connected and without connection; a failed Start leaves it
// connected without RTP audio manager.
//
// Thread affinity: Init, Deinit, Start, Stop and the model's face operations
// run on the caller's thread, one at a time. Messages and acknowledgements
// arrive on the connection's worker; ackMutex guards the acknowledged ids,
// infoMutex the description, the input destinations and the model state,
// and no handler calls out while holding either. OnSync runs on the RTP
// socket service's thread, takes no lock of the device and allocates
// nothing; Stop returns only once no tick runs any more (closing the RTP
// sockets waits for a tick in progress), so the exchange function must not
// be waiting for a lock that the caller of Stop holds.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audiodevs/AmbrelinkIDevice.h"
#include "core/ErrInfo.h"
#include "core/SyncInterfaces.h"
#include "json/transport/JsonMsgAsioDriver.h"
#include "json/transport/JsonUdpManager.h"
#include "sockets/SockAddr.h"

class IDebugLog;

namespace Network {
class INetManager;
class IJsonUdpConnect;
class RtpAudioManager;
}  // namespace Network

namespace Ambrelink {

class DeviceBase : public Network::IJsonUdpReceiver, public IDevice, public Network::ISyncTarget {
 public:
  // Frames per channel and tick, for every model.
  static constexpr int kFrameSize = 192;
  // The longest wait for an acknowledgement and for an answer.
  static constexpr std::chrono::milliseconds kWaitTime{2000};
  // The most input or output streams a unit may announce.
  static constexpr int32_t kMaxStreams = 32;

  ~DeviceBase() override;
  DeviceBase(const DeviceBase&) = delete;
  DeviceBase& operator=(const DeviceBase&) = delete;

  // IDevice
  ErrInfo Init(const DeviceConnectParams& params) override;
  void Deinit() override;
  ErrInfo Start(const DeviceStartParams& params) override;
  void Stop() override;
  int GetState() override { return state.load(); }
  const std::wstring& GetUnitId() override { return info.unitId; }
  const DeviceInfo& GetDeviceInfo() override { return info; }
  int GetInputCount() override;
  int GetOutputCount() override;
  int GetFrameSize() override { return kFrameSize; }
  int GetSampleRate() override;
  IDeviceKv140* AsKv140() override { return nullptr; }
  IDeviceKv260* AsKv260() override { return nullptr; }
  IDeviceKv2* AsKv2() override { return nullptr; }

  // IJsonUdpReceiver: the acknowledgement handler, the message handler and
  // the error handler (errors of the connection are ignored).
  void OnMsgSent(Network::IJsonUdpManager* source, const std::shared_ptr<Network::JsonMsg>& message) override;
  void OnMsgReceived(Network::IJsonUdpManager* source, const std::shared_ptr<Network::JsonMsg>& message,
                     const Network::SockAddr& from) override;
  void OnError(Network::IJsonUdpManager* source, ErrInfo error) override;

  // Sends one message to the unit; with `wait`, waits for its
  // acknowledgement.
  ErrInfo SendMessageToDevice(const std::shared_ptr<Network::JsonMsg>& message, bool wait);
  // True once the message with `id` was acknowledged (also before the
  // call), false when that did not happen within kWaitTime.
  bool WaitForAck(uint32_t id);
  virtual ErrInfo RequestDevInfo(bool wait);
  ErrInfo RequestState(bool wait);
  ErrInfo RequestInputs(bool wait);
  // True at once when `condition` holds, else after it came to hold within
  // kWaitTime; false on time-out. `condition` runs under infoMutex.
  bool WaitForAnswer(const std::function<bool()>& condition);

  // One tick of the RTP audio manager.
  void OnSync(Network::ISyncSource* source, int64_t time, uint32_t frequency) override;

  // The RTP payload type of the send channels for a rate and audio
  // protocol; 0 for a rate other than 48000 and 44100.
  static uint8_t ChoosePayloadType(int32_t sampleRate, int32_t audioProtocol);
  // The destinations of the last "inputs" message.
  std::vector<Network::SockAddr> GetInputDestinations();

 protected:
  DeviceBase(Network::INetManager* jsonNetManager, Network::INetManager* rtpNetManager);

  // Model hooks: at the end of a successful Init and at Deinit.
  virtual void OnConnected() = 0;
  virtual void OnDisconnected() = 0;
  virtual void OnDevInfo(const Network::JsonMsgDevInfo& message, const Network::SockAddr& from);
  virtual void OnState(const Network::JsonMsgState& message, const Network::SockAddr& from);
  virtual void OnInputs(const Network::JsonMsgInputs& message, const Network::SockAddr& from);
  virtual void OnGetTime(const Network::JsonMsgGetTime& message, const Network::SockAddr& from);

  void WriteLog(std::wstring text);

  std::shared_ptr<IDebugLog> log;
  // Guards info, inputDestinations and the model state; infoSignal wakes
  // the waits for answers after every received message.
  std::mutex infoMutex;
  std::condition_variable infoSignal;
  DeviceInfo info;
  std::vector<Network::SockAddr> inputDestinations;
  Network::INetManager* const jsonNetManager;
  Network::INetManager* const rtpNetManager;
  // 0 not connected, 1 connected, 2 started.
  std::atomic<int> state{0};

 private:
  // The audio stop: steps of Stop after the state changed.
  void StopAudio();
  void CloseConnection();
  bool IsAckedLocked(uint32_t id) const;

  // The acknowledged ids, newest last; a few more than can be in flight.
  static constexpr size_t kAckedIdsKept = 64;
  std::mutex ackMutex;
  std::condition_variable ackSignal;
  uint32_t lastAckedId = 0;
  std::deque<uint32_t> ackedIds;

  std::shared_ptr<Network::IJsonUdpConnect> connection;
  std::unique_ptr<Network::RtpAudioManager> rtpManager;
  DeviceConnectParams connectParams;
  DeviceStartParams startParams;
  bool exchangeSet = false;
  bool captureProviderSet = false;
  bool playbackBuffersExternal = false;
  std::vector<float*> captureBuffers;
  std::vector<float*> playbackBuffers;
  // The blocks the device made, and the send list of the tick.
  std::vector<float> ownBlocks;
  std::vector<const float*> sendBuffers;
};

}  // namespace Ambrelink
