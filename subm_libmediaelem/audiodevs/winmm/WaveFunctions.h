#pragma once
// The helpers that the wave devices and the wave device lists share: the
// device id of a reference, the wave format record of a stream format, and
// the texts of wave errors.
//
// Thread affinity: any thread; nothing is kept.

#include <cstdint>
#include <string>

#include "audiodevs/AudioDeviceRef.h"
#include "audiodevs/winmm/WaveAlsa.h"
#include "media/AudioFormat.h"

namespace media {

// The id of the wave device of the reference's direction whose product name
// equals the reference's name exactly; wave::kWaveMapper (the default
// device) when none does ("Default" included) or for another direction.
uint32_t FindWinmmDeviceId(const AudioDeviceRef& ref);

// The wave format record of a PCM format: tag 1 for the 16, 24 and 32-bit
// integer types, 3 for the float types, 0 for the others (8-bit and
// most-significant-byte-first types, which no device opens). Raises
// std::invalid_argument for a format that is not PCM.
wave::WaveFormatEx MakeWaveFormatEx(const AudioFormat& format);

// "Device: '<product name>'; Error: <the text of the code>", or a fixed text
// when the device's capabilities cannot be read.
std::wstring GetWaveInErrorText(uint32_t deviceId, int errorCode);
std::wstring GetWaveOutErrorText(uint32_t deviceId, int errorCode);

}  // namespace media
