#pragma once
// The data segments a TCP socket has sent so far (the kernel's
// tcpi_data_segs_out), or -1 when the kernel does not tell. Defined apart
// from the tests: the kernel's tcp_info and the C library's cannot share a
// file.

#include <cstdint>

namespace TestSupport {

int64_t TcpDataSegmentsOut(int fd);

}  // namespace TestSupport
