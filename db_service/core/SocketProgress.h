#pragma once
// What the kernel knows of a connected TCP socket's sending side, for the
// event log service's replies in flight.
//
// Thread affinity: any thread; each call is one system call on the socket.

#include <cstdint>
#include <optional>

namespace Web::Restinio {

// The bytes the peer has acknowledged on the socket `fd` since it was
// connected (what its side has taken, whether or not its program has read
// it yet); absent when the kernel does not say.
std::optional<uint64_t> BytesAcknowledged(int fd);

// Ends the connection on `fd` at once: what is still queued to send is
// dropped and the peer gets a reset once the socket is closed; a write
// waiting on the socket ends with an error. The descriptor stays open.
void AbortConnection(int fd);

}  // namespace Web::Restinio
