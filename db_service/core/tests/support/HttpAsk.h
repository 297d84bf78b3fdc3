#pragma once
// Asking a service over HTTP from a test: a free port of 127.0.0.1, one
// request with curl (its status, Content-Type and body), and a client on a
// bare socket for what curl does not do (shut its sending side after the
// request, stop reading, reset the connection). Header-only; a test
// includes it by path ("../support/HttpAsk.h").

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace DbServiceTest {

// A port nothing listens on now (another process may take it later).
inline uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline std::string RunShell(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), read);
  return output;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct Answer {
  int status = 0;
  std::string contentType;
  std::string body;
};

// One request with curl; headers are "Name: value" lines.
inline Answer Ask(const std::string& url, const std::vector<std::string>& headers = {}, const std::string& method = "GET",
           const std::string& extra = "") {
  std::string command = "curl -s -S --max-time 60 -X " + method + " " + extra +
                        " -o - -w '\\n%{http_code}\\n%{content_type}' ";
  for (const std::string& header : headers) command += "-H " + Quote(header) + " ";
  command += Quote(url) + " 2>&1";
  const std::string output = RunShell(command);
  Answer answer;
  const size_t typeAt = output.rfind('\n');
  const size_t codeAt = typeAt == std::string::npos ? std::string::npos : output.rfind('\n', typeAt - 1);
  if (codeAt == std::string::npos) {
    answer.body = output;
    return answer;
  }
  answer.body = output.substr(0, codeAt);
  answer.status = std::atoi(output.substr(codeAt + 1, typeAt - codeAt - 1).c_str());
  answer.contentType = output.substr(typeAt + 1);
  return answer;
}

// One connection to 127.0.0.1:`port` on a bare socket, closed when the
// object goes.
class RawClient {
 public:
  // `receiveBuffer` > 0 sets the socket's receive buffer (before connecting,
  // so that the window follows it).
  explicit RawClient(uint16_t port, int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }

  // "GET <path>" with the header fields ("Name: value"), HTTP/1.1 unless
  // `version` says otherwise.
  bool SendGet(const std::string& path, const std::vector<std::string>& headers = {},
               const std::string& version = "HTTP/1.1") {
    std::string request = "GET " + path + " " + version + "\r\nHost: 127.0.0.1\r\n";
    for (const std::string& header : headers) request += header + "\r\n";
    request += "\r\n";
    return ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  // `data` as it stands, in one write (several requests at once, say).
  bool SendRaw(const std::string& data) {
    return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // The client has sent all it will send; it still reads.
  void ShutdownSending() { ::shutdown(fd_, SHUT_WR); }
  // Closes the connection with a reset (no orderly end).
  void Reset() {
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    ::close(fd_);
    fd_ = -1;
  }

  // Reads until the service ends the connection, `limit` bytes have come or
  // `deadline` passes; returns what came. `ended` tells whether the
  // connection ended (end of data or an error).
  std::string Read(size_t limit, std::chrono::milliseconds deadline, bool* ended = nullptr) {
    std::string data;
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::array<char, 65536> buffer{};
    bool over = false;
    while (data.size() < limit && !over) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd state{fd_, POLLIN, 0};
      if (::poll(&state, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t got = ::recv(fd_, buffer.data(), std::min(buffer.size(), limit - data.size()), 0);
      if (got <= 0) {
        over = true;
      } else {
        data.append(buffer.data(), static_cast<size_t>(got));
      }
    }
    if (ended != nullptr) *ended = over;
    return data;
  }

  // As Read, at most `bytesPerSecond` on average: a client that reads
  // steadily but slowly.
  std::string ReadPaced(size_t bytesPerSecond, size_t limit, std::chrono::milliseconds deadline,
                        bool* ended = nullptr) {
    std::string data;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + deadline;
    bool over = false;
    while (data.size() < limit && !over && std::chrono::steady_clock::now() < end) {
      const auto due = start + std::chrono::microseconds(data.size() * 1000000 / bytesPerSecond);
      std::this_thread::sleep_until(due);
      const std::string got = Read(std::min<size_t>(16 * 1024, limit - data.size()), std::chrono::milliseconds(200),
                                   &over);
      data += got;
    }
    if (ended != nullptr) *ended = over;
    return data;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A reply as it came on the wire: status, Content-Length (-1 without) and
// the body after the header.
struct RawReply {
  int status = 0;
  long long contentLength = -1;
  std::string body;
};

// The replies one after the other on a connection, each body as long as its
// Content-Length says; what is left after the last whole one is dropped.
inline std::vector<RawReply> ParseRawReplies(std::string data);

inline RawReply ParseRawReply(const std::string& data) {
  RawReply reply;
  const size_t headerEnd = data.find("\r\n\r\n");
  if (data.compare(0, 5, "HTTP/") != 0 || headerEnd == std::string::npos) return reply;
  reply.status = std::atoi(data.c_str() + data.find(' ') + 1);
  std::string header = data.substr(0, headerEnd);
  for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t length = header.find("\r\ncontent-length:");
  if (length != std::string::npos) reply.contentLength = std::atoll(header.c_str() + length + 17);
  reply.body = data.substr(headerEnd + 4);
  return reply;
}

inline std::vector<RawReply> ParseRawReplies(std::string data) {
  std::vector<RawReply> replies;
  while (true) {
    RawReply reply = ParseRawReply(data);
    if (reply.status == 0 || reply.contentLength < 0 ||
        reply.body.size() < static_cast<size_t>(reply.contentLength)) {
      break;
    }
    data = reply.body.substr(static_cast<size_t>(reply.contentLength));
    reply.body.resize(static_cast<size_t>(reply.contentLength));
    replies.push_back(std::move(reply));
  }
  return replies;
}

}  // namespace DbServiceTest
