/*
 * Compares an old and a new record and answers with the actions the audio needs, without touching
 * devices, network or storage. The controller carries out the list from front to back, so the
 * order of the push_back calls is part of the result. The two work-state functions also flag
 * changed gains, separately from the list.
 */
#include "kv5xx/emu/core/AudioDecisions.h"

namespace Kv5xx {

namespace {

// Float fields differ also when either is NaN.
bool Differs(float a, float b) { return !(a == b); }

// Each flag stands for its own gain and holds no value; the controller takes that from the new
// state. A gain that is NaN in both records counts as changed, so it is set again.
void DecideGains(const EmuWorkState& before, const EmuWorkState& after, AudioDecision& decision) {
  decision.inputGain = Differs(before.InputGain, after.InputGain);
  decision.outputGain = Differs(before.OutputGain, after.OutputGain);
}

}  // namespace

// At most one of the three connection branches applies. While disconnected before and after, only
// the gains are decided.
AudioDecision DecideConsoleAudio(const EmuWorkState& before, const EmuWorkState& after) {
  AudioDecision decision;
  DecideGains(before, after, decision);
  std::vector<AudioAction>& actions = decision.actions;
  if (!before.ConnectedToServer && after.ConnectedToServer) {
    if (!after.ClientIpAddr1.empty() && after.ClientRtpPort != 0) {
      actions.push_back(AudioAction::StartManager);
    } else {
      actions.push_back(AudioAction::LogNoConnectionData);
    }
  } else if (before.ConnectedToServer && after.ConnectedToServer) {
    const bool streamChanged = before.ClientIpAddr1 != after.ClientIpAddr1 ||
                               before.ActiveServerIpAddr1 != after.ActiveServerIpAddr1 ||
                               before.ActiveServerRtpPort != after.ActiveServerRtpPort ||
                               before.RtpAudioDataLengthMs != after.RtpAudioDataLengthMs ||
                               before.RtpIoSyncParams.scheme != after.RtpIoSyncParams.scheme ||
                               before.RtpIoSyncParams.resamplerType != after.RtpIoSyncParams.resamplerType;
    // These values are fixed when the manager is initialized, so a running one has to be stopped
    // and started again to take them up.
    if (streamChanged) {
      actions.push_back(AudioAction::StopManager);
      actions.push_back(AudioAction::StartManager);
    }
    // Appended after a possible restart, so the stream state has the last word: a packet length
    // going from 20 to 40 ms together with the stream going off gives stop, start, stop, and the
    // manager ends stopped.
    if (before.RtpStreamState != after.RtpStreamState) {
      actions.push_back(after.RtpStreamState ? AudioAction::StartManager : AudioAction::StopManager);
    }
  } else if (before.ConnectedToServer && !after.ConnectedToServer) {
    actions.push_back(AudioAction::StopManager);
  }
  return decision;
}

AudioDecision DecideWindowAudio(const EmuWorkState& before, const EmuWorkState& after, bool paramsDiffer) {
  AudioDecision decision;
  std::vector<AudioAction>& actions = decision.actions;
  if (!before.ConnectedToServer && after.ConnectedToServer) {
    if (after.RtpStreamState) actions.push_back(AudioAction::ResetRtp);
  } else if (paramsDiffer) {
    if (after.RtpStreamState) actions.push_back(AudioAction::ResetRtp);
  } else if (before.ConnectedToServer && !after.ConnectedToServer) {
    actions.push_back(AudioAction::StopAll);
  } else if (before.RtpStreamState != after.RtpStreamState) {
    // Reached only with equal parameters and an unchanged connection, so the client can be started
    // or stopped without a reset.
    actions.push_back(after.RtpStreamState ? AudioAction::CheckStart : AudioAction::StopAudio);
  }
  DecideGains(before, after, decision);
  return decision;
}

// A null before stands for no earlier record and selects every setter.
std::vector<AudioAction> DecideWindowAudioConfig(const EmuAudioConfig* before, const EmuAudioConfig& after,
                                                 bool sameObject) {
  const EmuAudioConfig* b = before;
  std::vector<AudioAction> actions;
  if (!b || b->InputMuted != after.InputMuted) actions.push_back(AudioAction::SetInputMuted);
  if (!b || b->OutputMuted != after.OutputMuted) actions.push_back(AudioAction::SetOutputMuted);
  if (!b || b->InputAudioDevice != after.InputAudioDevice) actions.push_back(AudioAction::SetCaptureDevice);
  if (!b || b->OutputAudioDevice != after.OutputAudioDevice) actions.push_back(AudioAction::SetPlaybackDevice);
  const bool queues =
      !b || b->RecordQueueSizeMs != after.RecordQueueSizeMs || b->PlaybackQueueSizeMs != after.PlaybackQueueSizeMs;
  const bool processor =
      !b || b->AudioProcessorInfo != after.AudioProcessorInfo || b->AudioProcMode != after.AudioProcMode;
  if (queues || processor) {
    actions.push_back(AudioAction::SetAudioParams);
  } else if (!sameObject) {
    // A restart is asked for only when SetAudioParams is not, and only for a new object. Muting
    // the input alone thus gives SetInputMuted, then RestartAudio.
    actions.push_back(AudioAction::RestartAudio);
  }
  return actions;
}

}  // namespace Kv5xx
