#pragma once
// Standard output written without ever waiting for its reader: a write
// takes what the output takes at once and leaves the rest to the caller.
//
// Standard output itself keeps blocking for every other writer of the
// process. O_NONBLOCK belongs to the open file, which every duplicate of
// descriptor 1 shares, so it is not set there. A pipe or a terminal is
// opened once more through /proc/self/fd/1, which gives a file of its own
// that does not block; a socket is written with MSG_DONTWAIT; a regular
// file as it is (it never waits for a reader); anything else (a pipe when
// that open fails) only after poll says it takes bytes, and at most
// PIPE_BUF bytes at a time, which a pipe that polls writable takes without
// waiting.
//
// A pipe whose reader has gone takes nothing, and its SIGPIPE does not end
// the program.
//
// Each write first looks at what descriptor 1 is, so it follows a
// redirection (dup2 onto descriptor 1) made after construction.
//
// Thread affinity: one caller at a time.

#include <sys/types.h>

#include <cstddef>

class NonBlockingStdout {
 public:
  NonBlockingStdout() = default;
  ~NonBlockingStdout();
  NonBlockingStdout(const NonBlockingStdout&) = delete;
  NonBlockingStdout& operator=(const NonBlockingStdout&) = delete;

  // Writes of `size` bytes what standard output takes at once and returns
  // how many; 0 when it takes none now, and on any error.
  size_t WriteSome(const char* data, size_t size);

 private:
  enum class Way { kOwnFile, kSocket, kPolled, kPlain };
  // Picks the way again when descriptor 1 is no longer the file it was.
  void Follow();

  Way way_ = Way::kPolled;
  int ownFd_ = -1;
  bool known_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};
