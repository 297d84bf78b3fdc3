#pragma once
// The request log of the REST routers: the request, reply, not-handled and
// elapsed-time lines that a router writes at level 4 of the process debug
// log when its log switch is on (WebRouter.h).
//
// A line is built only when it will be written: the switch is the router's,
// and each writer here first asks the log whether its level admits level 4,
// so a large reply costs nothing at a lower level. The data of a line (the
// request's path, its header fields and its body; the reply's body) is cut
// to kDataBound bytes of its UTF-8 text, at a character's start, and the
// line then says how large the data was: "... (30 MB, first 4 KiB shown)".
// So one large reply never pushes the log's history out of its size limit.
//
// Two lines go at level 2, which the default level shows, whatever the
// router's switch: a request dropped unanswered because its client has gone
// (WriteDropped), and a reply that did not reach its client whole
// (WriteReplyCut).
//
// Thread affinity: any thread; each line is one call of the debug log,
// which serialises its writers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db_service/core/RestinioInclude.h"

namespace Web::Restinio::RequestLog {

inline constexpr size_t kDataBound = 4 * 1024;

// "Request <id>: <method> <path>, HEADERS: <fields>" and ", BODY: <body>"
// when the body is not empty.
void WriteRequest(const restinio::request_handle_t& request);
// "REPLY <id>: CODE <code>" and ", DATA: <body>" when the body is not empty;
// the body in its pieces, never joined.
void WriteReply(uint64_t id, uint16_t code, const std::vector<std::string>& body);
// "NOT HANDLED <id>".
void WriteNotHandled(uint64_t id);
// "ELAPSED <id>: <ms> ms".
void WriteElapsed(uint64_t id, int64_t milliseconds);

// "Request <id> of connection <n> from <address:port> dropped unanswered:
// the client has gone".
void WriteDropped(const restinio::request_handle_t& request);
// "Reply to request <id> of connection <n> from <address:port> cut after
// <written> of <total> bytes: <reason>".
void WriteReplyCut(uint64_t requestId, uint64_t connectionId, const std::string& client, uint64_t written,
                   uint64_t total, const std::wstring& reason);
// "address:port" of the request's client.
std::string ClientText(const restinio::request_handle_t& request);

// Appends the UTF-8 text of `pieces`, read as one, decoded; cut to
// kDataBound bytes with the note on the size when longer.
void AppendData(std::wstring& line, const std::vector<std::string_view>& pieces);
// "1234 bytes" below 10 KiB, "<n> KiB" below 10 MiB, else "<n> MB" (units of
// 1024 and 1024 x 1024 bytes, rounded down).
std::wstring FormatDataSize(uint64_t bytes);

}  // namespace Web::Restinio::RequestLog
