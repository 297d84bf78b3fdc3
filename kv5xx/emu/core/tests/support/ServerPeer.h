#pragma once
// EmuTest::ServerPeer: a small intercom server of our own for the panel's
// server link. It listens on one address (plain TCP or TLS), answers every
// "login" with "connect" and "setup" (unless told not to), records each
// message it receives and sends whatever the test hands it to every open
// connection. It speaks through the project's own JSON message endpoint,
// so frames, acknowledgements and TLS are those the panel's client meets.
// With the RTP option it also carries RTP both ways (EmuTest::RtpPeer): it
// takes the panel's RTP on a UDP port of its own (the "rtp-port" of its
// "connect") and from the binary frames of its connections, and after a
// login sends the panel a tone, by UDP to the announced address of the
// network the login came over ("rtp-addr2" where that is the login's source
// address, else "rtp-addr") and "rtp-port", or, with rtpOverTcp, as binary
// frames of that connection. A login that announces no usable address or
// port gets no tone, and a notice says so (no guess at an address).
//
// Life cycle: construct with the options -> Start (listening) -> sends,
// waits, CloseConnections -> destroy (endpoint stopped, connections
// closed and out of the RTP pipe before the pipes go, also while a panel
// is connected). A Start that fails leaves the peer without a listener.
//
// Thread affinity: the endpoint's callbacks run on the peer's own socket
// service thread; every public call may come from any thread. One mutex
// guards the received list and the connection list; it is never held while
// the endpoint sends or disconnects.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RtpPeer.h"
#include "core/ErrInfo.h"

namespace Network {
class INetManager;
class IJsonTcpConnect;
class JsonMsg;
class JsonMessageXchange;
class PacketPipeManager;
namespace Vastrel {
class JsonMsgLogin;
}
}  // namespace Network

namespace EmuTest {

class ServerPeer {
 public:
  struct Options {
    std::wstring address = L"127.0.0.1";
    uint32_t port = 0;  // 0: an ephemeral port
    bool secure = false;  // TLS with certs/json/server.pem and server.key of the certificate folder
    bool answerLogin = true;
    uint32_t rtpPort = 20000;  // the "rtp-port" of the "connect" answer (without rtp)
    // The "sampling-rate" of the "connect" answer: a "connect" without one
    // (or without an RTP port) is refused by the panel's message set. The
    // panel plays and sends at this rate, so a peer with its RTP end
    // announces the rate that end sends (Start refuses another).
    uint32_t samplingRate = RtpPeer::kRate;
    int32_t redundRole = 0;
    bool rtp = false;          // a UDP port of its own for RTP, given as "rtp-port"
    bool rtpOverTcp = false;   // the tone goes as binary frames of the connection
    double toneHz = 0;         // the tone sent after a login; 0: none
    // The "rtp-port" of the "connect" answer as JSON text, in place of the
    // number (a server that names no port: "0", "\"4000\"", ...).
    std::wstring rtpPortJson;
    bool resetOnLogin = false;  // answers every "login" with "reset" alone
    bool closeOnLogin = false;  // ends the connection on every "login", unanswered
  };

  struct Received {
    std::wstring type;
    std::wstring text;  // compact JSON with password values masked
    std::wstring from;  // the sender's address and port
    std::shared_ptr<Network::JsonMsg> message;
  };

  explicit ServerPeer(Options options);
  ~ServerPeer();
  ServerPeer(const ServerPeer&) = delete;
  ServerPeer& operator=(const ServerPeer&) = delete;

  ErrInfo Start();
  // The listening port (the chosen one when the options asked for 0).
  uint32_t Port() const { return port_; }
  const Options& GetOptions() const { return options_; }

  // Called for every message received, on the socket service thread.
  void SetMessageHook(std::function<void(const Received&)> hook);
  // What the peer refused to do, and why (a login without an RTP address);
  // the hook is called for each, on the socket service thread.
  void SetNoticeHook(std::function<void(const std::wstring&)> hook);
  std::vector<std::wstring> Notices();
  // The address a login's audio goes to: its "rtp-addr2" where that is the
  // address the login came from, else its "rtp-addr".
  static std::wstring AnnouncedRtpAddress(const Network::Vastrel::JsonMsgLogin& login);

  std::vector<Received> Messages();
  size_t Count(const std::wstring& type);
  bool WaitForMessage(const std::wstring& type, size_t count = 1,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Connections accepted since the start, and when.
  size_t Accepted();
  std::vector<std::chrono::steady_clock::time_point> AcceptTimes();
  bool WaitAccepted(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  size_t OpenConnections();
  bool WaitNoConnection(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Posts the message on every open connection; false when none is open.
  bool Send(const Network::JsonMsg& message);
  void CloseConnections();

  RtpPeer& Rtp() { return *rtp_; }

 private:
  class FramesToRtp;

  void OnConnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection);
  void OnDisconnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection);
  void OnMessage(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                 const std::shared_ptr<Network::JsonMsg>& message);
  void AnswerLogin(const std::shared_ptr<Network::IJsonTcpConnect>& connection);
  void StartTone(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                 const Network::Vastrel::JsonMsgLogin& login);
  std::vector<std::shared_ptr<Network::IJsonTcpConnect>> Connections();
  void Notice(const std::wstring& text);

  Options options_;
  uint32_t port_ = 0;
  std::shared_ptr<Network::INetManager> net_;
  std::unique_ptr<Network::JsonMessageXchange> endpoint_;
  std::unique_ptr<Network::PacketPipeManager> pipes_;
  std::unique_ptr<RtpPeer> rtp_;
  std::unique_ptr<FramesToRtp> frames_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
  std::vector<std::shared_ptr<Network::IJsonTcpConnect>> connections_;
  bool stopping_ = false;  // set by the destructor: no connection joins the pipes
  size_t accepted_ = 0;
  std::vector<std::chrono::steady_clock::time_point> acceptTimes_;
  std::function<void(const Received&)> hook_;
  std::vector<std::wstring> notices_;
  std::function<void(const std::wstring&)> noticeHook_;
};

}  // namespace EmuTest
