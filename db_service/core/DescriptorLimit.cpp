/*
 * Raises the soft RLIMIT_NOFILE to the hard one and shares what the open descriptors leave of it
 * among the listeners; a cap computed before the raise rests on the lower limit.
 */
#include "db_service/core/DescriptorLimit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace Web::Restinio {

OpenFilesLimitChange RaiseOpenFilesLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
  OpenFilesLimitChange change{static_cast<size_t>(limit.rlim_cur), static_cast<size_t>(limit.rlim_cur)};
  if (limit.rlim_cur == limit.rlim_max) return change;
  rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max;
  // Going up to the hard value needs no privilege; if the call fails, After keeps the old soft
  // value.
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) change.After = static_cast<size_t>(raised.rlim_cur);
  return change;
}

size_t OpenFilesLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<size_t>::max();
  }
  return static_cast<size_t>(limit.rlim_cur);
}

size_t OpenDescriptorCount() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return 0;
  size_t count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  // The folder's own descriptor was counted too.
  return count > 0 ? count - 1 : 0;
}

size_t ConnectionCapPerListener(size_t listeners, size_t reserved) {
  const size_t limit = OpenFilesLimit();
  const size_t used = OpenDescriptorCount() + reserved;
  // The comparison keeps the unsigned subtraction from wrapping. With limit 1024, 20 open and 72
  // reserved, 932 remain, so two listeners get 466 each.
  const size_t budget = limit > used ? limit - used : 0;
  return std::max<size_t>(1, budget / std::max<size_t>(1, listeners));
}

bool DescriptorAvailable(int anyOpenFd) {
  // Duplicating fails when the table is full, but also when anyOpenFd itself is not open.
  const int probe = ::fcntl(anyOpenFd, F_DUPFD_CLOEXEC, 0);
  if (probe < 0) return false;
  ::close(probe);
  return true;
}

}  // namespace Web::Restinio
