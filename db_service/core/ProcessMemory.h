#pragma once
// How the event log service keeps its memory from staying at the high-water
// mark of its largest replies. glibc's allocator raises its threshold for
// serving blocks from the system (mmap) to the size of each large block
// freed, so that after one large reply such blocks come from the heap
// arenas, and it keeps freed heap pages of every arena mapped: ten
// concurrent replies of 7 MB left 1.2 GB resident for good.
//
// Thread affinity: any thread; both act on the process's allocator.

#include <cstddef>

namespace DbService {

// A reply at least this large gives its freed memory back afterwards.
inline constexpr size_t kLargeReplyBytes = 1024 * 1024;

// At start: blocks of 128 KiB and more always come from, and go back to,
// the system (the threshold no longer moves).
void KeepLargeBlocksOutOfTheHeap();

// After a large reply: the arenas' free pages go back to the system.
void ReturnFreeMemory();

}  // namespace DbService
