#pragma once
// Web::Restinio::WriteReply: how every reply of the event log service's
// routers leaves: a complete response (status line, the caller's header
// fields, Content-Length and the body) written to its client at most
// kReplyWriteUnit bytes at a time, each write started once the one before
// it has been taken.
//
// RESTinio bounds each write to a socket by the server's write time limit
// and would give one write a whole body, up to 64 pieces of it: a large
// reply then had to reach its client within that limit, and a client that
// read slower got a cut reply. Written a unit at a time under a limit of
// kReplyStallLimit per write (HttpServer.h sets it), a reply is cut only
// when its client takes (next to) nothing for that long, never for being
// slow. The body stays in the pieces the router made; each piece is freed
// once written, so a slow client holds no more memory than its reply.
//
// A reply that does not reach its client whole (the client stopped
// reading, reset the connection, the service stopped first) is logged at
// level 2 with the bytes written and the total (RequestLog::WriteReplyCut).
//
// Thread affinity: WriteReply from any thread (the I/O threads, the request
// workers, the owner's thread at stop); the rest runs in RESTinio's
// after-write callbacks on the connection's strand.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "db_service/core/ReplyDrain.h"
#include "db_service/core/RestinioInclude.h"

namespace Web::Restinio {

// The most of a reply's body that one write to its client carries.
inline constexpr size_t kReplyWriteUnit = 64 * 1024;
// How long one write waits for its client to take the data; a client that
// takes less than kReplyWriteUnit in this time has its reply cut. Clients
// that pace their reading pause for long: curl's --limit-rate reads what
// the two ends' socket buffers hold (up to about 10 MB) at once and then
// waits until its average is down to the rate again, 75 s at 100 KB/s
// measured on loopback, up to about 100 s; so a minute is too short.
inline constexpr std::chrono::seconds kReplyStallLimit{180};

using UserControlledResponse = restinio::response_builder_t<restinio::user_controlled_output_t>;

// Sends `response` (status and header fields set, nothing sent yet) with
// `body` as its whole body. The reply is registered with `drain`, when
// given, until it has been written whole or has failed (or RESTinio has
// dropped it unwritten).
void WriteReply(const restinio::request_handle_t& request, UserControlledResponse response,
                std::vector<std::string> body, const std::shared_ptr<ReplyDrain>& drain);

}  // namespace Web::Restinio
