/*
 * Translates between the media library's device references and formats and the wave layer's ids,
 * format records and error texts. The functions keep no state: each call queries the wave layer
 * afresh or computes from its arguments. Capture and playback share the same logic and differ only
 * in the wave functions they pass in.
 */
#include "audiodevs/winmm/WaveFunctions.h"

#include <stdexcept>

namespace media {

namespace {

using GetCaps = int (*)(uint32_t, wave::WaveCaps&);

// The capability query decides the text: errorCode appears only if the query succeeds or fails in
// a way not listed here. For kWaveMapper the query gives the name "default".
std::wstring ErrorText(GetCaps getCaps, const wchar_t* call, uint32_t deviceId, int errorCode) {
  wave::WaveCaps caps;
  switch (getCaps(deviceId, caps)) {
    case wave::kWaveOk:
      return L"Device: '" + caps.productName + L"'; Error: " + wave::GetWaveErrorText(errorCode);
    case wave::kWaveBadDeviceId:
      return std::wstring(L"Bad device ID (for '") + call + L"')";
    case wave::kWaveNoDriver:
      return std::wstring(L"No driver loaded (for '") + call + L"')";
    case wave::kWaveNoMemory:
      return std::wstring(L"No memory within '") + call + L"'";
    default:
      return wave::GetWaveErrorText(errorCode);
  }
}

}  // namespace

uint32_t FindWinmmDeviceId(const AudioDeviceRef& ref) {
  uint32_t (*count)() = nullptr;
  GetCaps getCaps = nullptr;
  if (ref.type == AudioDeviceType::Capture) {
    count = wave::InGetNumDevs;
    getCaps = wave::InGetDevCaps;
  } else if (ref.type == AudioDeviceType::Playback) {
    count = wave::OutGetNumDevs;
    getCaps = wave::OutGetDevCaps;
  } else {
    return wave::kWaveMapper;
  }
  const uint32_t devices = count();
  for (uint32_t id = 0; id < devices; ++id) {
    wave::WaveCaps caps;
    // The device list can shrink after it was counted, so an id that no longer resolves is
    // skipped.
    if (getCaps(id, caps) != wave::kWaveOk) continue;
    // If several devices share a name, the lowest id wins.
    if (caps.productName == ref.name) return id;
  }
  return wave::kWaveMapper;
}

wave::WaveFormatEx MakeWaveFormatEx(const AudioFormat& format) {
  if (!format.IsPcm()) throw std::invalid_argument("MakeWaveFormatEx: not a PCM format");
  wave::WaveFormatEx record;
  record.samplesPerSec = format.GetSampleFreq();
  record.channels = uint16_t(format.GetNumChans());
  switch (format.GetCodecType()) {
    case AudioCodecType::PCM16Fixed:
    case AudioCodecType::PCM16FixedP:
    case AudioCodecType::PCM24Fixed:
    case AudioCodecType::PCM24FixedP:
    case AudioCodecType::PCM32Fixed:
    case AudioCodecType::PCM32FixedP:
      record.formatTag = wave::kFormatTagPcm;
      break;
    case AudioCodecType::PCM32Float:
    case AudioCodecType::PCM32FloatP:
    case AudioCodecType::PCM64Float:
    case AudioCodecType::PCM64FloatP:
      record.formatTag = wave::kFormatTagFloat;
      break;
    default:
      // The wave layer has no ALSA format for tag 0, so opening with such a record gives
      // kWaveBadFormat.
      record.formatTag = 0;
      break;
  }
  record.bitsPerSample = uint16_t(format.GetSampleInfo().bitsPerSample);
  // Size of one interleaved frame: 2 channels of 24 bits give 2 * 24 / 8 = 6 bytes, which at 48000
  // Hz makes 288000 bytes per second.
  record.blockAlign = uint16_t(uint32_t(record.channels) * record.bitsPerSample / 8);
  record.avgBytesPerSec = uint32_t(record.blockAlign) * record.samplesPerSec;
  record.extraSize = 0;
  return record;
}

std::wstring GetWaveInErrorText(uint32_t deviceId, int errorCode) {
  return ErrorText(wave::InGetDevCaps, L"waveInGetDevCaps", deviceId, errorCode);
}

std::wstring GetWaveOutErrorText(uint32_t deviceId, int errorCode) {
  return ErrorText(wave::OutGetDevCaps, L"waveOutGetDevCaps", deviceId, errorCode);
}

}  // namespace media
