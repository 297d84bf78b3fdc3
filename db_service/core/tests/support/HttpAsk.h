#pragma once
// Asking a service over HTTP from a test: a free port of 127.0.0.1, and one
// request with curl (its status, Content-Type and body). Header-only; a
// test includes it by path ("../support/HttpAsk.h").

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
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

}  // namespace DbServiceTest
