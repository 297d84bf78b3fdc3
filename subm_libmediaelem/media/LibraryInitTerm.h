#pragma once
// The use count of the media library. The library has process-wide state
// (name tables, the audio-buffer pool) that is built by the first user and
// torn down after the last one:
//
//   media::impl::LibraryInitTerm use;   // the library is up while `use` lives
//
// Formats, buffer handles and the other media objects that read that state
// derive from it. Every translation unit that includes this header also
// holds one use in a static object (the way <iostream> holds its stream
// initialiser), so the library is up before any static object of that unit
// is made and stays up until after the last of them is destroyed.
//
// Life cycle: stopped -> initialised on the first use, back to stopped when
// the last use ends; a later use starts it again.
//
// Thread affinity: uses are taken and dropped on any thread. When several
// threads take the first use at once, one runs the start steps and the others
// wait until it has finished. After start the state is only read.

#include <cstdint>

namespace media::impl {

class LibraryInitTerm {
 public:
  LibraryInitTerm();
  ~LibraryInitTerm();
  LibraryInitTerm(const LibraryInitTerm&) : LibraryInitTerm() {}
  LibraryInitTerm& operator=(const LibraryInitTerm&) { return *this; }
};

// The start and stop steps, in the order they run. Called by the use count;
// exposed for tests.
void InitLibrary();
void TermLibrary();

// For tests and diagnostics: whether the library is started, and how often
// the start and stop steps have run in this process.
bool IsLibraryInitialized();
uint64_t GetLibraryInitCount();
uint64_t GetLibraryTermCount();

// One use per translation unit, made before the unit's own static objects.
// The start-up test builds the library without them (and defines this) to
// see it stopped.
#ifndef MEDIA_LIBRARY_WITHOUT_STATIC_USES
namespace {
[[maybe_unused]] const LibraryInitTerm kTranslationUnitUse;
}  // namespace
#endif

}  // namespace media::impl
