#pragma once
// The stored "AudioDevice" record: a media::AudioDeviceRef (name, direction,
// driver) kept in the key storage, written and read in the reference's own
// JSON form. It sits in the messages library, beside the other records that
// need the media library, so that the plain records stay free of media code.
//
// Thread affinity: none; a plain value.

#include "audiodevs/AudioDeviceRef.h"
#include "storage/TypedValue.h"

namespace VastrelCommon {
inline constexpr wchar_t AudioDeviceTypeId[] = L"AudioDevice";
}  // namespace VastrelCommon

namespace media {
// Found by argument-dependent lookup, so it lives in the record's namespace.
STORAGE_VALUE_TYPE(AudioDeviceRef, &VastrelCommon::AudioDeviceTypeId);
}  // namespace media
