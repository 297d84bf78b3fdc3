/*
 * Connects to an audio unit over JSON messages on UDP and streams its audio over RTP. Control
 * climbs through `state`: Init takes it from 0 to 1, Start from 1 to 2, and Stop and Deinit lead
 * back down. Requests wait for an acknowledgement, while the answers arrive separately through
 * OnMsgReceived, fill `info` under `infoMutex` and wake whoever waits on them. While streaming,
 * each OnSync tick moves one block from the receivers through the caller's callbacks to the
 * senders. The RTP side leans on the JSON connection, so audio has to stop before that connection
 * closes.
 */
#include "audiodevs/AmbrelinkDeviceBase.h"

#include <algorithm>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/SharedInstance.h"
#include "diag/Environment.h"
#include "json/transport/JsonUdpConnect.h"
#include "sockets/RtpAudioManager.h"

namespace Ambrelink {

namespace {

constexpr int32_t kUnitTypeKv2 = int32_t(UnitType::Kv2);

}  // namespace

DeviceBase::DeviceBase(Network::INetManager* jsonNetManager, Network::INetManager* rtpNetManager)
    : jsonNetManager(jsonNetManager), rtpNetManager(rtpNetManager) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log = environment.Get()->GetDebugLog();
}

DeviceBase::~DeviceBase() {
  // The models deinitialise first; this only covers a connection left open,
  // without calling the model's hooks, which are gone by now.
  rtpManager.reset();
  if (connection) connection->Stop();
}

// Without a log the text is dropped.
void DeviceBase::WriteLog(std::wstring text) {
  if (log) log->WriteLevel(std::move(text), 0);
}

// This getter and the ones below lock because incoming messages rewrite the same fields. Do not
// call them with `infoMutex` already held.
int DeviceBase::GetInputCount() {
  std::lock_guard<std::mutex> lock(infoMutex);
  return info.inputs;
}

int DeviceBase::GetOutputCount() {
  std::lock_guard<std::mutex> lock(infoMutex);
  return info.outputs;
}

int DeviceBase::GetSampleRate() {
  std::lock_guard<std::mutex> lock(infoMutex);
  return info.sampleRate;
}

// Returns a copy, so a later "inputs" message does not change what the caller holds.
std::vector<Network::SockAddr> DeviceBase::GetInputDestinations() {
  std::lock_guard<std::mutex> lock(infoMutex);
  return inputDestinations;
}

// Every failure after the connection is created goes through CloseConnection and leaves `state` at
// 0, so Init can be tried again.
ErrInfo DeviceBase::Init(const DeviceConnectParams& params) {
  ERRINFO(ei);
  if (state != 0) return ei.SetAppError(L"Can not init object, device already connected");
  {
    // Cleared before connecting, so that the waits below cannot be satisfied by answers from an
    // earlier connection.
    std::lock_guard<std::mutex> lock(infoMutex);
    info = DeviceInfo();
    inputDestinations.clear();
  }
  connection = Network::IJsonUdpConnect::Create(ComponentInfo{L"AmbrelinkDevice.JsonUdpConnect"}, jsonNetManager);
  if (!connection) return ei.SetAppError(L"Can not create objects");
  connectParams = params;

  Network::JsonUdpConnectInfo connectInfo = Network::MakeAsioDriverConnectInfo(false);
  connectInfo.Receiver = this;
  if (!connectInfo.DefaultSendAddr.Set(params.deviceHost.c_str(), params.devicePort) ||
      !connectInfo.LocalAddr.Set(params.localHost.c_str(), params.localPort)) {
    CloseConnection();
    return ei.SetAppError(L"Cannot init: invalid address " + params.deviceHost + L" or " + params.localHost);
  }
  ErrInfo result = connection->Init(connectInfo);
  if (result.IsOk()) result = connection->Start();
  // Waits only for the acknowledgement; the answer itself is awaited next.
  if (result.IsOk()) result = RequestDevInfo(true);
  if (!result.IsOk()) {
    CloseConnection();
    return result;
  }
  // OnDevInfo ignores a unit of the wrong type or with too many streams, so such a unit also ends
  // here as a timeout.
  if (!WaitForAnswer([this] { return !info.unitId.empty(); })) {
    CloseConnection();
    return ei.SetAppError(L"Ambrelink device Init() : Timeout on response to 'get_dev_info'");
  }
  bool kv2;
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    kv2 = info.unitType == kUnitTypeKv2;
    // A Kv2 unit is taken to run at 48000 and is not asked for its state; other units must report
    // a nonzero rate first.
    if (kv2) info.sampleRate = 48000;
  }
  if (!kv2) {
    result = RequestState(true);
    if (!result.IsOk()) {
      CloseConnection();
      return result;
    }
    if (!WaitForAnswer([this] { return info.sampleRate != 0; })) {
      CloseConnection();
      return ei.SetAppError(L"Ambrelink device Init() : Timeout on response to 'get_state'");
    }
  }
  // Set before the hook runs, as Start accepts only state 1.
  state = 1;
  OnConnected();
  DeviceInfo known;
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    known = info;
  }
  WriteLog(cmn::FormatW(L"Device connected: %ls type=%ls id=%ls; rec.chans=%d play.chans=%d",
                        connection->GetDefaultSendAddr().ToString(), UnitTypeToText(GetUnitType()), known.unitId,
                        known.inputs, known.outputs));
  return ei;
}

// Leaves `state` alone and calls no hooks, so it serves both a failed Init and Deinit. The
// parameters are reset last, after the connection has stopped.
void DeviceBase::CloseConnection() {
  if (connection) {
    connection->SetDefaultSendAddr(Network::SockAddr()).SetChecked();
    connection->Stop();
    connection.reset();
  }
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    info = DeviceInfo();
  }
  connectParams = DeviceConnectParams();
}

void DeviceBase::Deinit() {
  if (state == 0) return;
  // Must come before CloseConnection: stopping the audio still sends messages to the device.
  Stop();
  CloseConnection();
  state = 0;
  OnDisconnected();
}

// With `wait` set, success means the device acknowledged the message, not that its answer has
// arrived. Callers needing the answer follow up with WaitForAnswer.
ErrInfo DeviceBase::SendMessageToDevice(const std::shared_ptr<Network::JsonMsg>& message, bool wait) {
  ERRINFO(ei);
  if (!connection) return ei.SetAppError(L"Ambrelink device : send '" + message->type + L"' : not connected");
  ErrInfo sent = connection->Send(message, Network::SockAddr());
  if (!sent.IsOk()) return sent;
  if (wait && !WaitForAck(message->msgId))
    return ei.SetAppError(L"Ambrelink device : send '" + message->type + L"' : Timeout on 'ack' response");
  return ei;
}

bool DeviceBase::WaitForAck(uint32_t id) {
  std::unique_lock<std::mutex> lock(ackMutex);
  // The test also runs before the first wait, so an acknowledgement that came in right after the
  // send is not lost.
  return ackSignal.wait_for(lock, kWaitTime, [&] { return IsAckedLocked(id); });
}

// The caller holds `ackMutex`. The list lets a waiter find its id even when other messages were
// acknowledged after it.
bool DeviceBase::IsAckedLocked(uint32_t id) const {
  return lastAckedId == id || std::find(ackedIds.begin(), ackedIds.end(), id) != ackedIds.end();
}

ErrInfo DeviceBase::RequestDevInfo(bool wait) {
  return SendMessageToDevice(std::make_shared<Network::JsonMsgGetDevInfo>(), wait);
}

ErrInfo DeviceBase::RequestState(bool wait) {
  return SendMessageToDevice(std::make_shared<Network::JsonMsgGetState>(), wait);
}

ErrInfo DeviceBase::RequestInputs(bool wait) {
  return SendMessageToDevice(std::make_shared<Network::JsonMsgGetInputs>(), wait);
}

// The condition runs with `infoMutex` held, so it must read `info` directly; calling a getter such
// as GetSampleRate would lock the mutex twice.
bool DeviceBase::WaitForAnswer(const std::function<bool()>& condition) {
  std::unique_lock<std::mutex> lock(infoMutex);
  return infoSignal.wait_for(lock, kWaitTime, condition);
}

// Treated as the acknowledgement of the message: it records the id that WaitForAck looks for.
void DeviceBase::OnMsgSent(Network::IJsonUdpManager*, const std::shared_ptr<Network::JsonMsg>& message) {
  if (!message) return;
  {
    std::lock_guard<std::mutex> lock(ackMutex);
    lastAckedId = message->msgId;
    ackedIds.push_back(message->msgId);
    // Drops the oldest id, which keeps the list bounded over a long connection.
    if (ackedIds.size() > kAckedIdsKept) ackedIds.pop_front();
  }
  ackSignal.notify_all();
}

void DeviceBase::OnMsgReceived(Network::IJsonUdpManager*, const std::shared_ptr<Network::JsonMsg>& message,
                               const Network::SockAddr& from) {
  if (!message) return;
  if (const auto* devInfo = dynamic_cast<const Network::JsonMsgDevInfo*>(message.get())) {
    OnDevInfo(*devInfo, from);
  } else if (const auto* unitState = dynamic_cast<const Network::JsonMsgState*>(message.get())) {
    OnState(*unitState, from);
  } else if (const auto* inputs = dynamic_cast<const Network::JsonMsgInputs*>(message.get())) {
    OnInputs(*inputs, from);
  } else if (const auto* getTime = dynamic_cast<const Network::JsonMsgGetTime*>(message.get())) {
    OnGetTime(*getTime, from);
  }
  {
    // Taken so that a waiter between its test and its wait is not missed.
    std::lock_guard<std::mutex> lock(infoMutex);
  }
  infoSignal.notify_all();
  // Called last and without the lock, so the observer sees `info` already updated and may use the
  // getters. It also gets messages that no handler above took.
  if (connectParams.messageObserver) connectParams.messageObserver(message);
}

void DeviceBase::OnError(Network::IJsonUdpManager*, ErrInfo error) { error.SetChecked(); }

// A rejected message leaves `info` as it was.
void DeviceBase::OnDevInfo(const Network::JsonMsgDevInfo& message, const Network::SockAddr& from) {
  WriteLog(cmn::FormatW(L"Unit %ls : \"dev_info\" from %ls type=%ls id=%ls; rec.chans=%d play.chans=%d",
                        message.unitId, from.ToString(), message.unitType, message.unitId, int(message.inputs),
                        int(message.outputs)));
  const int32_t type = UnitTypeFromText(message.unitType);
  if (type != GetUnitType()) {
    WriteLog(cmn::FormatW(L"Unexpected device type: '%ls' instead of '%ls'", message.unitType,
                          UnitTypeToText(GetUnitType())));
    return;
  }
  // The counts size the buffer lists and the RTP channels.
  if (message.inputs > uint32_t(kMaxStreams) || message.outputs > uint32_t(kMaxStreams)) {
    WriteLog(cmn::FormatW(L"Unit %ls : \"dev_info\" ignored: %u inputs and %u outputs, at most %d each",
                          message.unitId, message.inputs, message.outputs, int(kMaxStreams)));
    return;
  }
  std::lock_guard<std::mutex> lock(infoMutex);
  MakeDeviceInfo(info, message);
}

void DeviceBase::OnState(const Network::JsonMsgState& message, const Network::SockAddr&) {
  std::lock_guard<std::mutex> lock(infoMutex);
  // A running stream keeps the rate Start copied; a new one counts from the next Start.
  info.sampleRate = int32_t(message.deviceFreq);
}

void DeviceBase::OnInputs(const Network::JsonMsgInputs& message, const Network::SockAddr&) {
  std::lock_guard<std::mutex> lock(infoMutex);
  inputDestinations = message.inputs;
}

void DeviceBase::OnGetTime(const Network::JsonMsgGetTime&, const Network::SockAddr&) {
  // Does not wait for the acknowledgement, since this runs inside the receive callback.
  SendMessageToDevice(std::make_shared<Network::JsonMsgCurTime>(), false).SetChecked();
}

// Returns 0 for an unsupported rate, which makes Start fail. For example, 44100 with protocol 1
// gives 74, and with protocol 2 gives 101.
uint8_t DeviceBase::ChoosePayloadType(int32_t sampleRate, int32_t audioProtocol) {
  if (sampleRate == 48000) return audioProtocol < 2 ? 72 : 100;
  if (sampleRate == 44100) return audioProtocol < 2 ? 74 : 101;
  return 0;
}

ErrInfo DeviceBase::Start(const DeviceStartParams& params) {
  ERRINFO(ei);
  if (state != 1) return ei.SetAppError(L"Cannot start: device not connected");
  DeviceInfo known;
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    // One snapshot keeps buffer sizes, channel lists and rate consistent even if a "dev_info"
    // arrives meanwhile.
    known = info;
  }
  const uint8_t payloadType = ChoosePayloadType(known.sampleRate, known.audioProtocol);
  if (payloadType == 0) return ei.SetAppError(L"Cannot start: invalid sample frequency");

  rtpManager.reset();
  rtpManager.reset(Network::CreateRtpAudioManager(ComponentInfo{L"AmbrelinkDevice.RtpManager"}, rtpNetManager));
  if (!rtpManager) return ei.SetAppError(L"Can not create objects");
  startParams = params;
  exchangeSet = bool(params.exchange);
  captureProviderSet = bool(params.captureProvider);
  playbackBuffersExternal = !params.ownPlaybackBuffers;
  rtpManager->AddTarget(this);

  // Each input or output is a stereo pair, so 2 inputs make 4 capture channels.
  const size_t captureChannels = size_t(known.inputs) * 2;
  const size_t playbackChannels = size_t(known.outputs) * 2;
  const size_t ownCapture = captureProviderSet ? 0 : captureChannels;
  const size_t ownPlayback = playbackBuffersExternal ? 0 : playbackChannels;
  // One zeroed allocation holds all owned channels, capture first. With 2 inputs and 1 output,
  // both owned, it has 6 blocks and playback starts at block 4. The pointers below point into it,
  // so it must not be resized while streaming.
  ownBlocks.assign((ownCapture + ownPlayback) * kFrameSize, 0.0f);
  // Entries left null are filled by the caller's callbacks on each tick.
  captureBuffers.assign(captureChannels, nullptr);
  playbackBuffers.assign(playbackChannels, nullptr);
  sendBuffers.assign(playbackChannels, nullptr);
  for (size_t c = 0; c < ownCapture; ++c) captureBuffers[c] = ownBlocks.data() + c * kFrameSize;
  for (size_t c = 0; c < ownPlayback; ++c) playbackBuffers[c] = ownBlocks.data() + (ownCapture + c) * kFrameSize;

  Network::RtpManagerInfo rtpInfo;
  rtpInfo.SampleFreq = uint32_t(known.sampleRate);
  rtpInfo.PacketSmplSize = kFrameSize;
  rtpInfo.RecvDelayMax = params.recvQueueFrames;
  rtpInfo.RecvDelay = params.recvDelayFrames;
  for (int32_t i = 0; i < known.inputs; ++i) {
    Network::RtpRecvChanInfo channel;
    // With a base port of 5000, the inputs receive on 5002, 5004 and so on.
    channel.SetUdp(connectParams.localHost, L"", int32_t(params.rtpBasePort) + 2 + 2 * i);
    rtpInfo.RecvChans.push_back(channel);
  }
  for (int32_t i = 0; i < known.outputs; ++i) {
    Network::RtpSendChanInfo channel;
    // Device ports start at `rtpPort` itself, without the offset of 2 used on the receiving side.
    channel.SetUdp(connectParams.deviceHost, L"", int32_t(known.rtpPort) + 2 * i);
    channel.PayloadType = payloadType;
    rtpInfo.SendChans.push_back(channel);
  }

  // Each step runs only if the one before succeeded: set up RTP, tell the device where to send,
  // ask for its destinations, then start.
  ErrInfo result = rtpManager->Init(rtpInfo);
  if (result.IsOk()) {
    auto setInputs = std::make_shared<Network::JsonMsgSetInputs>();
    for (const Network::RtpRecvChanInfo& channel : rtpInfo.RecvChans)
      setInputs->inputs.push_back(Network::DeviceInputDestination{true, channel.Addr1});
    result = SendMessageToDevice(setInputs, true);
  }
  if (result.IsOk()) result = RequestInputs(true);
  if (result.IsOk()) result = rtpManager->Start();
  if (!result.IsOk()) {
    // Called directly because `state` is still 1, where Stop would do nothing.
    StopAudio();
    return result;
  }
  state = 2;
  return ei;
}

void DeviceBase::Stop() {
  if (state != 2) return;
  // Lowered first, so that ticks arriving from now on return at once from OnSync.
  state = 1;
  StopAudio();
}

void DeviceBase::StopAudio() {
  // Closing the receive sockets waits for a tick in progress; no tick
  // follows.
  if (rtpManager) rtpManager->Stop();
  int32_t inputs;
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    inputs = info.inputs;
  }
  auto setInputs = std::make_shared<Network::JsonMsgSetInputs>();
  // One empty address per input replaces the destinations given in Start. The clamp keeps a
  // negative count from becoming a huge size.
  setInputs->inputs.assign(size_t(std::max(inputs, 0)), Network::DeviceInputDestination{true, Network::SockAddr()});
  // A failure here does not stop the teardown; it only skips asking for the inputs again.
  ErrInfo off = SendMessageToDevice(setInputs, true);
  if (off.IsOk()) RequestInputs(true).SetChecked();
  off.SetChecked();
  // Released before the buffers, which its ticks use.
  rtpManager.reset();
  ownBlocks.clear();
  captureBuffers.clear();
  playbackBuffers.clear();
  sendBuffers.clear();
  exchangeSet = false;
  captureProviderSet = false;
  playbackBuffersExternal = false;
  startParams = DeviceStartParams();
}

// The order matters: the provider supplies capture pointers, reception fills them, and the
// exchange then reads them and produces playback. Without an exchange, owned playback blocks keep
// the zeros from Start.
void DeviceBase::OnSync(Network::ISyncSource*, int64_t time, uint32_t) {
  if (time < 0 || state != 2) return;
  const uint32_t frames = kFrameSize;
  if (captureProviderSet) startParams.captureProvider(captureBuffers, frames);
  rtpManager->RecvAudio(captureBuffers, frames);
  if (exchangeSet) startParams.exchange(captureBuffers, playbackBuffers, frames);
  // Copies pointers, not samples; Start gave both lists the same length.
  std::copy(playbackBuffers.begin(), playbackBuffers.end(), sendBuffers.begin());
  rtpManager->SendAudio(sendBuffers, frames);
  // Pointers from the caller count for one tick only. Clearing them keeps a stale one from being
  // used if the next callback leaves an entry unset.
  if (captureProviderSet) std::fill(captureBuffers.begin(), captureBuffers.end(), nullptr);
  if (playbackBuffersExternal) std::fill(playbackBuffers.begin(), playbackBuffers.end(), nullptr);
}

}  // namespace Ambrelink
