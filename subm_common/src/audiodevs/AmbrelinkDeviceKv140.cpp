/*
 * Mirrors the input selection, level, rate and bypass of one unit, and turns each setting into a
 * send, an acknowledgement and a read-back. The connection's worker stores the answered values
 * together with the answer's message id under infoMutex; a caller waiting in SendMsgGetBypass or
 * SendMsgGetState sees the id change and returns. The lock is not held across a send, because the
 * worker needs it to apply the answer the caller waits for.
 */
#include "audiodevs/AmbrelinkDeviceKv140.h"

#include "core/FormatW.h"

namespace Ambrelink {

DeviceKv140::DeviceKv140(Network::INetManager* jsonNetManager, Network::INetManager* rtpNetManager)
    : DeviceBase(jsonNetManager, rtpNetManager) {}

// Deinit has to run here: it calls the OnDisconnected hook, which is pure virtual in DeviceBase
// and no longer reaches this class once the base destructor runs.
DeviceKv140::~DeviceKv140() { Deinit(); }

void DeviceKv140::OnConnected() {
  bool askBypass;
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    lastBypassId = 0;
    bypassState = kBypassUnknown;
    askBypass = info.controlProtocol >= 2;
    // Set before the request goes out, so that an answer applied by the worker cannot be
    // overwritten with "asked".
    if (askBypass) bypassState = kBypassAsked;
  }
  // The hook cannot report a failure, so the error is dropped; bypassState then stays at 1 until a
  // "bypass" message arrives.
  if (askBypass) SendMsgGetBypass(true).SetChecked();
}

void DeviceKv140::OnDisconnected() {
  std::lock_guard<std::mutex> lock(infoMutex);
  inputSelect = 0;
  inputRate = 48000;
  analogGain = 0;
  bypassState = kBypassUnknown;
  lastBypassId = 0;
  lastStateId = 0;
}

void DeviceKv140::OnMsgReceived(Network::IJsonUdpManager* source, const std::shared_ptr<Network::JsonMsg>& message,
                                const Network::SockAddr& from) {
  if (const auto* bypass = dynamic_cast<const Network::JsonMsgBypass*>(message.get())) {
    WriteLog(cmn::FormatW(L"\"bypass\" status from %ls; bypass is %ls", from.ToString(),
                          bypass->bypass ? L"ON" : L"OFF"));
    std::lock_guard<std::mutex> lock(infoMutex);
    bypassState = bypass->bypass ? kBypassOn : kBypassOff;
    lastBypassId = bypass->msgId;
  }
  DeviceBase::OnMsgReceived(source, message, from);
}

void DeviceKv140::OnState(const Network::JsonMsgState& message, const Network::SockAddr& from) {
  DeviceBase::OnState(message, from);
  if (message.inputs.empty()) {
    WriteLog(cmn::FormatW(L"\"state\" from %ls DeviceFreq=%u contains empty inputs vector", from.ToString(),
                          message.deviceFreq));
    // lastStateId stays as it was, so such a message does not end a wait in SendMsgGetState.
    return;
  }
  const Network::DeviceInputState& input = message.inputs.front();
  const wchar_t* selectText = L"*undef*";
  const wchar_t* gainText = L"*undef*";
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    // A rate of 0, like an unrecognised selection or gain below, keeps the former value.
    if (input.freq != 0) inputRate = int(input.freq);
    if (input.select == Network::DeviceInputState::kSelectAnalog) {
      inputSelect = 0;
      selectText = L"Analog";
    } else if (input.select == Network::DeviceInputState::kSelectDigital) {
      inputSelect = 1;
      selectText = L"Digital(AES)";
    }
    if (input.gain == Network::DeviceInputState::kGainMinus10dBu) {
      analogGain = 1;
      gainText = L"-10dBu";
    } else if (input.gain == Network::DeviceInputState::kGainPlus4dBu) {
      analogGain = 0;
      gainText = L"+4dBu";
    }
    lastStateId = message.msgId;
  }
  WriteLog(cmn::FormatW(L"\"state\" from %ls Device.Freq=%u Input.Freq=%u Input.Select=%ls Analog.Gain=%ls",
                        from.ToString(), message.deviceFreq, input.freq, selectText, gainText));
}

ErrInfo DeviceKv140::SendMsgGetBypass(bool wait) {
  ERRINFO(ei);
  uint32_t before;
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    // Noted before sending, because the answer can arrive before the acknowledgement wait returns.
    // With 7 noted and answer 8 already stored, 8 != 7 holds and WaitForAnswer returns at once.
    before = lastBypassId;
  }
  ErrInfo sent = SendMessageToDevice(std::make_shared<Network::JsonMsgGetBypass>(), true);
  if (!sent.IsOk()) return sent;
  if (wait && !WaitForAnswer([&] { return lastBypassId != before; }))
    return ei.SetAppError(L"Device response timeout expired for expected \"bypass\"");
  return ei;
}

ErrInfo DeviceKv140::SendMsgGetState(bool wait) {
  ERRINFO(ei);
  uint32_t before;
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    before = lastStateId;
  }
  ErrInfo sent = SendMessageToDevice(std::make_shared<Network::JsonMsgGetState>(), true);
  if (!sent.IsOk()) return sent;
  if (wait && !WaitForAnswer([&] { return lastStateId != before; }))
    return ei.SetAppError(L"Device response timeout expired for expected \"state\"");
  return ei;
}

// Up to three waits of 2000 ms follow one another (the setting's acknowledgement, the request's,
// the answer), so a caller can be held about 6 s. The reported values are not compared with the
// requested ones.
bool DeviceKv140::SetAndReadState(const std::shared_ptr<Network::JsonMsg>& message) {
  ErrInfo sent = SendMessageToDevice(message, true);
  if (!sent.IsOk()) {
    sent.SetChecked();
    return false;
  }
  ErrInfo read = SendMsgGetState(true);
  read.SetChecked();
  return read.IsOk();
}

bool DeviceKv140::SetDeviceFreq(uint32_t frequency) {
  auto message = std::make_shared<Network::JsonMsgSetState>();
  message->deviceFreq = frequency;
  return SetAndReadState(message);
}

bool DeviceKv140::GetInputState(int& select, int& gain, int& rate, bool query) {
  if (query) {
    ErrInfo read = SendMsgGetState(true);
    read.SetChecked();
    if (!read.IsOk()) return false;
  }
  std::lock_guard<std::mutex> lock(infoMutex);
  select = inputSelect;
  gain = analogGain;
  rate = inputRate;
  return true;
}

bool DeviceKv140::SetInput(int select, int gain) {
  Network::DeviceInputState input;
  // SetInput(1, -1) sets only the digital selection; gain keeps the default of DeviceInputState.
  if (select == 0) input.select = Network::DeviceInputState::kSelectAnalog;
  if (select == 1) input.select = Network::DeviceInputState::kSelectDigital;
  if (gain == 1) input.gain = Network::DeviceInputState::kGainMinus10dBu;
  if (gain == 0) input.gain = Network::DeviceInputState::kGainPlus4dBu;
  auto message = std::make_shared<Network::JsonMsgSetState>();
  message->inputs.push_back(input);
  return SetAndReadState(message);
}

bool DeviceKv140::GetBypass(int& bypass, bool query) {
  if (query) {
    ErrInfo read = SendMsgGetBypass(true);
    read.SetChecked();
    if (!read.IsOk()) return false;
  }
  std::lock_guard<std::mutex> lock(infoMutex);
  bypass = bypassState;
  return true;
}

bool DeviceKv140::SetBypass(bool on) {
  {
    // The bypass exists from control protocol 2 on: it is asked for at
    // connection only there, and only there it can be set.
    std::lock_guard<std::mutex> lock(infoMutex);
    if (info.controlProtocol < 2) return false;
  }
  auto message = std::make_shared<Network::JsonMsgSetBypass>();
  message->bypass = on;
  ErrInfo sent = SendMessageToDevice(message, true);
  if (!sent.IsOk()) {
    sent.SetChecked();
    return false;
  }
  // The setting itself does not touch bypassState, so when this read fails it still shows the
  // former value although the unit acknowledged the message.
  ErrInfo read = SendMsgGetBypass(true);
  read.SetChecked();
  return read.IsOk();
}

}  // namespace Ambrelink
