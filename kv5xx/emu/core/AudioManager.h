#pragma once
// The emulated panel's RTP audio without the RTP client's device handling.
// Kv5xx::AudioManagerBase owns an RTP transceiver, a clock of its own
// ("Emu.AudioManager.SyncMan", one tick per packet) and a socket service
// of its own ("Emu.AudioManager.NetMan"). On every tick it takes one packet
// of test audio from the test players (one per channel), applies the input
// gain and sends it, and checks the incoming stream's time-out (console
// mode pulls nothing that would check it). Kv5xx::ConsoleAudioManager is the variant of console
// mode; Kv5xx::GuiAudioManager (GuiAudioManager.h) also plays the received
// audio to an output device.
//
// Life cycle: construct -> Init (any number of times while stopped) ->
// Start -> ticks -> Stop -> Init/Start again or destroy. Started means the
// clock runs: Start refuses while it does ("Already started"), Stop does
// nothing while it does not. The gains keep their targets across Init,
// Start and Stop; the players and the capture buffer are made anew by every
// Init. Failures of the clock, the transceiver or a device are returned
// unchanged; missing test files give silence.
//
// Thread affinity: Init, Start, Stop and the gain setters on the brain
// thread; OnSync on the clock's thread. The gain mutex serialises the gain
// setters with the gain-and-send step of the tick; the fill step uses the
// players and the buffer without a lock, which is safe because Init (which
// replaces them) only runs while the clock is stopped. The transceiver's
// input-event callback runs on its threads and only posts event 8; it is
// set once, at construction, since an earlier Init's receiver may call it
// at any time.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audiodevs/AudioDeviceRef.h"
#include "core/ErrInfo.h"
#include "core/SyncInterfaces.h"
#include "kv5xx/emu/core/GainAdjuster.h"
#include "kv5xx/emu/core/TestAudioPlayer.h"
#include "media/AudioBuffer.h"
#include "vastrel_core/json/RtpIoInfo.h"

class IDebugLog;

namespace Network {
class INetManager;
class IRtpIo;
}  // namespace Network

namespace Kv5xx {

class Brain;

struct AudioManagerSettings {
  // Called with every block the window variant plays out.
  using PlaybackTap = std::function<void(const std::vector<float*>& buffers, uint32_t bytes)>;

  Network::RtpIoInfo rtpParams;
  std::vector<std::wstring> playbackFiles;
  int32_t playbackQueueSizeMs = 0;  // kept; not used by the managers
  media::AudioDeviceRef outputAudioDevice;
  int32_t deviceType = 0;  // Vastrel::Core::DeviceType of the panel
  bool audioWriterEnabled = false;
  PlaybackTap playbackTap;
  int32_t recordQueueSizeMs = 0;       // kept; not used by the managers
  media::AudioDeviceRef inputAudioDevice;  // kept; capture comes from the test players
};

class AudioManagerBase : public Network::ISyncTarget {
 public:
  // The clock of every panel but the KV513 runs this much slower than the
  // packet period: 159970239 / (length in ms * 160000) ticks per second.
  static constexpr uint32_t kSlowClockTicks = 159970239;
  static constexpr uint32_t kSlowClockTicksPerMs = 160000;

  struct ClockRate {
    uint32_t frequency = 0;  // ticks per second
    uint32_t period = 0;     // ticks per packet
  };
  // The clock of `deviceType`: the KV513 exactly one tick per packet at
  // 16000 Hz, every other panel the slow clock.
  static ClockRate ClockRateFor(int32_t deviceType, uint32_t samplesPerPacket, uint32_t packetMs);

  explicit AudioManagerBase(Brain& brain);
  ~AudioManagerBase() override;
  AudioManagerBase(const AudioManagerBase&) = delete;
  AudioManagerBase& operator=(const AudioManagerBase&) = delete;

  // One packet: fill from the players, gain, send.
  void OnSync(Network::ISyncSource* source, int64_t position, uint32_t frequency) override;
  virtual ErrInfo Init(const AudioManagerSettings& settings);
  virtual ErrInfo Start() = 0;
  virtual void Stop() {}

  void SetInputGainDb(float dB);
  void SetOutputGainDb(float dB);

  bool IsStarted() const;
  // For tests and benchmarks.
  const std::shared_ptr<Network::IRtpIo>& GetRtpIo() const { return rtpIo_; }
  const std::shared_ptr<Network::ISyncManager>& GetSyncManager() const { return syncManager_; }
  const AudioManagerSettings& GetSettings() const { return settings_; }
  const media::AudioBufferPtr& GetCaptureBuffer() const { return captureBuffer_; }

 protected:
  void Log(int level, const std::wstring& text) const;
  // rtpIo Init and Start, `afterRtpStart` (the output device), then the
  // clock. On a failure what was started is stopped again.
  ErrInfo StartTransceiverAndClock(const std::function<ErrInfo()>& afterRtpStart,
                                   const std::function<void()>& undoAfterRtpStart);
  // Stops the clock and the transceiver; false when the clock did not run.
  bool StopTransceiverAndClock();
  // The transceiver's input-event callback: posts event 8. Set once by the
  // constructor.
  void SetInputEventCallback();

  Brain& brain_;
  std::shared_ptr<Network::ISyncManager> syncManager_;
  std::shared_ptr<Network::INetManager> netManager_;
  std::shared_ptr<IDebugLog> debugLog_;
  bool logEnabled_ = false;
  std::wstring logPrefix_ = L"AudioManager: ";
  std::shared_ptr<Network::IRtpIo> rtpIo_;
  std::mutex gainMutex_;
  AudioManagerSettings settings_;
  std::vector<std::unique_ptr<ITestAudioPlayer>> players_;
  media::AudioBufferPtr captureBuffer_;
  uint32_t channelCount_ = 0;
  uint32_t samplesPerPacket_ = 0;
  VtlClient::GainAdjuster inputGain_;
  VtlClient::GainAdjuster outputGain_;
};

class ConsoleAudioManager : public AudioManagerBase {
 public:
  explicit ConsoleAudioManager(Brain& brain);
  ~ConsoleAudioManager() override;

  ErrInfo Init(const AudioManagerSettings& settings) override;
  ErrInfo Start() override;
  void Stop() override;
};

// `console`: a ConsoleAudioManager, else a GuiAudioManager.
std::unique_ptr<AudioManagerBase> CreateAudioManager(Brain& brain, bool console);

}  // namespace Kv5xx
