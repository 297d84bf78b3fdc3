#pragma once
// Kv5xx::AudioController: turns the stored records into the panel's running
// audio path and keeps it in step with them. Window mode drives a
// Media::RtpAudioClient (the computer's devices, the audio processor and
// RTP): configured at brain start, reset with new parameters when a
// connection comes up or the parameters change while RtpStreamState is
// set, stopped entirely when the connection drops; its device states, RTP
// input events and levels are posted or stored for the window. Console
// mode drives a
// Kv5xx::ConsoleAudioManager (test audio from files, RTP both ways, no
// devices): it starts when the work state reports a connection with the
// own address and RTP port, restarts when the stream's addresses, port,
// packet length, sync parameters or the receive queue change, follows
// RtpStreamState and stops when the connection drops. The gains of the
// work state reach the audio manager's gain adjusters.
//
// MakeClientRtpParams builds the RTP client parameters of window mode from
// the records; ClientLevelToDb is the level conversion of the client's
// level reports (-740 dB for silence).
//
// Life cycle: made by Kv5xx::Brain::Init (subscriptions taken in the
// constructor, kept for the controller's life), destroyed by the brain's
// Deinit, which stops the audio first. Failures of the audio manager are
// logged ("Couldn't initialize AudioManager: ...", "Couldn't start
// AudioManager: ...") and retried at the next triggering change.
//
// Thread affinity: the handlers run on the brain thread (the work-state
// handler also on the thread that stops the brain, after its queue has
// stopped). The audio manager locks inside itself; the level callbacks of
// the client only exchange the brain's atomic levels. No lock of its own.

#include <memory>
#include <string>
#include <vector>

#include "brain/Controller.h"
#include "kv5xx/emu/core/AudioDecisions.h"
#include "kv5xx/emu/core/AudioManager.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "vastrel_core/json/ClientRtpParams.h"

class IDebugLog;

namespace Network {
class IRtpDistort;
class PacketPipeManager;
}  // namespace Network
namespace Media {
class RtpAudioClient;
}

namespace Kv5xx {

// The RTP client parameters of the panel: format and packet length from the
// work state, addresses and ports (UDP) or the packet pipes of the server
// connection (RTP over TCP, server B's pipe when the work state's
// RedundancyRole is 1), the receive queue of the audio record on both
// transports, the payload version of the network record, the name from the
// device's identity.
Vastrel::Core::ClientRtpParams MakeClientRtpParams(const EmuWorkState& workState, const EmuNetConfig& netConfig,
                                                   const EmuAudioConfig& audioConfig, const EmuConfig& emuConfig,
                                                   Network::PacketPipeManager* pipes);

// The audio manager's settings of console mode (16-bit mono 16000 Hz RTP,
// the audio record's test files and queue, the distortion filter when given).
AudioManagerSettings MakeConsoleAudioSettings(const EmuWorkState& workState, const EmuNetConfig& netConfig,
                                              const EmuAudioConfig& audioConfig, const EmuConfig& emuConfig,
                                              Network::PacketPipeManager* pipes,
                                              std::shared_ptr<Network::IRtpDistort> distortion);

class AudioController : public Core::Controller<Brain, ControllerId> {
 public:
  AudioController(Brain& brain, BrainMode mode);
  ~AudioController() override;

  void OnBrainStarted() override;
  // The storage subscriptions stay until the brain's Deinit.
  void OnBrainStopping() override {}

  void OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications);
  void OnAudioConfigChanged(const std::vector<Storage::NotifyStruct>& notifications);
  void OnNetConfigChanged(const std::vector<Storage::NotifyStruct>& notifications);
  void StartAudioManager(const EmuWorkState& workState);

  // The client's level reports, stored as the brain's capture and playback
  // levels in dB.
  void OnClientInputLevel(float level);
  void OnClientOutputLevel(float level);
  // Stopped devices measure nothing more: the brain's levels show silence
  // instead of the last buffer's.
  void ShowSilence();

  AudioManagerBase* GetAudioManager() const { return audioManager_.get(); }
  Media::RtpAudioClient* GetRtpClient() const { return rtpClient_.get(); }
  BrainMode GetMode() const { return brainMode_; }

 private:
  void Log(int level, const std::wstring& text) const;
  void ApplyConsole(const AudioDecision& decision, const EmuWorkState& state);
  void ApplyWindow(const AudioDecision& decision, const EmuWorkState& state,
                   const Vastrel::Core::ClientRtpParams& params);
  void SetClientCallbacks();
  // The parameters of `state` with the stored network, audio and device
  // records (`net` in place of the stored one when given); false when a
  // record is missing.
  bool BuildParams(const EmuWorkState& state, const EmuNetConfig* net, Vastrel::Core::ClientRtpParams& params);

  std::shared_ptr<IDebugLog> debugLog_;
  bool logEnabled_ = false;
  std::wstring logPrefix_ = L"AudioController: ";
  BrainMode brainMode_;
  std::unique_ptr<Media::RtpAudioClient> rtpClient_;
  std::unique_ptr<AudioManagerBase> audioManager_;
  std::shared_ptr<Network::IRtpDistort> rtpDistort_;
};

}  // namespace Kv5xx
