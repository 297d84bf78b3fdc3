/*
 * Asks the kernel for a socket's TCP_INFO and picks one counter out of it.
 */
#include "TcpSegments.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace TestSupport {

int64_t TcpDataSegmentsOut(int fd) {
  tcp_info info{};
  socklen_t size = sizeof(info);
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
  // An older kernel fills in less of the struct, and the field would then still hold its initial
  // zero.
  if (size < offsetof(tcp_info, tcpi_data_segs_out) + sizeof(info.tcpi_data_segs_out)) return -1;
  return info.tcpi_data_segs_out;
}

}  // namespace TestSupport
