#pragma once
// EmuTest::FrontPanelPeer: a KV514 front-panel board of our own for the
// emulator's front-panel link. It listens on one address (plain TCP),
// accepts any number of connections, cuts what it receives into frames
// with the link's frame parser (the board's side of the tables: the
// emulator's data frames 0x02, 0x0E, 0x12, 0x20, 0x30, 0x40 and its
// acknowledgements), acknowledges every data frame with 0x55 and the
// command (unless told not to), records each frame and sends whatever
// frame a test hands it to every open connection. Bare POSIX sockets on a
// thread of its own, so the emulator's socket service meets an independent
// peer.
//
// Life cycle: construct with the options -> Start (listening) -> sends,
// waits -> Stop (listener and connections closed; Start may listen again
// on the same port, as a restarted board does) -> destroy (stops).
//
// Thread affinity: the peer's thread accepts, reads and acknowledges;
// every public call may come from any thread except Start and Stop, which
// belong to one owner thread. One mutex guards the frame and connection
// lists; the frame hook is called on the peer's thread without it, and
// sends hold only their connection's own send lock (a connection lives,
// and its socket stays open, while a send holds it).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ErrInfo.h"

namespace EmuTest {

class FrontPanelPeer {
 public:
  using Bytes = std::vector<uint8_t>;

  struct Options {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: an ephemeral port
    bool acknowledge = true;
    // The system's send buffer of each accepted connection (SO_SNDBUF), as
    // small as a board's may be; 0: the system's own.
    int sendBufferBytes = 0;
  };

  explicit FrontPanelPeer(Options options);
  ~FrontPanelPeer();
  FrontPanelPeer(const FrontPanelPeer&) = delete;
  FrontPanelPeer& operator=(const FrontPanelPeer&) = delete;

  ErrInfo Start();
  void Stop();
  // The listening port (the chosen one when the options asked for 0; kept
  // after Stop, so that Start listens there again).
  uint16_t Port() const { return port_.load(); }

  // Off: acknowledgements received are neither kept nor handed to the
  // hook (a flood of the board's frames brings one for each). On at first.
  void KeepAcknowledgements(bool keep) { keepAcknowledgements_ = keep; }

  // Called with every frame received, on the peer's thread.
  void SetFrameHook(std::function<void(const Bytes&)> hook);

  // Sends `frame` on every open connection; false when none is open. A
  // send that blocks (the emulator does not read) holds up no other call.
  bool Send(const Bytes& frame);
  void CloseConnections();

  std::vector<Bytes> Frames();
  // Frames received with this start and command byte.
  size_t Count(uint8_t start, uint8_t command);
  bool WaitForFrame(const Bytes& frame, size_t count = 1,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitForCommand(uint8_t start, uint8_t command, size_t count = 1,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Connections accepted since the construction.
  size_t Accepted();
  bool WaitAccepted(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  size_t OpenConnections();
  // Waits until exactly `count` connections are open (the peer's thread
  // drops a connection once it reads its end).
  bool WaitOpenConnections(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // "aa 21 01" for {0xAA, 0x21, 0x01}.
  static std::string Hex(const Bytes& bytes);

 private:
  struct Connection;

  void Run();
  void Accept();
  // False when the connection ended.
  bool Read(Connection& connection);
  void Wake();

  Options options_;
  std::atomic<uint16_t> port_{0};
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> keepAcknowledgements_{true};
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::vector<Bytes> frames_;
  size_t accepted_ = 0;
  std::function<void(const Bytes&)> hook_;
};

}  // namespace EmuTest
