/*
 * Turns requests and replies into single lines of text for the process debug log. The per-request
 * writers first go through one gate that yields the log only when its level admits them, so at a
 * lower level they return before any text is built. Request and reply data then pass through one
 * bounded appender, which copies no more than it needs to cut the text at a character's start. The
 * two writers for lost replies skip that gate and hand over their line at a lower level number.
 * Nothing is kept between calls: each one fetches the environment's log anew.
 */
#include "db_service/core/RequestLog.h"

#include <memory>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/Environment.h"

namespace Web::Restinio::RequestLog {
namespace {

constexpr int kLevel = 4;
// Of the lines that the default level shows.
constexpr int kServiceLevel = 2;

// The process debug log when it would write a line of kLevel now.
std::shared_ptr<IDebugLog> LogForLine() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
  if (log && log->GetLoggingLevel() < kLevel) log.reset();
  return log;
}

// The top two bits of a continuation byte are 10: 0xA9 & 0xC0 gives 0x80, while the lead byte 0xC3
// gives 0xC0.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::wstring FormatDataSize(uint64_t bytes) {
  constexpr uint64_t kKiB = 1024;
  constexpr uint64_t kMiB = 1024 * kKiB;
  // Switching units only at ten of the next one keeps at least two digits after rounding down:
  // 10239 stays "10239 bytes", 10240 becomes "10 KiB".
  if (bytes < 10 * kKiB) return std::to_wstring(bytes) + L" bytes";
  if (bytes < 10 * kMiB) return std::to_wstring(bytes / kKiB) + L" KiB";
  return std::to_wstring(bytes / kMiB) + L" MB";
}

void AppendData(std::wstring& line, const std::vector<std::string_view>& pieces) {
  // The full size is summed first because the copy below stops early, yet the note must state the
  // whole.
  uint64_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  // One byte beyond the bound shows whether the cut falls inside a
  // character.
  std::string head;
  head.reserve(static_cast<size_t>(std::min<uint64_t>(total, kDataBound + 1)));
  for (const std::string_view piece : pieces) {
    if (head.size() > kDataBound) break;
    head.append(piece.substr(0, kDataBound + 1 - head.size()));
  }
  // Here head holds the entire text, so nothing was cut and no note is due.
  if (total <= kDataBound) {
    line += cmn::Utf8ToWide(head);
    return;
  }
  // Past the return above head has exactly 4097 bytes, so head[cut] is readable. If a three-byte
  // character starts at byte 4095, head[4096] is a continuation byte, cut steps back to 4095, and
  // the whole character is left out.
  size_t cut = kDataBound;
  // A UTF-8 character has at most three continuation bytes.
  for (int i = 0; i < 3 && cut > 0 && IsContinuationByte(head[cut]); ++i) --cut;
  head.resize(cut);
  line += cmn::Utf8ToWide(head);
  line += L"... (" + FormatDataSize(total) + L", first 4 KiB shown)";
}

void WriteRequest(const restinio::request_handle_t& request) {
  const std::shared_ptr<IDebugLog> log = LogForLine();
  if (!log) return;
  const restinio::http_request_header_t& header = request->header();
  std::wstring line = L"Request " + std::to_wstring(request->request_id()) + L": " +
                      cmn::Utf8ToWide(std::string_view(header.method().c_str())) + L" ";
  // The bound applies to each call, so path, header fields and body are cut separately, each with
  // its own note.
  AppendData(line, {header.path()});
  line += L", HEADERS: ";
  // "name: value; name: value", as the pieces of one text.
  std::vector<std::string_view> fields;
  // The views point into the request's own header, which the handle keeps alive until the line is
  // built.
  header.for_each_field([&](const restinio::http_header_field_t& field) {
    if (!fields.empty()) fields.push_back("; ");
    fields.push_back(field.name());
    fields.push_back(": ");
    fields.push_back(field.value());
  });
  AppendData(line, fields);
  if (!request->body().empty()) {
    line += L", BODY: ";
    AppendData(line, {request->body()});
  }
  log->WriteLevel(std::move(line), kLevel);
}

void WriteReply(uint64_t id, uint16_t code, const std::vector<std::string>& body) {
  const std::shared_ptr<IDebugLog> log = LogForLine();
  if (!log) return;
  std::wstring line = L"REPLY " + std::to_wstring(id) + L": CODE " + std::to_wstring(code);
  std::vector<std::string_view> pieces(body.begin(), body.end());
  bool empty = true;
  // A body can consist of empty pieces alone, so testing the vector for emptiness would not be
  // enough to leave out DATA.
  for (const std::string_view piece : pieces) empty = empty && piece.empty();
  if (!empty) {
    line += L", DATA: ";
    AppendData(line, pieces);
  }
  log->WriteLevel(std::move(line), kLevel);
}

void WriteNotHandled(uint64_t id) {
  if (const std::shared_ptr<IDebugLog> log = LogForLine()) {
    log->WriteLevel(L"NOT HANDLED " + std::to_wstring(id), kLevel);
  }
}

void WriteElapsed(uint64_t id, int64_t milliseconds) {
  if (const std::shared_ptr<IDebugLog> log = LogForLine()) {
    log->WriteLevel(cmn::FormatW(L"ELAPSED %d: %d ms", static_cast<int>(id), static_cast<int>(milliseconds)), kLevel);
  }
}

std::string ClientText(const restinio::request_handle_t& request) {
  const restinio::endpoint_t& endpoint = request->remote_endpoint();
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

void WriteDropped(const restinio::request_handle_t& request) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  // LogForLine would return null below level 4 and lose this line at the very levels it is meant
  // for.
  if (const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog()) {
    log->WriteLevel(cmn::FormatW(L"Request %llu of connection %llu from %hs dropped unanswered: the client has gone",
                                 static_cast<unsigned long long>(request->request_id()),
                                 static_cast<unsigned long long>(request->connection_id()), ClientText(request)),
                    kServiceLevel);
  }
}

// Takes plain values because the reply object keeps these, not the request handle. A piece whose
// write failed is not counted in `written`.
void WriteReplyCut(uint64_t requestId, uint64_t connectionId, const std::string& client, uint64_t written,
                   uint64_t total, const std::wstring& reason) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  if (const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog()) {
    log->WriteLevel(cmn::FormatW(L"Reply to request %llu of connection %llu from %hs cut after %llu of %llu bytes: %ls",
                                 static_cast<unsigned long long>(requestId),
                                 static_cast<unsigned long long>(connectionId), client,
                                 static_cast<unsigned long long>(written), static_cast<unsigned long long>(total),
                                 reason),
                    kServiceLevel);
  }
}

}  // namespace Web::Restinio::RequestLog
