/*
 * Runs the media library's process-wide start and stop steps from a shared use count. Each
 * LibraryInitTerm object takes a use in its constructor and gives it back in its destructor;
 * SharedInit is handed the step list as a callback and decides whether it has to run. The two run
 * counters only report and steer nothing.
 */
#include "media/LibraryInitTerm.h"

#include <atomic>

#include "core/SharedInstance.h"
#include "media/AudioBufferPool.h"
#include "media/AudioCodecType.h"
#include "media/MpegCodecParameters.h"
#include "media/files/MediaFileFactory.h"
#include "media/metadata/MediaMetadata.h"
#include "media/video/VideoBuffer.h"
#include "media/video/VideoTypes.h"

namespace media::impl {

namespace {

// Constant-initialised, so holders made during static initialisation of any
// unit find it ready.
constinit cmn::SharedInit g_libraryUse{};
std::atomic<uint64_t> g_initCount{0};
std::atomic<uint64_t> g_termCount{0};

}  // namespace

LibraryInitTerm::LibraryInitTerm() { g_libraryUse.Acquire(&InitLibrary); }

LibraryInitTerm::~LibraryInitTerm() { g_libraryUse.Release(&TermLibrary); }

void InitLibrary() {
  g_initCount.fetch_add(1);
  InitMediaTypeNames();
  InitAudioCodecTables();
  InitMpegHeaderNames();
  InitColorSpaces();
  InitPixelFormatNames();
  InitVideoLayoutNames();
  InitAudioBufferPool();
  InitVideoBufferPool();
  InitMetadataTagNames();
  InitMediaFileFactory();
}

// Undoes the start steps in exact reverse order, so each one stops while those started before it
// are still up. A new start step needs its counterpart at the mirrored place here.
void TermLibrary() {
  g_termCount.fetch_add(1);
  TermMediaFileFactory();
  TermMetadataTagNames();
  TermVideoBufferPool();
  TermAudioBufferPool();
  TermVideoLayoutNames();
  TermPixelFormatNames();
  TermColorSpaces();
  TermMpegHeaderNames();
  TermAudioCodecTables();
  TermMediaTypeNames();
}

bool IsLibraryInitialized() { return g_libraryUse.IsInitialized(); }
uint64_t GetLibraryInitCount() { return g_initCount.load(); }
uint64_t GetLibraryTermCount() { return g_termCount.load(); }

}  // namespace media::impl
