#include "diag/NonBlockingStdout.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

size_t Taken(ssize_t written) { return written > 0 ? static_cast<size_t>(written) : 0; }

// A pipe whose reader has gone takes nothing, as a full one does; the
// SIGPIPE of that write would end the program. It is held back on this
// thread for the write, and taken back when the write raised it.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t before;
  if (::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before) != 0) return -1;
  sigset_t pending;
  const bool pendingBefore = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = ::write(fd, data, size);
  if (written < 0 && errno == EPIPE && !pendingBefore) {
    const timespec now{};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return written;
}

}  // namespace

NonBlockingStdout::~NonBlockingStdout() {
  if (ownFd_ >= 0) ::close(ownFd_);
}

void NonBlockingStdout::Follow() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0) st = {};
  if (known_ && st.st_dev == device_ && st.st_ino == inode_) return;
  known_ = true;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  if (ownFd_ >= 0) ::close(ownFd_);
  ownFd_ = -1;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    // O_NONBLOCK also keeps the open itself from waiting for a reader.
    ownFd_ = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (ownFd_ >= 0) {
      way_ = Way::kOwnFile;
      return;
    }
  }
  if (S_ISSOCK(st.st_mode))
    way_ = Way::kSocket;
  else if (S_ISREG(st.st_mode))
    way_ = Way::kPlain;  // never waits for a reader
  else
    way_ = Way::kPolled;
}

size_t NonBlockingStdout::WriteSome(const char* data, size_t size) {
  if (size == 0) return 0;
  Follow();
  switch (way_) {
    case Way::kOwnFile:
      return Taken(WriteWithoutSigpipe(ownFd_, data, size));
    case Way::kSocket:
      return Taken(::send(STDOUT_FILENO, data, size, MSG_DONTWAIT | MSG_NOSIGNAL));
    case Way::kPlain:
      return Taken(::write(STDOUT_FILENO, data, size));
    case Way::kPolled:
      break;
  }
  pollfd ready{STDOUT_FILENO, POLLOUT, 0};
  if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) return 0;
  if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return 0;
  return Taken(WriteWithoutSigpipe(STDOUT_FILENO, data, std::min<size_t>(size, PIPE_BUF)));
}
