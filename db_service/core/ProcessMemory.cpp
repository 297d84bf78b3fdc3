#include "db_service/core/ProcessMemory.h"

#include <malloc.h>

namespace DbService {

void KeepLargeBlocksOutOfTheHeap() {
  // Setting either value explicitly also switches off glibc's dynamic
  // adjustment of both.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024);
}

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace DbService
