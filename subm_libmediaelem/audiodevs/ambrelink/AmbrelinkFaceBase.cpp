/*
 * Does the work both faces share at the edges of their life: it takes one counted use of the
 * unit's connection, checks that a start can go ahead, and gives the use back. Open runs the
 * derived face's attach step, then records the format and channels under the data mutex and
 * publishes Initialized last. CheckStart judges by what Open recorded, and Close clears it.
 */
#include "audiodevs/ambrelink/AmbrelinkFaceBase.h"

#include <mutex>

#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "audiodevs/IAudioSystem.h"
#include "audiodevs/ambrelink/AudioDeviceAmbrelink.h"

namespace media {

ErrInfo AmbrelinkFaceBase::Open(const AudioDeviceInitSettings& settings, bool capture, const wchar_t* noChannels,
                                const AttachFunction& attach) {
  ERRINFO(ei);
  const AudioDeviceInitSettingsAmbrelink* ambrelink = settings.AsAmbrelink();
  if (!ambrelink) return ei.SetAppError(L"Invalid init settings struct, must be AudioDeviceInitSettingsAmbrelink");
  IAudioSystemInternal::AmbrelinkOpen open;
  if (system_) open = system_->OpenAmbrelinkDevice(settings.name);
  if (!open.device || !open.info) {
    // A connection without its description still counted a user, so the count is given back.
    if (open.device) system_->CloseAmbrelinkDevice(settings.name);
    return ei.SetAppError(L"Invalid Ambrelink device Name: " + settings.name + L" (cannot find device info)");
  }
  const int32_t streams = capture ? open.info->inputs : open.info->outputs;
  if (streams <= 0) {
    system_->CloseAmbrelinkDevice(settings.name);
    return ei.SetAppError(noChannels);
  }
  // Attaching comes before the lock because the connection's Init calls take the same
  // non-recursive mutex, and before the state change because they refuse a face that is no longer
  // Created.
  ErrInfo attached = attach(*open.device, *ambrelink, *open.info);
  if (!attached.IsOk()) {
    system_->CloseAmbrelinkDevice(settings.name);
    return attached;
  }
  std::lock_guard<std::mutex> lock(open.device->GetMutex());
  name_ = settings.name;
  bufferSizeSamples_ = settings.bufferSizeSamples;
  selection_.sampleRate = settings.format.GetSampleFreq();
  selection_.codecType = settings.format.GetCodecType();
  selection_.channels = settings.format.GetNumChans();
  // A selection that fails leaves the mask 0: Start reports it.
  selection_.Build(capture ? open.device->GetCaptureChannelsLocked() : open.device->GetPlaybackChannelsLocked(),
                   ambrelink->channels);
  samplePosition_ = 0;
  device_ = std::move(open.device);
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  return ei;
}

ErrInfo AmbrelinkFaceBase::CheckStart(const wchar_t* notInitialized, const wchar_t* mismatch) {
  ERRINFO(ei);
  if (!device_) return ei.SetAppError(notInitialized);
  std::lock_guard<std::mutex> lock(device_->GetMutex());
  if (State() != AudioDeviceState::Initialized) return ei.SetAppError(notInitialized);
  // No rate conversion follows, so the rates must be equal: a 44100 Hz format on a unit running at
  // 48000 Hz is refused.
  if (selection_.sampleRate != device_->GetSampleRateLocked())
    return ei.SetAppError(L"Ambrelink device does not support requested sample frequency");
  if (selection_.mask == 0) return ei.SetAppError(mismatch);
  return ei;
}

void AmbrelinkFaceBase::Close() {
  // Needs the name that the next line clears.
  if (system_) system_->CloseAmbrelinkDevice(name_);
  name_.clear();
  bufferSizeSamples_ = 0;
  selection_ = AudioChannelSelection();
  samplePosition_ = 0;
  state_.store(AudioDeviceState::Created, std::memory_order_release);
  device_.reset();
}

// Before Init and after Close there is no unit to ask, hence 0.
uint32_t AmbrelinkFaceBase::PeriodOfDevice() { return device_ ? device_->GetPeriodSizeSamples() : 0; }

uint32_t AmbrelinkFaceBase::RateOfDevice() { return device_ ? device_->GetSampleRate() : 0; }

}  // namespace media
