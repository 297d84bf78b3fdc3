/*
 * Registers media::AudioDeviceRef with the key storage as a value type.
 */
#include "vastrel_common/json/AudioDeviceRecord.h"

STORAGE_REGISTER_VALUE_TYPE(media::AudioDeviceRef);
