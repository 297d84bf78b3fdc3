#include "db_service/core/SocketProgress.h"

// The kernel's own tcp_info: glibc's lacks the byte counters.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace Web::Restinio {

std::optional<uint64_t> BytesAcknowledged(int fd) {
  if (fd < 0) return std::nullopt;
  tcp_info info{};
  socklen_t size = sizeof(info);
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
  // An older kernel fills less of the structure.
  if (size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked)) return std::nullopt;
  return info.tcpi_bytes_acked;
}

void AbortConnection(int fd) {
  if (fd < 0) return;
  // A close with a zero linger time resets the connection and frees what
  // the kernel still holds for a client that reads nothing.
  linger hard{1, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  (void)::shutdown(fd, SHUT_RDWR);
}

}  // namespace Web::Restinio
