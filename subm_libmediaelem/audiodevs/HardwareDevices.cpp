/*
 * Plugs the winmm and ASIO device classes into AudioDriverTable, from which the audio system
 * creates devices, lists them and probes formats. The hooks are set during static initialisation
 * by the initialiser of kRegistered. Both wave directions share ListWave and ProbeWinmmFormat,
 * which differ only in the wave functions they call. ASIO registers no probe, so
 * AudioSystem::CheckFormat judges its formats without opening a device.
 */
#include "audiodevs/HardwareDevices.h"

#include <stdexcept>

#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/asio/AsioHost.h"
#include "audiodevs/asio/AudioCaptureDeviceAsio.h"
#include "audiodevs/asio/AudioPlaybackDeviceAsio.h"
#include "audiodevs/winmm/AudioCaptureDeviceWinmm.h"
#include "audiodevs/winmm/AudioPlaybackDeviceWinmm.h"
#include "audiodevs/winmm/WaveFunctions.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "json/JsonValue.h"

namespace media {

std::unique_ptr<IAudioCaptureDevice> CreateHardwareCaptureDevice(AudioDriverType driver) {
  if (driver == AudioDriverType::Platform) return std::make_unique<AudioCaptureDeviceWinmm>();
  if (driver == AudioDriverType::ASIO) return std::make_unique<AudioCaptureDeviceAsio>();
  return nullptr;
}

std::unique_ptr<IAudioPlaybackDevice> CreateHardwarePlaybackDevice(AudioDriverType driver) {
  if (driver == AudioDriverType::Platform) return std::make_unique<AudioPlaybackDeviceWinmm>();
  if (driver == AudioDriverType::ASIO) return std::make_unique<AudioPlaybackDeviceAsio>();
  return nullptr;
}

namespace {

void ListWave(std::vector<AudioDeviceRef>& list, AudioDeviceType direction, uint32_t (*count)(),
              int (*getCaps)(uint32_t, wave::WaveCaps&)) {
  // Added before any device is counted, so the default entry comes first and is there even when
  // `devices` is 0.
  list.push_back(AudioDeviceRef{GetDefaultDeviceName(), direction, AudioDriverType::Platform});
  const uint32_t devices = count();
  for (uint32_t id = 0; id < devices; ++id) {
    wave::WaveCaps caps;
    // A device that does not report its capabilities is left out, so a list position does not give
    // the wave id. With three devices of which id 1 fails, id 2 lands at position 2 instead of 3;
    // ProbeWinmmFormat therefore asks FindWinmmDeviceId.
    if (getCaps(id, caps) != wave::kWaveOk) continue;
    list.push_back(AudioDeviceRef{caps.productName, direction, AudioDriverType::Platform});
  }
}

}  // namespace

void ListWaveInDevices(std::vector<AudioDeviceRef>& list) {
  ListWave(list, AudioDeviceType::Capture, wave::InGetNumDevs, wave::InGetDevCaps);
}

void ListWaveOutDevices(std::vector<AudioDeviceRef>& list) {
  ListWave(list, AudioDeviceType::Playback, wave::OutGetNumDevs, wave::OutGetDevCaps);
}

void ListAsioCaptureDevices(std::vector<AudioDeviceRef>& list) {
  AsioDriverList drivers;
  drivers.GetDriverNames(list, AudioDeviceType::Capture);
}

void ListAsioPlaybackDevices(std::vector<AudioDeviceRef>& list) {
  AsioDriverList drivers;
  drivers.GetDriverNames(list, AudioDeviceType::Playback);
}

std::wstring GetDefaultDeviceName() { return L"Default"; }

int32_t ProbeWinmmFormat(const std::vector<AudioFormat>& candidates, const AudioDeviceRef& ref) {
  const bool capture = ref.type == AudioDeviceType::Capture;
  if ((!capture && ref.type != AudioDeviceType::Playback) || ref.driverType != AudioDriverType::Platform) return -1;
  const uint32_t id = FindWinmmDeviceId(ref);
  std::shared_ptr<IDebugLog> log;
  {
    // The environment is needed just to fetch the log; the block gives up this use of it before
    // the slower device opens begin, while `log` keeps its own share.
    cmn::SharedInstance<EnvironmentCommon> environment;
    log = environment.Get()->GetDebugLog();
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    // Set anew for each candidate, so a format for which MakeWaveFormatEx throws is logged as a
    // bad format and not with the code of the previous attempt.
    int result = wave::kWaveBadFormat;
    try {
      const wave::WaveFormatEx format = MakeWaveFormatEx(candidates[i]);
      wave::WaveHandle* handle = nullptr;
      result = capture ? wave::InOpen(&handle, id, format, nullptr, nullptr)
                       : wave::OutOpen(&handle, id, format, nullptr, nullptr);
      if (result == wave::kWaveOk) {
        // Closed before returning, because the caller usually opens the same device next and a
        // handle left open could block it.
        capture ? wave::InClose(handle) : wave::OutClose(handle);
        return int32_t(i);
      }
    } catch (const std::invalid_argument&) {
      // A coded format: refused like any other.
    }
    // Without a log the refusal needs no text, so the JSON and the error description are not
    // built.
    if (!log) continue;
    JSON::Value json;
    candidates[i].ToJson(json);
    log->WriteLevel(L"Tried format: " + json.ToText() + L"\nGot error code: " + std::to_wstring(result) +
                        L", description: " +
                        (capture ? GetWaveInErrorText(id, result) : GetWaveOutErrorText(id, result)),
                    0);
  }
  return -1;
}

namespace {

AudioDriverHooks HardwareHooks(AudioDriverType driver) {
  AudioDriverHooks hooks;
  // `driver` is captured by value because the hooks stay in the table long after this call. The
  // audio system argument goes unused: hardware devices are created without it.
  hooks.createCaptureDevice = [driver](IAudioSystemInternal&) { return CreateHardwareCaptureDevice(driver); };
  hooks.createPlaybackDevice = [driver](IAudioSystemInternal&) { return CreateHardwarePlaybackDevice(driver); };
  return hooks;
}

// The constant exists for its initialiser, which runs once before main or when the library loads.
// An audio system constructed earlier than this would start with empty wave and ASIO lists.
const bool kRegistered = [] {
  AudioDriverHooks platform = HardwareHooks(AudioDriverType::Platform);
  platform.listCaptureDevices = ListWaveInDevices;
  platform.listPlaybackDevices = ListWaveOutDevices;
  platform.probeFormat = ProbeWinmmFormat;
  AudioDriverTable::Set(AudioDriverType::Platform, std::move(platform));
  AudioDriverHooks asio = HardwareHooks(AudioDriverType::ASIO);
  asio.listCaptureDevices = ListAsioCaptureDevices;
  asio.listPlaybackDevices = ListAsioPlaybackDevices;
  AudioDriverTable::Set(AudioDriverType::ASIO, std::move(asio));
  return true;
}();

}  // namespace

}  // namespace media
