// The created audio configuration, apart from the record's JSON form: it
// asks the audio system for the devices, which code that only reads and
// writes the record does not need.

#include "audiodevs/AudioSystem.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"

namespace Kv5xx {

EmuAudioConfig MakeDefaultEmuAudioConfig() {
  using namespace Media::AudioProcessing;
  EmuAudioConfig config;
  config.AudioProcEngine = EngineType::WebRTC3;
  AudioProcessorInfo& info = config.AudioProcessorInfo;
  info.captureFormat.SetNumChans(1);
  info.renderFormat.SetNumChans(1);
  info.outputFormat.SetNumChans(1);
  info.echoCanceller = true;
  info.echoDetector = false;
  info.highPassFilter = false;
  info.noiseSuppression = false;
  info.gainController = false;
  info.transientSuppression = false;
  info.silenceDetector = true;
  config.UseOwnRtpQueueParams = false;
  config.DisableAutoGainControl = false;

  media::AudioSystem* audio = media::AudioSystem::GetInstance();
  if (audio) {
    const std::vector<media::AudioDriverType> drivers = {media::AudioDriverType::Platform};
    std::vector<media::AudioDeviceRef> devices;
    audio->GetCaptureDevices(devices, drivers, true);
    if (!devices.empty()) config.InputAudioDevice = devices.front();
    audio->GetPlaybackDevices(devices, drivers, true);
    if (!devices.empty()) config.OutputAudioDevice = devices.front();
  }

  config.RtpQueueParams.recvDelayMax = 60;
  config.RtpQueueParams.recvDelay = 30;
  return config;
}

}  // namespace Kv5xx
