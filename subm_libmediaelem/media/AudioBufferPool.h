#pragma once
// The process-wide pool of audio buffers, made and deleted by the media
// library's start and stop steps. Null while the library is stopped.

#include "media/ObjectPool.h"

namespace media {

class AudioBuffer;

namespace impl {

ObjectPool<AudioBuffer>* GetAudioBufferPool();
void InitAudioBufferPool();
void TermAudioBufferPool();

}  // namespace impl

}  // namespace media
