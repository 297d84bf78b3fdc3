/*
 * Acts as a TCP server standing in for the board, so that tests can see what the emulator sends
 * and send frames to it. One thread, started by Start and joined by Stop, polls the listener and
 * the connections, cuts received bytes into frames, acknowledges data frames when asked to and
 * records what came. Test threads share the lists and counters with it under mutex_ and sleep on
 * changed_ until the frame or connection they wait for is there. Sending runs on the caller's
 * thread.
 */
#include "FrontPanelPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/TextConv.h"
#include "subm_devavivov/FrontPanelMessages.h"
#include "subm_devavivov/FrontPanelProtoParser.h"

namespace EmuTest {

struct FrontPanelPeer::Connection {
  // The socket lives as long as the last shared_ptr to its connection, so a Send under way never
  // writes to a descriptor number that was closed and reused.
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  DevAvivov::FrontPanelProtoParser parser;
  std::mutex sendMutex;  // one frame at a time on the socket
};

namespace {

// The board's side of the KV514 tables: the emulator's data frames and the
// acknowledgements of the board's own.
void FillBoardTables(DevAvivov::FrontPanelProtoParser& parser) {
  using namespace DevAvivov;
  parser.dataCommands = {{kCmdJoystick, 3}, {kCmdIdentity, 9}, {kCmdDectClient, 9},
                         {kCmdGpi, 4},      {kCmdTappedChannel, 8}, {kCmdBoardTypes, 4}};
  parser.ackCommands = {kCmdScreen, kCmdIdentity, kCmdDectServer, kCmdUnknown15, kCmdGpi, kCmdGpo, kCmdTappedChannel};
}

// Loops because send may take only part of the data. MSG_NOSIGNAL makes a closed connection an
// error return; without it SIGPIPE could end the whole test process.
bool SendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= size_t(sent);
  }
  return true;
}

}  // namespace

FrontPanelPeer::FrontPanelPeer(Options options) : options_(std::move(options)) { port_ = options_.port; }

FrontPanelPeer::~FrontPanelPeer() { Stop(); }

// Does nothing when already running. After a Stop it can run again, on the same port, since port_
// keeps the number bound before.
ErrInfo FrontPanelPeer::Start() {
  ERRINFO(ei);
  if (thread_.joinable()) return ei;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return ei.SetSysError(errno, L"socket");
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_.load());
  if (::inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1) {
    ::close(listener_);
    listener_ = -1;
    return ei.SetAppError(L"not an IPv4 address: " + cmn::Utf8ToWide(options_.address));
  }
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 8) != 0) {
    // Saved first, as close may overwrite errno.
    const int error = errno;
    ::close(listener_);
    listener_ = -1;
    return ei.SetSysError(error, cmn::Utf8ToWide(std::strerror(error)));
  }
  // With port 0 the kernel picks a free port; reading the address back puts the real number in
  // port_.
  socklen_t length = sizeof(address);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  int pipeFds[2];
  // Non-blocking, so that the drain loop in Run ends once the pipe is empty and Wake cannot hang
  // on a full one.
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(listener_);
    listener_ = -1;
    return ei.SetSysError(errno, L"pipe");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return ei;
}

// The flag is set before the wake-up so that Run sees it, and the descriptors close only after the
// join because Run polls them. A frame hook must not call this: it runs on the thread being
// joined.
void FrontPanelPeer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  Wake();
  thread_.join();
  ::close(listener_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
  listener_ = wakeRead_ = wakeWrite_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  // A send under way ends with the shutdown; the socket closes with the
  // last holder of its connection.
  for (auto& connection : connections_) ::shutdown(connection->fd, SHUT_RDWR);
  connections_.clear();
  changed_.notify_all();
}

void FrontPanelPeer::Wake() {
  const char byte = 1;
  // A failed write to a full pipe is harmless, as the bytes already there wake the poll.
  if (wakeWrite_ >= 0) (void)!::write(wakeWrite_, &byte, 1);
}

// A hook that Read has already copied may still be called once after this returns.
void FrontPanelPeer::SetFrameHook(std::function<void(const Bytes&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

void FrontPanelPeer::Run() {
  std::vector<pollfd> fds;
  // Keeps the polled connections alive through the round and matches them to fds, shifted by the
  // pipe and the listener: polled[1] is fds[3].
  std::vector<std::shared_ptr<Connection>> polled;
  while (!stop_) {
    fds.clear();
    polled.clear();
    fds.push_back({wakeRead_, POLLIN, 0});
    fds.push_back({listener_, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& connection : connections_) {
        fds.push_back({connection->fd, POLLIN, 0});
        polled.push_back(connection);
      }
    }
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) {
      char drain[64];
      while (::read(wakeRead_, drain, sizeof(drain)) > 0) {
      }
    }
    if (stop_) break;
    // A connection accepted here joins the poll set in the next round, so the indexes below still
    // fit.
    if (fds[1].revents & POLLIN) Accept();
    for (size_t i = 0; i < polled.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      if (Read(*polled[i])) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (*it != polled[i]) continue;
        ::shutdown((*it)->fd, SHUT_RDWR);
        connections_.erase(it);
        break;
      }
      changed_.notify_all();
    }
  }
}

void FrontPanelPeer::Accept() {
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  if (options_.sendBufferBytes > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options_.sendBufferBytes, sizeof(options_.sendBufferBytes));
  }
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  FillBoardTables(connection->parser);
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.push_back(std::move(connection));
  ++accepted_;
  changed_.notify_all();
}

// False means the connection ended or failed and Run must drop it. A frame may arrive in pieces:
// the connection's parser keeps its state between calls, so 3 bytes now and 2 later still give one
// frame of 5.
bool FrontPanelPeer::Read(Connection& connection) {
  uint8_t data[8192];
  const ssize_t got = ::recv(connection.fd, data, sizeof(data), 0);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  uint8_t frame[DevAvivov::FrontPanelProtoParser::kBufferSize];
  for (ssize_t i = 0; i < got; ++i) {
    uint64_t length = 0;
    ErrInfo failure("EmuTest::FrontPanelPeer::Read", __FILE__, __LINE__);
    const bool ready = connection.parser.Parse(data[i], frame, &length, &failure);
    failure.SetChecked();
    if (!ready) continue;
    Bytes bytes(frame, frame + length);
    // Answered before the frame is recorded, so a test woken by the frame knows the
    // acknowledgement was already attempted.
    if (options_.acknowledge && bytes[0] == DevAvivov::kFrameData) {
      const uint8_t ack[2] = {DevAvivov::kFrameAck, bytes[1]};
      std::lock_guard<std::mutex> sending(connection.sendMutex);
      SendAll(connection.fd, ack, sizeof(ack));
    }
    if (!keepAcknowledgements_ && bytes[0] == DevAvivov::kFrameAck) continue;
    std::function<void(const Bytes&)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frames_.push_back(bytes);
      hook = hook_;
      changed_.notify_all();
    }
    // Called on a copy with no lock held, so the hook may itself call Send or Count.
    if (hook) hook(bytes);
  }
  return true;
}

// Works on a copy of the list, so a send blocked on a full socket does not hold mutex_ and stop
// the reading. True when at least one connection took the whole frame, false when there is none.
bool FrontPanelPeer::Send(const Bytes& frame) {
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections = connections_;
  }
  bool any = false;
  for (auto& connection : connections) {
    std::lock_guard<std::mutex> sending(connection->sendMutex);
    any |= SendAll(connection->fd, frame.data(), frame.size());
  }
  return any;
}

void FrontPanelPeer::CloseConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shut down here; the peer's thread sees the end and drops them.
  for (auto& connection : connections_) ::shutdown(connection->fd, SHUT_RDWR);
}

std::vector<FrontPanelPeer::Bytes> FrontPanelPeer::Frames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

size_t FrontPanelPeer::Count(uint8_t start, uint8_t command) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const Bytes& frame : frames_) count += frame.size() >= 2 && frame[0] == start && frame[1] == command;
  return count;
}

// Counts over all recorded frames, including those from before the call: with two equal frames
// already there, waiting for a new one takes a count of 3.
bool FrontPanelPeer::WaitForFrame(const Bytes& frame, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    for (const Bytes& f : frames_) seen += f == frame;
    return seen >= count;
  });
}

bool FrontPanelPeer::WaitForCommand(uint8_t start, uint8_t command, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    for (const Bytes& f : frames_) seen += f.size() >= 2 && f[0] == start && f[1] == command;
    return seen >= count;
  });
}

// Closed connections stay counted: after two accepts and one close this gives 2, OpenConnections
// 1.
size_t FrontPanelPeer::Accepted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

bool FrontPanelPeer::WaitAccepted(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
}

size_t FrontPanelPeer::OpenConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

// Waits for exactly this number, so 0 waits until all are gone.
bool FrontPanelPeer::WaitOpenConnections(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connections_.size() == count; });
}

std::string FrontPanelPeer::Hex(const Bytes& bytes) {
  std::string text;
  // Room for a space, two digits and the end mark; bytes 0x0a, 0xff give "0a ff".
  char digits[4];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof(digits), text.empty() ? "%02x" : " %02x", byte);
    text += digits;
  }
  return text;
}

}  // namespace EmuTest
