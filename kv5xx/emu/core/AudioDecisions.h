#pragma once
// What the audio controller does about one change of the running state or
// of the audio record, decided apart from doing it so that the decision
// tables (console mode with its audio manager, window mode with the RTP
// client) can be checked row by row.
//
// Thread affinity: none; pure functions of plain values.

#include <vector>

#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"

namespace Kv5xx {

enum class AudioAction {
  // Console mode.
  StartManager,  // StartAudioManager with the new state (stops a running one first)
  StopManager,
  LogNoConnectionData,  // connected, but the own address or RTP port is missing: say which
  // Window mode.
  ResetRtp,  // with the parameters of the new state
  StopAll,
  CheckStart,
  StopAudio,
  // Window mode, a change of the audio record: the client's setters with
  // the new record's values.
  SetInputMuted,
  SetOutputMuted,
  SetCaptureDevice,
  SetPlaybackDevice,
  SetAudioParams,
  RestartAudio,
};

struct AudioDecision {
  bool inputGain = false;   // set the input gain to the new InputGain
  bool outputGain = false;  // set the output gain to the new OutputGain
  std::vector<AudioAction> actions;  // in order
};

// Console mode. The audio starts on a new connection when the own address
// (ClientIpAddr1) and the RTP port (ClientRtpPort) are known; restarts when
// the addresses, the server port, the packet length or the sync parameters
// change; follows RtpStreamState; stops when the connection drops.
AudioDecision DecideConsoleAudio(const EmuWorkState& before, const EmuWorkState& after);

// Window mode; `paramsDiffer` tells whether the client parameters built
// from the two states differ. First match of: a new connection, changed
// parameters (both ResetRtp while RtpStreamState is set), a dropped
// connection (StopAll), RtpStreamState toggled on the same connection
// (CheckStart or StopAudio).
AudioDecision DecideWindowAudio(const EmuWorkState& before, const EmuWorkState& after, bool paramsDiffer);

// Window mode, a change of the audio record (`before` null when there was
// none: everything counts as changed; `sameObject` when the notification's
// old and new value are one stored object). In order: SetInputMuted,
// SetOutputMuted, SetCaptureDevice, SetPlaybackDevice for what changed;
// then SetAudioParams when a queue size, the processor options or the
// processor mode changed, otherwise RestartAudio (not for the same object).
std::vector<AudioAction> DecideWindowAudioConfig(const EmuAudioConfig* before, const EmuAudioConfig& after,
                                                 bool sameObject);

}  // namespace Kv5xx
