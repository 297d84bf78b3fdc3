// The process-wide services the emulator's components use from any thread
// at any time: the file system, the media library and the audio system.
// Held from static initialisation to exit, so that they exist before the
// entry point runs and outlive the brain.

#include "audiodevs/AudioSystem.h"
#include "fs/IFS.h"
#include "media/LibraryInitTerm.h"

namespace Kv5xx {
namespace {

cmn::SharedInstance<fs::implFS> g_fileSystem;
media::impl::LibraryInitTerm g_mediaLibrary;
media::impl::AudioSystemInitTerm g_audioSystem;

}  // namespace
}  // namespace Kv5xx
