#pragma once
// The process's open files limit as the event log service's HTTP server
// uses it: raised from its soft value to the hard one at start, and the
// number of connections the server may hold so that accepting one does not
// find the descriptor table full.
//
// Thread affinity: none; the functions read and set process-wide state.

#include <cstddef>

namespace Web::Restinio {

struct OpenFilesLimitChange {
  size_t Before = 0;
  size_t After = 0;
};

// Raises the soft open files limit to the hard one; returns both values
// (equal when nothing changed or raising failed).
OpenFilesLimitChange RaiseOpenFilesLimit();

// The soft open files limit (a very large value when there is none).
size_t OpenFilesLimit();
// The descriptors open in this process now.
size_t OpenDescriptorCount();

// The connections that `listeners` listeners may hold together at most,
// each, so that the open descriptors stay below the limit with `reserved`
// descriptors to spare for the requests' own work (database connections,
// log files). At least 1.
size_t ConnectionCapPerListener(size_t listeners, size_t reserved);

// True when a new descriptor can be made now; `anyOpenFd` is duplicated and
// closed again to find out.
bool DescriptorAvailable(int anyOpenFd);

}  // namespace Web::Restinio
