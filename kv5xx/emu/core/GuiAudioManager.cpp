/*
 * Adds a playback device to the base audio manager. Init runs the base set-up first, because the
 * device takes its packet size and channel count from base members, and then creates the device
 * when the writer is enabled. From Start on, the device asks for data through Pull, which receives
 * RTP samples, applies the output gain and offers the result to an optional tap. Start and Stop
 * leave the transceiver and clock to the base and add the device's own steps.
 */
#include "kv5xx/emu/core/GuiAudioManager.h"

#include "audiodevs/AudioSystem.h"
#include "rtp/IRtpIo.h"

namespace Kv5xx {

GuiAudioManager::GuiAudioManager(Brain& brain) : AudioManagerBase(brain) {}

GuiAudioManager::~GuiAudioManager() {
  // The base destructor can no longer reach this override, so the device is stopped here, while
  // the members its callback uses still exist.
  Stop();
  outputDevice_.reset();
}

ErrInfo GuiAudioManager::Init(const AudioManagerSettings& settings) {
  ERRINFO(ei);
  ErrInfo base = AudioManagerBase::Init(settings);
  if (!base.IsOk()) return base;
  base.SetChecked();
  if (settings_.audioWriterEnabled) {
    ErrInfo writer = ConfigureAudioWriter();
    if (!writer.IsOk()) return writer;
    writer.SetChecked();
  }
  Log(1, L"Initialized successfully");
  return ei;
}

ErrInfo GuiAudioManager::ConfigureAudioWriter() {
  ERRINFO(ei);
  media::AudioSystem* system = media::AudioSystem::GetInstance();
  if (!system) return ei.SetAppError(L"Audio system is not available");
  const media::AudioDriverType driver = settings_.outputAudioDevice.driverType;
  outputDevice_.reset();
  outputDevice_ = system->CreatePlaybackDevice(driver);
  std::shared_ptr<media::AudioDeviceInitSettings> init = system->CreateInitSettings(driver);
  if (!outputDevice_ || !init) return ei.SetAppError(L"No playback device for the output device's driver");

  init->periodReqSizeSamples = samplesPerPacket_;
  // Room for 50 packets: 160 samples per packet would give 8000.
  init->bufferSizeSamples = 50 * samplesPerPacket_;
  init->name = settings_.outputAudioDevice.name;
  init->format.Set(media::AudioCodecType::PCM32Float, settings_.rtpParams.Format.GetSampleFreq(), channelCount_,
                   nullptr);
  init->sizesGiven = true;
  const uint32_t frameBytes = init->format.GetFrameBytes();
  outputDevice_->SetDataCallback([this, frameBytes](unsigned char* data, unsigned long long bytes) {
    return static_cast<unsigned long long>(Pull(data, bytes, frameBytes));
  });
  return outputDevice_->Init(*init);
}

uint64_t GuiAudioManager::Pull(uint8_t* data, uint64_t bytes, uint32_t frameBytes) {
  // Guards the division below.
  if (frameBytes == 0) return bytes;
  const uint64_t frames = bytes / frameBytes;
  auto* samples = reinterpret_cast<float*>(data);
  float* const channels[] = {samples};
  rtpIo_->ReceiveRaw(channels, frames);
  // Works in place, so the tap below gets the samples with the gain applied.
  outputGain_.Process(samples, samples, frames);
  if (settings_.playbackTap) settings_.playbackTap({samples}, static_cast<uint32_t>(bytes));
  return bytes;
}

ErrInfo GuiAudioManager::Start() {
  ERRINFO(ei);
  if (syncManager_->IsStarted()) return ei.SetAppError(L"Already started");
  if (!captureBuffer_) return ei.SetAppError(L"Not initialized");
  media::IAudioPlaybackDevice* device = outputDevice_.get();
  // Both lambdas accept a null device, the case when the audio writer is off, and then the start
  // step reports no error of its own.
  ErrInfo started = StartTransceiverAndClock(
      [device] { return device ? device->Start() : ERRINFO_HERE(); },
      [device] {
        if (device) device->Stop();
      });
  if (!started.IsOk()) return started;
  started.SetChecked();
  Log(1, L"Started");
  return ei;
}

void GuiAudioManager::Stop() {
  // On false the device is left as it is.
  if (!StopTransceiverAndClock()) return;
  if (outputDevice_) {
    outputDevice_->Stop();
    outputDevice_->Deinit();
  }
  Log(1, L"Stopped");
}

}  // namespace Kv5xx
