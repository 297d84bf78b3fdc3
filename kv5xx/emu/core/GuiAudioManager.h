#pragma once
// Kv5xx::GuiAudioManager: the window variant of the audio manager (see
// AudioManager.h). Besides sending the test audio it plays the received
// RTP audio, with the output gain, to an output device of the computer,
// opened only when the settings enable the audio writer. The program's
// audio controller never makes it (window mode drives the RTP client
// directly); it is the audio manager factory's other choice.
//
// Life cycle and failures as the base's; the output device is made by
// Init (when enabled), started by Start, stopped and de-initialised by
// Stop, destroyed first by the destructor.
//
// Thread affinity: as the base's; the device's data thread pulls received
// audio through the output gain without the gain mutex (only that thread
// moves the output gain's current value; its target is atomic).

#include <memory>

#include "audiodevs/IAudioDevice.h"
#include "kv5xx/emu/core/AudioManager.h"

namespace Kv5xx {

class GuiAudioManager : public AudioManagerBase {
 public:
  explicit GuiAudioManager(Brain& brain);
  ~GuiAudioManager() override;

  ErrInfo Init(const AudioManagerSettings& settings) override;
  ErrInfo Start() override;
  void Stop() override;

  media::IAudioPlaybackDevice* GetOutputDevice() const { return outputDevice_.get(); }

 private:
  ErrInfo ConfigureAudioWriter();
  // The device's data callback: received audio for `bytes` bytes.
  uint64_t Pull(uint8_t* data, uint64_t bytes, uint32_t frameBytes);

  std::unique_ptr<media::IAudioPlaybackDevice> outputDevice_;
};

}  // namespace Kv5xx
