// The audio controller's decision tables, row by row: the work state in
// both modes and the audio record in window mode.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "kv5xx/emu/core/AudioDecisions.h"

namespace {

using Kv5xx::AudioAction;
using Kv5xx::EmuWorkState;
using Change = std::function<void(EmuWorkState&)>;

// Starting point of the rows: connected, stream on, and own address, own port and server all
// filled in. A row's change is then the only difference the decision can react to.
EmuWorkState Connected() {
  EmuWorkState s = Kv5xx::MakeDefaultEmuWorkState();
  s.ConnectedToServer = true;
  s.ClientIpAddr1 = L"10.0.0.2";
  s.ClientIpAddr2 = L"10.1.0.2";
  s.ClientRtpPort = 13699;
  s.ActiveServerIpAddr1 = L"10.0.0.1";
  s.ActiveServerRtpPort = 20000;
  s.RtpStreamState = true;
  return s;
}
// Differs from Connected() in the one flag, so a row that sets it again describes a new connection
// whose data is already complete.
EmuWorkState Disconnected() {
  EmuWorkState s = Connected();
  s.ConnectedToServer = false;
  return s;
}

// One line of the table: the change is applied to a copy of the earlier state, and the decision
// must return exactly these actions in this order.
struct Row {
  const char* what;
  EmuWorkState before;
  Change change;
  std::vector<AudioAction> actions;
};

TEST(AudioDecisions, ConsoleModeRowByRow) {
  constexpr auto Start = AudioAction::StartManager;
  constexpr auto Stop = AudioAction::StopManager;
  // The order inside a list counts, as the vectors are compared element by element: a restart is
  // Stop followed by Start, and the reverse would leave the audio stopped.
  const Row rows[] = {
      {"a new connection with the own address and RTP port starts", Disconnected(),
       [](EmuWorkState& s) { s.ConnectedToServer = true; }, {Start}},
      {"the second own address is not needed", Disconnected(),
       [](EmuWorkState& s) {
         s.ConnectedToServer = true;
         s.ClientIpAddr2.clear();
       },
       {Start}},
      {"no own address: logged", Disconnected(),
       [](EmuWorkState& s) {
         // The connection flag and the missing address arrive in one change, so the decision has
         // to look at the new state's data before it starts anything.
         s.ConnectedToServer = true;
         s.ClientIpAddr1.clear();
       },
       {AudioAction::LogNoConnectionData}},
      {"no RTP port: logged", Disconnected(),
       [](EmuWorkState& s) {
         s.ConnectedToServer = true;
         s.ClientRtpPort = 0;
       },
       {AudioAction::LogNoConnectionData}},
      {"server port changed: restart", Connected(), [](EmuWorkState& s) { s.ActiveServerRtpPort = 20002; },
       {Stop, Start}},
      {"own address changed: restart", Connected(), [](EmuWorkState& s) { s.ClientIpAddr1 = L"10.0.0.3"; },
       {Stop, Start}},
      {"server address changed: restart", Connected(), [](EmuWorkState& s) { s.ActiveServerIpAddr1 = L"10.0.0.9"; },
       {Stop, Start}},
      {"packet length changed: restart", Connected(), [](EmuWorkState& s) { s.RtpAudioDataLengthMs = 20; },
       {Stop, Start}},
      {"sync scheme changed: restart", Connected(),
       [](EmuWorkState& s) { s.RtpIoSyncParams.scheme = Network::SyncScheme::PtpOff; }, {Stop, Start}},
      {"resampler changed: restart", Connected(),
       [](EmuWorkState& s) { s.RtpIoSyncParams.resamplerType = Network::ResamplerType::Bez6; }, {Stop, Start}},
      {"second own address changed: nothing", Connected(), [](EmuWorkState& s) { s.ClientIpAddr2 = L"x"; }, {}},
      {"stream cleared: stop", Connected(), [](EmuWorkState& s) { s.RtpStreamState = false; }, {Stop}},
      {"stream set: start", [] { auto s = Connected(); s.RtpStreamState = false; return s; }(),
       [](EmuWorkState& s) { s.RtpStreamState = true; }, {Start}},
      {"port changed and stream set together: restart, then start again",
       [] { auto s = Connected(); s.RtpStreamState = false; return s; }(),
       [](EmuWorkState& s) {
         // Two rules apply at once and neither hides the other: the new port gives Stop and Start,
         // the stream flag adds its own Start. Window mode differs, as there the first matching
         // rule ends the search.
         s.ActiveServerRtpPort = 20002;
         s.RtpStreamState = true;
       },
       {Stop, Start, Start}},
      {"connection dropped: stop", Connected(), [](EmuWorkState& s) { s.ConnectedToServer = false; }, {Stop}},
      {"still not connected: nothing", Disconnected(), [](EmuWorkState& s) { s.ActiveServerRtpPort = 1; }, {}},
  };
  for (const Row& row : rows) {
    EmuWorkState after = row.before;
    row.change(after);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's text
    // tells which one failed.
    EXPECT_EQ(Kv5xx::DecideConsoleAudio(row.before, after).actions, row.actions) << row.what;
  }
}

TEST(AudioDecisions, WindowModeRowByRowFirstMatchWins) {
  struct WindowRow {
    const char* what;
    EmuWorkState before;
    Change change;
    // Handed to the decision by the caller instead of being worked out from the two states. That
    // lets the table pair the same state change with both values: a dropped connection gives
    // ResetRtp with true and StopAll with false.
    bool paramsDiffer;
    std::vector<AudioAction> actions;
  };
  // Takes its argument by value and returns the altered copy, so it can wrap either starting
  // point.
  auto streamOff = [](EmuWorkState s) {
    s.RtpStreamState = false;
    return s;
  };
  // Only the first matching rule acts, so the order of the rules shows in the results. A new
  // connection with the stream off gives no action although the parameters differ, and a changed
  // parameter set with the stream off does not fall through to StopAudio.
  const WindowRow rows[] = {
      {"new connection with the stream on: ResetRtp", Disconnected(),
       [](EmuWorkState& s) { s.ConnectedToServer = true; }, true, {AudioAction::ResetRtp}},
      {"new connection with the stream off: nothing", streamOff(Disconnected()),
       [](EmuWorkState& s) { s.ConnectedToServer = true; }, true, {}},
      {"other parameters with the stream on: ResetRtp", Connected(),
       [](EmuWorkState& s) { s.ActiveServerRtpPort = 1; }, true, {AudioAction::ResetRtp}},
      {"other parameters with the stream off: nothing, not StopAudio", streamOff(Connected()),
       [](EmuWorkState& s) { s.ActiveServerRtpPort = 1; }, true, {}},
      {"dropped with other parameters: the parameter row wins", Connected(),
       [](EmuWorkState& s) { s.ConnectedToServer = false; }, true, {AudioAction::ResetRtp}},
      {"dropped: StopAll", Connected(), [](EmuWorkState& s) { s.ConnectedToServer = false; }, false,
       {AudioAction::StopAll}},
      {"stream cleared: StopAudio", Connected(), [](EmuWorkState& s) { s.RtpStreamState = false; }, false,
       {AudioAction::StopAudio}},
      {"stream set: CheckStart", streamOff(Connected()), [](EmuWorkState& s) { s.RtpStreamState = true; }, false,
       {AudioAction::CheckStart}},
      {"stream set while not connected: CheckStart", streamOff(Disconnected()),
       [](EmuWorkState& s) { s.RtpStreamState = true; }, false, {AudioAction::CheckStart}},
      {"nothing that counts: nothing", Connected(), [](EmuWorkState& s) { s.GPO = 3; }, false, {}},
  };
  for (const WindowRow& row : rows) {
    EmuWorkState after = row.before;
    row.change(after);
    EXPECT_EQ(Kv5xx::DecideWindowAudio(row.before, after, row.paramsDiffer).actions, row.actions) << row.what;
  }
}

// Gain changes are reported as flags beside the action list, one for each direction, so they can
// be applied without touching the stream.
TEST(AudioDecisions, GainsInBothModesNanCountsAsChanged) {
  EmuWorkState before = Connected();
  EmuWorkState after = before;
  after.InputGain = -6.0f;
  auto console = Kv5xx::DecideConsoleAudio(before, after);
  EXPECT_TRUE(console.inputGain);
  EXPECT_FALSE(console.outputGain);
  // Starts again from the unchanged state; otherwise the input gain set above would still count as
  // a difference in the second half.
  after = before;
  // A NaN compares unequal to everything, but a test such as "difference greater than a tolerance"
  // is false for it and would miss this change.
  after.OutputGain = std::numeric_limits<float>::quiet_NaN();
  auto window = Kv5xx::DecideWindowAudio(before, after, false);
  EXPECT_FALSE(window.inputGain);
  EXPECT_TRUE(window.outputGain);
  EXPECT_TRUE(window.actions.empty());
}

TEST(AudioDecisions, WindowModeAudioRecordRowByRow) {
  using Kv5xx::EmuAudioConfig;
  constexpr auto InMute = AudioAction::SetInputMuted;
  constexpr auto OutMute = AudioAction::SetOutputMuted;
  constexpr auto Capture = AudioAction::SetCaptureDevice;
  constexpr auto Playback = AudioAction::SetPlaybackDevice;
  constexpr auto Params = AudioAction::SetAudioParams;
  constexpr auto Restart = AudioAction::RestartAudio;
  // Shared by the capture device row, whose lambda holds it by reference; it lives until the end
  // of the test, beyond the last use of the table.
  const media::AudioDeviceRef other{L"Other", media::AudioDeviceType::Capture, media::AudioDriverType::Emulation};
  struct ConfigRow {
    const char* what;
    std::function<void(EmuAudioConfig&)> change;
    // Tells the decision that both records are one stored object, in which case nothing is to be
    // done.
    bool sameObject;
    std::vector<AudioAction> actions;
  };
  // Mutes and devices come first with an action of their own, then one closing action. That is
  // SetAudioParams if a queue size, processor option or processor mode changed, otherwise
  // RestartAudio. Each row relies on its value differing from the default record; the noise
  // suppression row inverts the flag and so works with either default.
  const ConfigRow rows[] = {
      {"InputMuted alone: SetInputMuted, then RestartAudio", [](EmuAudioConfig& a) { a.InputMuted = true; }, false,
       {InMute, Restart}},
      {"OutputMuted alone", [](EmuAudioConfig& a) { a.OutputMuted = true; }, false, {OutMute, Restart}},
      {"capture device by name", [&](EmuAudioConfig& a) { a.InputAudioDevice = other; }, false, {Capture, Restart}},
      {"playback device by driver type",
       [](EmuAudioConfig& a) { a.OutputAudioDevice.driverType = media::AudioDriverType::Router; }, false,
       {Playback, Restart}},
      {"a mute and a queue: the queue sets the parameters, no restart",
       [](EmuAudioConfig& a) {
         // Both kinds of change in one record: the mute keeps its own action, while SetAudioParams
         // takes the place of the restart that a mute alone would bring.
         a.InputMuted = true;
         a.RecordQueueSizeMs = 40;
       },
       false, {InMute, Params}},
      {"playback queue", [](EmuAudioConfig& a) { a.PlaybackQueueSizeMs = 40; }, false, {Params}},
      {"processor options",
       [](EmuAudioConfig& a) { a.AudioProcessorInfo.noiseSuppression = !a.AudioProcessorInfo.noiseSuppression; },
       false, {Params}},
      {"processor mode", [](EmuAudioConfig& a) { a.AudioProcMode = Media::AudioProcessing::ProcessorMode::Async; },
       false, {Params}},
      {"engine alone: restart",
       [](EmuAudioConfig& a) { a.AudioProcEngine = Media::AudioProcessing::EngineType::None; }, false, {Restart}},
      {"test files alone: restart", [](EmuAudioConfig& a) { a.PlaybackFiles = {L"x.wav"}; }, false, {Restart}},
      {"automatic gain switch alone: restart", [](EmuAudioConfig& a) { a.DisableAutoGainControl = true; }, false,
       {Restart}},
      {"the same stored object: nothing", [](EmuAudioConfig&) {}, true, {}},
  };
  const EmuAudioConfig before = Kv5xx::MakeDefaultEmuAudioConfig();
  for (const ConfigRow& row : rows) {
    EmuAudioConfig after = before;
    row.change(after);
    EXPECT_EQ(Kv5xx::DecideWindowAudioConfig(&before, after, row.sameObject), row.actions) << row.what;
  }
  // Without an earlier record there is nothing to compare with, so both mutes, both devices and
  // the parameters are all set. The parameters close the list here too, so no RestartAudio
  // follows.
  EXPECT_EQ(Kv5xx::DecideWindowAudioConfig(nullptr, before, false),
            (std::vector<AudioAction>{InMute, OutMute, Capture, Playback, Params}))
      << "no earlier record: everything";
}

}  // namespace
