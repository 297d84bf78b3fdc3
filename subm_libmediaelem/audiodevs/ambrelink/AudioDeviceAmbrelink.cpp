/*
 * Lets a capture and a playback face share one networked unit. The first face to initialise
 * creates and connects the unit, the second joins it; the unit is started for the first face that
 * runs, stopped with the last, and ended when the last one detaches. The control mutex puts these
 * operations in sequence, while the data mutex guards the fields that the audio thread reads in
 * OnExchange. Where both are needed, the control mutex is taken first. The unit itself is started,
 * stopped and ended without the data mutex, because its audio thread needs that mutex to finish a
 * block.
 */
#include "audiodevs/ambrelink/AudioDeviceAmbrelink.h"

#include <algorithm>

#include "audiodevs/AudioDriverTable.h"
#include "core/HighResClock.h"
#include "media/MediaEnvironment.h"
#include "sockets/INetManager.h"

namespace media {

namespace {

constexpr int32_t kUnitTypeKv2 = 2;

// ceil(a / b); 0 when b is 0 (a unit that reports no block length).
uint32_t CeilDiv(uint32_t a, uint32_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

}  // namespace

// The unit's model gets only raw pointers to these managers. They stay valid because the
// destructor ends the model in TearDown, before the members that own the managers go.
AudioDeviceAmbrelink::AudioDeviceAmbrelink(std::shared_ptr<Network::INetManager> jsonNetManager,
                                           std::shared_ptr<Network::INetManager> rtpNetManager)
    : jsonNetManager_(std::move(jsonNetManager)), rtpNetManager_(std::move(rtpNetManager)) {}

AudioDeviceAmbrelink::~AudioDeviceAmbrelink() {
  IAmbrelinkPlaybackFace* playback;
  IAmbrelinkCaptureFace* capture;
  {
    // Only the pointers are read under the lock; the Deinit calls below take both mutexes
    // themselves.
    std::lock_guard<std::mutex> lock(mutex_);
    playback = playback_;
    capture = capture_;
  }
  if (playback) {
    DeinitPlayback();
    impl::WriteToDebugLog(L"Destruct 'AudioDeviceAmbrelink' object with opened playback device");
  }
  if (capture) {
    DeinitCapture();
    impl::WriteToDebugLog(L"Destruct 'AudioDeviceAmbrelink' object with opened capture device");
  }
  // Runs even after a Deinit call above has torn the unit down or refused to. A second TearDown
  // finds no unit and only resets the fields again.
  std::lock_guard<std::mutex> control(controlMutex_);
  TearDown();
}

ErrInfo AudioDeviceAmbrelink::InitCapture(const AudioDeviceInitSettingsAmbrelink& settings,
                                          const Ambrelink::DeviceInfoEx& info, IAmbrelinkCaptureFace* side) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> control(controlMutex_);
  // The face is still Created here because it sets Initialized only after this call has succeeded.
  // A face that is already initialised is refused.
  if (!side || side->GetFaceState() != AudioDeviceState::Created)
    return ei.SetAppError(L"Ambrelink device already initialized");
  ErrInfo result = _InitDevice(settings, info);
  if (!result.IsOk()) return result;
  // Taken only now, since _InitDevice locks the same mutex. From here on the audio thread can
  // reach the face, which ignores blocks until it is started.
  std::lock_guard<std::mutex> lock(mutex_);
  capture_ = side;
  return ei;
}

ErrInfo AudioDeviceAmbrelink::InitPlayback(const AudioDeviceInitSettingsAmbrelink& settings,
                                           const Ambrelink::DeviceInfoEx& info, IAmbrelinkPlaybackFace* side) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> control(controlMutex_);
  if (!side || side->GetFaceState() != AudioDeviceState::Created)
    return ei.SetAppError(L"Ambrelink device already initialized");
  ErrInfo result = _InitDevice(settings, info);
  if (!result.IsOk()) return result;
  std::lock_guard<std::mutex> lock(mutex_);
  playback_ = side;
  return ei;
}

// Expects the control mutex to be held. That also makes it valid to read device_ without the data
// mutex, since each change of device_ is made under both.
ErrInfo AudioDeviceAmbrelink::_InitDevice(const AudioDeviceInitSettingsAmbrelink& settings,
                                          const Ambrelink::DeviceInfoEx& info) {
  ERRINFO(ei);
  if (device_) {
    // The second face joins the unit as it is: its own ports, buffer size and period request have
    // no effect, as the first face's settings stay in force.
    if (device_->GetUnitId() == settings.name) return ei;
    return ei.SetAppError(L"Init parameters playback/capture mismatch for Ambrelink device");
  }
  const AmbrelinkHooks hooks = AudioDriverTable::GetAmbrelink();
  std::unique_ptr<Ambrelink::IDevice> device;
  if (hooks.createDevice) device = hooks.createDevice(info.unitType, jsonNetManager_.get(), rtpNetManager_.get());
  if (!device) return ei.SetAppError(L"Cannot create Ambrelink device");

  Ambrelink::DeviceConnectParams connect;
  connect.deviceHost = info.deviceAddress.AddressToString();
  connect.localHost = info.localAddress.AddressToString();
  connect.localPort = settings.localPort;
  // A configured port is used as given. Otherwise one is spread over 30000 to 37998: a hash of 0
  // gives 30000, and 65535 gives 30000 + 7998.
  if (connect.localPort == 0)
    connect.localPort = uint16_t(30000 + (uint32_t(os::GetPerfCounterHash16()) * 7999) / 65536);
  connect.devicePort = info.unitType == kUnitTypeKv2 ? 8000 : 5000;
  ErrInfo result = device->Init(connect);
  // The new unit is still local, so a failure destroys it and leaves device_ empty for another
  // attempt.
  if (!result.IsOk()) return result;

  Ambrelink::DeviceStartParams start;
  const uint32_t period = uint32_t(std::max(device->GetFrameSize(), 0));
  start.rtpBasePort = settings.localPort2 != 0 ? settings.localPort2 : uint16_t(connect.localPort + 2);
  // Sample counts become whole blocks, rounded up: with blocks of 192, a buffer of 960 gives 5 and
  // one of 1000 gives 6.
  start.recvQueueFrames = CeilDiv(settings.bufferSizeSamples, period);
  start.recvDelayFrames = CeilDiv(settings.periodReqSizeSamples, period);
  // The function holds a bare this, so the unit's audio thread must have ended before this object
  // goes; TearDown sees to that.
  start.exchange = [this](const std::vector<float*>& capture, std::vector<float*>& playback,
                          uint32_t frames) { OnExchange(capture, playback, frames); };
  // The unit keeps its playback blocks: it reads them after the exchange,
  // outside the data mutex, when a face may already have stopped.
  start.ownPlaybackBuffers = true;
  // The delay is at least 2 blocks and the queue at least 2 more than the delay: a delay of 3 with
  // a queue of 4 becomes 3 and 5, and 0 with 0 becomes 2 and 4.
  if (start.recvDelayFrames < 2) start.recvDelayFrames = 2;
  if (start.recvQueueFrames <= start.recvDelayFrames + 1) start.recvQueueFrames = start.recvDelayFrames + 2;

  std::lock_guard<std::mutex> lock(mutex_);
  sampleRate_ = uint32_t(std::max(device->GetSampleRate(), 0));
  period_ = period;
  // Each input or output counts as two channels: a unit that reports 4 outputs has 8 playback
  // channels, and OnExchange expects exactly 8 blocks for them.
  playbackChannels_ = uint32_t(std::max(device->GetOutputCount(), 0)) * 2;
  captureChannels_ = uint32_t(std::max(device->GetInputCount(), 0)) * 2;
  localAddress_ = connect.localHost;
  // Kept for later, because the unit is not started here; StartCapture and StartPlayback pass
  // these parameters each time they start it.
  startParams_ = std::move(start);
  device_ = std::move(device);
  return ei;
}

ErrInfo AudioDeviceAmbrelink::StartCapture() {
  ERRINFO(ei);
  std::lock_guard<std::mutex> control(controlMutex_);
  IAmbrelinkPlaybackFace* other;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!device_ || !capture_) return ei.SetAppError(L"Ambrelink capture device must be initialized first");
    other = playback_;
  }
  // A started playback face already has the unit running, so there is nothing to start. The
  // capture face begins to take blocks once it sets its own state.
  if (other && other->GetFaceState() == AudioDeviceState::Started) return ei;
  return device_->Start(startParams_);
}

ErrInfo AudioDeviceAmbrelink::StartPlayback() {
  ERRINFO(ei);
  std::lock_guard<std::mutex> control(controlMutex_);
  IAmbrelinkCaptureFace* other;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!device_ || !playback_) return ei.SetAppError(L"Ambrelink playback device must be initialized first");
    other = capture_;
  }
  // The same check from the other side: a started capture face means the unit runs.
  if (other && other->GetFaceState() == AudioDeviceState::Started) return ei;
  return device_->Start(startParams_);
}

void AudioDeviceAmbrelink::StopCapture() {
  std::lock_guard<std::mutex> control(controlMutex_);
  IAmbrelinkCaptureFace* side;
  IAmbrelinkPlaybackFace* other;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    side = capture_;
    other = playback_;
  }
  // The face must still be in a running state when it calls, so it changes its state only after
  // this returns.
  if (!side || !Runs(side->GetFaceState())) {
    ERRINFO(ei);
    ei.SetAppError(L"Ambrelink device not started");  // left unchecked: it reaches the debug log
    return;
  }
  // A playback face that is Draining still needs the unit, so it counts as running here.
  if (other && Runs(other->GetFaceState())) return;
  if (device_) device_->Stop();
}

void AudioDeviceAmbrelink::StopPlayback() {
  std::lock_guard<std::mutex> control(controlMutex_);
  IAmbrelinkPlaybackFace* side;
  IAmbrelinkCaptureFace* other;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    side = playback_;
    other = capture_;
  }
  if (!side || !Runs(side->GetFaceState())) {
    ERRINFO(ei);
    ei.SetAppError(L"Ambrelink playback device not started");
    return;
  }
  if (other && Runs(other->GetFaceState())) return;
  if (device_) device_->Stop();
}

void AudioDeviceAmbrelink::DeinitCapture() {
  std::lock_guard<std::mutex> control(controlMutex_);
  IAmbrelinkPlaybackFace* other;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!capture_ || capture_->GetFaceState() != AudioDeviceState::Initialized) {
      ERRINFO(ei);
      ei.SetAppError(L"Ambrelink device not initialized");
      return;
    }
    // Cleared under the data mutex, so no block is inside the face at this moment and none enters
    // it later. The caller may then free the face.
    capture_ = nullptr;
    other = playback_;
  }
  // The last face to leave ends the unit; otherwise it stays connected for the other one.
  if (!other || other->GetFaceState() == AudioDeviceState::Created) TearDown();
}

void AudioDeviceAmbrelink::DeinitPlayback() {
  std::lock_guard<std::mutex> control(controlMutex_);
  IAmbrelinkCaptureFace* other;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playback_ || playback_->GetFaceState() != AudioDeviceState::Initialized) {
      ERRINFO(ei);
      ei.SetAppError(L"Ambrelink device not initialized");
      return;
    }
    playback_ = nullptr;
    other = capture_;
  }
  if (!other || other->GetFaceState() == AudioDeviceState::Created) TearDown();
}

// Expects the control mutex to be held, and may run again when the unit is already gone.
void AudioDeviceAmbrelink::TearDown() {
  std::unique_ptr<Ambrelink::IDevice> device;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    capture_ = nullptr;
    playback_ = nullptr;
    // Moved out under the lock so that the unit can be ended after it. An exchange that was
    // waiting for the mutex then finds no faces and a period of 0, and returns at once, which lets
    // the audio thread finish.
    device = std::move(device_);
    startParams_.rtpBasePort = 0;
    startParams_.recvQueueFrames = 0;
    startParams_.recvDelayFrames = 0;
    startParams_.exchange = nullptr;
    startParams_.captureProvider = nullptr;
    localAddress_.clear();
    sampleRate_ = 0;
    period_ = 0;
    playbackChannels_ = 0;
    captureChannels_ = 0;
  }
  // Outside the data mutex: Deinit stops the unit and joins its audio thread.
  if (device) device->Deinit();
}

void AudioDeviceAmbrelink::OnExchange(const std::vector<float*>& capture, std::vector<float*>& playback,
                                      uint32_t frames) {
  // Silence unless the playback face fills the block (a stopped or draining
  // face must not leave its last block repeating).
  for (float* block : playback)
    if (block) std::fill(block, block + frames, 0.0f);
  std::lock_guard<std::mutex> lock(mutex_);
  // The faces size their buffers for one period, so a block of another length could overrun them.
  // It is skipped, and its playback stays silent.
  if (frames == 0 || frames != period_) return;
  // Each direction is checked by itself, so a wrong number of capture blocks does not silence
  // playback. Both calls run with the mutex held, which keeps the faces attached until they
  // return.
  if (capture_ && capture.size() == captureChannels_) capture_->PushDeviceData(capture, frames);
  if (playback_ && playback.size() == playbackChannels_) playback_->PullDeviceData(playback, frames);
}

// Takes the data mutex, so neither a face's data handler nor other code that holds the mutex may
// call it; such code uses the Locked variants.
uint32_t AudioDeviceAmbrelink::GetPeriodSizeSamples() {
  std::lock_guard<std::mutex> lock(mutex_);
  return period_;
}

uint32_t AudioDeviceAmbrelink::GetSampleRate() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sampleRate_;
}

uint32_t AudioDeviceAmbrelink::GetCaptureChannels() {
  std::lock_guard<std::mutex> lock(mutex_);
  return captureChannels_;
}

uint32_t AudioDeviceAmbrelink::GetPlaybackChannels() {
  std::lock_guard<std::mutex> lock(mutex_);
  return playbackChannels_;
}

// The copy leaves out the exchange function and the capture provider, so that no callback bound to
// this object gets out.
Ambrelink::DeviceStartParams AudioDeviceAmbrelink::GetStartParams() {
  std::lock_guard<std::mutex> lock(mutex_);
  Ambrelink::DeviceStartParams copy;
  copy.rtpBasePort = startParams_.rtpBasePort;
  copy.recvQueueFrames = startParams_.recvQueueFrames;
  copy.recvDelayFrames = startParams_.recvDelayFrames;
  copy.ownPlaybackBuffers = startParams_.ownPlaybackBuffers;
  return copy;
}

std::wstring AudioDeviceAmbrelink::GetLocalAddress() {
  std::lock_guard<std::mutex> lock(mutex_);
  return localAddress_;
}

// True from the first successful Init of a face until TearDown, whether or not the unit is
// started.
bool AudioDeviceAmbrelink::HasDevice() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_ != nullptr;
}

}  // namespace media
