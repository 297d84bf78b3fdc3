#pragma once
// Web::Restinio::WriteReply: how every reply of the event log service's
// routers leaves: a complete response (status line, the caller's header
// fields, Content-Length and the body) written to its client one piece of
// the body at a time, as the router made the pieces (no copy), each write
// started once the one before it has been taken.
//
// RESTinio bounds each write to a socket by the server's write time limit
// and would give one write a whole body: a large reply then had to reach its
// client within that limit, and a client that read slower got a cut reply.
// Written a piece at a time under the drain's stall limit per write
// (ReplyLimits, HttpServer.h sets it), a reply is cut only when none of its
// writes completes for that long, never for being slow. A write completes
// once the kernel has taken all of it, and the kernel takes more only when
// the client has drained a good part of the socket buffers (a few MB on
// loopback): with the default 180 s, readers slower than about 8 KB/s are
// cut. Each piece is freed once written, so a slow client holds no more
// memory than the rest of its reply; all replies in flight together are
// held to the drain's budget (ReplyDrain.h) with what the socket's send
// queue still holds of them, which may cut a reply whose client takes
// little.
//
// A reply that does not reach its client whole (the client stopped
// reading, reset the connection, the budget cut it, the service stopped
// first) is logged at level 2 with the bytes written and the total
// (RequestLog::WriteReplyCut).
//
// Thread affinity: WriteReply from any thread (the I/O threads, the request
// workers, the owner's thread at stop); the rest runs in RESTinio's
// after-write callbacks on the connection's strand, except a cut for the
// budget, which may come from any thread.

#include <memory>
#include <string>
#include <vector>

#include "db_service/core/ClientConnections.h"
#include "db_service/core/ReplyDrain.h"
#include "db_service/core/RestinioInclude.h"

namespace Web::Restinio {

using UserControlledResponse = restinio::response_builder_t<restinio::user_controlled_output_t>;

// Sends `response` (status and header fields set, nothing sent yet) with
// `body` as its whole body. `work` is what is known of the request's
// connection (empty when unknown: the reply then cannot be cut for the
// budget); it is told when the reply is over. The reply is registered with
// `drain`, when given, until it has been written whole or has failed (or
// RESTinio has dropped it unwritten), and takes over what `build`, when
// given, held of the budget.
void WriteReply(const restinio::request_handle_t& request, UserControlledResponse response,
                std::vector<std::string> body, std::shared_ptr<ConnectionWork> work,
                const std::shared_ptr<ReplyDrain>& drain, ReplyDrain::Build* build = nullptr);

}  // namespace Web::Restinio
